// Pictures of what an X server shows in a window, read from the server (not
// from the program that drew them), for tests that count what a person sees.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class DisplayGrab {
  public:
    explicit DisplayGrab(const std::string& display);
    ~DisplayGrab();
    DisplayGrab(const DisplayGrab&) = delete;
    DisplayGrab& operator=(const DisplayGrab&) = delete;

    bool Connected() const;
    // The RGB pixels of a rectangle of the window's own pixels, row by row;
    // empty when the server cannot give them.
    std::vector<std::uint8_t> Grab(unsigned long window, int x, int y, int width, int height);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
