#include "platform/lua/ScriptProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

#include "platform/foundation/SafeText.h"

#ifndef SHOWROOM_SCRIPT_RUNNER
#define SHOWROOM_SCRIPT_RUNNER ""
#endif

namespace plua {

namespace {

constexpr const char* kRunnerName = "showroom-script-runner";
constexpr size_t kMaxAnswerBytes = 64 * 1024;  // more than the capped lines can fill
constexpr int kAnswerFd = 3;

std::mutex& PathMutex() {
    static std::mutex m;
    return m;
}
std::string& RunnerOverride() {
    static std::string path;
    return path;
}

bool IsExecutable(const std::string& path) {
    return !path.empty() && access(path.c_str(), X_OK) == 0;
}

// Between fork and exec only async-signal-safe calls: everything the child
// needs is prepared before the fork.
struct ChildPlan {
    std::vector<std::string> args;
    std::vector<std::string> env;
    std::vector<char*> argv;
    std::vector<char*> envp;
    std::vector<std::pair<int, rlimit>> limits;
};

[[noreturn]] void ChildSide(const ChildPlan& plan, int answerFd, int devNull) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int sig : {SIGXCPU, SIGXFSZ, SIGSEGV, SIGBUS, SIGPIPE, SIGABRT})
        sigaction(sig, &dfl, nullptr);
    // Moved out of the way first, in case either sits at 0 to 3.
    const int w = fcntl(answerFd, F_DUPFD, 10);
    const int n = fcntl(devNull, F_DUPFD, 10);
    if (w < 0 || n < 0) _exit(126);
    for (int fd = 0; fd < 3; ++fd)
        if (dup2(n, fd) < 0) _exit(126);
    if (dup2(w, kAnswerFd) < 0) _exit(126);
    // Nothing else of the app's reaches the script: no socket, no file.
    if (syscall(SYS_close_range, kAnswerFd + 1, ~0u, 0) != 0)
        for (int fd = kAnswerFd + 1; fd < 65536; ++fd) close(fd);
    for (const auto& [resource, value] : plan.limits)
        if (setrlimit(resource, &value) != 0) _exit(126);
    prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
    execve(plan.argv[0], plan.argv.data(), plan.envp.data());
    _exit(127);
}

double Now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Reads what the runner says until it closes the pipe or the deadline passes;
// false when the deadline passed.
bool ReadAnswer(int fd, double deadline, std::string* answer) {
    char buf[4096];
    for (;;) {
        const double left = deadline - Now();
        if (left <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        const int r = poll(&p, 1, int(left * 1000) + 1);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) continue;
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return true;
        // Read on past the cap so the runner never blocks, keep nothing of it.
        if (answer->size() < kMaxAnswerBytes)
            answer->append(buf, std::min(size_t(n), kMaxAnswerBytes - answer->size()));
    }
}

