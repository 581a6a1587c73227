/*
 * Serves WebSocket clients from one background thread that runs the io_context. An accepted socket
 * becomes a Connection, which does its handshake, enters the shared map and then reads frame after
 * frame, recording each and passing it to the script. Calls from other threads copy the map under
 * the mutex and post their work to the server's thread, so a connection's queue and flags are
 * touched only there. Received frames and counters are shared under the same mutex, and the
 * bounded waits sleep on its condition variable.
 */
#include "tests/support/ws/WsTestServer.h"

// Boost 1.74 uses std::exchange without including <utility> in C++20 mode.
#include <utility>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <atomic>
#include <chrono>
#include <deque>
#include <map>
#include <thread>

namespace support {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// One client. Its pending handlers hold shared pointers to it, so it lives on after leaving the
// map until the last of them is done.
struct Connection : std::enable_shared_from_this<Connection> {
    Connection(tcp::socket socket, WsTestServer::Impl* server, int id)
        : ws(std::move(socket)), server(server), id(id) {}
    void Run();
    void Send(std::string text, bool raw = false);
    void Close(int code, std::string reason);
    void Drop();
    void Cut();
    void Read();
    void WriteNext();

    websocket::stream<beast::tcp_stream> ws;
    WsTestServer::Impl* server;
    int id;
    beast::flat_buffer buffer;
    struct Out {
        std::string bytes;
        bool raw;
    };
    // The front entry is the one being written. It stays until its write ends, because asio does
    // not copy the bytes; push_back on a deque leaves it in place.
    std::deque<Out> queue;
    bool open = false;
    // Set when the server begins the close, which later tells a client's own close from an answer
    // to ours.
    bool closing = false;
    bool dropWhenWritten = false;
};

struct WsTestServer::Impl {
    // Declared first and so destroyed last, since the acceptor and the connections' sockets are
    // built on it.
    asio::io_context ioc;
    tcp::acceptor acceptor{ioc};
    std::thread thread;
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::vector<std::string> received;
    Script script;
    std::map<int, std::shared_ptr<Connection>> connections;
    int nextId = 1;
    size_t accepted = 0;
    size_t closed = 0;
    size_t tcpAccepted = 0, tcpEnded = 0;  // connections at all, handshake or not
    std::vector<int> clientCloses;         // close frames a client sent first, by code

    // Reached at most once per connection, from a failed handshake or a failed read. The default
    // of -1 means that no client close frame is recorded.
    void Ended(int clientCloseCode = -1) {
        std::lock_guard<std::mutex> lock(mutex);
        ++tcpEnded;
        if (clientCloseCode >= 0) clientCloses.push_back(clientCloseCode);
        changed.notify_all();
    }
    // Atomic because callers raise it on their own threads and the server's thread lowers it, both
    // without the mutex.
    std::atomic<size_t> backlog{0};

    void Accept() {
        acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
            // Closing the acceptor in Stop also lands here and ends the chain of accepts.
            if (ec) return;
            {
                std::lock_guard<std::mutex> lock(mutex);
                ++tcpAccepted;
            }
            auto conn = std::make_shared<Connection>(std::move(socket), this, nextId++);
            conn->Run();
            Accept();
        });
    }

    void Opened(const std::shared_ptr<Connection>& c) {
        std::lock_guard<std::mutex> lock(mutex);
        connections[c->id] = c;
        ++accepted;
        changed.notify_all();
    }

    void Gone(const std::shared_ptr<Connection>& c) {
        std::lock_guard<std::mutex> lock(mutex);
        // The closed count rises only for connections that were in the map, so failed handshakes
        // stay out of it.
        if (connections.erase(c->id)) ++closed;
        changed.notify_all();
    }

    void Got(const std::shared_ptr<Connection>& c, const std::string& text) {
        Script s;
        {
            std::lock_guard<std::mutex> lock(mutex);
            received.push_back(text);
            // Copied under the lock and called after its release, so a script may itself call
            // Received or SetScript without a deadlock.
            s = script;
            changed.notify_all();
        }
        if (s) {
            // A reply function kept beyond the connection's life then does nothing, rather than
            // keeping the connection alive.
            std::weak_ptr<Connection> weak = c;
            s(c->id, text, [weak](const std::string& reply) {
                if (auto conn = weak.lock()) conn->Send(reply);
            });
        }
    }

    // The predicate runs with the mutex held and is tested before any sleep, so a count already
    // reached returns at once. On timeout the result is the predicate's last value.
    template <typename Pred>
    bool WaitFor(Pred pred, double timeout) const {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::duration<double>(timeout), pred);
    }
};

