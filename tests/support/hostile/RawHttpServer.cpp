/*
 * Accepts connections on one thread and serves each on a thread of its own: read the request,
 * record it, ask the script for an answer, send it, then wait for the client to close. The mutex
 * guards the descriptor and thread lists and the recorded requests, while the counters are
 * atomics. Stopping works through a pipe that every poll here watches beside its socket. Start
 * must succeed before the port means anything, and a stopped server cannot be started again.
 */
#include "tests/support/hostile/RawHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "tests/support/LoopbackListener.h"

namespace testsupport {

namespace {

std::string Lower(std::string s) {
    // The character is taken as unsigned because tolower is undefined for negative values, which
    // header bytes above 127 could give.
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

}  // namespace

RawAnswer RawAnswer::Plain(int status, const std::string& body, const std::string& contentType) {
    RawAnswer a;
    // The blank line after the head is left out because Serve adds it.
    a.head = "HTTP/1.1 " + std::to_string(status) + " Whatever\r\nContent-Type: " + contentType +
             "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    a.piece = body;
    return a;
}

RawHttpServer::RawHttpServer(Script script) : script_(std::move(script)) {}

RawHttpServer::~RawHttpServer() {
    Stop();
}

bool RawHttpServer::Start() {
    // The pipe comes first because the accept thread polls it from its first round. If listening
    // then fails, Stop still closes the pipe.
    if (pipe(wakePipe_) != 0) return false;
    listenFd_ = ListenOnLoopback(64, &port_);
    if (listenFd_ < 0) return false;
    acceptThread_ = std::thread([this] { AcceptLoop(); });
    return true;
}

void RawHttpServer::Stop() {
    // Only the first call does the work; a later one, such as the destructor's, returns at once.
    if (stopping_.exchange(true)) return;
    // The byte is never read, so the pipe stays readable and wakes every poll, present and future.
    if (wakePipe_[1] >= 0) {
        char c = 1;
        (void)!write(wakePipe_[1], &c, 1);
    }
    // Joined before the lists are taken, so that no connection can be added behind them.
    if (acceptThread_.joinable()) acceptThread_.join();
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Frees a thread blocked inside send, which does not watch the pipe.
        for (int fd : fds_) shutdown(fd, SHUT_RDWR);
        // The threads are moved out and joined without the lock, because each takes the same mutex
        // in its finish step and would otherwise deadlock.
        threads.swap(connections_);
    }
    for (auto& t : threads) t.join();
    if (listenFd_ >= 0) close(listenFd_);
    for (int& fd : wakePipe_)
        if (fd >= 0) close(fd), fd = -1;
    listenFd_ = -1;
}

std::vector<std::string> RawHttpServer::Targets() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return targets_;
}

std::vector<std::string> RawHttpServer::Heads() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return heads_;
}

size_t RawHttpServer::RequestCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return targets_.size();
}

void RawHttpServer::AcceptLoop() {
    while (!stopping_) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents) return;
        if (!(fds[0].revents & POLLIN)) continue;
        int fd = accept(listenFd_, nullptr, nullptr);
        if (fd < 0) continue;
        std::lock_guard<std::mutex> lock(mutex_);
        fds_.push_back(fd);
        // Counted before the thread starts, so its own decrement cannot come first. Ended threads
        // stay in the list until Stop joins them.
        ++open_;
        connections_.emplace_back([this, fd] { Serve(fd); });
    }
}