// The runner's processor time from what wait4 reported.
double CpuSeconds(const rusage& usage) {
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Waits for the runner to end; its status, -1 when it cannot be had.
int WaitFor(pid_t pid, rusage* usage) {
    int status = 0;
    while (wait4(pid, &status, 0, usage) < 0)
        if (errno != EINTR) return -1;
    return status;
}

// Waits for the runner until the deadline, then kills it.
int Reap(pid_t pid, double deadline, bool* killed, rusage* usage) {
    int status = 0;
    for (;;) {
        const pid_t r = wait4(pid, &status, WNOHANG, usage);
        if (r == pid) return status;
        if (r < 0 && errno != EINTR) return -1;
        if (Now() >= deadline) {
            kill(pid, SIGKILL);
            *killed = true;
            return WaitFor(pid, usage);
        }
        // The pipe is closed, so the runner is ending: look again shortly.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

std::string SignalName(int sig) {
    switch (sig) {
        case SIGKILL:
            return "SIGKILL";
        case SIGTERM:
            return "SIGTERM";
        case SIGINT:
            return "SIGINT";
        case SIGHUP:
            return "SIGHUP";
        case SIGQUIT:
            return "SIGQUIT";
        case SIGXCPU:
            return "SIGXCPU";
        case SIGXFSZ:
            return "SIGXFSZ";
        case SIGSEGV:
            return "SIGSEGV";
        case SIGBUS:
            return "SIGBUS";
        case SIGABRT:
            return "SIGABRT";
        case SIGILL:
            return "SIGILL";
        case SIGFPE:
            return "SIGFPE";
        case SIGPIPE:
            return "SIGPIPE";
        case SIGSYS:
            return "SIGSYS";
        default:
            return "signal " + std::to_string(sig);
    }
}

// Why the runner died of signal `sig` after `cpu` seconds of processor time
// under a limit of `softLimit` (SIGXCPU) and `softLimit` + 1 (SIGKILL).
// SIGXCPU is the limit's own signal; the limit's SIGKILL comes only after
// the hard limit's time was spent, so an earlier one came from someone else.
// Signals a process raises by its own doing are its crash; anything else
// (a kill by the user, the system's memory killer, a shutdown) came from
// outside. The kill at the deadline is told apart by the caller.
ScriptOutcome::Ending SignalEnding(int sig, double cpu, double softLimit, std::string* why) {
    // The time a dead child is reported to have used lags the clock the
    // limit is checked against by a few hundredths: a tenth of slack.
    if (sig == SIGXCPU || (sig == SIGKILL && cpu >= 0.9 * (softLimit + 1))) {
        *why = "CPU time limit";
        return ScriptOutcome::Ending::Crashed;
    }
    switch (sig) {
        case SIGSEGV:
        case SIGBUS:
        case SIGABRT:
        case SIGILL:
        case SIGFPE:
        case SIGSYS:
        case SIGTRAP:
        case SIGPIPE:
        case SIGXFSZ:
            *why = "ended by " + SignalName(sig);
            return ScriptOutcome::Ending::Crashed;
        default:
            *why = "ended by an outside signal " + SignalName(sig);
            return ScriptOutcome::Ending::Signalled;
    }
}

void WriteAll(int fd, const std::string& text) {
    for (size_t done = 0; done < text.size();) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += size_t(n);
    }
}

}  // namespace

const char* EndingName(ScriptOutcome::Ending ending) {
    switch (ending) {
        case ScriptOutcome::Ending::Finished:
            return "finished";
        case ScriptOutcome::Ending::ScriptError:
            return "script error";
        case ScriptOutcome::Ending::Stopped:
            return "stopped by a bound";
        case ScriptOutcome::Ending::Crashed:
            return "crashed";
        case ScriptOutcome::Ending::Killed:
            return "killed at the deadline";
        case ScriptOutcome::Ending::NotStarted:
            return "not started";
        case ScriptOutcome::Ending::Signalled:
            return "ended from outside";
    }
    return "";
}

std::string ScriptRunnerPath() {
    {
        std::lock_guard<std::mutex> lock(PathMutex());
        if (!RunnerOverride().empty()) return RunnerOverride();
    }
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const std::string beside = (self.parent_path() / kRunnerName).string();
        if (IsExecutable(beside)) return beside;
    }
    return SHOWROOM_SCRIPT_RUNNER;
}

void SetScriptRunnerPath(const std::string& path) {
    std::lock_guard<std::mutex> lock(PathMutex());
    RunnerOverride() = path;
}

// The address sanitizer maps terabytes of shadow memory at start, so a
// sanitizer build's runner could not start under the address-space bound;
// there the Lua allocator's own bound alone holds the scripts' memory.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kLimitAddressSpace = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kLimitAddressSpace = false;
#else
constexpr bool kLimitAddressSpace = true;
#endif
#else
constexpr bool kLimitAddressSpace = true;
#endif

