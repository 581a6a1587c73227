#include "tests/support/xvfb/XvfbServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

namespace {

const char* XvfbPath() {
    for (const char* p : {"/usr/bin/Xvfb", "/usr/local/bin/Xvfb"})
        if (access(p, X_OK) == 0) return p;
    return nullptr;
}

}  // namespace

bool XvfbAvailable() {
    return XvfbPath() != nullptr;
}

XvfbServer::XvfbServer(int width, int height) : m_width(width), m_height(height) {}

XvfbServer::~XvfbServer() {
    Stop();
}

bool XvfbServer::Start() {
    if (m_pid > 0) return true;
    m_log.clear();
    // With a display and no session bus named, the message-bus library
    // launches a bus for the display: a fork of a process full of threads,
    // whose child can wait forever on a lock another thread held (seen under
    // the address sanitizer). Tests talk to no bus: name one that is not there.
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/showroom-test-bus", 0);
    // A server can fail to come up on a busy machine (its keymap compiler is a
    // process of its own); a second one picks its display afresh.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        if (StartOnce()) return true;
        m_log += "attempt " + std::to_string(attempt) + " failed\n";
    }
    return false;
}

bool XvfbServer::StartOnce() {
    const char* path = XvfbPath();
    if (!path) {
        m_log += "no Xvfb\n";
        return false;
    }
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    // The server's own messages, kept to say why it did not come up.
    char logPath[] = "/tmp/xvfb-log-XXXXXX";
    const int logFd = mkostemp(logPath, O_CLOEXEC);
    if (logFd >= 0) unlink(logPath);
    const std::string screen = std::to_string(m_width) + "x" + std::to_string(m_height) + "x24";
    pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        if (logFd >= 0) close(logFd);
        return false;
    }
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The server writes the display number it chose to this descriptor.
        int out = dup(fds[1]);  // without close-on-exec
        std::string fd = std::to_string(out);
        int devnull = open("/dev/null", O_WRONLY);
        if (devnull >= 0) dup2(devnull, 1);
        if (logFd >= 0) dup2(logFd, 2);
        else if (devnull >= 0) dup2(devnull, 2);
        execl(path, path, "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten",
              "tcp", "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    m_pid = pid;
    std::string number;
    const auto started = std::chrono::steady_clock::now();
    const auto deadline = started + std::chrono::seconds(20);
    const char* why = "no display number within 20 s";
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 200) <= 0) {
            if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) {  // it died
                m_pid = -1;
                why = "the server exited";
                break;
            }
            continue;
        }
        char c;
        ssize_t n = read(fds[0], &c, 1);
        if (n <= 0) {
            why = "the server closed its display descriptor";
            break;
        }
        if (c == '\n') {
            close(fds[0]);
            if (logFd >= 0) close(logFd);
            m_display = ":" + number;
            return true;
        }
        number += c;
    }
    close(fds[0]);
    Stop();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - started)
                        .count();
    m_log += std::string(why) + " after " + std::to_string(ms) + " ms\n";
    if (logFd >= 0) {
        char buf[4096];
        const ssize_t n = pread(logFd, buf, sizeof buf, 0);
        if (n > 0) m_log.append(buf, size_t(n));
        close(logFd);
    }
    return false;
}

void XvfbServer::Stop() {
    if (m_pid <= 0) return;
    kill(m_pid, SIGTERM);
    int status = 0;
    // A server that ignores the polite request is killed.
    for (int i = 0; i < 50; ++i) {
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            return;
        }
        usleep(20000);
    }
    kill(m_pid, SIGKILL);
    waitpid(m_pid, &status, 0);
    m_pid = -1;
}
