/*
 * Runs an HTTP server on the loopback address, on a thread of its own, and answers from tables
 * that tests fill in. Each GET or POST is turned into a RecordedRequest, stored, held while its
 * path is set to hang, and then matched against the tables. One mutex guards the tables and the
 * record, and one condition variable announces new requests, released hangs and stopping. Handlers
 * supplied by tests run after the mutex is released. Start must come before BaseUrl is used, since
 * it picks the port.
 */
#include "tests/support/fake/FakeService.h"

#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstring>
#include <ctime>
#include <functional>

#include "platform/foundation/Config.h"

namespace testsupport {

namespace {

// Empty pairs are skipped, a name without = gets an empty value, and the last of several equal
// names wins: a=1&&b=2&a=3&c gives a=3, b=2 and an empty c.
std::map<std::string, std::string> ParseForm(const std::string& body) {
    std::map<std::string, std::string> out;
    size_t pos = 0;
    while (pos <= body.size() && !body.empty()) {
        size_t amp = body.find('&', pos);
        std::string pair =
            body.substr(pos, amp == std::string::npos ? std::string::npos : amp - pos);
        size_t eq = pair.find('=');
        if (!pair.empty()) {
            std::string name = FormDecode(pair.substr(0, eq));
            // Splitting comes before decoding, so an encoded & or = inside a value does not cut
            // it.
            out[name] = eq == std::string::npos ? std::string() : FormDecode(pair.substr(eq + 1));
        }
        if (amp == std::string::npos) break;
        pos = amp + 1;
    }
    return out;
}

// Uses gmtime_r, which writes to the caller's own struct, because gmtime shares a single buffer
// between threads.
std::string HttpDate(std::time_t t) {
    char buf[64];
    std::tm tm{};
    gmtime_r(&t, &tm);
    std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S GMT", &tm);
    return buf;
}

}  // namespace

std::string FormDecode(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+') {
            // An escape needs two hex digits after the %; anything else is kept as written. So
            // a%2Fb+c becomes "a/b c", and "100%" stays as it is.
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() &&
                   std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
                   std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

struct StaticFile {
    std::string content;
    std::string etag;
    std::string lastModified;
};

// The mutex guards the members declared after it. The server and its thread stand outside it, as
// Stop has to join the thread without holding the lock that requests need.
struct FakeService::Impl {
    httplib::Server server;
    std::thread thread;

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    bool stopping = false;
    std::vector<RecordedRequest> requests;
    std::map<std::string, Handler> entrance;
    Answer defaultEntrance{200, R"({"TagCode":0})"};
    std::map<std::string, std::string> cdn;
    std::map<std::string, Handler> paths;
    std::function<std::optional<Answer>(const std::string&)> cdnHandler;
    std::map<std::string, StaticFile> statics;
    std::map<std::string, bool> hang;
    int staticVersion = 0;

    // Reads only the request and touches no shared member, so Handle can call it before taking the
    // lock.
    RecordedRequest Record(const httplib::Request& req) {
        RecordedRequest r;
        r.method = req.method;
        r.path = req.path;
        r.target = req.target;
        for (const auto& [k, v] : req.headers) {
            // Header names are case-insensitive in HTTP, so they are stored in lower case and must
            // be looked up that way.
            std::string name = k;
            for (auto& ch : name)
                ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            r.headers[name] = v;
        }
        size_t q = req.target.find('?');
        if (q != std::string::npos) r.query = ParseForm(req.target.substr(q + 1));
        r.body = req.body;
        std::string type = req.get_header_value("Content-Type");
        if (type.rfind("application/x-www-form-urlencoded", 0) == 0) r.form = ParseForm(req.body);
        for (const auto& [name, file] : req.files)
            r.files.push_back({file.name, file.filename, file.content_type, file.content});
        if (auto it = r.form.find("parameter"); it != r.form.end()) {
            // With exceptions turned off, broken JSON gives a discarded value; parameter and
            // funcTag then keep their defaults, and the request is still recorded and answered.
            auto j = nlohmann::json::parse(it->second, nullptr, false);
            if (!j.is_discarded()) {
                r.parameter = j;
                if (j.is_object() && j.contains("FuncTag") && j["FuncTag"].is_string())
                    r.funcTag = j["FuncTag"];
            }
        }
        return r;
    }

    void Handle(const httplib::Request& req, httplib::Response& res) {
        RecordedRequest rec = Record(req);
        Handler handler;
        std::optional<Answer> answer;
        std::function<std::optional<Answer>(const std::string&)> cdnHandler;
        {
            std::unique_lock<std::mutex> lock(mutex);
            // Stored before the wait below, so WaitForRequests can see a request that is hanging.
            requests.push_back(rec);
            changed.notify_all();
            auto hangs = [&] {
                // Looked up again at each wake, because SetHang may have changed the map
                // meanwhile. A true entry for "*" holds every path, even one whose own entry is
                // false.
                auto a = hang.find(rec.path), b = hang.find("*");
                return !stopping &&
                       ((a != hang.end() && a->second) || (b != hang.end() && b->second));
            };
            changed.wait(lock, [&] { return !hangs(); });
            if (stopping) return;

            // The order is the precedence: path handler, entrance, CDN file, CDN handler, static
            // file, then 404. Once a CDN handler is set, a static file under the CDN base is no
            // longer reached.
            if (auto it = paths.find(rec.path); it != paths.end()) {
                handler = it->second;  // a path answer overrides the built-in routes
            } else if (rec.path == kEntrancePath) {
                auto it = entrance.find(rec.funcTag);
                if (it != entrance.end())
                    handler = it->second;
                else
                    answer = defaultEntrance;
            } else if (rec.path.rfind(kCdnBase, 0) == 0 &&
                       cdn.count(rec.path.substr(strlen(kCdnBase)))) {
                answer = Answer{200, cdn[rec.path.substr(strlen(kCdnBase))]};
            } else if (rec.path.rfind(kCdnBase, 0) == 0 && this->cdnHandler) {
                cdnHandler = this->cdnHandler;
            } else if (auto st = statics.find(rec.path); st != statics.end()) {
                const StaticFile& f = st->second;
                res.set_header("ETag", f.etag);
                res.set_header("Last-Modified", f.lastModified);
                // A matching ETag answers 304 without a body. If the client sends If-None-Match,
                // the date is not consulted, even when the tag differs.
                if (rec.headers.count("if-none-match") && rec.headers["if-none-match"] == f.etag) {
                    res.status = 304;
                    return;
                }
                if (!rec.headers.count("if-none-match") && rec.headers.count("if-modified-since") &&
                    rec.headers["if-modified-since"] == f.lastModified) {
                    res.status = 304;
                    return;
                }
                answer = Answer{200, f.content, "application/octet-stream"};
            } else {
                answer = Answer{404, "not found", "text/plain"};
            }
        }
        // Called with the lock released, so a handler may use the service's own methods, and a
        // slow one does not hold up other requests. Its nullopt becomes a 404.
        if (cdnHandler) {
            answer = cdnHandler(rec.path.substr(strlen(kCdnBase)));
            if (!answer) answer = Answer{404, "not found", "text/plain"};
        }
        // The dereference relies on each branch above having set either a handler or an answer; a
        // new branch must do the same.
        Answer a = handler ? handler(rec) : *answer;
        res.status = a.status;
        for (const auto& [name, value] : a.headers) res.set_header(name.c_str(), value);
        res.set_content(a.body, a.contentType.c_str());
    }
};

FakeService::FakeService() : impl_(std::make_unique<Impl>()) {
    auto handle = [this](const httplib::Request& req, httplib::Response& res) {
        impl_->Handle(req, res);
    };
    impl_->server.Get(".*", handle);
    impl_->server.Post(".*", handle);
}

FakeService::~FakeService() {
    // The server thread and its requests use impl_, so they have to end before it is destroyed.
    Stop();
}

bool FakeService::Start(int port) {
    // Port 0 lets the system choose a free one. A failed bind leaves port_ at or below 0, and no
    // thread is started.
    if (port == 0)
        port_ = impl_->server.bind_to_any_port("127.0.0.1");
    else
        port_ = impl_->server.bind_to_port("127.0.0.1", port) ? port : -1;
    if (port_ <= 0) return false;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        // Clears what an earlier Stop left behind; otherwise hanging paths would let requests
        // through with no answer set.
        impl_->stopping = false;
    }
    impl_->thread = std::thread([this] { impl_->server.listen_after_bind(); });
    // Connections queue on the bound socket already; wait for the accept loop
    // so that a Stop() right away cannot miss it.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!impl_->server.is_running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

void FakeService::Stop() {
    {
        // Hanging requests are released first, because the join below would otherwise wait for
        // handlers that never return. The joinable test allows a second Stop, or one without a
        // Start.
        std::lock_guard<std::mutex> lock(impl_->mutex);
        impl_->stopping = true;
        impl_->changed.notify_all();
    }
    impl_->server.stop();
    if (impl_->thread.joinable()) impl_->thread.join();
}

std::string FakeService::BaseUrl() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

void FakeService::UseAsServiceHosts() const {
    // The address is stored with its port as text, so call this after Start.
    plat::Config::Set(plat::config_keys::kApiHost, BaseUrl());
    plat::Config::Set(plat::config_keys::kWebHost, BaseUrl());
    plat::Config::Set(plat::config_keys::kPayHost, BaseUrl());
}

void FakeService::SetEntranceAnswer(const std::string& funcTag, Answer answer) {
    SetEntranceHandler(funcTag, [answer](const RecordedRequest&) { return answer; });
}

void FakeService::SetEntranceHandler(const std::string& funcTag, Handler handler) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->entrance[funcTag] = std::move(handler);
}

void FakeService::SetDefaultEntranceAnswer(Answer answer) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->defaultEntrance = std::move(answer);
}