void RawHttpServer::Serve(int fd) {
    // Waits until the socket is ready for `events` or the server stops.
    auto ready = [&](short events, int timeoutMs) {
        pollfd fds[2] = {{fd, events, 0}, {wakePipe_[0], POLLIN, 0}};
        int n = poll(fds, 2, timeoutMs);
        // Timeout, error and stop all come back as false.
        if (n <= 0 || fds[1].revents) return false;
        return (fds[0].revents & events) != 0;
    };
    auto sendAll = [&](const char* data, size_t size) {
        while (size > 0) {
            if (!ready(POLLOUT, -1)) return false;
            // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that
            // would end the test process.
            ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
            if (n <= 0) return false;
            data += n;
            size -= static_cast<size_t>(n);
        }
        return true;
    };
    bool answering = false;
    auto answered = [&] {
        // The flag lets several exit paths call this while the counter drops only once per
        // request.
        if (answering) {
            answering = false;
            --answering_;
        }
    };
    auto finish = [&] {
        answered();
        {
            // The descriptor leaves the list before it is closed; otherwise Stop could shut down a
            // number the system has already given to another socket.
            std::lock_guard<std::mutex> lock(mutex_);
            fds_.erase(std::remove(fds_.begin(), fds_.end(), fd), fds_.end());
        }
        close(fd);
        --open_;
    };

    std::string request;
    char buf[16384];
    size_t headEnd = std::string::npos;
    while (headEnd == std::string::npos && request.size() < (256u << 10)) {
        if (!ready(POLLIN, -1)) return finish();
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return finish();
        request.append(buf, static_cast<size_t>(n));
        // Searches the whole buffer, since the blank line may be split between two reads.
        headEnd = request.find("\r\n\r\n");
    }
    if (headEnd == std::string::npos) return finish();
    // Read the request body, if announced, so the client is not cut off
    // while sending it.
    size_t bodyLength = 0;
    std::string lowerHead = Lower(request.substr(0, headEnd));
    // The leading CRLF ties the match to the start of a header line, and 17 is the length of the
    // searched text. A value that is no number counts as 0.
    if (auto p = lowerHead.find("\r\ncontent-length:"); p != std::string::npos)
        bodyLength = std::strtoul(lowerHead.c_str() + p + 17, nullptr, 10);
    // At most 4 MiB of body is waited for, whatever the client announces.
    bodyLength = std::min<size_t>(bodyLength, 4u << 20);
    while (request.size() < headEnd + 4 + bodyLength) {
        // After five seconds without data the request is answered as it stands.
        if (!ready(POLLIN, 5000)) break;
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        request.append(buf, static_cast<size_t>(n));
    }
    std::string line = request.substr(0, request.find("\r\n"));
    std::string method = line.substr(0, line.find(' '));
    std::string target;
    // For "GET /a HTTP/1.1" the spaces are at 3 and 6, which gives "/a". Without a second space
    // the rest of the line is the target.
    if (auto a = line.find(' '); a != std::string::npos)
        target = line.substr(a + 1, line.find(' ', a + 1) - a - 1);
    {
        // Recorded before the script runs, so unanswered requests show up too. The lock is
        // released first, which lets the script query this server.
        std::lock_guard<std::mutex> lock(mutex_);
        targets_.push_back(target);
        heads_.push_back(request.substr(0, headEnd));
    }
    answering = true;
    ++answering_;
    // Runs on the connection's thread, so simultaneous requests call the script concurrently.
    RawAnswer answer = script_(method, target);
    if (answer.silent) {
        // Holds the connection without a byte until the client gives up.
        while (ready(POLLIN, -1)) {
            if (recv(fd, buf, sizeof buf, 0) <= 0) break;
        }
        return finish();
    }
    std::string head = answer.head;
    if (Lower(head).find("\r\nconnection:") == std::string::npos) head += "Connection: close\r\n";
    head += "\r\n";
    if (!sendAll(head.data(), head.size()) || answer.cutAfterHead) return finish();
    for (uint64_t i = 0; i < answer.pieces && !stopping_; ++i) {
        // The pause is a poll on the client, so a drip ends as soon as the client leaves. 0.05
        // waits 50 ms; anything under a millisecond is no pause.
        if (answer.secondsPerPiece > 0 &&
            ready(POLLIN | POLLHUP, static_cast<int>(answer.secondsPerPiece * 1000))) {
            // The client closed (or sent something unexpected): stop.
            break;
        }
        // The client cannot be done before the last bytes go out, and may
        // ask again the moment they arrive, before this thread runs on.
        if (i + 1 == answer.pieces && !answer.chunked) answered();
        if (answer.chunked) {
            char size[32];
            // The size is in hexadecimal: 255 bytes give "ff". An empty piece would read as the
            // last chunk.
            std::snprintf(size, sizeof size, "%zx\r\n", answer.piece.size());
            if (!sendAll(size, std::strlen(size))) return finish();
        }
        if (!sendAll(answer.piece.data(), answer.piece.size())) return finish();
        if (answer.chunked && !sendAll("\r\n", 2)) return finish();
    }
    answered();
    if (answer.chunked) sendAll("0\r\n\r\n", 5);
    // Ends only the sending side, because closing with unread input can reset the connection and
    // lose bytes the client has not read yet.
    shutdown(fd, SHUT_WR);
    // Let the client read to the end before the socket goes.
    while (ready(POLLIN, 2000)) {
        if (recv(fd, buf, sizeof buf, 0) <= 0) break;
    }
    finish();
}

}  // namespace testsupport
