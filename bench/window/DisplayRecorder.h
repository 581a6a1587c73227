// Reads an X display's whole screen on a connection and a thread of its own,
// at a steady rate, keeping the pictures between begin() and end(): what a
// screen recorder sees, without asking the program on screen anything.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// One picture of the display: 32-bit pixels as the server keeps them
// (0x00RRGGBB), row after row.
struct Picture {
    double t = 0;  // steady clock, seconds (DisplayRecorder::now())
    std::vector<uint32_t> px;
};

class DisplayRecorder {
  public:
    DisplayRecorder(const std::string& display, double picturesPerSecond);
    ~DisplayRecorder();
    DisplayRecorder(const DisplayRecorder&) = delete;
    DisplayRecorder& operator=(const DisplayRecorder&) = delete;

    bool ok() const { return impl_ != nullptr; }
    int width() const { return width_; }
    int height() const { return height_; }
    // Where a window's top-left pixel lies on the screen.
    void windowOrigin(unsigned long window, int& x, int& y) const;
    void begin();
    std::vector<Picture> end();

    static double now();
    // Pictures taken per second, measured over a recording.
    static double rate(const std::vector<Picture>& p);

  private:
    void run();

    struct Impl;
    std::unique_ptr<Impl> impl_;
    int width_ = 0, height_ = 0;
    double period_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    bool recording_ = false;
    std::vector<Picture> pictures_;
};
