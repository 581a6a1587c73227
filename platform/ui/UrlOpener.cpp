#include "platform/ui/UrlOpener.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/SafeText.h"
#include "platform/foundation/ThrottledLog.h"

extern char** environ;

namespace ui {

namespace {
constexpr size_t kMaxUrlLength = 8192;

// Openings in flight and of the last minute. A browser that the opener
// starts in the foreground keeps it running for as long as the browser
// lives, so an opener older than kOpenerBusySeconds no longer holds the next
// one by itself; it still counts against kMaxOpenersRunning until it ends.
struct Openings {
    std::mutex mutex;
    int running = 0;
    double lastStart = -1e9;
    std::deque<double> starts;  // of the last minute
};

// Kept past exit: a collecting thread may still release its slot then.
Openings& State() {
    static Openings* s = new Openings;
    return *s;
}

// Takes a slot for one opening, or counts the refusal.
bool TakeSlot(const std::string& url) {
    const char* why = nullptr;
    {
        Openings& s = State();
        std::lock_guard<std::mutex> lock(s.mutex);
        const double now = plat::Now();
        // A clock that ran back (a test's clock replaced) counts as time passed.
        if (!s.starts.empty() && s.starts.back() > now) s.starts.clear();
        if (s.lastStart > now) s.lastStart = -1e9;
        while (!s.starts.empty() && now - s.starts.front() >= kOpeningWindowSeconds)
            s.starts.pop_front();
        if (s.running >= kMaxOpenersRunning)
            why = "openers still running";
        else if (s.running > 0 && now - s.lastStart < kOpenerBusySeconds)
            why = "one opening at a time";
        else if (s.starts.size() >= kMaxOpeningsPerWindow)
            why = "a few openings a minute";
        if (!why) {
            ++s.running;
            s.lastStart = now;
            s.starts.push_back(now);
            return true;
        }
    }
    NoteAddressRefused(url, why);
    return false;
}

void ReleaseSlot() {
    Openings& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    --s.running;
}
}  // namespace

int DesktopOpenersRunning() {
    Openings& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.running;
}

void NoteAddressRefused(const std::string& url, const char* why) {
    static std::mutex mutex;
    static auto* log =
        new plat::ThrottledLog(plat::LogLevel::Warning, "ui", "addresses not opened");
    std::lock_guard<std::mutex> lock(mutex);
    log->Note("\"" + url.substr(0, 200) + "\" (" + why + ")");
}

namespace {

// Characters that change how an address reads without showing themselves,
// by their Unicode properties, so new invisible characters are refused as
// they are assigned: controls, format characters (bidi marks, embeddings,
// overrides, isolates, tags, interlinear annotation), the default-ignorable
// code points (joiners, fillers, variation selectors, musical formatting) and
// every space or separator but the plain one.
bool IsHiddenControl(char32_t cp) {
    const UChar32 c = static_cast<UChar32>(cp);
    if (c == 0x20) return false;
    const int8_t type = u_charType(c);
    return type == U_CONTROL_CHAR || type == U_FORMAT_CHAR || u_isUWhiteSpace(c) ||
           u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
}

}  // namespace

bool IsWebAddress(const std::string& url) {
    if (url.size() > kMaxUrlLength) return false;
    if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) return false;
    for (size_t i = 0; i < url.size();) {
        const auto next = plat::Utf8CodePointAt(url, i);
        if (!next || IsHiddenControl(next->first)) return false;
        i += next->second;
    }
    return true;
}

std::optional<std::string> WebAddressHost(const std::string& url) {
    if (!IsWebAddress(url)) return std::nullopt;
    const size_t start = url.find("//") + 2;
    const size_t end = std::min(url.find_first_of("/?#", start), url.size());
    std::string authority = url.substr(start, end - start);
    // A user part makes the text before '@' look like the host; browsers end
    // the authority at a backslash, other readers do not.
    if (authority.find_first_of("@\\") != std::string::npos) return std::nullopt;
    std::string host = authority;
    std::string port;
    if (!authority.empty() && authority[0] == '[') {
        const size_t close = authority.find(']');
        if (close == std::string::npos) return std::nullopt;
        host = authority.substr(0, close + 1);
        if (close + 1 < authority.size()) {
            if (authority[close + 1] != ':') return std::nullopt;
            port = authority.substr(close + 2);
        }
    } else if (const size_t colon = authority.find(':'); colon != std::string::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
    if (host.empty()) return std::nullopt;
    for (char c : port)
        if (c < '0' || c > '9') return std::nullopt;
    for (char& c : host)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return host;
}

bool OpenInDesktopBrowser(const std::string& url) {
    if (!IsWebAddress(url)) {
        NoteAddressRefused(url, "not a web address");
        return false;
    }
    if (!TakeSlot(url)) return false;
    std::string program = "xdg-open";
    char* argv[] = {program.data(), const_cast<char*>(url.c_str()), nullptr};
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, argv[0], nullptr, nullptr, argv, environ);
    if (rc != 0) {
        ReleaseSlot();
        plat::Logf(plat::LogLevel::Warning, "ui", "cannot start xdg-open: %s", std::strerror(rc));
        return false;
    }
    // The opener returns once the browser has it; its exit is collected off
    // the main thread so no child is left behind.
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        ReleaseSlot();
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            plat::Logf(plat::LogLevel::Warning, "ui", "xdg-open failed (status %d)", status);
    }).detach();
    return true;
}

}  // namespace ui
