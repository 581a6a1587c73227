// The room bench: the client program as shipped (`showroom --tour`, which
// stays in the first live room), run against the bundled demo service with
// its show at its normal pace, and watched from outside through /proc. With
// --vs a second program (an older build) runs beside it at the same time, so
// the figures come in pairs under the same load; it is watched by a second
// bench process with a demo service of its own (the tour's purchases and
// balance checks need a service of their own, and the demo's payment fakes
// live once a process), and its table follows this one's.
//
// Phases: a quiet room; steady chat (--steady R: R lines a second for
// --steady-for S seconds, none by default); a flood (the chat server sends N
// lines a second, and F flying messages a second); and the room after the
// flood. For each
// phase and program: cores of the client and of its web processes, the
// client's main-thread wake-ups a second (its voluntary and involuntary
// context switches), the worst main-loop gap, and resident memory at the
// phase's start, a minute in and at its end, and the client's heap (in use
// and free within it, from the probe) at the phase's start and end. After a flood of lines: when
// the newest line first showed whole in the chat page's view, counted from
// the flood's end. In steady chat: how long each line took from being sent
// until it showed whole in the page's view (a line counts as shown once it
// or a later line is whole in view); the probe
// watches 20 s at a time, so the phase asks for a watch every 21 s and
// times the lines sent within a watch, at least 2 s before its end (a line
// not shown by the watch's end counts as late as that end). A line of the
// show newest and whole in view shows the timed lines seen before it. The
// lines over 1 s are listed by their place in the phase. Each phase's note
// gives the heap returns in it: how many, the longest (as the client timed
// it: a build that returns in slices times its longest turn on the main
// loop, an older one the whole return) and the worst main-loop gap within a
// second of one (of any second of a return in slices), and the longest the
// probe's own read of the client's heaps held its main loop (that read walks
// every free block, and the gaps include it; the client itself never makes
// it). The gap and the newest line come from the client's own probe
// (SHOWROOM_LOOP_STATS); a build without it shows "-".
//
//   room_bench [--window] [--quiet S] [--steady R] [--steady-for S] [--rate N] [--fly F]
//              [--flood S] [--after S] [--mix] [--fly-letters L] [--notices L] [--leave]
//              [--fly-codes N |
//              --fly-bytes N] [--strip KIND [--strip-size N]]
//              [--program PATH] [--vs PATH [--vs-bench PATH]] [--keep DIR]
//
// --mix makes the flood's N frames a second a mix: one in seven a flying
// message, three chat lines and three frames that are not the protocol's.
// --fly-letters L gives every flying message a content of L letters.
// --notices L makes every frame of the flood a room notice of L letters,
// each a new text (the timers column shows what a replaced notice leaves
// waiting). --leave
// lets the tour leave the room once the phases are over and reports its
// leave step. The probe's most timers waiting on the main loop in a phase is
// the "timers" column.
//
// --strip KIND sends, as the flood phase starts, one frame with a text of
// --strip-size N letters (default 1,000,000) for a strip that slides it:
// "marquee" (an important message's text item), "marquee-codes" (the same of
// N emoticon codes), "laba" (a loudspeaker list of that one entry) or
// "notice" (the room notice); "marquee-groups" sends instead 25 important
// messages of N one-letter text items each (use an N of at most 40,000 to
// stay within the room's 1 MiB frame); the phase is named after it and runs without
// a flood unless --rate or --fly ask for one (their defaults become 0).
// Every phase's note gives the client's peak resident memory so far.
//
// --vs-bench names the room bench built with the older program, so that
// program meets the demo service of its own time (default: this bench).
// --fly-codes and --fly-bytes make every flying message's content N
// emoticon codes or N bytes of text. With flying messages, the note gives
// the most lines the probe saw in flight.
// Defaults: headless, 300 s quiet, no steady chat (63 s when asked for),
// 10,000 lines a second and no flying message for 60 s, 120 s after;
// --rate 0 leaves the flood and the phase after it out. --window runs the programs in windows
// (DISPLAY, else an X server of its own).

#include <dirent.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/ConfigOverrides.h"
#include "platform/foundation/RunLoop.h"
#include "tests/support/xvfb/XvfbServer.h"
#include "tools/demo-service/DemoStack.h"

namespace {

using Clock = std::chrono::steady_clock;

double Now() {
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

struct Usage {
    double cpu = 0;  // seconds of CPU so far
    double rssMB = 0;
};

std::vector<std::string> StatFields(int pid, std::string* comm = nullptr) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return {};
    const size_t open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) return {};
    if (comm) *comm = line.substr(open + 1, close - open - 1);
    std::istringstream rest(line.substr(close + 2));
    std::vector<std::string> f;
    for (std::string x; rest >> x;) f.push_back(x);
    return f;
}

