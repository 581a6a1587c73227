// Hostile patch packages through the real launch path: whatever the scripts
// do, the launch ends within the deadline, this process neither crashes nor
// grows, the log gets a few escaped lines, and a package that misbehaved is
// never run again. Signed manifests decide which packages are unpacked.

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "PatchTestSupport.h"
#include "platform/foundation/Log.h"
#include "service/ClientSettings.h"
#include "tests/support/zip/ZipBytes.h"

namespace fs = std::filesystem;
using Ending = plua::ScriptOutcome::Ending;

namespace {
// A precompiled chunk of `source`, made by a plain state of the same runtime.
std::string Bytecode(const std::string& source) {
    lua_State* L = luaL_newstate();
    std::string out;
    if (luaL_loadstring(L, source.c_str()) == 0)
        lua_dump(
            L,
            [](lua_State*, const void* p, size_t n, void* ud) {
                static_cast<std::string*>(ud)->append(static_cast<const char*>(p), n);
                return 0;
            },
            &out);
    lua_close(L);
    return out;
}

// `bytes` as a Lua string literal.
std::string LuaLiteral(const std::string& bytes) {
    std::string s = "\"";
    for (unsigned char c : bytes) s += "\\" + std::to_string(int(c));
    return s + "\"";
}

long ResidentKilobytes() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

// Every line the client logs while it lives.
struct LogCapture {
    std::mutex mutex;
    std::vector<std::string> lines;
    plat::LogSink previous;
    LogCapture() {
        previous =
            plat::SetLogSink([this](plat::LogLevel, std::string_view tag, std::string_view m) {
                std::lock_guard<std::mutex> lock(mutex);
                lines.push_back(std::string(tag) + ": " + std::string(m));
            });
    }
    ~LogCapture() { plat::SetLogSink(previous); }
    std::vector<std::string> Take() {
        std::lock_guard<std::mutex> lock(mutex);
        return std::exchange(lines, {});
    }
};

// The fields of /proc/<pid>/stat after the process name (state first), or
// nothing when the process is gone; the name goes to *comm.
std::vector<std::string> ProcStat(const fs::path& proc, std::string* comm) {
    std::ifstream in(proc / "stat");
    std::string stat;
    std::getline(in, stat);
    // "pid (comm) state ppid ...": the name may hold spaces and parentheses.
    const size_t open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) return {};
    *comm = stat.substr(open + 1, close - open - 1);
    std::istringstream rest(stat.substr(close + 1));
    std::vector<std::string> fields;
    for (std::string f; rest >> f;) fields.push_back(f);
    return fields;
}

// The script runner this process started, once it runs the runner program
// (0 while there is none).
pid_t RunnerChild() {
    std::error_code ec;
    for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string comm;
        const auto fields = ProcStat(it->path(), &comm);
        if (fields.size() > 1 && std::stol(fields[1]) == getpid() && comm == "showroom-script")
            return pid_t(std::stol(name));
    }
    return 0;
}

// The processor time a process has used so far (-1 when it is gone).
double CpuSecondsOf(pid_t pid) {
    std::string comm;
    const auto fields = ProcStat(fs::path("/proc") / std::to_string(pid), &comm);
    if (fields.size() < 14) return -1;
    // utime and stime, fields 14 and 15 of the whole line, in clock ticks.
    return double(std::stoll(fields[11]) + std::stoll(fields[12])) / double(sysconf(_SC_CLK_TCK));
}

// A 2.8 MB start.lua that the parser takes about a minute over.
std::string LongElseifChain() {
    std::string s = "local x = 0\nif x == 1 then x = 1\n";
    for (int i = 2; s.size() < (2800u << 10); ++i)
        s += "elseif x == " + std::to_string(i) + " then x = " + std::to_string(i) + "\n";
    return s + "end\n";
}
}  // namespace

using ScriptSandboxTest = PatchTest;

