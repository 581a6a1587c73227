#include "platform/ui/UrlOpener.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/foundation/Log.h"

extern char** environ;

namespace ui {

namespace {
constexpr size_t kMaxUrlLength = 8192;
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
    std::string program = "xdg-open";
    char* argv[] = {program.data(), const_cast<char*>(url.c_str()), nullptr};
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, argv[0], nullptr, nullptr, argv, environ);
    if (rc != 0) {
        plat::Logf(plat::LogLevel::Warning, "ui", "cannot start xdg-open: %s", std::strerror(rc));
        return false;
    }
    // The opener returns once the browser has it; its exit is collected off
    // the main thread so no child is left behind.
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            plat::Logf(plat::LogLevel::Warning, "ui", "xdg-open failed (status %d)", status);
    }).detach();
    return true;
}

}  // namespace ui
