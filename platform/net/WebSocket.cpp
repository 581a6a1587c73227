// The WebSocket client over Boost.Beast. Kept in this one file: Beast is slow
// to compile and nothing else needs to see it.

#include "platform/net/WebSocket.h"

// Boost 1.74 uses std::exchange without including <utility> in C++20 mode.
#include <utility>

#include <openssl/err.h>
#include <algorithm>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <chrono>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <variant>

#include "platform/foundation/Log.h"
#include "platform/foundation/PendingWork.h"
#include "platform/foundation/RunLoop.h"

namespace plat {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using error_code = beast::error_code;

// After a successful parse the host has no IPv6 brackets, the port is all digits and the target
// starts with "/" and includes the query.
struct ParsedUrl {
    bool secure = false;
    std::string host;
    std::string port;
    std::string target;
};

bool ParseWsUrl(const std::string& url, ParsedUrl* out) {
    std::string rest;
    if (url.rfind("ws://", 0) == 0) {
        rest = url.substr(5);
    } else if (url.rfind("wss://", 0) == 0) {
        out->secure = true;
        rest = url.substr(6);
    } else {
        return false;
    }
    size_t slash = rest.find_first_of("/?");
    std::string authority = rest.substr(0, slash);
    out->target = slash == std::string::npos ? "/" : rest.substr(slash);
    if (!out->target.empty() && out->target[0] == '?') out->target = "/" + out->target;
    // User information before an "@" is not supported, so such a URL is refused instead of being
    // taken for part of the host.
    if (authority.empty() || authority.find('@') != std::string::npos) return false;
    if (authority[0] == '[') {  // IPv6 literal
        size_t close = authority.find(']');
        if (close == std::string::npos) return false;
        // In "[::1]:8080" the bracket closes at 4, so the host is the three characters from 1,
        // "::1", and the port starts at 6.
        out->host = authority.substr(1, close - 1);
        if (close + 1 < authority.size()) {
            if (authority[close + 1] != ':') return false;
            out->port = authority.substr(close + 2);
        }
    } else {
        size_t colon = authority.rfind(':');
        out->host = authority.substr(0, colon);
        if (colon != std::string::npos) out->port = authority.substr(colon + 1);
    }
    if (out->port.empty()) out->port = out->secure ? "443" : "80";
    if (out->host.empty() || out->port.find_first_not_of("0123456789") != std::string::npos)
        return false;
    return true;
}

using PlainStream = websocket::stream<beast::tcp_stream>;
using SecureStream = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;

// Where events go: owned by the user's handle, reached by the network side
// only through a weak pointer, so a dropped handle hears nothing more.
struct Sink {
    WebSocket* owner = nullptr;
    WebSocketDelegate* delegate = nullptr;  // main thread only
};

// The network side. Its thread keeps it alive until every operation has
// ended, so a handle dropped right after close() still sends the close frame.
class Core : public std::enable_shared_from_this<Core> {
  public:
    Core(ParsedUrl url, WebSocketOptions options, std::weak_ptr<Sink> sink)
        : url_(std::move(url)), options_(options), sink_(std::move(sink)), resolver_(ioc_) {}

    WebSocketState State() const { return state_.load(); }

    // Needs the object to be owned by a shared_ptr already. The thread's `self` outlives run(),
    // which is why the handlers on this context can capture a plain `this`. The work guard has to
    // exist before the thread starts: without it run() would return whenever nothing is queued,
    // possibly before Resolve is posted.
    void Start() {
        SetInFlight(&opening_);
        work_.emplace(asio::make_work_guard(ioc_));
        auto self = shared_from_this();
        std::thread([self] {
            self->ioc_.run();
            // The last reference may go here; nothing of the thread runs after.
        }).detach();
        asio::post(ioc_, [this] { Resolve(); });
    }

    // The state is tested again on the network thread, because it may have changed since the
    // handle looked. Beast allows one write at a time, so the text is queued and a write starts
    // only when none is running.
    void Send(std::string text) {
        asio::post(ioc_, [this, text = std::move(text)]() mutable {
            if (state_ != WebSocketState::Open) return;
            queue_.push_back(std::move(text));
            if (!writing_) WriteNext();
        });
    }