bool ReadProcess(int pid, Usage& u) {
    const auto f = StatFields(pid);
    if (f.size() < 22) return false;
    const double tick = double(sysconf(_SC_CLK_TCK));
    u.cpu = (std::atof(f[11].c_str()) + std::atof(f[12].c_str())) / tick;
    u.rssMB = std::atof(f[21].c_str()) * double(sysconf(_SC_PAGESIZE)) / (1 << 20);
    return true;
}

// The web engine's processes of one client: its children named WPE...
Usage WebProcesses(int parent) {
    Usage total;
    DIR* d = opendir("/proc");
    if (!d) return total;
    while (dirent* e = readdir(d)) {
        const int pid = std::atoi(e->d_name);
        if (pid <= 0) continue;
        std::string comm;
        const auto f = StatFields(pid, &comm);
        if (f.size() < 22 || std::atoi(f[1].c_str()) != parent || comm.rfind("WPE", 0) != 0)
            continue;
        Usage u;
        if (!ReadProcess(pid, u)) continue;
        total.cpu += u.cpu;
        total.rssMB += u.rssMB;
    }
    closedir(d);
    return total;
}

// Context switches of the process's main thread: each is one wake-up.
long MainThreadSwitches(int pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) +
                         "/status");
    long total = 0;
    for (std::string line; std::getline(status, line);)
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
            line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
            total += std::atol(line.c_str() + line.find(':') + 1);
    return total;
}

struct Sample {
    double t = 0;
    Usage client, web;
    long switches = 0;
};

struct Program {
    std::string label, path, dir;
    pid_t pid = -1;
    Sample take() const {
        Sample s;
        s.t = Now();
        ReadProcess(pid, s.client);
        s.web = WebProcesses(pid);
        s.switches = MainThreadSwitches(pid);
        return s;
    }
    std::string stats() const { return dir + "/stats"; }
    bool alive() {
        if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == pid) pid = -1;
        return pid > 0;
    }
};

std::string EnvName(const std::string& key) {
    std::string out = "SHOWROOM_";
    for (char c : key)
        out += std::isalnum(static_cast<unsigned char>(c))
                   ? static_cast<char>(std::toupper(static_cast<unsigned char>(c)))
                   : '_';
    return out;
}

pid_t Launch(const Program& p, const std::string& base, bool window, double roomSeconds) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    const std::string out = p.dir + "/output.txt";
    FILE* f = std::freopen(out.c_str(), "w", stdout);
    if (f) dup2(fileno(stdout), 2);
    setenv("SHOWROOM_DATA_DIR", (p.dir + "/data").c_str(), 1);
    setenv("SHOWROOM_CACHE_DIR", (p.dir + "/cache").c_str(), 1);
    setenv("SHOWROOM_LOOP_STATS", p.stats().c_str(), 1);
    // The demo stack pointed this process's settings at itself (hosts,
    // partners, catalogue): the child reads the same from its environment.
    for (const auto& [key, value] : plat::ConfigOverrides())
        setenv(EnvName(key).c_str(), value.c_str(), 1);
    const std::string seconds = std::to_string(long(roomSeconds));
    const char* argv[] = {p.path.c_str(),
                          "--service",
                          base.c_str(),
                          "--tour",
                          "--seconds",
                          seconds.c_str(),
                          window ? "--window" : "--headless",
                          nullptr};
    execv(p.path.c_str(), const_cast<char* const*>(argv));
    std::fprintf(stderr, "cannot run %s: %s\n", p.path.c_str(), std::strerror(errno));
    _exit(127);
}

bool OutputHas(const Program& p, const std::string& text) {
    std::ifstream in(p.dir + "/output.txt");
    for (std::string line; std::getline(in, line);)
        if (line.find(text) != std::string::npos) return true;
    return false;
}

// The probe's "stat" lines within [from, to]: the worst gap in ms, or none.
std::optional<double> WorstGap(const Program& p, double from, double to) {
    std::ifstream in(p.stats());
    std::optional<double> worst;
    for (std::string line; std::getline(in, line);) {
        double t = 0, gap = 0;
        if (std::sscanf(line.c_str(), "stat %lf %lf", &t, &gap) != 2) continue;
        if (t < from || t > to + 1) continue;
        worst = std::max(worst.value_or(0), gap);
    }
    return worst;
}

// The probe's most timers waiting within [from, to], or none (an older
// probe does not count them).
std::optional<double> MostTimers(const Program& p, double from, double to) {
    std::ifstream in(p.stats());
    std::optional<double> most;
    for (std::string line; std::getline(in, line);) {
        double t = 0, gap = 0, wakes = 0, timers = 0;
        if (std::sscanf(line.c_str(), "stat %lf %lf %lf %lf", &t, &gap, &wakes, &timers) < 4)
            continue;
        if (t < from || t > to + 1) continue;
        most = std::max(most.value_or(0), timers);
    }
    return most;
}