void Connection::Run() {
    auto self = shared_from_this();
    ws.async_accept([self](beast::error_code ec) {
        if (ec) return self->server->Ended();
        self->open = true;
        self->server->Opened(self);
        self->Read();
    });
}

void Connection::Read() {
    auto self = shared_from_this();
    ws.async_read(buffer, [self](beast::error_code ec, size_t) {
        // The end of an open connection is noticed here, whichever side caused it: a close
        // handshake, a cut or a socket closed by Stop all make the pending read fail.
        if (ec) {
            self->open = false;
            self->server->Gone(self);
            const bool clientClosed = ec == websocket::error::closed && !self->closing;
            self->server->Ended(clientClosed ? int(self->ws.reason().code) : -1);
            return;
        }
        std::string text = beast::buffers_to_string(self->buffer.data());
        // Without this the next frame would be appended to the present one.
        self->buffer.consume(self->buffer.size());
        // The script runs inside this call on the server's thread, so a slow one holds up every
        // connection.
        self->server->Got(self, text);
        self->Read();
    });
}

void Connection::Send(std::string text, bool raw) {
    auto self = shared_from_this();
    // Counted before the post, so Backlog includes a message from the moment of the call. Each
    // path lowers it again: the early return below, the end of the write, or the clearing after a
    // failure.
    ++server->backlog;
    asio::post(ws.get_executor(), [self, text = std::move(text), raw]() mutable {
        if (!self->open || self->closing) {
            --self->server->backlog;
            return;
        }
        self->queue.push_back({std::move(text), raw});
        // A size of 1 means no write is under way. Otherwise the running write's handler takes
        // this entry in its turn, which keeps writes from overlapping.
        if (self->queue.size() == 1) self->WriteNext();
    });
}

void Connection::WriteNext() {
    auto self = shared_from_this();
    auto done = [self](beast::error_code ec, size_t) {
        self->queue.pop_front();
        --self->server->backlog;
        if (!ec && !self->queue.empty()) return self->WriteNext();
        // A failed write drops what waits behind it.
        if (ec) {
            // The failed entry is already popped and counted off: with three queued, the line
            // above took one and this takes the other two.
            self->server->backlog -= self->queue.size();
            self->queue.clear();
        }
        // Only reached with an empty queue, so a drop asked for earlier now has nothing left to
        // wait for.
        if (self->dropWhenWritten) self->Cut();
    };
    if (queue.front().raw) {
        // Goes to the socket beneath the WebSocket layer, so no frame header is added. Sharing the
        // queue keeps these bytes from landing inside another message.
        asio::async_write(beast::get_lowest_layer(ws).socket(), asio::buffer(queue.front().bytes),
                          done);
        return;
    }
    ws.text(true);
    ws.async_write(asio::buffer(queue.front().bytes), done);
}

void Connection::Drop() {
    auto self = shared_from_this();
    // After what was pushed before it has gone out.
    asio::post(ws.get_executor(), [self] {
        if (self->queue.empty())
            self->Cut();
        else
            self->dropWhenWritten = true;
    });
}

void Connection::Cut() {
    beast::error_code ec;
    // Shutting down instead of closing makes the pending read fail, and that runs the usual
    // bookkeeping. An error from a socket already gone is ignored.
    beast::get_lowest_layer(ws).socket().shutdown(tcp::socket::shutdown_both, ec);
}

void Connection::Close(int code, std::string reason) {
    auto self = shared_from_this();
    asio::post(ws.get_executor(), [self, code, reason = std::move(reason)] {
        if (!self->open || self->closing) return;
        // Set before the close starts: later sends are dropped, and the read that then fails is
        // not counted as a client's close.
        self->closing = true;
        websocket::close_reason why(static_cast<websocket::close_code>(code), reason);
        self->ws.async_close(why, [self](beast::error_code) {});
    });
}

WsTestServer::WsTestServer() : impl_(std::make_shared<Impl>()) {}

WsTestServer::~WsTestServer() {
    Stop();
}