    void Close() {
        // Taken on the caller's thread, before posting, so the close counts as in flight from the
        // moment of the call.
        SetInFlight(&closing_);
        asio::post(ioc_, [this] { CloseOnIo(); });
    }

    // The handle is gone: close politely if open, and let the thread end.
    void Abandon() { Close(); }

  private:
    // Opening and closing count as work in flight until their event is on
    // the main loop (or the connection has ended without one).
    void SetInFlight(std::optional<PendingWork>* slot) {
        std::lock_guard<std::mutex> lock(inFlightMutex_);
        // Once the connection has ended the network thread may be gone, and a slot filled then
        // might never be released; `ended_` prevents that.
        if (!ended_ && !*slot) slot->emplace(PendingKind::WebSocket);
    }
    void EndInFlight(std::optional<PendingWork>* slot, bool ended = false) {
        std::lock_guard<std::mutex> lock(inFlightMutex_);
        slot->reset();
        if (ended) {
            ended_ = true;
            opening_.reset();
            closing_.reset();
        }
    }

    template <typename F>
    void WithStream(F&& f) {
        // At most one of the two streams exists. Before the name is resolved there is neither, and
        // `f` is not called.
        if (plain_) f(*plain_);
        if (secure_) f(*secure_);
    }

    struct Event {
        enum Kind { Opened, Message, Failed, Closed } kind;
        std::string text;  // the message, the error or the close reason
        int code = 0;
        bool clean = false;
    };

    // Events wait in one inbox, taken whole by one task on the main loop, so
    // a burst of messages costs the loop one task.
    void Emit(Event event) {
        bool post = false;
        {
            std::lock_guard<std::mutex> lock(inboxMutex_);
            inboxBytes_ += event.text.size();
            inbox_.push_back(std::move(event));
            // A drain already on its way will take this event too, so only the first event after a
            // drain's swap posts a new one.
            post = !drainPosted_;
            drainPosted_ = true;
        }
        if (!post) return;
        RunLoop::Main().Post([core = weak_from_this(), sink = sink_] { Drain(core, sink); });
    }

    bool InboxFull() {
        std::lock_guard<std::mutex> lock(inboxMutex_);
        // Events a drain has taken but not finished still count: with a bound of 100, 60 in the
        // inbox and 40 taken are full. Otherwise each swap would make a slow delegate look caught
        // up.
        return inbox_.size() + takenCount_ >= options_.maxWaitingMessages ||
               inboxBytes_ + takenBytes_ >= options_.maxWaitingBytes;
    }

    static void Drain(const std::weak_ptr<Core>& weakCore, const std::weak_ptr<Sink>& weakSink) {
        auto core = weakCore.lock();
        if (!core) return;
        std::deque<Event> events;
        {
            std::lock_guard<std::mutex> lock(core->inboxMutex_);
            // The swap keeps the lock short: the network thread can go on emitting while the
            // delegate's calls run without it.
            events.swap(core->inbox_);
            core->takenCount_ = events.size();
            core->takenBytes_ = core->inboxBytes_;
            core->inboxBytes_ = 0;
            core->drainPosted_ = false;
        }
        const size_t done = Deliver(events, weakSink.lock());
        // What the slice left goes back in front of what arrived meanwhile,
        // and another turn takes it all.
        bool post = false;
        {
            std::lock_guard<std::mutex> lock(core->inboxMutex_);
            for (size_t i = done; i < events.size(); ++i)
                core->inboxBytes_ += events[i].text.size();
            // Inserting in front keeps arrival order, and the byte count above is restored for
            // just the events put back.
            core->inbox_.insert(core->inbox_.begin(),
                                std::make_move_iterator(events.begin() + done),
                                std::make_move_iterator(events.end()));
            core->takenCount_ = 0;
            core->takenBytes_ = 0;
            // An event that arrived during delivery may have posted a drain already; the flag
            // keeps a second one from being queued.
            if (!core->inbox_.empty() && !core->drainPosted_) post = core->drainPosted_ = true;
        }
        if (post) RunLoop::Main().Post([weakCore, weakSink] { Drain(weakCore, weakSink); });
        core->ResumeReading();
    }

