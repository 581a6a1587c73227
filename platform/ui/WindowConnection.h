#pragma once
// The desktop window's connection to its window system, apart from the
// window's code: the window system's headers define names of every kind.

struct SDL_Window;

namespace ui {

// The descriptor that turns readable when the window system sends input;
// -1 where it cannot be known.
int WindowConnectionFd(SDL_Window* window);

}  // namespace ui
