#include "platform/ui/UrlOpener.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"

extern char** environ;

namespace ui {

namespace {
constexpr size_t kMaxUrlLength = 8192;

// Openings in flight and of the last minute. A browser that the opener
// starts in the foreground keeps it running for as long as the browser
// lives, so an opener older than kBusySeconds no longer holds the next one.
struct Openings {
    std::mutex mutex;
    int running = 0;
    double lastStart = -1e9;
    std::deque<double> starts;  // of the last minute
    bool dropping = false;      // a drop was logged and none opened since
};

// Kept past exit: a collecting thread may still release its slot then.
Openings& State() {
    static Openings* s = new Openings;
    return *s;
}

// Takes a slot for one opening, or logs the first refusal of a run of them.
bool TakeSlot(const std::string& url) {
    Openings& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    const double now = plat::Now();
    while (!s.starts.empty() && now - s.starts.front() >= kOpeningWindowSeconds)
        s.starts.pop_front();
    const bool busy = s.running > 0 && now - s.lastStart < kOpenerBusySeconds;
    if (busy || s.starts.size() >= kMaxOpeningsPerWindow) {
        if (!s.dropping)
            plat::Logf(plat::LogLevel::Warning, "ui",
                       "not opening \"%.200s\": one opening at a time and %zu a minute; the "
                       "addresses that follow are dropped without a line until one opens",
                       url.c_str(), kMaxOpeningsPerWindow);
        s.dropping = true;
        return false;
    }
    s.dropping = false;
    ++s.running;
    s.lastStart = now;
    s.starts.push_back(now);
    return true;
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

bool IsWebAddress(const std::string& url) {
    if (url.size() > kMaxUrlLength) return false;
    if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) return false;
    for (unsigned char c : url)
        if (c < 0x20 || c == 0x7f) return false;
    return true;
}

bool OpenInDesktopBrowser(const std::string& url) {
    if (!IsWebAddress(url)) {
        plat::Logf(plat::LogLevel::Warning, "ui", "not opening \"%.200s\": not a web address",
                   url.c_str());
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
