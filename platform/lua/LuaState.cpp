#include "platform/lua/LuaState.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "platform/foundation/Log.h"

namespace plua {

// Bookkeeping of one state: the memory it holds, the instructions left for
// the current entry, and whether a bound stopped it.
struct LuaState::Guard {
    size_t used = 0;
    size_t maxBytes = 0;
    long long left = 0;
    bool tripped = false;
    std::string reason;
    // "LUA_PATH" as it was when the state was made: scripts cannot widen it
    // by changing package.path.
    std::vector<std::string> templates;

    void Trip(const char* why) {
        if (tripped) return;
        tripped = true;
        reason = why;
    }
};

namespace {

constexpr int kHookStep = 1000;  // instructions between budget checks
constexpr char kBytecodeMark = '\033';

LuaState::Guard* GuardOf(lua_State* L) {
    void* ud = nullptr;
    lua_getallocf(L, &ud);
    return static_cast<LuaState::Guard*>(ud);
}

void* Allocate(void* ud, void* ptr, size_t osize, size_t nsize) {
    auto* g = static_cast<LuaState::Guard*>(ud);
    if (nsize == 0) {
        std::free(ptr);
        g->used -= osize;
        return nullptr;
    }
    // Shrinking never fails (Lua relies on it); growing past the cap does.
    if (nsize > osize && g->used - osize + nsize > g->maxBytes) {
        g->Trip("memory limit reached");
        return nullptr;
    }
    void* p = std::realloc(ptr, nsize);
    if (!p) return nullptr;
    g->used = g->used - osize + nsize;
    return p;
}

void CountHook(lua_State* L, lua_Debug*) {
    LuaState::Guard* g = GuardOf(L);
    if (!g->tripped) {
        g->left -= kHookStep;
        if (g->left > 0) return;
        g->Trip("instruction budget spent");
    }
    // Once stopped, every later instruction of any coroutine fails too.
    lua_sethook(L, CountHook, LUA_MASKCOUNT, 1);
    luaL_error(L, "script stopped: %s", g->reason.c_str());
}

// Calls the wrapped function (upvalue 1) with all arguments; a stopped state
// rethrows, so pcall, xpcall and coroutine.resume cannot swallow the stop.
int Propagating(lua_State* L) {
    const int nargs = lua_gettop(L);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, nargs, LUA_MULTRET);
    if (GuardOf(L)->tripped) return luaL_error(L, "script stopped: %s", GuardOf(L)->reason.c_str());
    return lua_gettop(L);
}

void WrapPropagating(lua_State* L, const char* table, const char* name) {
    if (table) {
        lua_getglobal(L, table);
    } else {
        lua_pushvalue(L, LUA_GLOBALSINDEX);
    }
    lua_getfield(L, -1, name);
    lua_pushcclosure(L, Propagating, 1);
    lua_setfield(L, -2, name);
    lua_pop(L, 1);
}

bool IsBytecode(const char* s, size_t len) {
    return len > 0 && s[0] == kBytecodeMark;
}

// Loads source text only; pushes the function, or nil and a message.
int LoadText(lua_State* L, const char* s, size_t len, const char* chunkName) {
    if (IsBytecode(s, len)) {
        lua_pushnil(L);
        lua_pushstring(L, "precompiled chunks are not loaded");
        return 2;
    }
    if (luaL_loadbuffer(L, s, len, chunkName) != 0) {
        lua_pushnil(L);
        lua_insert(L, -2);
        return 2;
    }
    return 1;
}

int SafeLoadString(lua_State* L) {
    size_t len = 0;
    const char* s = luaL_checklstring(L, 1, &len);
    const char* name = luaL_optstring(L, 2, s);
    return LoadText(L, s, len, name);
}

// load(f [, name]): the pieces are joined first so the whole chunk is seen
// before anything is loaded.
int SafeLoad(lua_State* L) {
    if (lua_type(L, 1) == LUA_TSTRING) return SafeLoadString(L);
    luaL_checktype(L, 1, LUA_TFUNCTION);
    const char* name = luaL_optstring(L, 2, "=(load)");
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    for (;;) {
        lua_pushvalue(L, 1);
        lua_call(L, 0, 1);
        if (lua_isnil(L, -1)) {
            lua_pop(L, 1);
            break;
        }
        if (!lua_isstring(L, -1)) return luaL_error(L, "reader function must return a string");
        if (lua_objlen(L, -1) == 0) {
            lua_pop(L, 1);
            break;
        }
        luaL_addvalue(&b);
    }
    luaL_pushresult(&b);
    size_t len = 0;
    const char* s = lua_tolstring(L, -1, &len);
    return LoadText(L, s, len, name);
}

// string.rep that cannot spin on an empty string or grow past the state's cap.
int SafeRep(lua_State* L) {
    size_t len = 0;
    const char* s = luaL_checklstring(L, 1, &len);
    const lua_Number n = luaL_checknumber(L, 2);
    if (len == 0 || !(n >= 1)) {
        lua_pushliteral(L, "");
        return 1;
    }
    LuaState::Guard* g = GuardOf(L);
    if (n > double(g->maxBytes) / double(len)) {
        g->Trip("memory limit reached");
        return luaL_error(L, "script stopped: %s", g->reason.c_str());
    }
    const size_t count = size_t(n);
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    for (size_t i = 0; i < count; ++i) luaL_addlstring(&b, s, len);
    luaL_pushresult(&b);
    return 1;
}

// The Lua-file searcher of `require`: the templates of "LUA_PATH" only,
// regular files only, source text only.
int SearchPatchFolder(lua_State* L) {
    std::string name = luaL_checkstring(L, 1);
    for (char& c : name)
        if (c == '.') c = '/';
    LuaState::Guard* g = GuardOf(L);
    std::string tried;
    for (const std::string& t : g->templates) {
        std::string path;
        for (char c : t) {
            if (c == '?') {
                path += name;
            } else {
                path += c;
            }
        }
        struct stat st;
        if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            tried += "\n\tno file '" + path + "'";
            continue;
        }
        if (size_t(st.st_size) > g->maxBytes)
            return luaL_error(L, "module '%s' is too large", name.c_str());
        std::ifstream in(path, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A first line starting with '#' is skipped as the stock loader does;
        // its newline stays so line numbers match.
        if (!text.empty() && text[0] == '#')
            text.erase(0, text.find('\n') == std::string::npos ? text.size() : text.find('\n'));
        if (IsBytecode(text.data(), text.size()))
            return luaL_error(L, "module '%s' is precompiled and is not loaded", name.c_str());
        const std::string chunk = "@" + path;
        if (luaL_loadbuffer(L, text.data(), text.size(), chunk.c_str()) != 0)
            return luaL_error(L, "error loading module '%s' from file '%s':\n\t%s", name.c_str(),
                              path.c_str(), lua_tostring(L, -1));
        return 1;
    }
    lua_pushstring(L, tried.c_str());
    return 1;
}

std::vector<std::string> SearchTemplates() {
    std::vector<std::string> out;
    const char* env = std::getenv("LUA_PATH");
    if (!env) return out;
    std::string all = env;
    size_t start = 0;
    while (start <= all.size()) {
        size_t end = all.find(';', start);
        if (end == std::string::npos) end = all.size();
        // ";;" would add the runtime's default path: never honoured here.
        if (end > start) out.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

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

// Set up under protection: running out of memory while opening the
// libraries must not abort the process.
int Install(lua_State* L) {
    OpenLib(L, "", luaopen_base);
    OpenLib(L, LUA_LOADLIBNAME, luaopen_package);
    OpenLib(L, LUA_TABLIBNAME, luaopen_table);
    OpenLib(L, LUA_STRLIBNAME, luaopen_string);
    OpenLib(L, LUA_MATHLIBNAME, luaopen_math);

    // No files, no native code, no precompiled chunks.
    for (const char* name : {"dofile", "loadfile", "newproxy"}) {
        lua_pushnil(L);
        lua_setglobal(L, name);
    }
    lua_register(L, "loadstring", SafeLoadString);
    lua_register(L, "load", SafeLoad);
    lua_getglobal(L, "string");
    lua_pushnil(L);
    lua_setfield(L, -2, "dump");
    lua_pushcfunction(L, SafeRep);
    lua_setfield(L, -2, "rep");
    lua_pop(L, 1);

    lua_getglobal(L, "package");
    lua_pushnil(L);
    lua_setfield(L, -2, "loadlib");
    lua_pushliteral(L, "");
    lua_setfield(L, -2, "cpath");
    lua_getfield(L, -1, "loaders");
    lua_rawgeti(L, -1, 1);  // the preload searcher stays
    lua_newtable(L);
    lua_insert(L, -2);
    lua_rawseti(L, -2, 1);
    lua_pushcfunction(L, SearchPatchFolder);
    lua_rawseti(L, -2, 2);
    lua_setfield(L, -3, "loaders");
    lua_pop(L, 2);

    WrapPropagating(L, nullptr, "pcall");
    WrapPropagating(L, nullptr, "xpcall");
    WrapPropagating(L, "coroutine", "resume");
    return 0;
}

std::string ErrorText(lua_State* L) {
    // Never call the error object's own __tostring: that would run script
    // code outside any entry.
    if (lua_type(L, -1) == LUA_TSTRING) return lua_tostring(L, -1);
    return std::string("error object is a ") + luaL_typename(L, -1) + " value";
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
    guard_.reset();
}

void LuaState::Register(const std::string& className, const std::string& name, Function fn) {
    classes_[className][name] = std::move(fn);
}

void LuaState::Create() {
    guard_ = std::make_unique<Guard>();
    guard_->maxBytes = limits_.maxBytes;
    guard_->templates = SearchTemplates();
    L_ = lua_newstate(Allocate, guard_.get());
    if (!L_) {
        guard_.reset();
        return;
    }
    if (lua_cpcall(L_, Install, nullptr) != 0) {
        plat::Log(plat::LogLevel::Error, "lua", "scripting bridge could not be set up");
        Reset();
        return;
    }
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
    lua_sethook(L_, CountHook, LUA_MASKCOUNT, kHookStep);
}

bool LuaState::RunEntry(int nargs) {
    guard_->left = limits_.maxInstructions;
    if (lua_pcall(L_, nargs, 0, 0) == 0) {
        lastError_.clear();
        return true;
    }
    lastError_ = ErrorText(L_);
    lua_pop(L_, 1);
    if (guard_->tripped) {
        lastError_ = "script stopped: " + guard_->reason;
        plat::Log(plat::LogLevel::Error, "lua", lastError_ + "; scripts are off for this run");
        Reset();
    } else {
        plat::Log(plat::LogLevel::Error, "lua", lastError_);
    }
    return false;
}

bool LuaState::Start(const std::string& module) {
    if (!L_) Create();
    if (!L_) {
        lastError_ = "no scripting state";
        return false;
    }
    lua_getglobal(L_, "require");
    lua_pushstring(L_, module.c_str());
    return RunEntry(1);
}

}  // namespace plua
