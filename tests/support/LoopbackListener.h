// A listening TCP socket on a free port of 127.0.0.1, for the test servers,
// and a server that runs one thread per connection on such a socket.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace testsupport {

// The socket, its port in `*port`; -1 when it cannot be made.
inline int ListenOnLoopback(int backlog, int* port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(fd, backlog) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        close(fd);
        return -1;
    }
    *port = ntohs(addr.sin_port);
    return fd;
}

// Accepts on a loopback port and serves each connection on a thread of its
// own, closing it when the handler returns. Stop() cuts every connection
// (handlers see Stopping() and their sockets shut) and waits for them.
class LoopbackServer {
  public:
    using Handler = std::function<void(int fd)>;

    LoopbackServer() = default;
    ~LoopbackServer() { Stop(); }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    bool Start(Handler handler, int backlog = 16) {
        m_handler = std::move(handler);
        m_listen = ListenOnLoopback(backlog, &m_port);
        if (m_listen < 0) return false;
        m_accept = std::thread([this] { AcceptLoop(); });
        return true;
    }

    void Stop() {
        m_stop = true;
        if (m_accept.joinable()) m_accept.join();
        std::vector<std::thread> threads;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (int fd : m_fds) shutdown(fd, SHUT_RDWR);
            threads.swap(m_threads);
        }
        for (auto& t : threads) t.join();
        if (m_listen >= 0) close(m_listen);
        m_listen = -1;
    }

    int Port() const { return m_port; }
    const std::atomic<bool>& Stopping() const { return m_stop; }

  private:
    void AcceptLoop() {
        while (!m_stop) {
            pollfd p{m_listen, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            int fd = accept(m_listen, nullptr, nullptr);
            if (fd < 0) continue;
            std::lock_guard<std::mutex> lock(m_mutex);
            m_fds.push_back(fd);
            m_threads.emplace_back([this, fd] {
                m_handler(fd);
                close(fd);
            });
        }
    }

    Handler m_handler;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_accept;
    std::mutex m_mutex;
    std::vector<std::thread> m_threads;
    std::vector<int> m_fds;
};

}  // namespace testsupport
