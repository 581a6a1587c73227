#pragma once
// The scripting bridge: one Lua 5.1 state per run. Modules are looked up in
// the folders of "LUA_PATH" only. Scripts get the base, table, string and
// math libraries, `require` of Lua modules, and the classes the client
// registers; no file, process or native-library access.

#include <functional>
#include <map>
#include <string>

struct lua_State;

namespace plua {

class LuaState {
  public:
    // A client function a script may call: takes and returns texts.
    using Function = std::function<std::string(const std::vector<std::string>&)>;

    static LuaState& Shared();
    ~LuaState();

    // Registers `bridge.<className>.<name>` for scripts (before Start).
    void Register(const std::string& className, const std::string& name, Function fn);
    // Creates the state once and runs `require(module)`; false with the error
    // logged when the script failed. The run goes on either way.
    bool Start(const std::string& module);
    lua_State* state() const { return L_; }
    const std::string& lastError() const { return lastError_; }
    // Drops the state (tests).
    void Reset();

  private:
    LuaState() = default;
    void Create();
    lua_State* L_ = nullptr;
    std::map<std::string, std::map<std::string, Function>> classes_;
    std::string lastError_;
};

}  // namespace plua