// The most flying, song and dare lines in flight the probe saw within [from, to].
std::optional<long> MostLines(const Program& p, double from, double to) {
    std::ifstream in(p.stats());
    std::optional<long> most;
    for (std::string line; std::getline(in, line);) {
        double t = 0, gap = 0, wakes = 0, timers = 0;
        long lines = 0;
        if (std::sscanf(line.c_str(), "stat %lf %lf %lf %lf %ld", &t, &gap, &wakes, &timers,
                        &lines) != 5)
            continue;
        if (t < from || t > to + 1) continue;
        most = std::max(most.value_or(0), lines);
    }
    return most;
}

// Seconds from `end` until the probe first saw the page's newest line be
// line `number` and whole in view.
std::optional<double> NewestInView(const Program& p, double end, long number) {
    std::ifstream in(p.stats());
    const std::string mark = "第" + std::to_string(number) + "条";
    for (std::string line; std::getline(in, line);) {
        double t = 0;
        int inView = 0;
        char rest[8];
        if (std::sscanf(line.c_str(), "line %lf %d%1s", &t, &inView, rest) < 2) continue;
        if (inView == 1 && line.find(mark) != std::string::npos) return t - end;
    }
    return std::nullopt;
}

// The probe's last heap record up to `t`: "in use/free" in MB, or "-" (an
// older probe writes none).
std::string HeapAt(const Program& p, double t) {
    std::ifstream in(p.stats());
    std::string said = "-";
    for (std::string line; std::getline(in, line);) {
        double at = 0, used = 0, free = 0;
        if (std::sscanf(line.c_str(), "heap %lf %lf %lf", &at, &used, &free) != 3) continue;
        if (at > t) break;
        char text[48];
        std::snprintf(text, sizeof text, "%.0f/%.0f", used, free);
        said = text;
    }
    return said;
}

// The longest the probe's own read of the heaps held the client's main loop
// within [from, to], in ms (it walks every free block: its time is in the
// gaps), or none (an older probe does not say).
std::optional<double> LongestHeapRead(const Program& p, double from, double to) {
    std::ifstream in(p.stats());
    std::optional<double> longest;
    for (std::string line; std::getline(in, line);) {
        double t = 0, used = 0, free = 0, keep = 0, mapped = 0, turn = 0, read = 0;
        long returns = 0, returning = 0;
        if (std::sscanf(line.c_str(), "heap %lf %lf %lf %lf %lf %ld %lf %ld %lf", &t, &used, &free,
                        &keep, &mapped, &returns, &turn, &returning, &read) != 9)
            continue;
        if (t < from || t > to + 1) continue;
        longest = std::max(longest.value_or(0), read);
    }
    return longest;
}

// The heap returns within [from, to]: how many, the longest so far (as
// the client measured it; an older probe does not say) and the worst
// main-loop gap within a second of one, in ms.
struct HeapReturns {
    long count = 0;
    std::optional<double> longestMs, worstGapMs;
};

HeapReturns HeapReturnsIn(const Program& p, double from, double to) {
    std::ifstream in(p.stats());
    std::vector<std::pair<double, double>> gaps;  // (t, worst gap ms)
    std::vector<double> at;                       // when the count went up
    HeapReturns out;
    long before = -1;
    for (std::string line; std::getline(in, line);) {
        double t = 0, gap = 0, used = 0, free = 0, keep = 0, mapped = 0, longest = 0;
        long returns = 0, returning = 0;
        if (std::sscanf(line.c_str(), "stat %lf %lf", &t, &gap) == 2) {
            gaps.push_back({t, gap});
            continue;
        }
        const int n = std::sscanf(line.c_str(), "heap %lf %lf %lf %lf %lf %ld %lf %ld", &t, &used,
                                  &free, &keep, &mapped, &returns, &longest, &returning);
        if (n < 6) continue;
        if (t >= from && t <= to + 1) {
            if (before >= 0 && returns > before) {
                out.count += returns - before;
                at.push_back(t);
            }
            if (n >= 7) out.longestMs = longest;
            // A return in slices goes on for seconds: every second of it.
            if (n == 8 && returning) at.push_back(t);
        }
        before = returns;
    }
    for (const double t : at)
        for (const auto& [gt, gap] : gaps)
            if (gt >= t - 1.1 && gt <= t + 1.1)
                out.worstGapMs = std::max(out.worstGapMs.value_or(0), gap);
    return out;
}

// The line number in a probe's "line" record ("第N条"), or -1.
long LineNumber(const std::string& text) {
    const size_t at = text.find("第");
    if (at == std::string::npos) return -1;
    const char* digits = text.c_str() + at + std::strlen("第");
    if (!std::isdigit(static_cast<unsigned char>(*digits))) return -1;
    return std::atol(digits);
}

struct Sent {
    long number = 0;
    double at = 0;
};

// Seconds from sending to showing for the lines of steady chat, in the
// watches that began after each of `asked` (a watch is taken to begin at
// its first record and to last 20 s). A line not shown by its watch's end
// counts as late as that end.
struct Delay {
    double seconds;
    long number;
    bool operator<(const Delay& o) const { return seconds < o.seconds; }
};