    // Hands events to the delegate from the front until the loop's slice is
    // used up (at least one per turn); answers how many are done with. Once
    // the delegate is cleared or the handle dropped, all of them are.
    static size_t Deliver(std::deque<Event>& events, const std::shared_ptr<Sink>& sink) {
        using Steady = std::chrono::steady_clock;
        // The deadline is fixed once for the turn. Other events are handed over singly, while
        // consecutive messages are first offered as a batch.
        const auto end = Steady::now() + std::chrono::duration_cast<Steady::duration>(
                                             std::chrono::duration<double>(RunLoop::kSliceSeconds));
        // Asked again around each call, because a callback may clear the delegate or destroy the
        // handle. The shared pointer keeps the Sink itself alive meanwhile.
        auto listening = [&] { return sink && sink->delegate && sink->owner; };
        bool first = true;
        const std::function<bool()> more = [&] {
            if (!listening()) return false;
            // `first` is shared by all events of the turn, so one event gets through even if the
            // time is already used up, and later ones depend on the clock.
            if (first) {
                first = false;
                return true;
            }
            return Steady::now() < end;
        };
        size_t i = 0;
        while (i < events.size()) {
            // Claiming all events as done leaves Drain nothing to put back, so they are discarded.
            if (!listening()) return events.size();
            Event& e = events[i];
            if (e.kind != Event::Message) {
                if (!more()) return i;
                ++i;
                WebSocketDelegate& d = *sink->delegate;
                WebSocket& s = *sink->owner;
                // Just one of the three kinds matches, so `d` and `s` are not used again after a
                // callback that destroyed the handle.
                if (e.kind == Event::Opened) d.webSocketDidOpen(s);
                if (e.kind == Event::Failed) d.webSocketDidFailWithError(s, e.text);
                if (e.kind == Event::Closed) d.webSocketDidClose(s, e.code, e.text, e.clean);
                continue;
            }
            // For message, message, message, closed with i at 0, `run` stops at 3, and the close
            // is delivered only after those three are done with.
            size_t run = i;
            while (run < events.size() && events[run].kind == Event::Message) ++run;
            std::vector<std::string> texts;
            texts.reserve(run - i);
            for (size_t k = i; k < run; ++k) texts.push_back(std::move(events[k].text));
            // An empty result makes the loop below deliver the messages one by one; a number says
            // how many of the batch were handled.
            std::optional<size_t> taken =
                sink->delegate->webSocketDidReceiveMessages(*sink->owner, texts, more);
            if (!taken) {
                size_t k = 0;
                // more() tests for a listener before the clock, so a delegate cleared inside one
                // callback is not called for the next message.
                for (; k < texts.size() && more(); ++k)
                    sink->delegate->webSocketDidReceiveMessage(*sink->owner, texts[k]);
                taken = k;
            }
            // Keeps the index arithmetic below within the batch if the delegate reports more than
            // it was given.
            const size_t handled = std::min(*taken, texts.size());
            if (handled < texts.size()) {
                if (!listening()) return events.size();
                // The unhandled texts were moved out and have to return to their events. With i at
                // 2, five texts and three handled, texts 3 and 4 go back to events 5 and 6, and 5
                // is returned.
                for (size_t k = handled; k < texts.size(); ++k)
                    events[i + k].text = std::move(texts[k]);
                return i + handled;
            }
            i = run;
        }
        return i;
    }

    // Reading stopped on a full inbox goes on once the main loop took it.
    void ResumeReading() {
        asio::post(ioc_, [weak = weak_from_this()] {
            auto self = weak.lock();
            // A close of ours reads for itself.
            if (!self || !self->readPaused_ || self->finished_ ||
                self->state_ != WebSocketState::Open)
                return;
            // Each drain posts this block, and the flag makes it do nothing unless reading had
            // stopped. A second read beside a pending one would break Beast's rule of one read at
            // a time.
            self->readPaused_ = false;
            self->WithStream([&](auto& ws) { self->Read(ws); });
        });
    }

    void Fail(const std::string& what, const error_code& ec) {
        // Whichever of Fail and Closed comes first wins, so a connection reports its end once;
        // handlers of operations that are cancelled later find the flag set.
        if (finished_) return;
        finished_ = true;
        state_ = WebSocketState::Closed;
        Emit({Event::Failed, what + ": " + ec.message()});
        Shutdown();
    }

