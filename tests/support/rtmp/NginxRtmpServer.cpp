/*
 * Runs a private nginx for the tests out of a temporary folder that holds its configuration, pid
 * file and error log. Starting writes the configuration for a free loopback port, forks and
 * executes nginx, then polls until the port answers or the child ends. The child's pid is the
 * running state: it is positive from the fork until the child has been reaped, by the wait loop or
 * by the stop. The folder outlives restarts and goes with the object.
 */
#include "tests/support/rtmp/NginxRtmpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

const char* kNginx = "/usr/sbin/nginx";
const char* kModule = "/usr/lib/nginx/modules/ngx_rtmp_module.so";

// Binding to port 0 lets the kernel choose. The socket is closed again before nginx binds, so
// another process may take the port in between, which is one reason for the retries in Start.
// Returns 0 on failure.
int FreePort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof(addr);
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    close(fd);
    return port;
}

bool CanConnect(int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
    close(fd);
    return ok;
}

}  // namespace

bool NginxRtmpAvailable() {
    return access(kNginx, X_OK) == 0 && access(kModule, R_OK) == 0;
}

NginxRtmpServer::NginxRtmpServer(const std::string& folder) : m_folder(folder) {
    char dir[] = "/tmp/showroom-nginx-XXXXXX";
    // mkdtemp fills in the X's in place. If it fails, m_dir stays empty and Start refuses to run.
    if (mkdtemp(dir)) m_dir = dir;
}

NginxRtmpServer::~NginxRtmpServer() {
    Stop();
    if (!m_dir.empty()) {
        std::error_code ec;
        // The error_code form reports failure without throwing, which a destructor must not do.
        std::filesystem::remove_all(m_dir, ec);
    }
}

std::string NginxRtmpServer::Url(const std::string& stream) const {
    return "rtmp://127.0.0.1:" + std::to_string(m_port) + "/vod/" + stream;
}

std::string NginxRtmpServer::LiveUrl(const std::string& stream) const {
    return "rtmp://127.0.0.1:" + std::to_string(m_port) + "/live/" + stream;
}

std::string NginxRtmpServer::ErrorLog() const {
    std::ifstream in(m_dir + "/error.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool NginxRtmpServer::Start() {
    if (m_dir.empty() || m_pid > 0) return false;
    for (int attempt = 0; attempt < 3; ++attempt) {
        // A restart first tries the earlier port, so URLs handed out before still hold; later
        // attempts move to a new one in case the port was the trouble.
        if (m_port == 0 || attempt > 0) m_port = FreePort();
        std::ofstream conf(m_dir + "/nginx.conf");
        // With daemon and master process off, nginx stays the very process that was forked, so
        // m_pid is the one that serves and the one to kill.
        conf << "load_module " << kModule << ";\n"
             << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
             << "pid " << m_dir << "/nginx.pid;\n"
             << "error_log " << m_dir << "/error.log info;\n"
             << "events { worker_connections 64; }\n"
             << "rtmp {\n  server {\n    listen 127.0.0.1:" << m_port << ";\n"
             << "    application vod { play " << m_folder << "; }\n"
             << "    application live { live on; }\n  }\n}\n";
        conf.close();
        pid_t parent = getpid();
        pid_t pid = fork();
        if (pid < 0) return false;
        if (pid == 0) {
            // The death signal covers a parent that dies from here on; the check below covers one
            // that died between the fork and this call.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent) _exit(1);
            std::string err = m_dir + "/error.log";
            std::string confPath = m_dir + "/nginx.conf";
            execl(kNginx, kNginx, "-p", m_dir.c_str(), "-e", err.c_str(), "-c", confPath.c_str(),
                  static_cast<char*>(nullptr));
            // Reached only when execl fails. _exit skips the exit handlers and stdio buffers
            // inherited from the test process; WaitListening then sees the child end.
            _exit(127);
        }
        m_pid = pid;
        if (WaitListening(5000)) return true;
        Stop();
    }
    return false;
}

bool NginxRtmpServer::WaitListening(int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            // The child has been reaped, so its pid may be reused; clearing it keeps Stop from
            // signalling a stranger.
            m_pid = -1;
            return false;
        }
        if (CanConnect(m_port)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

void NginxRtmpServer::Stop() {
    if (m_pid <= 0) return;
    kill(m_pid, SIGKILL);
    int status = 0;
    // Reaps the child, so no zombie is left and the process is gone when Stop returns.
    waitpid(m_pid, &status, 0);
    m_pid = -1;
}
