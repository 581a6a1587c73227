// Drives an X server as a person would: pointer moves, button presses, keys
// (through the XTest extension, so they arrive as the server's own events)
// and the window manager's close request.
#pragma once

#include <memory>
#include <string>

class XInputDriver {
  public:
    explicit XInputDriver(const std::string& display);
    ~XInputDriver();
    XInputDriver(const XInputDriver&) = delete;
    XInputDriver& operator=(const XInputDriver&) = delete;

    bool Connected() const;
    // The top-level window with this title, or 0.
    unsigned long FindWindow(const std::string& title);
    // Positions are in the window's own pixels.
    void MoveTo(unsigned long window, int x, int y);
    void Press(int button = 1);
    void Release(int button = 1);
    void Click(unsigned long window, int x, int y);
    // Presses and releases the keys of plain ASCII text (letters, digits, space).
    void Type(const std::string& ascii);
    // A key by its X name ("Return", "BackSpace", "Escape").
    void Key(const std::string& keysymName);
    // What a window manager sends when the close button is pressed.
    void RequestClose(unsigned long window);
    // Waits until the server has handled everything sent so far.
    void Sync();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
