#include "platform/lua/LuaState.h"

#include <cstdlib>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "platform/foundation/Log.h"

namespace plua {

namespace {
int CallBridge(lua_State* L) {
    auto* fn = static_cast<LuaState::Function*>(lua_touserdata(L, lua_upvalueindex(1)));
    std::vector<std::string> args;
    for (int i = 1, n = lua_gettop(L); i <= n; ++i) {
        size_t len = 0;
        const char* s = lua_tolstring(L, i, &len);
        args.emplace_back(s ? std::string(s, len) : std::string());
    }
    const std::string out = (*fn)(args);
    lua_pushlstring(L, out.data(), out.size());
    return 1;
}

void OpenLib(lua_State* L, const char* name, lua_CFunction open) {
    lua_pushcfunction(L, open);
    lua_pushstring(L, name);
    lua_call(L, 1, 0);
}
}  // namespace

LuaState& LuaState::Shared() {
    static LuaState s;
    return s;
}

LuaState::~LuaState() {
    Reset();
}

void LuaState::Reset() {
    if (L_) lua_close(L_);
    L_ = nullptr;
}

void LuaState::Register(const std::string& className, const std::string& name, Function fn) {
    classes_[className][name] = std::move(fn);
}

void LuaState::Create() {
    L_ = luaL_newstate();
    OpenLib(L_, "", luaopen_base);
    OpenLib(L_, LUA_LOADLIBNAME, luaopen_package);
    OpenLib(L_, LUA_TABLIBNAME, luaopen_table);
    OpenLib(L_, LUA_STRLIBNAME, luaopen_string);
    OpenLib(L_, LUA_MATHLIBNAME, luaopen_math);
    // Downloaded scripts must not reach files or native code: keep only the
    // preload and Lua-file searchers, drop loadlib and file loaders of the base.
    luaL_dostring(L_,
                  "package.loadlib = nil\n"
                  "package.cpath = ''\n"
                  "package.loaders = { package.loaders[1], package.loaders[2] }\n"
                  "dofile = nil; loadfile = nil\n");
    lua_newtable(L_);
    for (auto& [cls, fns] : classes_) {
        lua_newtable(L_);
        for (auto& [name, fn] : fns) {
            lua_pushlightuserdata(L_, &fn);
            lua_pushcclosure(L_, CallBridge, 1);
            lua_setfield(L_, -2, name.c_str());
        }
        lua_setfield(L_, -2, cls.c_str());
    }
    lua_setglobal(L_, "bridge");
}

bool LuaState::Start(const std::string& module) {
    if (!L_) Create();
    lua_getglobal(L_, "require");
    lua_pushstring(L_, module.c_str());
    if (lua_pcall(L_, 1, 0, 0) != 0) {
        const char* err = lua_tostring(L_, -1);
        lastError_ = err ? err : "unknown error";
        lua_pop(L_, 1);
        plat::Log(plat::LogLevel::Error, "lua", lastError_);
        return false;
    }
    lastError_.clear();
    return true;
}

}  // namespace plua