void FakeService::SetCdnFile(const std::string& path, std::string json) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    // The key is what follows kCdnBase, since Handle cuts that prefix off before looking.
    impl_->cdn[path] = std::move(json);
}

void FakeService::SetCdnHandler(
    std::function<std::optional<Answer>(const std::string& path)> handler) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->cdnHandler = std::move(handler);
}

void FakeService::SetPathAnswer(const std::string& path, Answer answer) {
    SetPathHandler(path, [answer](const RecordedRequest&) { return answer; });
}

void FakeService::SetPathHandler(const std::string& path, Handler handler) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->paths[path] = std::move(handler);
}

void FakeService::SetStaticFile(const std::string& path, std::string content) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    StaticFile f;
    // The counter is shared by all files, so setting the same content again still gives a new ETag
    // and date, and a client's cached copy becomes stale.
    int version = ++impl_->staticVersion;
    f.etag = "\"" + std::to_string(std::hash<std::string>{}(content)) + "-" +
             std::to_string(version) + "\"";
    // Each version a different second, so If-Modified-Since alone tells them apart.
    f.lastModified = HttpDate(1600000000 + version);
    // Moved only now, since the hash above still needed the text.
    f.content = std::move(content);
    impl_->statics[path] = std::move(f);
}

void FakeService::RemoveStaticFile(const std::string& path) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->statics.erase(path);
}