ScriptOutcome RunScriptInChild(const std::string& folder, const std::string& module,
                               const ScriptProcessLimits& limits) {
    ScriptOutcome out;
    const std::string runner = ScriptRunnerPath();
    if (!IsExecutable(runner)) {
        out.error = "no script runner";
        return out;
    }
    const double deadline = Now() + limits.deadlineSeconds;
    ChildPlan plan;
    plan.args = {runner,
                 folder,
                 module,
                 std::to_string(limits.lua.maxBytes),
                 std::to_string(limits.lua.maxInstructions),
                 std::to_string(limits.lua.maxSourceBytes),
                 std::to_string(limits.lua.maxLogLines),
                 std::to_string(limits.lua.maxLogLineBytes)};
    plan.env = {"LUA_PATH=" + folder + "/?.lua;"};
    for (auto& a : plan.args) plan.argv.push_back(a.data());
    plan.argv.push_back(nullptr);
    for (auto& e : plan.env) plan.envp.push_back(e.data());
    plan.envp.push_back(nullptr);
    auto lim = [](rlim_t soft, rlim_t hard) { return rlimit{soft, hard}; };
    const rlim_t cpu = rlim_t(limits.cpuSeconds > 0 ? limits.cpuSeconds : 1);
    plan.limits = {
        // SIGXCPU at the soft limit, SIGKILL a second later.
        {RLIMIT_CPU, lim(cpu, cpu + 1)},
        {RLIMIT_FSIZE, lim(0, 0)},
        {RLIMIT_CORE, lim(0, 0)},
        {RLIMIT_NOFILE, lim(rlim_t(limits.maxOpenFiles), rlim_t(limits.maxOpenFiles))},
    };
    if (kLimitAddressSpace)
        plan.limits.push_back({RLIMIT_AS, lim(limits.addressSpaceBytes, limits.addressSpaceBytes)});

    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        out.error = "no pipe";
        return out;
    }
    const int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (devNull < 0) {
        close(fds[0]);
        close(fds[1]);
        out.error = "no /dev/null";
        return out;
    }
    const pid_t pid = fork();
    if (pid == 0) ChildSide(plan, fds[1], devNull);
    close(fds[1]);
    close(devNull);
    if (pid < 0) {
        close(fds[0]);
        out.error = "runner cannot be started";
        return out;
    }
    std::string answer;
    const bool closed = ReadAnswer(fds[0], deadline, &answer);
    close(fds[0]);
    bool killed = false;
    rusage usage{};
    int status = -1;
    if (closed) {
        status = Reap(pid, deadline, &killed, &usage);
    } else {
        kill(pid, SIGKILL);
        killed = true;
        WaitFor(pid, &usage);
    }
    out.cpuSeconds = CpuSeconds(usage);
    out.cpuLimitSeconds = double(cpu);

    // The runner escaped and capped its lines; a runner gone wrong may not
    // have, so everything is checked again here.
    const size_t lineBytes = limits.lua.maxLogLineBytes;
    enum class Said { Nothing, Result, Error, Stopped } said = Said::Nothing;
    size_t start = 0;
    while (start < answer.size()) {
        size_t end = answer.find('\n', start);
        if (end == std::string::npos) break;  // a cut last line is dropped
        const std::string_view line(answer.data() + start, end - start);
        start = end + 1;
        const size_t space = line.find(' ');
        if (space == std::string_view::npos) continue;
        const std::string_view tag = line.substr(0, space);
        const std::string text = plat::EscapedText(line.substr(space + 1), lineBytes);
        if (tag == "log") {
            if (out.log.size() < limits.lua.maxLogLines) out.log.push_back(text);
        } else if (said == Said::Nothing && tag == "result") {
            said = Said::Result;
            out.result = text;
        } else if (said == Said::Nothing && (tag == "error" || tag == "stopped")) {
            said = tag == "error" ? Said::Error : Said::Stopped;
            out.error = text;
        }
    }

    using E = ScriptOutcome::Ending;
    if (killed) {
        out.ending = E::Killed;
        out.error = "deadline passed";
    } else if (status != -1 && WIFSIGNALED(status)) {
        out.ending = SignalEnding(WTERMSIG(status), out.cpuSeconds, double(cpu), &out.error);
    } else if (said == Said::Stopped) {
        out.ending = E::Stopped;
    } else if (said == Said::Error) {
        out.ending = E::ScriptError;
    } else if (said == Said::Result && (status == -1 || WEXITSTATUS(status) == 0)) {
        out.ending = E::Finished;
    } else {
        out.ending = E::Crashed;
        out.error = "runner ended without an answer";
    }
    return out;
}

int ScriptRunnerMain(int argc, char** argv, int out) {
    if (argc < 8) return 2;
    LuaLimits lim;
    lim.maxBytes = std::strtoull(argv[3], nullptr, 10);
    lim.maxInstructions = std::strtoll(argv[4], nullptr, 10);
    lim.maxSourceBytes = std::strtoull(argv[5], nullptr, 10);
    lim.maxLogLines = std::strtoull(argv[6], nullptr, 10);
    lim.maxLogLineBytes = std::strtoull(argv[7], nullptr, 10);
    LuaState& lua = LuaState::Shared();
    lua.SetLimits(lim);
    const bool ok = lua.Start(argv[2]);
    std::string answer;
    for (const std::string& line : lua.logLines()) answer += "log " + line + "\n";
    if (ok) {
        answer += "result " + lua.lastResult() + "\n";
    } else {
        answer += (lua.lastStopped() ? "stopped " : "error ") + lua.lastError() + "\n";
    }
    WriteAll(out, answer);
    return ok ? 0 : lua.lastStopped() ? 3 : 1;
}

}  // namespace plua