bool WsTestServer::Start(std::uint16_t port) {
    beast::error_code ec;
    tcp::endpoint ep(asio::ip::make_address("127.0.0.1"), port);
    impl_->acceptor.open(ep.protocol(), ec);
    if (ec) return false;
    // Lets a fixed port be bound again soon after an earlier server used it.
    impl_->acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    impl_->acceptor.bind(ep, ec);
    if (ec) return false;
    impl_->acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) return false;
    // With port 0 the system picks one at bind time, so the real number is read back for Url.
    port_ = impl_->acceptor.local_endpoint().port();
    // An accept must be pending before the thread starts; with no work, run() would return at
    // once.
    impl_->Accept();
    impl_->thread = std::thread([impl = impl_] { impl->ioc.run(); });
    return true;
}

void WsTestServer::Stop() {
    // Never started or already stopped, so the destructor may follow an explicit Stop.
    if (!impl_->thread.joinable()) return;
    // The sockets belong to the server's thread, so they are closed there. Their reads then fail
    // and take the connections out of the map, which is what the wait below looks for.
    asio::post(impl_->ioc, [impl = impl_.get()] {
        beast::error_code ec;
        impl->acceptor.close(ec);
        std::map<int, std::shared_ptr<Connection>> conns;
        {
            std::lock_guard<std::mutex> lock(impl->mutex);
            conns = impl->connections;
        }
        for (auto& [id, c] : conns) beast::get_lowest_layer(c->ws).socket().close(ec);
    });
    // Give open connections their close, then stop for good.
    impl_->WaitFor([&] { return impl_->connections.empty(); }, 2.0);
    // Makes run() return even with handlers still pending, so the join does not depend on every
    // connection having ended.
    impl_->ioc.stop();
    impl_->thread.join();
}

std::string WsTestServer::Url(const std::string& path) const {
    return "ws://127.0.0.1:" + std::to_string(port_) + path;
}

void WsTestServer::SetScript(Script script) {
    // A frame already being handled keeps the copy of the script it took; the new one applies from
    // the next frame on.
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->script = std::move(script);
}

std::vector<std::string> WsTestServer::Received() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->received;
}

bool WsTestServer::WaitForFrames(size_t n, double timeout) const {
    // Reads the list without locking, as WaitFor already holds the mutex around the predicate.
    return impl_->WaitFor([&] { return impl_->received.size() >= n; }, timeout);
}

bool WsTestServer::WaitForConnections(size_t n, double timeout) const {
    return impl_->WaitFor([&] { return impl_->accepted >= n; }, timeout);
}

bool WsTestServer::WaitForClosed(size_t n, double timeout) const {
    return impl_->WaitFor([&] { return impl_->closed >= n; }, timeout);
}

void WsTestServer::Push(const std::string& text) {
    std::map<int, std::shared_ptr<Connection>> conns;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        // Copying the shared pointers keeps the lock short and the connections alive for the loop.
        // One that ends meanwhile discards the message in Send. CloseAll, PushRaw and DropAll work
        // on such a copy too.
        conns = impl_->connections;
    }
    for (auto& [id, c] : conns) c->Send(text);
}

void WsTestServer::CloseAll(int code, const std::string& reason) {
    std::map<int, std::shared_ptr<Connection>> conns;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        conns = impl_->connections;
    }
    for (auto& [id, c] : conns) c->Close(code, reason);
}

void WsTestServer::PushRaw(const std::string& bytes) {
    std::map<int, std::shared_ptr<Connection>> conns;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        conns = impl_->connections;
    }
    for (auto& [id, c] : conns) c->Send(bytes, true);
}

void WsTestServer::DropAll() {
    std::map<int, std::shared_ptr<Connection>> conns;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        conns = impl_->connections;
    }
    for (auto& [id, c] : conns) c->Drop();
}

size_t WsTestServer::Backlog() const {
    return impl_->backlog.load();
}

size_t WsTestServer::AcceptedCount() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->accepted;
}

size_t WsTestServer::OpenCount() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    // The map holds connections from the end of their handshake to their failed read, so this
    // equals accepted minus closed.
    return impl_->connections.size();
}

std::vector<int> WsTestServer::ClientCloseCodes() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->clientCloses;
}

size_t WsTestServer::TcpConnectionCount() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->tcpAccepted;
}

bool WsTestServer::WaitForAllEnded(double timeout) const {
    // Also true at once when nothing has connected yet, as 0 equals 0; wait for a connection first
    // where that matters.
    return impl_->WaitFor([&] { return impl_->tcpEnded == impl_->tcpAccepted; }, timeout);
}

size_t WsTestServer::ClosedCount() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->closed;
}

}  // namespace support