    void Closed(int code, std::string reason, bool clean) {
        if (finished_) return;
        finished_ = true;
        state_ = WebSocketState::Closed;
        // Emitted before Shutdown, so the event is in the inbox before the work in flight is given
        // up.
        Emit({Event::Closed, std::move(reason), code, clean});
        Shutdown();
    }

    // Closing the socket and cancelling the resolver make pending operations complete with an
    // error. With the work guard gone, run() returns once the remaining handlers have run, and the
    // thread then drops its reference. Runs on the network thread.
    void Shutdown() {
        error_code ignored;
        WithStream([&](auto& ws) { beast::get_lowest_layer(ws).socket().close(ignored); });
        resolver_.cancel();
        work_.reset();
        EndInFlight(&opening_, true);
    }

    void Resolve() {
        if (state_ != WebSocketState::Connecting) return;
        resolver_.async_resolve(
            url_.host, url_.port,
            [this](const error_code& ec, tcp::resolver::results_type results) {
                if (ec) return Fail("resolve", ec);
                // A close may have been handled after the lookup finished but before this handler
                // ran, when cancelling came too late.
                if (state_ != WebSocketState::Connecting) return;
                if (url_.secure) {
                    sslCtx_.emplace(ssl::context::tls_client);
                    sslCtx_->set_default_verify_paths();
                    sslCtx_->set_verify_mode(options_.verifyPeer ? ssl::verify_peer
                                                                 : ssl::verify_none);
                    // Checking the chain alone would accept a valid certificate issued for a
                    // different host; this ties it to the name in the URL.
                    if (options_.verifyPeer)
                        sslCtx_->set_verify_callback(ssl::host_name_verification(url_.host));
                    secure_ = std::make_unique<SecureStream>(ioc_, *sslCtx_);
                } else {
                    plain_ = std::make_unique<PlainStream>(ioc_);
                }
                WithStream([&](auto& ws) { Connect(ws, results); });
            });
    }

    template <typename Ws>
    void Connect(Ws& ws, const tcp::resolver::results_type& results) {
        auto& layer = beast::get_lowest_layer(ws);
        // One deadline covers connecting and the TLS handshake, since it is not renewed in
        // between; Handshake lifts it.
        layer.expires_after(
            std::chrono::milliseconds(static_cast<long>(options_.connectTimeoutSeconds * 1000)));
        layer.async_connect(results, [this, &ws](const error_code& ec, const tcp::endpoint&) {
            if (ec) return Fail("connect", ec);
            // The TLS calls compile only for the secure stream; the plain one goes straight to the
            // WebSocket handshake.
            if constexpr (std::is_same_v<Ws, SecureStream>) {
                // Sends the host name in the TLS greeting (SNI), which a server with several
                // certificates needs to pick the right one. It has to be set before the handshake
                // starts.
                if (!SSL_set_tlsext_host_name(ws.next_layer().native_handle(), url_.host.c_str())) {
                    return Fail("tls", error_code(static_cast<int>(::ERR_get_error()),
                                                  asio::error::get_ssl_category()));
                }
                ws.next_layer().async_handshake(ssl::stream_base::client,
                                                [this, &ws](const error_code& ec2) {
                                                    if (ec2) return Fail("tls handshake", ec2);
                                                    Handshake(ws);
                                                });
            } else {
                Handshake(ws);
            }
        });
    }

    template <typename Ws>
    void Handshake(Ws& ws) {
        // The WebSocket layer keeps its own timers from here on, and Beast wants the TCP layer's
        // timer off so that the two do not interfere.
        beast::get_lowest_layer(ws).expires_never();
        websocket::stream_base::timeout timeouts =
            websocket::stream_base::timeout::suggested(beast::role_type::client);
        timeouts.handshake_timeout =
            std::chrono::milliseconds(static_cast<long>(options_.connectTimeoutSeconds * 1000));
        ws.set_option(timeouts);
        std::string host = url_.host + ":" + url_.port;
        ws.async_handshake(host, url_.target, [this, &ws](const error_code& ec) {
            if (ec) return Fail("handshake", ec);
            if (state_ != WebSocketState::Connecting) return;
            // The state changes before the event goes out, so the delegate can send from its open
            // callback. The in-flight mark ends only after the event is queued, leaving no gap in
            // which neither shows.
            state_ = WebSocketState::Open;
            Emit({Event::Opened, {}});
            EndInFlight(&opening_);
            Read(ws);
        });
    }

