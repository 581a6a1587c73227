/*
 * Runs HTTP exchanges on libcurl, with a fresh easy handle for each one. PerformHttp is the
 * blocking core: Perform sets up the handle, and during curl_easy_perform libcurl calls OnHeader,
 * OnBody and OnProgress on the same thread, all sharing one Exchange on the stack. A callback that
 * refuses data leaves a flag there, which Perform turns into the error text afterwards. StartHttp
 * runs the same call in a background block and posts the answer to the main run loop, reaching the
 * task's state only through a weak pointer. The trusted certificates are shared by the whole
 * process behind a mutex.
 */
#include "platform/net/HttpClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <mutex>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/PendingWork.h"
#include "platform/foundation/RunLoop.h"

namespace plat {

namespace {

std::mutex& TrustMutex() {
    static std::mutex m;
    return m;
}
std::string& TrustedPem() {
    static std::string pem;
    return pem;
}

// Concurrent first exchanges wait here until the single initialisation is done, since
// curl_global_init is not thread-safe in every build of libcurl.
void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// What the callbacks get through libcurl's user pointer. Both pointers refer to objects of
// PerformHttp's call, which outlive the blocking transfer. The flags record why a callback
// aborted, because libcurl itself reports just a general write error.
struct Exchange {
    const HttpRequest* request;
    HttpResponse* response;
    bool tooLarge = false;
    bool sinkRefused = false;
    size_t headerBytes = 0;  // of the current answer
    size_t bodyBytes = 0;
};

// Bounds on what one answer's header block may hold.
constexpr size_t kMaxHeaderBytes = 64u << 10;
constexpr size_t kMaxHeadersKept = 256;

// Header values are kept only when they are printable ASCII: they go into
// records, logs and later requests, where other bytes have no safe meaning.
bool PrintableAscii(std::string_view value) {
    for (unsigned char c : value)
        if (c < 0x20 || c > 0x7e) return false;
    return true;
}

// Returning anything other than the number of bytes offered makes libcurl fail the transfer.
size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* ex = static_cast<Exchange*>(user);
    const size_t n = size * count;
    const size_t cap = ex->request->maxAnswerBytes;
    std::string& body = ex->response->body;
    // With a limit of 100 and 90 bytes counted, a piece of 10 passes and one of 11 aborts. The
    // count is separate from body.size() because a sink leaves the body empty.
    if (ex->bodyBytes + n > cap) {
        ex->tooLarge = true;
        return 0;  // aborts the transfer
    }
    ex->bodyBytes += n;
    // An exception must not pass through libcurl's C frames, so a throwing sink or a failed
    // allocation becomes a refusal.
    try {
        if (ex->request->bodySink) {
            if (ex->request->bodySink(std::string_view(data, n))) return n;
            ex->sinkRefused = true;
            return 0;
        }
        if (body.size() + n > body.capacity()) {
            // Grow geometrically, but never reserve past the limit.
            size_t want = std::max({body.capacity() * 2, body.size() + n, size_t{16} << 10});
            // A first piece of 1000 bytes reserves 16 KiB, and the piece that overflows those
            // reserves 32 KiB. Cutting the wish down to the limit still leaves room, because the
            // check above proved that the piece fits.
            body.reserve(std::min(want, cap));
        }
        body.append(data, n);
    } catch (...) {
        ex->sinkRefused = true;
        return 0;
    }
    return n;
}

// libcurl calls this once per complete header line; returning n accepts the line and 0 aborts the
// transfer.
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* ex = static_cast<Exchange*>(user);
    const size_t n = size * count;
    std::string_view line(data, n);
    if (line.rfind("HTTP/", 0) == 0) {
        ex->response->headers.clear();  // a new answer after a redirect or 100
        ex->headerBytes = 0;
        return n;
    }
    ex->headerBytes += n;
    if (ex->headerBytes > kMaxHeaderBytes) {
        ex->tooLarge = true;
        return 0;
    }
    size_t colon = line.find(':');
    // The blank line that ends the block has no colon; it is accepted without being kept.
    if (colon == std::string_view::npos) return n;
    try {
        std::string name(line.substr(0, colon));
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        std::string_view value = line.substr(colon + 1);
        // Trimming has to come before the printable check: the line's closing CR LF would fail it
        // and every header would be dropped.
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
            value.remove_prefix(1);
        while (!value.empty() &&
               (value.back() == '\r' || value.back() == '\n' || value.back() == ' ' ||
                value.back() == '\t'))
            value.remove_suffix(1);
        if (name == "content-length") {
            // A body announced above the limit is refused before any of it is read.
            unsigned long long announced = 0;
            // A number too big for the type is over any limit, so it is refused too. Text that
            // does not start with a digit is let through, and the byte count in OnBody then bounds
            // the body.
            auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), announced);
            if (ec == std::errc::result_out_of_range ||
                (ec == std::errc() && announced > ex->request->maxAnswerBytes)) {
                ex->tooLarge = true;
                return 0;
            }
        }
        if (!PrintableAscii(name) || !PrintableAscii(value)) return n;
        auto& headers = ex->response->headers;
        // With 256 names kept, a new name is dropped, but a known one may still change. A repeated
        // header ends up with its last value.
        if (headers.size() < kMaxHeadersKept || headers.count(name))
            headers[name] = std::string(value);
    } catch (...) {
        return 0;
    }
    return n;
}