TEST_F(ScriptSandboxTest, HostilePatchesEndWithinTheDeadlineAndNeverRunAgain) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;
        std::vector<Ending> endings;  // any of these
        const char* error;            // part of the error, when given
    };
    const std::vector<Ending> bound = {Ending::Stopped};
    const std::vector<Ending> system = {Ending::Crashed, Ending::Killed};
    const std::vector<Case> cases = {
        {"pattern that recurses once per item",
         {{"start.lua", "string.find('', string.rep('a*', 100000))"}},
         bound,
         "pattern too complex"},
        {"unpack over the int range",
         {{"start.lua", "pcall(unpack, {}, 0, 2147483647) unpack({}, -2147483648, 2147483647)"}},
         bound,
         "too many results"},
        {"xpcall whose handler loops once the budget trips",
         {{"start.lua",
           "xpcall(function() while true do end end, function() while true do end end)"}},
         bound,
         "instruction budget"},
        {"full collections in a loop",
         {{"start.lua",
           "local t = {} for i = 1, 2e4 do t[i] = {} end collectgarbage('setpause', 0) "
           "collectgarbage('setstepmul', 0) while true do collectgarbage() end"}},
         bound,
         "instruction budget"},
        {"string.rep of 8 MB in a loop",
         {{"start.lua", "while true do local s = string.rep('x', 8 * 1024 * 1024) end"}},
         bound,
         nullptr},
        {"catastrophic backtracking in one call",
         {{"start.lua", "string.find(string.rep('a', 300), string.rep('a*', 7) .. 'b')"}},
         system,
         nullptr},
        {"table.insert far below the table",
         {{"start.lua", "table.insert({}, -2^31, 1)"}},
         bound,
         "position out of bounds"},
        {"a start.lua the parser is quadratic on",
         {{"start.lua", LongElseifChain()}},
         bound,
         "too large"},
        {"print of 1 MB in a loop",
         {{"start.lua", "local s = string.rep('x', 1024 * 1024) while true do print(s) end"}},
         bound,
         "instruction budget"},
        {"endless short coroutines, each under the hook's interval",
         {{"start.lua",
           "local function body() local x = 0 for i = 1, 300 do x = x + i end end "
           "while true do coroutine.resume(coroutine.create(body)) coroutine.wrap(body)() end"}},
         bound,
         "instruction budget"},
        {"endless loop swallowed by pcall and coroutines",
         {{"start.lua",
           "while true do pcall(function() while true do end end) "
           "coroutine.resume(coroutine.create(function() while true do end end)) end"}},
         bound,
         "instruction budget"},
        {"memory bomb",
         {{"start.lua", "local s = 'x' while true do s = s .. s end"}},
         bound,
         "memory limit"},
        {"deep recursion",
         {{"start.lua", "local function f(n) return f(n + 1) + 1 end f(1)"}},
         {Ending::ScriptError},
         "stack overflow"},
        {"error text with forged log lines",
         {{"start.lua", "error(string.rep('\\npatch: FORGED \\27[31m', 40000))"}},
         {Ending::ScriptError},
         "FORGED"},
        {"precompiled start.lua",
         {{"start.lua", Bytecode("print('precompiled code ran')")}},
         {Ending::ScriptError},
         "precompiled"},
    };
    // The guards under test count instructions and bytes, not time; on a busy
    // machine the child's start and work alone can outlast the fixture's short
    // wall deadline, which would then end a script before its guard does.
    limits.deadlineSeconds = 6;
    ScriptPatch::setProcessLimits(limits);
    LogCapture log;
    const long before = ResidentKilobytes();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Serve(testsupport::ZipBytes(c.files));
        log.Take();
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(Launch());
        const double took =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_LT(took, limits.deadlineSeconds + 1);
        EXPECT_NE(std::find(c.endings.begin(), c.endings.end(), Outcome().ending), c.endings.end())
            << plua::EndingName(Outcome().ending) << ": " << Outcome().error;
        if (c.error) {
            EXPECT_NE(Outcome().error.find(c.error), std::string::npos) << Outcome().error;
        }
        // A few short lines of plain text, whatever the script printed or threw.
        const auto lines = log.Take();
        EXPECT_LE(lines.size(), limits.lua.maxLogLines + 3);
        for (const std::string& line : lines) {
            EXPECT_LE(line.size(), 700u);
            EXPECT_EQ(std::count_if(line.begin(), line.end(),
                                    [](char ch) { return (unsigned char)ch < 0x20 || ch == 0x7F; }),
                      0)
                << line;
        }
        // Misbehaving packages never run again; ordinary errors may.
        const bool misbehaved = Outcome().misbehaved();
        EXPECT_FALSE(Launch());
        EXPECT_EQ(Outcome().ending == Ending::NotStarted, misbehaved)
            << plua::EndingName(Outcome().ending);
    }
    // This process did not take on what the scripts did.
    EXPECT_LT(ResidentKilobytes() - before, 32 * 1024);
}

