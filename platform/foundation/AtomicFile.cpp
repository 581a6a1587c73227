/*
 * Saves text by writing it to a uniquely named file beside the target and renaming that over it,
 * and sweeps up such files once their writer has died. The two halves share only the name format:
 * ReplaceFile puts its pid in the name, and replacerOf reads it back so that removeStale can ask
 * whether that process still exists. A change to the format must be made in both.
 */
#include "platform/foundation/AtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <string_view>

#include "platform/foundation/Log.h"

namespace plat {

namespace {
constexpr std::string_view kTmpMark = ".tmp-";
constexpr size_t kHexDigits = 16;

// The pid in a name ending in ".tmp-<pid>-<16 hex digits>" whose part before
// the mark is `base` (any, when `base` is empty); 0 when it is no such name.
long replacerOf(std::string_view name, std::string_view base) {
    // Also makes sure that `rest` below is not empty, as back() needs.
    if (name.size() < kHexDigits + 1) return 0;
    std::string_view hex = name.substr(name.size() - kHexDigits);
    for (char c : hex)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return 0;
    std::string_view rest = name.substr(0, name.size() - kHexDigits);
    if (rest.back() != '-') return 0;
    rest.remove_suffix(1);
    // The last mark counts, so `base` may contain one itself. For "a.json.tmp-42-" plus 16 digits,
    // mark is 6, the base "a.json" and the pid 42.
    size_t mark = rest.rfind(kTmpMark);
    if (mark == std::string_view::npos || mark == 0) return 0;
    if (!base.empty() && rest.substr(0, mark) != base) return 0;
    std::string_view digits = rest.substr(mark + kTmpMark.size());
    // At most nine digits keep the pid below 2^31, so a 32-bit long cannot overflow.
    if (digits.empty() || digits.size() > 9) return 0;
    long pid = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return 0;
        pid = pid * 10 + (c - '0');
    }
    return pid;
}

// A process that is gone for certain: one we may not signal still runs.
bool gone(long pid) {
    // A pid taken over by a new process counts as running, so the file is kept.
    return pid != long(::getpid()) && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

int removeStale(const std::string& directory, std::string_view base) {
    DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
    if (!dir) return 0;
    int removed = 0;
    while (dirent* entry = ::readdir(dir)) {
        std::string_view name = entry->d_name;
        long pid = replacerOf(name, base);
        if (pid <= 0 || !gone(pid)) continue;
        const std::string path = (directory.empty() ? "" : directory + "/") + std::string(name);
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (::unlink(path.c_str()) == 0) {
            ++removed;
            Logf(LogLevel::Info, "files", "removed %s, left by a save that never ended",
                 path.c_str());
        }
    }
    ::closedir(dir);
    return removed;
}
}  // namespace

bool ReplaceFile(const std::string& path, const std::string& text, bool sync) {
    std::random_device rd;
    // The longest name needs 43 bytes: 5 for the mark, 20 for the pid, a dash, 16 digits and the
    // terminator.
    char unique[48];
    std::snprintf(unique, sizeof unique, "%.*s%ld-%08x%08x", int(kTmpMark.size()), kTmpMark.data(),
                  static_cast<long>(::getpid()), unsigned(rd()), unsigned(rd()));
    const std::string tmp = path + unique;
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += size_t(n);
    }
    bool ok = done == text.size() && (!sync || ::fsync(fd) == 0);
    // close() stands first so that the descriptor is released even when the write failed.
    ok = ::close(fd) == 0 && ok;
    if (ok) ok = ::rename(tmp.c_str(), path.c_str()) == 0;
    if (!ok) ::unlink(tmp.c_str());
    return ok;
}

int RemoveStaleReplacements(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return removeStale("", path);
    // An empty base would match the leftovers of every file in the folder.
    if (slash + 1 == path.size()) return 0;
    return removeStale(slash == 0 ? "/" : path.substr(0, slash),
                       std::string_view(path).substr(slash + 1));
}

int RemoveStaleReplacementsIn(const std::string& directory) {
    return removeStale(directory, {});
}

}  // namespace plat