// Reports the share sent, for example 512 of 2048 bytes as 0.25. Skipping a total of 0 avoids
// dividing by zero when there is nothing to upload or the size is unknown.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t ultotal, curl_off_t ulnow) {
    auto* ex = static_cast<Exchange*>(user);
    try {
        if (ex->request->uploadProgress && ultotal > 0)
            ex->request->uploadProgress(static_cast<double>(ulnow) / static_cast<double>(ultotal));
    } catch (...) {
        return 1;  // aborts the transfer
    }
    return 0;
}

// Releases curl's objects on every way out of Perform, exceptions included. The list and mime
// calls accept null, so a request without them needs no check.
struct Handles {
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    curl_mime* mime = nullptr;
    ~Handles() {
        curl_mime_free(mime);
        curl_slist_free_all(headers);
        if (easy) curl_easy_cleanup(easy);
    }
};

void Perform(const HttpRequest& req, HttpResponse& resp) {
    Handles handles;
    CURL* h = handles.easy = curl_easy_init();
    if (!h) {
        resp.error = "cannot create an HTTP handle";
        return;
    }
    Exchange ex{&req, &resp};
    // 2.5 seconds become 2500 ms, which bound both the connecting phase and the whole transfer. A
    // value that truncates to 0 means no overall limit to libcurl.
    long timeoutMs = static_cast<long>(req.timeoutSeconds * 1000);
    curl_easy_setopt(h, CURLOPT_URL, req.url.c_str());
    // Without this libcurl may use signals to time out name lookups, and signals act on the whole
    // process, not just on this thread.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, timeoutMs);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, req.followRedirects ? 1L : 0L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
    // Applies to the first URL and to redirect targets, so neither can select another protocol
    // libcurl knows, such as file.
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &ex);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &ex);
    // Copied so that the lock is not held during the transfer; a later change affects only
    // exchanges that have not got this far.
    std::string trusted;
    {
        std::lock_guard<std::mutex> lock(TrustMutex());
        trusted = TrustedPem();
    }
    if (!trusted.empty()) {
        curl_blob blob{trusted.data(), trusted.size(), CURL_BLOB_COPY};
        curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &blob);
        // A certificate folder built into libcurl as its default would otherwise be trusted next
        // to the given authorities.
        curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
    }

    curl_slist*& headers = handles.headers;
    for (const auto& [name, value] : req.headers) {
        // A line break would start a header of its own.
        if ((name + value).find_first_of("\r\n") != std::string::npos) continue;
        headers = curl_slist_append(headers, (name + ": " + value).c_str());
    }
    // An empty value removes the header. libcurl would otherwise add "Expect: 100-continue" to
    // larger POSTs and wait for the server's go-ahead before sending the body.
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);

    curl_mime*& mime = handles.mime;
    if (req.method == "POST") {
        if (req.multipart) {
            mime = curl_mime_init(h);
            curl_mimepart* part = curl_mime_addpart(mime);
            curl_mime_name(part, req.multipart->fieldName.c_str());
            curl_mime_filename(part, req.multipart->fileName.c_str());
            curl_mime_type(part, req.multipart->contentType.c_str());
            curl_mime_data(part, req.multipart->data.data(), req.multipart->data.size());
            curl_easy_setopt(h, CURLOPT_MIMEPOST, mime);
        } else {
            curl_easy_setopt(h, CURLOPT_POST, 1L);
            // libcurl keeps this pointer without copying, so the body must stay unchanged until
            // the transfer returns. The explicit size lets it hold zero bytes.
            curl_easy_setopt(h, CURLOPT_POSTFIELDS, req.body.data());
            curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(req.body.size()));
        }
    } else {
        // Any method other than "POST" goes out as a GET, without the body or the multipart file.
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    }
    if (req.uploadProgress) {
        curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, OnProgress);
        curl_easy_setopt(h, CURLOPT_XFERINFODATA, &ex);
    }

    CURLcode rc = curl_easy_perform(h);
    if (rc == CURLE_OK) {
        long status = 0;
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
        resp.ok = true;
        resp.status = static_cast<int>(status);
        if (req.uploadProgress && req.multipart) req.uploadProgress(1.0);
    } else {
        resp.errorCode = static_cast<int>(rc);
        resp.error = ex.tooLarge      ? "answer larger than the limit"
                     : ex.sinkRefused ? "the answer could not be kept"
                                      : curl_easy_strerror(rc);
        // A partial body is dropped so that it cannot pass for an answer; headers received so far
        // stay.
        resp.body.clear();
        resp.body.shrink_to_fit();
    }
}

}  // namespace

