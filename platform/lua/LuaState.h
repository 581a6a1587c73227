#pragma once
// The scripting bridge: one Lua 5.1 state per run. Modules are looked up in
// the folders of "LUA_PATH" only. Scripts get the base, table, string and
// math libraries, `require` of Lua modules, and the classes the client
// registers; no file, process or native-library access.
//
// Scripts come from a download, so the state is a sandbox: only source text
// is ever loaded (precompiled chunks can reach native memory), the state's
// memory is capped and every entry from the app into scripts has an
// instruction budget. A script over a bound is stopped, the error is logged
// once and the state is dropped, so the app goes on as if no patch existed.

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
    // Drops the state (tests).
    void Reset();

    // Where the sandbox's bookkeeping lives; public for the C callbacks.
    struct Guard;

  private:
    LuaState() = default;
    void Create();
    // Runs the function on top of the stack with `nargs` arguments under the
    // entry's budget; false with lastError_ set when it failed.
    bool RunEntry(int nargs);

    lua_State* L_ = nullptr;
    std::unique_ptr<Guard> guard_;
    LuaLimits limits_;
    std::map<std::string, std::map<std::string, Function>> classes_;
    std::string lastError_;
};

}  // namespace plua