    template <typename Ws>
    void Read(Ws& ws) {
        // One call reads one piece of up to 64 KiB, and the handler starts the next, so a single
        // read is outstanding at a time. Pieces gather in message_ until the frame that ends the
        // message.
        ws.async_read_some(buffer_.prepare(64 * 1024), [this, &ws](const error_code& ec, size_t n) {
            if (ec) {
                if (ec == websocket::error::closed) {
                    const auto& reason = ws.reason();
                    return Closed(static_cast<int>(reason.code), std::string(reason.reason.c_str()),
                                  true);
                }
                // Our own close reports from its completion.
                if (state_ == WebSocketState::Closing) return;
                // 1006 is the protocol's code for a connection that ended without a close frame.
                if (ec == asio::error::operation_aborted) return Closed(1006, "", false);
                return Fail("read", ec);
            }
            buffer_.commit(n);
            if (!discarding_) {
                // With a limit of 100, 70 bytes collected and a piece of 40, the message is given
                // up. The rest of it is still read and thrown away, so the connection stays usable
                // for the next message.
                if (message_.size() + buffer_.size() > options_.maxMessageBytes) {
                    discarding_ = true;
                    message_.clear();
                    message_.shrink_to_fit();
                } else {
                    message_.append(static_cast<const char*>(buffer_.data().data()),
                                    buffer_.size());
                }
            }
            // Emptied while discarding as well, so each handler sees only the piece it has just
            // read.
            buffer_.consume(buffer_.size());
            if (ws.is_message_done()) {
                if (discarding_) {
                    Logf(LogLevel::Warning, "websocket", "dropped a message over %zu bytes",
                         options_.maxMessageBytes);
                } else if (ws.got_text()) {
                    Emit({Event::Message, std::move(message_)});
                } else {
                    Log(LogLevel::Debug, "websocket", "ignored a binary message");
                }
                // Also brings the string back to a known empty state after its text was moved into
                // the event.
                message_.clear();
                discarding_ = false;
                // The main loop is behind: wait for it before reading on.
                if (InboxFull()) {
                    // No wake-up is lost by setting the flag after the test: the drain that makes
                    // room posts ResumeReading to this same thread, so it runs after this handler.
                    readPaused_ = true;
                    return;
                }
            }
            Read(ws);
        });
    }

    void WriteNext() {
        if (queue_.empty() || state_ != WebSocketState::Open) {
            writing_ = false;
            return;
        }
        writing_ = true;
        WithStream([&](auto& ws) {
            ws.text(true);
            // The buffer points into the queue without copying. The text must stay in front until
            // the handler pops it, and appending to a deque leaves existing elements where they
            // are.
            ws.async_write(asio::buffer(queue_.front()), [this](const error_code& ec, size_t) {
                queue_.pop_front();
                if (ec) {
                    writing_ = false;
                    return;  // the read side reports the failure
                }
                WriteNext();
            });
        });
    }

    void CloseOnIo() {
        WebSocketState st = state_.load();
        if (st == WebSocketState::Open) {
            // Set first, so that Send ignores later texts and WriteNext stops after the write in
            // flight. Texts still waiting are dropped, not sent before the close.
            state_ = WebSocketState::Closing;
            // A write in flight still owns the front buffer; its completion pops it.
            if (writing_ && !queue_.empty())
                queue_.erase(queue_.begin() + 1, queue_.end());
            else
                queue_.clear();
            WithStream([&](auto& ws) {
                ws.async_close(websocket::close_code::normal, [this, &ws](const error_code& ec) {
                    if (ec) return Closed(1006, "", false);
                    const auto& reason = ws.reason();
                    // A peer may answer without giving a code, which Beast shows as 0; it is
                    // reported as 1000, the normal closure.
                    int code = reason.code ? static_cast<int>(reason.code) : 1000;
                    Closed(code, std::string(reason.reason.c_str()), true);
                });
            });
        } else if (st == WebSocketState::Connecting) {
            // Dropped before it opened: no close request, no event.
            finished_ = true;
            state_ = WebSocketState::Closed;
            Shutdown();
        } else if (st == WebSocketState::Closed) {
            EndInFlight(&closing_);
        }
    }

