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
    const char* path = XvfbPath();
    if (!path) return false;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    const std::string screen = std::to_string(m_width) + "x" + std::to_string(m_height) + "x24";
    pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The server writes the display number it chose to this descriptor.
        int out = dup(fds[1]);  // without close-on-exec
        std::string fd = std::to_string(out);
        int devnull = open("/dev/null", O_WRONLY);
        if (devnull >= 0) {
            dup2(devnull, 1);
            dup2(devnull, 2);
        }
        execl(path, path, "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten",
              "tcp", "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    m_pid = pid;
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 200) <= 0) {
            if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) break;  // it died
            continue;
        }
        char c;
        ssize_t n = read(fds[0], &c, 1);
        if (n <= 0) break;
        if (c == '\n') {
            close(fds[0]);
            m_display = ":" + number;
            return true;
        }
        number += c;
    }
    close(fds[0]);
    Stop();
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
