#pragma once
// The scripting bridge: one Lua 5.1 state per run. Modules are looked up in
// the folders of "LUA_PATH" only. Scripts get the base, table, string and
// math libraries, `require` of Lua modules, and the classes the client
// registers; no file, process or native-library access.
//
// Scripts come from a download, so the state is a sandbox: only source text
// of bounded size is ever loaded (precompiled chunks can reach native
// memory), the state's memory is capped and every entry from the app into
// scripts has an instruction budget. The library functions the stock runtime
// mishandles (counts near the integer limits, deep patterns, collections on
// demand, error handlers after a stop) are replaced by checked ones, and
// `print` goes to a short, capped log. A script over a bound is stopped, the
// error is logged once and the state is dropped. What no check inside the
// process can bound (a library call running long) is left to the process
// the state runs in: see ScriptProcess.h.

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct lua_State;

namespace plua {

struct LuaLimits {
    size_t maxBytes = 32u << 20;             // the state's whole memory
    long long maxInstructions = 50'000'000;  // per entry from the app
    size_t maxSourceBytes = 256u << 10;      // one chunk's source text
    size_t maxLogLines = 8;                  // lines `print` keeps
    size_t maxLogLineBytes = 512;            // after escaping
};

class LuaState {
  public:
    // A client function a script may call: takes and returns texts.
    using Function = std::function<std::string(const std::vector<std::string>&)>;

    static LuaState& Shared();
    ~LuaState();

    // Registers `bridge.<className>.<name>` for scripts (before Start).
    void Register(const std::string& className, const std::string& name, Function fn);
    // Bounds for states created from now on (tests use small ones).
    void SetLimits(const LuaLimits& limits) { limits_ = limits; }
    // Creates the state once and runs `require(module)`; false with the error
    // logged when the script failed. The run goes on either way.
    bool Start(const std::string& module);
    lua_State* state() const { return L_; }
    const std::string& lastError() const { return lastError_; }
    // Whether the last failure was a bound stopping the script.
    bool lastStopped() const { return lastStopped_; }
    // The started module's value as text (a text or a number; empty for
    // anything else), escaped and capped like a log line.
    const std::string& lastResult() const { return lastResult_; }
    // What `print` wrote, escaped and capped (kept across Reset).
    const std::vector<std::string>& logLines() const { return log_; }
    // Drops the state (tests).
    void Reset();

    // Where the sandbox's bookkeeping lives; public for the C callbacks.
    struct Guard;

  private:
    LuaState() = default;
    void Create();
    // Runs the function on top of the stack with `nargs` arguments under the
    // entry's budget; false with lastError_ set when it failed.
    bool RunEntry(int nargs, int nresults = 0);

    lua_State* L_ = nullptr;
    std::unique_ptr<Guard> guard_;
    LuaLimits limits_;
    std::map<std::string, std::map<std::string, Function>> classes_;
    std::string lastError_;
    std::string lastResult_;
    bool lastStopped_ = false;
    std::vector<std::string> log_;
};

}  // namespace plua