void SetTrustedCertificates(std::string pem) {
    std::lock_guard<std::mutex> lock(TrustMutex());
    TrustedPem() = std::move(pem);
}

HttpResponse PerformHttp(const HttpRequest& req) {
    PendingWork inFlight(PendingKind::Http);
    GlobalInit();
    HttpResponse resp;
    try {
        Perform(req, resp);
    } catch (...) {
        resp = HttpResponse{};
        resp.errorCode = static_cast<int>(CURLE_ABORTED_BY_CALLBACK);
        resp.error = "the exchange could not be completed";
    }
    return resp;
}

// Owned by the task and held weakly by the queued blocks. An empty onMain means detached or
// already reported, so IsDetached() is also true after the report.
struct HttpTask::State {
    std::mutex mutex;
    std::function<void(HttpResponse)> onMain;
};

void HttpTask::Detach() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->onMain = nullptr;
}

bool HttpTask::IsDetached() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return !state_->onMain;
}

// Dropping the returned task works like Detach(): the exchange runs on, but its answer finds no
// state and is discarded.
std::shared_ptr<HttpTask> StartHttp(HttpRequest request, std::function<void(HttpResponse)> onMain) {
    auto task = std::shared_ptr<HttpTask>(new HttpTask);
    task->state_ = std::make_shared<HttpTask::State>();
    task->state_->onMain = std::move(onMain);
    std::weak_ptr<HttpTask::State> weak = task->state_;
    // The queued block counts as in flight until the answer is posted.
    DispatchQueue::Global(QueuePriority::Default)->Async([weak, request = std::move(request)] {
        HttpResponse resp = PerformHttp(request);
        RunLoop::Main().Post([weak, resp = std::move(resp)]() mutable {
            auto state = weak.lock();
            if (!state) return;
            std::function<void(HttpResponse)> fn;
            {
                std::lock_guard<std::mutex> lock(state->mutex);
                // Taken out under the lock and called after it is released, so the function may
                // call Detach() on its own task without deadlocking.
                fn = std::move(state->onMain);
                state->onMain = nullptr;  // reports at most once
            }
            if (fn) fn(std::move(resp));
        });
    });
    return task;
}

std::string FormEncode(std::string_view text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // Room for the worst case, in which each byte becomes three characters.
    out.reserve(text.size() * 3);
    for (unsigned char c : text) {
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                     c == '-' || c == '.' || c == '_';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // The high four bits come first: "/" is 0x2F, so hex[2] and hex[15] give %2F.
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// The fields {a, "1 2"} and {b, ""} give "a=1%202&b=".
std::string FormBody(const std::vector<std::pair<std::string, std::string>>& fields) {
    std::string out;
    for (const auto& [name, value] : fields) {
        if (!out.empty()) out += '&';
        out += FormEncode(name);
        out += '=';
        out += FormEncode(value);
    }
    return out;
}

}  // namespace plat