    ParsedUrl url_;
    WebSocketOptions options_;
    std::weak_ptr<Sink> sink_;
    // Declared before the resolver and the streams, which are built on it: members are destroyed
    // in reverse order, so it outlives them. The TLS context precedes the secure stream for the
    // same reason.
    asio::io_context ioc_;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work_;
    tcp::resolver resolver_;
    std::optional<ssl::context> sslCtx_;
    std::unique_ptr<PlainStream> plain_;
    std::unique_ptr<SecureStream> secure_;
    std::atomic<WebSocketState> state_{WebSocketState::Connecting};
    // Guards both slots and `ended_`, which the threads calling Start and Close share with the
    // network thread.
    std::mutex inFlightMutex_;
    std::optional<PendingWork> opening_, closing_;
    bool ended_ = false;
    // Touched only on the network thread:
    std::deque<std::string> queue_;
    bool writing_ = false;
    bool finished_ = false;
    bool discarding_ = false;
    bool readPaused_ = false;
    // Shared with the main loop:
    std::mutex inboxMutex_;
    std::deque<Event> inbox_;
    size_t inboxBytes_ = 0;
    // Taken by the main loop and not handled yet: they count as waiting.
    size_t takenCount_ = 0;
    size_t takenBytes_ = 0;
    bool drainPosted_ = false;
    // Used on the network thread only: the piece being read, and below it the message being put
    // together.
    beast::flat_buffer buffer_;
    std::string message_;
};

// The user's end of a connection. It owns the Sink and creates the Core in open(); core_ is never
// cleared, so a handle connects at most once.
class WebSocketHandle : public WebSocket {
  public:
    WebSocketHandle(std::string url, WebSocketOptions options)
        : url_(std::move(url)), options_(options), sink_(std::make_shared<Sink>()) {
        sink_->owner = this;
    }

    ~WebSocketHandle() override {
        // Cleared by hand because a delivery in progress may hold the Sink, for example when a
        // callback drops the handle. The Core lives on in its thread until the close has run its
        // course.
        sink_->delegate = nullptr;
        sink_->owner = nullptr;
        if (core_) core_->Abandon();
    }

    void setDelegate(WebSocketDelegate* delegate) override { sink_->delegate = delegate; }
    WebSocketDelegate* delegate() const override { return sink_->delegate; }

    void open() override {
        if (core_) return;
        ParsedUrl parsed;
        if (!ParseWsUrl(url_, &parsed)) {
            failedEarly_ = true;
            std::weak_ptr<Sink> weak = sink_;
            std::string text = "invalid WebSocket URL";
            // Posted instead of called directly, so the delegate hears of a bad URL after open()
            // has returned, as with network failures. The weak pointer covers a handle dropped in
            // the meantime.
            RunLoop::Main().Post([weak, text] {
                auto sink = weak.lock();
                if (sink && sink->delegate && sink->owner)
                    sink->delegate->webSocketDidFailWithError(*sink->owner, text);
            });
            return;
        }
        core_ = std::make_shared<Core>(std::move(parsed), options_, sink_);
        core_->Start();
    }

    void close() override {
        if (core_) core_->Close();
    }

    // True means the text was passed on, not that it was sent: a close handled first on the
    // network thread still drops it.
    bool send(const std::string& text) override {
        if (!core_ || core_->State() != WebSocketState::Open) return false;
        core_->Send(text);
        return true;
    }

    // Also answers Connecting for a handle that has not been opened yet.
    WebSocketState readyState() const override {
        if (failedEarly_) return WebSocketState::Closed;
        return core_ ? core_->State() : WebSocketState::Connecting;
    }

    const std::string& url() const override { return url_; }

  private:
    std::string url_;
    WebSocketOptions options_;
    std::shared_ptr<Sink> sink_;
    std::shared_ptr<Core> core_;
    bool failedEarly_ = false;
};

}  // namespace

// Neither connects nor checks the URL; both happen in open(), which leaves time to set the
// delegate first.
std::shared_ptr<WebSocket> WebSocket::Create(const std::string& url, WebSocketOptions options) {
    return std::make_shared<WebSocketHandle>(url, options);
}

}  // namespace plat