TEST_F(ScriptSandboxTest, SourceTextOnlyAndNoDump) {
    const std::string chunk = Bytecode("print('precompiled code ran')");
    const std::string start =
        "local f, e = loadstring(" + LuaLiteral(chunk) +
        ")\n"
        "print(tostring(f) .. ':' .. e)\n"
        "local sent = false\n"
        "local g, e2 = load(function() if sent then return nil end sent = true return " +
        LuaLiteral(chunk) +
        " end)\n"
        "print(tostring(g) .. ':' .. e2)\n"
        "print(tostring(string.dump) .. tostring(newproxy))\n"
        "print(loadstring('return 1 + 1')() .. ('ab'):rep(2) .. ('x'):rep(0) .. "
        "(''):rep(1e15))\n"
        "print(collectgarbage('count') > 0, select('#', unpack({1, 2, 3})), "
        "('abc'):sub(2, 1e300), ('abc'):find('b', -1e300, true))\n"
        "local t = {1, 3} table.insert(t, 2, 2) table.insert(t, 4)\n"
        "print(table.concat(t, ','), xpcall(function() error('x', 0) end, "
        "function(m) return 'handled ' .. m end))\n"
        "return 'ok'\n";
    Serve(testsupport::ZipBytes({{"start.lua", start}}));
    EXPECT_TRUE(Launch()) << Outcome().error;
    EXPECT_EQ(Outcome().log,
              (std::vector<std::string>{"nil:precompiled chunks are not loaded",
                                        "nil:precompiled chunks are not loaded", "nilnil", "2abab",
                                        "true\\t3\\tbc\\t2\\t2", "1,2,3,4\\tfalse\\thandled x"}));
}