std::vector<Delay> SteadyDelays(const Program& p, const std::vector<double>& asked,
                                const std::vector<Sent>& sent) {
    struct Seen {
        double t;
        long newest;
    };
    std::vector<Seen> records;  // every record, in order
    std::ifstream in(p.stats());
    // The show's own lines come between the timed ones: one of them newest
    // and whole in view shows every timed line the probe saw before it. With
    // the newest line not (yet) in view, the lowest line that is (after a
    // tab) counts.
    // A show line below the newest one counts for the timed lines seen
    // before it came.
    long highest = -1;
    std::map<std::string, long> before;  // show line -> highest timed line before it
    std::string newest;
    for (std::string line; std::getline(in, line);) {
        double t = 0;
        int inView = 0, at = 0;
        if (std::sscanf(line.c_str(), "line %lf %d %n", &t, &inView, &at) != 2 || !at) continue;
        const size_t tab = line.find('\t');
        const std::string text = line.substr(at, tab == std::string::npos ? tab : tab - at);
        const long number = LineNumber(text);
        if (number < 0 && text != newest) before[text] = highest;
        newest = text;
        highest = std::max(highest, number);
        long shown = -1;
        if (inView == 1) {
            shown = number >= 0 ? number : highest;
        } else if (tab != std::string::npos) {
            const std::string lowest = line.substr(tab + 1);
            shown = LineNumber(lowest);
            if (shown < 0 && before.count(lowest)) shown = before[lowest];
        }
        records.push_back({t, shown});
    }
    std::vector<Delay> delays;
    for (const double a : asked) {
        auto first =
            std::find_if(records.begin(), records.end(), [&](const Seen& r) { return r.t >= a; });
        if (first == records.end()) continue;
        const double start = first->t, end = start + 20;
        for (const Sent& s : sent) {
            if (s.at < start || s.at > end - 2) continue;
            double shown = end;
            for (auto r = first; r != records.end() && r->t <= end; ++r)
                if (r->newest >= s.number && r->t >= s.at) {
                    shown = r->t;
                    break;
                }
            delays.push_back({shown - s.at, s.number});
        }
    }
    std::sort(delays.begin(), delays.end());
    return delays;
}

std::string ChatLine(long n) {
    return nlohmann::json{{"MsgTag", 10010209},
                          {"sUserId", 1000 + n % 50},
                          {"sNickname", "观众" + std::to_string(n % 50)},
                          {"dUserId", -1},
                          {"chatType", 0},
                          {"contentType", 1},
                          {"content", "第" + std::to_string(n) + "条 [x_01good]"},
                          {"fansListRank", 0}}
        .dump();
}

// A flying message's content when --fly-codes or --fly-bytes ask for a long one.
std::string g_flyContent;

// A flying message of a few dozen points' text, as a paid one reads, of
// `letters` letters, or the long content asked for.
std::string FlyLine(long n, long letters) {
    std::string content = "第" + std::to_string(n) + "条飞屏：" +
                          (g_flyContent.empty() ? "主播唱得太好了！" : g_flyContent);
    if (letters > 0) {
        content = std::to_string(n) + " ";
        while (long(content.size()) < letters) content += char('a' + content.size() % 26);
    }
    return nlohmann::json{{"MsgTag", 10010214},
                          {"sNickname", "观众" + std::to_string(n % 50)},
                          {"dUserId", -1},
                          {"content", content}}
        .dump();
}

// Frames that are not the protocol's: not JSON, cut, or of no known tag.
// A room notice of `letters` letters, numbered so each replaces the last.
std::string NoticeFrame(long n, long letters) {
    std::string text = std::to_string(n) + " ";
    text.resize(size_t(std::max<long>(letters, long(text.size()))), 'w');
    return nlohmann::json{{"MsgTag", 10010229}, {"noticeContent", text}}.dump();
}

std::string JunkFrame(long n) {
    switch (n % 4) {
        case 0:
            return "{\"MsgTag\":10010209,\"content\":\"cut";
        case 1:
            return "[" + std::to_string(n) + ",2,3]";
        case 2:
            return "{\"MsgTag\":" + std::to_string(90000000 + n % 1000) + "}";
        default:
            return "not json " + std::to_string(n);
    }
}

// The frames "--strip marquee-groups" sends, each one group.
constexpr int kMarqueeGroups = 25;

