#pragma once
// The client on a desktop: the app's key window shown in a window of the
// machine, Escape as the back button, the player's sound on the machine's
// sound device.

#include <memory>

#include "platform/ui/WindowDisplay.h"

class RUXOAppDelegate;

namespace client {

// Null when no window can be opened here. Closing it runs `onClose`.
std::unique_ptr<ui::WindowDisplay> OpenDesktopWindow(RUXOAppDelegate& app,
                                                     std::function<void()> onClose);
// What the back button of the screen in front does: the topmost dialog shown
// goes one page back (or closes when it shows its first page), another
// presented screen is dismissed; with none shown, the room is left. False
// when the screen in front has no way back.
bool GoBack(RUXOAppDelegate& app);
// Leaves the open room through its back button (its player and chat stop);
// false when no room is open.
bool LeaveRoom(RUXOAppDelegate& app);
// New audio output queues (the player's) play on the sound device when there
// is one.
void PlaySoundOnDevice();
// The window's frames are drawn in software into buffers of a few MB each,
// several per frame: they are kept in the heap and reused, instead of being
// mapped afresh (and zeroed page by page) for every frame. Call first thing.
void KeepFrameBuffersInTheHeap();

}  // namespace client