TEST_F(ScriptSandboxTest, ManifestsDecideWhichPackagesAreUnpacked) {
    const std::string v1 = testsupport::ZipBytes({{"start.lua", "return 'v1'"}});
    const std::string v2 = testsupport::ZipBytes({{"start.lua", "return 'v2'"}});
    auto tampered = [&](std::string signedManifest) {
        signedManifest[signedManifest.size() - 70] ^= 1;  // a digit of the serial or digest
        return signedManifest;
    };
    struct Case {
        const char* what;
        std::string key;                      // "-": none configured
        std::optional<std::string> manifest;  // nothing: none served
        bool runs;
    };
    const std::string key = KeyHex();
    const std::vector<Case> cases = {
        {"valid signature", key, SignedManifest(v1, 5), true},
        {"manifest of other bytes", key, SignedManifest(v2, 5), false},
        {"manifest changed after signing", key, tampered(SignedManifest(v1, 5)), false},
        {"manifest for another version", key, SignedManifest(v1, 5, "1.0.1"), false},
        {"manifest cut short", key, SignedManifest(v1, 5).substr(0, 40), false},
        {"no manifest served", key, std::nullopt, false},
        {"malformed key", "00ff", SignedManifest(v1, 5), false},
        {"no key, plain HTTP", "-", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ForgetEverything();
        plat::Config::Clear(ScriptPatch::kSigningKeySetting);
        if (c.key != "-") plat::Config::Set(ScriptPatch::kSigningKeySetting, c.key);
        service.SetStaticFile(kPath, v1);
        if (c.manifest) {
            service.SetStaticFile(kSigPath, *c.manifest);
        } else {
            service.RemoveStaticFile(kSigPath);
        }
        EXPECT_EQ(Launch(), c.runs);
        EXPECT_EQ(Outcome().result, c.runs ? "v1" : "");
    }

    // Serials only go up: an older signed package cannot be replayed, and
    // while it is served nothing runs, not even the newer one unpacked before.
    ForgetEverything();
    plat::Config::Set(ScriptPatch::kSigningKeySetting, key);
    const std::string old = SignedManifest(v1, 7);
    ServeSigned(v1, old);
    EXPECT_TRUE(Launch());
    ServeSigned(v2, SignedManifest(v2, 8));
    EXPECT_TRUE(Launch());
    EXPECT_EQ(Outcome().result, "v2");
    ServeSigned(v1, old);
    EXPECT_FALSE(Launch());
    EXPECT_EQ(Outcome().ending, Ending::NotStarted);
    // A fixed manifest for the same bytes is taken at the next launch.
    ServeSigned(v1, SignedManifest(v1, 9));
    EXPECT_TRUE(Launch());
    EXPECT_EQ(Outcome().result, "v1");
}

TEST_F(ScriptSandboxTest, ALaunchThatEndedInsideThePatchSkipsThatPackage) {
    Serve(testsupport::ZipBytes({{"start.lua", "return 'fine'"}}));
    EXPECT_TRUE(Launch());
    // The app ended while the scripts ran: the marker they leave stays.
    std::ifstream state(folder + ".state");
    std::string first;
    std::getline(state, first);
    ASSERT_EQ(first.rfind("digest=", 0), 0u);
    std::ofstream(folder + ".running") << first.substr(7);
    EXPECT_FALSE(Launch());
    EXPECT_EQ(Outcome().ending, Ending::NotStarted);
    EXPECT_FALSE(fs::exists(folder + ".running"));
    EXPECT_FALSE(Launch());
    // A new package runs again.
    Serve(testsupport::ZipBytes({{"start.lua", "return 'next'"}}));
    EXPECT_TRUE(Launch());
    EXPECT_EQ(Outcome().result, "next");
}

TEST_F(ScriptSandboxTest, ASlowHostDoesNotHoldTheLaunch) {
    Serve(testsupport::ZipBytes({{"start.lua", "return 'cached'"}}));
    EXPECT_TRUE(Launch());
    // The host now answers after the wait: the package unpacked before runs.
    // (A wall deadline a busy machine's script start cannot reach.)
    limits.deadlineSeconds = 6;
    ScriptPatch::setProcessLimits(limits);
    service.SetHang(kPath, true);
    ScriptPatch::setDownloadWait(0.5);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(Launch());
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ScriptPatch::setDownloadWait(ScriptPatch::kDownloadWaitSeconds);
    service.SetHang(kPath, false);
    // Far below the transport's own time-out, which a held launch would take.
    EXPECT_LT(took, 0.5 * service::clientSettings().requestTimeout);
    EXPECT_EQ(Outcome().result, "cached");
}

// A run that spends more than half its processor time holds up every launch
// it is repeated at, however it ends: it never runs again. One that stays
// well below runs at every launch.
TEST_F(ScriptSandboxTest, APackageThatSpendsMostOfItsProcessorTimeNeverRunsAgain) {
    limits.cpuSeconds = 1;
    limits.deadlineSeconds = 6;
    limits.lua.maxInstructions = 1'000'000'000'000;
    ScriptPatch::setProcessLimits(limits);
    // Some work, a small part of the limit on any machine.
    const std::string light = "local x = 0 for i = 1, 1e6 do x = x + i end return 'light'";
    Serve(testsupport::ZipBytes({{"start.lua", light}}));
    ASSERT_TRUE(Launch()) << Outcome().error;
    EXPECT_GT(Outcome().cpuSeconds, 0);
    EXPECT_FALSE(Outcome().overspent());
    EXPECT_TRUE(Launch());
    EXPECT_EQ(Outcome().result, "light");

    // Works until the test, watching its processor time, puts a module in
    // its folder at 0.6 s of the 1 s limit; then fails as a script may.
    const std::string heavy =
        "local x = 0\n"
        "repeat for i = 1, 1e5 do x = x + i end until pcall(require, 'stop')\n"
        "error('after the work')\n";
    Serve(testsupport::ZipBytes({{"start.lua", heavy}}));
    const fs::path stop = fs::path(folder) / "stop.lua";
    std::thread watcher([&stop] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        pid_t pid = 0;
        while (std::chrono::steady_clock::now() < until) {
            if (!pid) pid = RunnerChild();
            if (pid && CpuSecondsOf(pid) >= 0.6) {
                std::ofstream(stop) << "return true";
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    LogCapture log;
    EXPECT_FALSE(Launch());
    watcher.join();
    ASSERT_EQ(Outcome().ending, Ending::ScriptError)
        << plua::EndingName(Outcome().ending) << ": " << Outcome().error << " after "
        << Outcome().cpuSeconds << " s";
    EXPECT_GT(Outcome().cpuSeconds, 0.5);
    EXPECT_TRUE(Outcome().overspent());
    EXPECT_TRUE(Outcome().misbehaved());
    const auto lines = log.Take();
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [](const std::string& l) {
                               return l.find("of processor time") != std::string::npos;
                           }),
              lines.end());
    EXPECT_FALSE(Launch());
    EXPECT_EQ(Outcome().ending, Ending::NotStarted);
}

// A runner that a signal from someone else ended is logged as such, not as
// a limit; the processor limit's own signal still reads as the limit.
TEST_F(ScriptSandboxTest, ARunnerEndedFromOutsideIsLoggedAsSuch) {
    limits.cpuSeconds = 1;
    // Far past any time a loaded machine needs to give the runner its second
    // of processor time or to let the killer find it: the deadline never
    // ends a case first (the test's own time-out is longer still).
    limits.deadlineSeconds = 200;
    limits.lua.maxInstructions = 1'000'000'000'000;
    ScriptPatch::setProcessLimits(limits);
    struct Case {
        int signal;  // 0: none sent
        Ending ending;
        const char* error;
    };
    const Case cases[] = {
        {SIGKILL, Ending::Signalled, "ended by an outside signal SIGKILL"},
        {SIGTERM, Ending::Signalled, "ended by an outside signal SIGTERM"},
        {0, Ending::Crashed, "CPU time limit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        // A package of its own each time: the last one will never run again.
        Serve(testsupport::ZipBytes(
            {{"start.lua", "while true do end -- " + std::to_string(c.signal)}}));
        LogCapture log;
        std::atomic<bool> launched{false};
        std::thread killer([&c, &launched] {
            if (!c.signal) return;
            while (!launched) {
                if (pid_t pid = RunnerChild()) {
                    kill(pid, c.signal);
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        EXPECT_FALSE(Launch());
        launched = true;
        killer.join();
        EXPECT_EQ(Outcome().ending, c.ending) << plua::EndingName(Outcome().ending);
        EXPECT_EQ(Outcome().error, c.error);
        const auto lines = log.Take();
        EXPECT_NE(std::find_if(
                      lines.begin(), lines.end(),
                      [&](const std::string& l) { return l.find(c.error) != std::string::npos; }),
                  lines.end());
        EXPECT_FALSE(Launch());
        EXPECT_EQ(Outcome().ending, Ending::NotStarted);
    }
}

// Folders of unpackings that an ending app left half made go at the next
// launch; everything else in the caches folder stays.
TEST_F(ScriptSandboxTest, UnfinishedUnpackingsAreRemovedAtLaunch) {
    const fs::path caches = fs::path(folder).parent_path();
    const std::vector<fs::path> stale = {caches / "1.0.0.part-Ab3dE9", caches / "0.9.part-x1y2z3"};
    const auto hourAgo = fs::file_time_type::clock::now() - std::chrono::hours(1);
    for (const fs::path& p : stale) {
        fs::create_directories(p / "sub");
        std::ofstream(p / "sub" / "start.lua") << "return 'half'";
        fs::last_write_time(p, hourAgo);
    }
    // A fresh one may be another running copy's unpacking: it stays.
    const std::vector<fs::path> kept = {caches / "notes.part-toolong1", caches / "1.0.1",
                                        caches / "1.0.2.part-Qw12Er"};
    for (const fs::path& p : kept) fs::create_directories(p);
    Serve(testsupport::ZipBytes({{"start.lua", "return 'whole'"}}));
    EXPECT_TRUE(Launch());
    EXPECT_EQ(Outcome().result, "whole");
    for (const fs::path& p : stale) EXPECT_FALSE(fs::exists(p)) << p;
    for (const fs::path& p : kept) EXPECT_TRUE(fs::exists(p)) << p;
    std::error_code ec;
    for (const fs::path& p : kept) fs::remove_all(p, ec);
}
