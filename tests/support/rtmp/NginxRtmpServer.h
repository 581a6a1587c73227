// nginx with its RTMP module as a child process on a free 127.0.0.1 port,
// serving the files of one folder as recorded streams. Always stopped with
// the object; the child also dies with the test process.
#pragma once

#include <sys/types.h>
#include <string>

class NginxRtmpServer {
  public:
    // Serves the files of `folder` under application "vod", and streams
    // published to application "live" to its players.
    explicit NginxRtmpServer(const std::string& folder);
    ~NginxRtmpServer();
    NginxRtmpServer(const NginxRtmpServer&) = delete;
    NginxRtmpServer& operator=(const NginxRtmpServer&) = delete;

    // Starts nginx (on the same port as before when restarted); false when it
    // does not listen within a few seconds.
    bool Start();
    void Stop();
    bool Running() const { return m_pid > 0; }
    int Port() const { return m_port; }
    std::string Url(const std::string& stream) const;
    std::string LiveUrl(const std::string& stream) const;
    std::string ErrorLog() const;

  private:
    bool WaitListening(int timeoutMs);

    std::string m_folder;
    std::string m_dir;
    int m_port = 0;
    pid_t m_pid = -1;
};

// True when nginx and its RTMP module are installed here.
bool NginxRtmpAvailable();