// The frame --strip asks for: a text of `size` letters (or emoticon codes)
// for the marquee, the loudspeaker or the room notice; empty for an unknown kind.
std::string StripFrame(const std::string& kind, long size) {
    std::string text;
    if (kind == "marquee-codes")
        for (long k = 0; k < size; ++k) text += "/鼓掌";
    else
        text.assign(size_t(size), 'w');
    using nlohmann::json;
    if (kind == "marquee-groups") {
        // Many one-letter items in one group, as compact as the wire allows.
        std::string frame = R"({"MsgTag":50010102,"MsgList":[)";
        for (long k = 0; k < size; ++k)
            frame += std::string(k ? "," : "") + R"({"type":3,"message":"a"})";
        return frame + "]}";
    }
    if (kind == "marquee" || kind == "marquee-codes")
        return json{{"MsgTag", 50010102},
                    {"MsgList", {{{"type", 3}, {"message", text}, {"time", 0}}}}}
            .dump();
    if (kind == "laba")
        return json{{"MsgTag", 50010101},
                    {"MsgList", {{{"userId", 2005}, {"nickname", "长喇叭"}, {"content", text}}}}}
            .dump();
    if (kind == "notice") return json{{"MsgTag", 10010229}, {"noticeContent", text}}.dump();
    return "";
}

// The process's peak resident memory so far, in MB.
std::optional<double> PeakMB(int pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024;
    return std::nullopt;
}

std::string Fixed(std::optional<double> v, const char* format) {
    if (!v) return "-";
    char text[32];
    std::snprintf(text, sizeof text, format, *v);
    return text;
}

