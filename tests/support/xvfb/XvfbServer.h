// An X server without a screen (Xvfb) as a child process on a display number
// it picks itself among the free ones. Always stopped with the object; the
// child also dies with the test process.
#pragma once

#include <sys/types.h>

#include <string>

class XvfbServer {
  public:
    XvfbServer(int width = 1024, int height = 768);
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // False when the server does not come up within a few seconds; Log()
    // then says why.
    bool Start();
    void Stop();
    bool Running() const { return m_pid > 0; }
    // ":N", for DISPLAY.
    std::string Display() const { return m_display; }
    // What went wrong in the last Start(), with the server's own messages.
    const std::string& Log() const { return m_log; }

  private:
    bool StartOnce();

    int m_width, m_height;
    pid_t m_pid = -1;
    std::string m_display;
    std::string m_log;
};

// True when Xvfb is installed here.
bool XvfbAvailable();