void FakeService::SetHang(const std::string& path, bool hang) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->hang[path] = hang;
    // Wakes the held requests so that they look at the map again; without it, a released path
    // would stay stuck until some other event.
    impl_->changed.notify_all();
}

std::vector<RecordedRequest> FakeService::Requests() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->requests;
}

std::vector<RecordedRequest> FakeService::RequestsTo(const std::string& path) const {
    std::vector<RecordedRequest> out;
    // Works on a copy, so the lock is not held while filtering.
    for (auto& r : Requests())
        if (r.path == path) out.push_back(r);
    return out;
}

std::vector<RecordedRequest> FakeService::EntranceRequests(const std::string& funcTag) const {
    std::vector<RecordedRequest> out;
    for (auto& r : Requests())
        if (r.path == kEntrancePath && r.funcTag == funcTag) out.push_back(r);
    return out;
}

size_t FakeService::RequestCount() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->requests.size();
}

void FakeService::ClearRequests() {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->requests.clear();
}

bool FakeService::WaitForRequests(size_t count, double timeoutSeconds) const {
    std::unique_lock<std::mutex> lock(impl_->mutex);
    // Counts all requests kept since the last ClearRequests, not those after this call, so it
    // returns true at once if enough are there already, and false when the time runs out.
    return impl_->changed.wait_for(lock, std::chrono::duration<double>(timeoutSeconds),
                                   [&] { return impl_->requests.size() >= count; });
}

RefusingPort::RefusingPort() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    // Bound but never put to listen: connections to the port are refused, and the open socket
    // keeps other programs from taking it. The system picks the number, so getsockname has to read
    // it back.
    if (fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        socklen_t len = sizeof addr;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
    }
}

RefusingPort::~RefusingPort() {
    if (fd_ >= 0) close(fd_);
}

}  // namespace testsupport