int Usage_() {
    std::fprintf(stderr,
                 "usage: room_bench [--window] [--quiet S] [--steady R] [--steady-for S]\n"
                 "                  [--rate N] [--fly F] [--flood S] [--after S] [--mix] "
                 "[--fly-letters L] [--notices L] [--leave]\n"
                 "                  [--fly-codes N | --fly-bytes N]\n"
                 "                  [--strip marquee|marquee-codes|marquee-groups|laba|notice "
                 "[--strip-size N]]\n"
                 "                  [--program PATH] [--vs PATH [--vs-bench PATH]] [--keep DIR]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    double quiet = 300, flood = 60, after = 120, steadyFor = 63;
    long rate = 10000, fly = 0, flyLetters = 0, steady = 0, noticeLetters = 0;
    bool window = false, mix = false, leave = false;
    std::string program = SHOWROOM_PROGRAM, older, keep, label = "this", vsBenchPath, strip;
    long stripSize = 1000000;
    bool rateGiven = false, flyGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        const char* v = nullptr;
        if (a == "--window") {
            window = true;
        } else if (a == "--mix") {
            mix = true;
        } else if (a == "--leave") {
            leave = true;
        } else if (a == "--notices" && (v = next())) {
            noticeLetters = std::atol(v);
            if (noticeLetters < 1 || noticeLetters > 100000) return Usage_();
        } else if (a == "--fly-letters" && (v = next())) {
            flyLetters = std::atol(v);
            if (flyLetters < 0 || flyLetters > 100000) return Usage_();
        } else if ((a == "--quiet" || a == "--flood" || a == "--after" || a == "--steady-for") &&
                   (v = next())) {
            const double s = std::atof(v);
            if (!(s >= 0) || s > 86400) return Usage_();
            (a == "--quiet"   ? quiet
             : a == "--flood" ? flood
             : a == "--after" ? after
                              : steadyFor) = s;
        } else if ((a == "--rate" || a == "--fly" || a == "--steady") && (v = next())) {
            const long n = std::atol(v);
            if (n < 0 || n > 1000000) return Usage_();
            (a == "--rate" ? rate : a == "--fly" ? fly : steady) = n;
            if (a == "--rate") rateGiven = true;
            if (a == "--fly") flyGiven = true;
        } else if (a == "--strip" && (v = next())) {
            strip = v;
            if (StripFrame(strip, 1).empty()) return Usage_();
        } else if (a == "--strip-size" && (v = next())) {
            stripSize = std::atol(v);
            if (stripSize < 1 || stripSize > 1000000) return Usage_();
        } else if ((a == "--fly-codes" || a == "--fly-bytes") && (v = next())) {
            const long n = std::atol(v);
            if (n < 0 || n > 1000000) return Usage_();
            g_flyContent.clear();
            for (long k = 0; k < n; ++k) g_flyContent += a == "--fly-codes" ? "/鼓掌" : "w";
        } else if (a == "--program" && (v = next())) {
            program = v;
        } else if (a == "--vs" && (v = next())) {
            older = v;
        } else if (a == "--vs-bench" && (v = next())) {
            vsBenchPath = v;
        } else if (a == "--label" && (v = next())) {
            label = v;
        } else if (a == "--keep" && (v = next())) {
            keep = v;
        } else {
            return Usage_();
        }
    }
    if (!strip.empty()) {
        if (!rateGiven) rate = 0;
        if (!flyGiven) fly = 0;
    }
    setenv("EGL_PLATFORM", "surfaceless", 0);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    XvfbServer xvfb;
    if (window && !std::getenv("DISPLAY")) {
        if (!xvfb.Start()) {
            std::fprintf(stderr, "no DISPLAY and no Xvfb: %s\n", xvfb.Log().c_str());
            return 1;
        }
        setenv("DISPLAY", xvfb.Display().c_str(), 1);
    }
    auto& loop = plat::RunLoop::Main();
    loop.BindToCurrentThread();
    plat::Bundle::Main().SetResourcesDirectory(SHOWROOM_RESOURCES_DIR);
    std::error_code ec;
    std::string work = keep;
    if (work.empty()) {
        char tmpl[] = "/tmp/room-bench-XXXXXX";
        if (!mkdtemp(tmpl)) return 1;
        work = tmpl;
    }
    std::vector<Program> programs{{label, program, work + "/" + label}};
    // The older program's own bench, with the same phases.
    pid_t vsBench = -1;
    const std::string vsTable = work + "/vs-table.txt";
    if (!older.empty()) {
        std::vector<std::string> args;
        for (int i = 0; i < argc; ++i) {
            const std::string a = argv[i];
            if (a == "--vs" || a == "--vs-bench" || a == "--program" || a == "--keep") {
                ++i;
                continue;
            }
            args.push_back(a);
        }
        args.insert(args.end(), {"--program", older, "--keep", work + "/vs", "--label", "vs"});
        keep = work;  // its table is read at the end
        std::filesystem::create_directories(work, ec);
        vsBench = fork();
        if (vsBench == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (!std::freopen(vsTable.c_str(), "w", stdout)) _exit(127);
            std::vector<char*> cargs;
            for (auto& a : args) cargs.push_back(a.data());
            cargs.push_back(nullptr);
            execv(vsBenchPath.empty() ? "/proc/self/exe" : vsBenchPath.c_str(), cargs.data());
            _exit(127);
        }
    }
    // Each program has a demo service of its own (the tour buys and spends
    // on the demo account, and checks the balances), with the show at its
    // normal pace; the flood goes to every one.
    std::vector<std::unique_ptr<demo::DemoStack>> stacks;
    for (auto& p : programs) {
        stacks.push_back(std::make_unique<demo::DemoStack>(SHOWROOM_FIXTURES_DIR));
        std::string error;
        if (!stacks.back()->Start(error)) {
            std::fprintf(stderr, "demo service: %s\n", error.c_str());
            return 1;
        }
        std::filesystem::remove_all(p.dir, ec);
        std::filesystem::create_directories(p.dir, ec);
        // Left at about the end of the phases (they start some 20 s into the
        // room), or never.
        const double roomSeconds = leave ? 20 + quiet + (steady > 0 ? steadyFor : 0) +
                                               (rate > 0 || fly > 0 ? flood + after : 0)
                                         : 86400;
        p.pid = Launch(p, stacks.back()->BaseUrl(), window, roomSeconds);
        if (p.pid < 0) {
            std::fprintf(stderr, "cannot start %s\n", p.path.c_str());
            return 1;
        }
        // The demo's payment fakes are shared within this process: the next
        // program starts once this one's tour is past its purchases.
        if (&p != &programs.back())
            for (const double until = Now() + 600;
                 !OutputHas(p, " tasks ") && p.alive() && Now() < until;)
                plat::RunLoop::Main().RunFor(0.5);
    }
    auto stopAll = [&] {
        for (auto& p : programs)
            if (p.pid > 0) kill(p.pid, SIGTERM);
        for (auto& p : programs) {
            for (int i = 0; i < 100 && p.pid > 0; ++i) {
                if (waitpid(p.pid, nullptr, WNOHANG) == p.pid)
                    p.pid = -1;
                else
                    usleep(100000);
            }
            if (p.pid > 0) {
                kill(p.pid, SIGKILL);
                waitpid(p.pid, nullptr, 0);
            }
        }
        for (auto& stack : stacks) stack->Stop();
        if (keep.empty()) std::filesystem::remove_all(work, ec);
    };

    // The tour walks the other screens first; the room is the step after the
    // portrait. Then the room settles (video, chat page, first gifts).
    const double entryDeadline = Now() + 900;
    for (auto& p : programs) {
        while (!OutputHas(p, " portrait ") && p.alive() && Now() < entryDeadline) loop.RunFor(0.5);
        if (!OutputHas(p, " portrait ")) {
            std::fprintf(stderr, "%s did not reach the room (see %s/output.txt)\n", p.path.c_str(),
                         p.dir.c_str());
            keep = work;
            stopAll();
            return 1;
        }
    }
    loop.RunFor(20);

    std::atomic<long> lineRate{0}, sent{0}, flyRate{0}, flown{0}, lastChat{-1};
    std::atomic<bool> done{false}, recordSent{false};
    std::mutex sentMutex;
    std::vector<Sent> sentLines;  // while recordSent
    std::thread flooder([&] {
        auto next = Clock::now();
        double owed = 0, owedFly = 0;
        while (!done) {
            next += std::chrono::milliseconds(10);
            std::this_thread::sleep_until(next);
            owed += double(lineRate.load()) / 100.0;
            for (; owed >= 1; owed -= 1) {
                const long n = sent++;
                // Steady chat is plain chat lines, --mix or not.
                const long kind = mix && !recordSent ? n % 7 : 1;
                if (kind >= 1 && kind <= 3) lastChat = n;
                if (recordSent && kind >= 1 && kind <= 3) {
                    std::lock_guard<std::mutex> lock(sentMutex);
                    sentLines.push_back({n, Now()});
                }
                const std::string line = noticeLetters > 0 ? NoticeFrame(n, noticeLetters)
                                         : kind == 0       ? FlyLine(flown++, flyLetters)
                                         : kind <= 3       ? ChatLine(n)
                                                           : JunkFrame(n);
                for (auto& stack : stacks) stack->chat().Push(line);
            }
            owedFly += double(flyRate.load()) / 100.0;
            for (; owedFly >= 1; owedFly -= 1) {
                const std::string line = FlyLine(flown++, flyLetters);
                for (auto& stack : stacks) stack->chat().Push(line);
            }
        }
    });

    std::printf("%s; show every 1.5 s; CPU in cores, memory in MB (start, 1 min, end)\n",
                window ? "window" : "headless");
    std::printf("%-12s %-5s %7s %7s %7s %8s %9s %7s  %-20s %-20s %s\n", "phase", "prog", "client",
                "web", "total", "wakes/s", "gap ms", "timers", "client MB", "web MB", "note");
    struct Flood {
        double end = 0;
        long last = -1;
    } floodMark;
    std::vector<double> watchesAsked;  // in steady chat
    auto phase = [&](const std::string& name, double seconds, long perSecond, long flyPerSecond,
                     const std::string& once = "", bool steadyChat = false) {
        std::vector<Sample> s0, s1, minute;
        for (auto& p : programs) s0.push_back(p.take());
        if (!once.empty())
            for (auto& stack : stacks)
                for (int k = 0; k < (strip == "marquee-groups" ? kMarqueeGroups : 1); ++k)
                    stack->chat().Push(once);
        const long sent0 = sent, flown0 = flown;
        recordSent = steadyChat;
        lineRate = perSecond;
        flyRate = flyPerSecond;
        const double start = Now();
        bool minuteTaken = false, watchAsked = false;
        double nextWatch = start;
        while (Now() - start < seconds) {
            loop.RunFor(std::min(0.2, seconds - (Now() - start)));
            if (!minuteTaken && Now() - start >= 60) {
                for (auto& p : programs) minute.push_back(p.take());
                minuteTaken = true;
            }
            // The probe looks at the page from a little before the flood
            // ends; in steady chat, all along, one watch after the other.
            if (perSecond > 0 && !steadyChat && !watchAsked && seconds - (Now() - start) < 2) {
                for (auto& p : programs) std::ofstream(p.stats() + ".watch") << "1\n";
                watchAsked = true;
            }
            if (steadyChat && Now() >= nextWatch && seconds - (Now() - start) > 5) {
                watchesAsked.push_back(Now());
                for (auto& p : programs) std::ofstream(p.stats() + ".watch") << "1\n";
                nextWatch += 21;
            }
        }
        lineRate = 0;
        flyRate = 0;
        recordSent = false;
        const double end = Now();
        if (perSecond > 0 && !steadyChat) floodMark = {end, lastChat};
        for (auto& p : programs) s1.push_back(p.take());
        if (!minuteTaken) minute = s1;
        for (size_t i = 0; i < programs.size(); ++i) {
            const auto& a = s0[i];
            const auto& b = s1[i];
            const double t = b.t - a.t;
            char mem[2][32];
            std::snprintf(mem[0], sizeof mem[0], "%4.0f %4.0f %4.0f", a.client.rssMB,
                          minute[i].client.rssMB, b.client.rssMB);
            std::snprintf(mem[1], sizeof mem[1], "%4.0f %4.0f %4.0f", a.web.rssMB,
                          minute[i].web.rssMB, b.web.rssMB);
            std::string note;
            if (perSecond > 0) note = std::to_string(long((sent - sent0) / t)) + " lines/s sent";
            if (flyPerSecond > 0)
                note += (note.empty() ? "" : ", ") + std::to_string(long((flown - flown0) / t)) +
                        " flying/s sent";
            if (flyPerSecond > 0 || name == "after")
                if (auto most = MostLines(programs[i], start, end))
                    note += (note.empty() ? "" : ", ") + std::string("most in flight ") +
                            std::to_string(*most);
            if (auto peak = PeakMB(programs[i].pid))
                note +=
                    (note.empty() ? "" : ", ") + std::string("peak ") + Fixed(peak, "%.0f") + " MB";
            if (const std::string h0 = HeapAt(programs[i], start), h1 = HeapAt(programs[i], end);
                h1 != "-")
                note += (note.empty() ? "" : ", ") + std::string("heap in use/free MB ") + h0 +
                        " -> " + h1;
            if (const HeapReturns r = HeapReturnsIn(programs[i], start, end); r.count > 0)
                note += (note.empty() ? "" : ", ") + std::to_string(r.count) +
                        " heap returns (longest so far " + Fixed(r.longestMs, "%.0f") +
                        " ms, worst main-loop gap within 1 s of one " +
                        Fixed(r.worstGapMs, "%.0f") + " ms)";
            if (const auto read = LongestHeapRead(programs[i], start, end))
                note += (note.empty() ? "" : ", ") + std::string("probe's heap reads up to ") +
                        Fixed(read, "%.0f") + " ms";
            if (!programs[i].alive()) note += " (program ended)";
            std::printf("%-12s %-5s %7.3f %7.3f %7.3f %8.1f %9s %7s  %-20s %-20s %s\n",
                        name.c_str(), programs[i].label.c_str(), (b.client.cpu - a.client.cpu) / t,
                        (b.web.cpu - a.web.cpu) / t,
                        (b.client.cpu - a.client.cpu + b.web.cpu - a.web.cpu) / t,
                        (b.switches - a.switches) / t,
                        Fixed(WorstGap(programs[i], start, end), "%.1f").c_str(),
                        Fixed(MostTimers(programs[i], start, end), "%.0f").c_str(), mem[0], mem[1],
                        note.c_str());
        }
        std::fflush(stdout);
    };
    if (quiet > 0) phase("quiet", quiet, 0, 0);
    if (steady > 0 && steadyFor > 0) {
        phase("steady " + std::to_string(steady) + "/s", steadyFor, steady, 0, "", true);
        // Let the last watch end before the next phase or the end.
        loop.RunFor(std::max(0.0, watchesAsked.back() + 22 - Now()));
        std::vector<Sent> lines;
        {
            std::lock_guard<std::mutex> lock(sentMutex);
            lines = sentLines;
        }
        for (auto& p : programs) {
            const auto d = SteadyDelays(p, watchesAsked, lines);
            if (d.empty()) {
                std::printf("%-5s steady chat: no line timed (see %s)\n", p.label.c_str(),
                            p.stats().c_str());
                continue;
            }
            auto at = [&](double q) {
                return d[std::min(d.size() - 1, size_t(q * d.size()))].seconds;
            };
            const auto firstLate = std::upper_bound(d.begin(), d.end(), Delay{1.0, 0});
            std::printf(
                "%-5s steady chat: %zu lines timed, sent to whole in view: median %.2f s, 90%% "
                "%.2f s, 99%% %.2f s, worst %.2f s; %ld over 1 s\n",
                p.label.c_str(), d.size(), at(0.5), at(0.9), at(0.99), d.back().seconds,
                long(d.end() - firstLate));
            // Which lines of the phase (counted from 1) came late, in order.
            std::vector<Delay> late(firstLate, d.end());
            std::sort(late.begin(), late.end(),
                      [](const Delay& a, const Delay& b) { return a.number < b.number; });
            if (!late.empty()) {
                std::string said;
                for (size_t k = 0; k < late.size() && k < 24; ++k)
                    said += " " + std::to_string(late[k].number - lines.front().number + 1) + " (" +
                            Fixed(late[k].seconds, "%.2f") + " s)";
                std::printf("%-5s late lines:%s%s\n", p.label.c_str(), said.c_str(),
                            late.size() > 24 ? " ..." : "");
            }
        }
        std::fflush(stdout);
    }
    if (!strip.empty() && flood > 0) {
        phase(strip + " " + std::to_string(stripSize), flood, rate, fly,
              StripFrame(strip, stripSize));
        phase("after", after, 0, 0);
    } else if ((rate > 0 || fly > 0) && flood > 0) {
        phase(noticeLetters > 0 ? "notices " + std::to_string(rate) + "/s"
              : rate > 0        ? std::to_string(rate) + "/s"
                                : "fly " + std::to_string(fly) + "/s",
              flood, rate, fly);
        phase("after", after, 0, 0);
        for (auto& p : programs)
            if (rate > 0 && noticeLetters == 0)
                std::printf("%-5s newest line (%ld) whole in view %s s after the flood's end\n",
                            p.label.c_str(), floodMark.last,
                            Fixed(NewestInView(p, floodMark.end, floodMark.last), "%.2f").c_str());
    }
    done = true;
    flooder.join();
    // The tour's leave step, after the room's stay.
    for (auto& p : programs) {
        if (!leave) continue;
        for (const double until = Now() + 120;
             !OutputHas(p, " leave ") && p.alive() && Now() < until;)
            loop.RunFor(0.5);
        std::ifstream in(p.dir + "/output.txt");
        std::string said = "no leave step (see " + p.dir + "/output.txt)";
        for (std::string line; std::getline(in, line);)
            if (line.find(" leave ") != std::string::npos) said = line;
        std::printf("%-5s %s\n", p.label.c_str(), said.c_str());
    }
    stopAll();
    if (vsBench > 0) {
        waitpid(vsBench, nullptr, 0);
        std::ifstream table(vsTable);
        std::printf("\n%s", std::string(std::istreambuf_iterator<char>(table), {}).c_str());
    }
    return 0;
}
