#include "platform/lua/LuaState.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "platform/foundation/Log.h"
#include "platform/foundation/SafeText.h"

namespace plua {

// Bookkeeping of one state: the memory it holds, the instructions left for
// the current entry, and whether a bound stopped it.
struct LuaState::Guard {
    size_t used = 0;
    size_t maxBytes = 0;
    LuaLimits limits;
    std::vector<std::string>* log = nullptr;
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

constexpr int kHookStep = 1000;       // instructions between budget checks
constexpr int kThreadHookStep = 100;  // the same in each coroutine
constexpr char kBytecodeMark = '\033';
constexpr lua_Number kIntMax = 2147483647.0;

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
        // Each thread counts on its own, with its own step.
        g->left -= lua_gethookcount(L);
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
    // The parser is quadratic on some long texts: sources are kept small.
    if (len > GuardOf(L)->limits.maxSourceBytes) {
        lua_pushnil(L);
        lua_pushstring(L, "source text too large");
        return 2;
    }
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
    size_t total = 0;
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
        total += lua_objlen(L, -1);
        if (total > GuardOf(L)->limits.maxSourceBytes) {
            lua_pushnil(L);
            lua_pushstring(L, "source text too large");
            return 2;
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
    // The copying is work no hook sees: it is charged to the budget.
    g->left -= static_cast<long long>(count * len / 64);
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    for (size_t i = 0; i < count; ++i) luaL_addlstring(&b, s, len);
    luaL_pushresult(&b);
    return 1;
}

// Stops the script: what it asked of a library function is what only a
// hostile script asks, so the package counts as misbehaving.
int StopScript(lua_State* L, const char* why) {
    LuaState::Guard* g = GuardOf(L);
    g->Trip(why);
    return luaL_error(L, "script stopped: %s", g->reason.c_str());
}

// Whether a number converts to int without leaving its range (truncating
// as the stock library's casts do); false for NaN.
bool InIntRange(lua_Number n) {
    return n > -2147483649.0 && n < 2147483648.0;
}

// A count or position argument: a finite number brought into the int range
// (every use clamps to the text's or table's length anyway), checked in
// double before the stock library casts it. A numeric text, which the stock
// library converts and casts the same way, is replaced by its number.
void ClampIntArgument(lua_State* L, int i) {
    const int type = lua_type(L, i);
    if ((type != LUA_TNUMBER && type != LUA_TSTRING) || !lua_isnumber(L, i)) return;
    const lua_Number n = lua_tonumber(L, i);
    if (std::isnan(n)) luaL_argerror(L, i, "number expected, got NaN");
    if (type == LUA_TSTRING || n > kIntMax || n < -kIntMax) {
        lua_pushnumber(L, std::clamp(n, -kIntMax, kIntMax));
        lua_replace(L, i);
    }
}

// A whole-number argument the stock library would cast to int, as a number
// clamped into the int range and truncated like the cast.
lua_Number IntArgument(lua_State* L, int i) {
    const lua_Number n = luaL_checknumber(L, i);
    if (std::isnan(n)) luaL_argerror(L, i, "number expected, got NaN");
    return std::trunc(std::clamp(n, -kIntMax, kIntMax));
}

constexpr int kMaxPatternItems = 200;

// The stock matcher recurses once per quantified item or capture without a
// bound: patterns with many of them are refused.
bool PatternTooDeep(const char* p, size_t len) {
    int items = 0;
    for (size_t i = 0; i < len; ++i) {
        const char c = p[i];
        if (c == '%') {
            ++i;
        } else if (c == '[') {
            // A set: its '-' are ranges, not quantifiers.
            size_t j = i + 1;
            if (j < len && p[j] == '^') ++j;
            if (j < len) ++j;  // a leading ']' is a member
            while (j < len && p[j] != ']') j += p[j] == '%' ? 2 : 1;
            i = j;
        } else if (c == '*' || c == '+' || c == '-' || c == '?' || c == '(' || c == ')') {
            if (++items > kMaxPatternItems) return true;
        }
    }
    return false;
}

// string.find, match, gmatch, gsub, sub, byte and char, and the base, table
// and math functions taking counts: count arguments checked, patterns
// bounded, then the stock function (upvalue 1).
int CheckedCall(lua_State* L) {
    const int kind = int(lua_tointeger(L, lua_upvalueindex(2)));  // 1: takes a pattern
    const auto counts = static_cast<unsigned>(lua_tointeger(L, lua_upvalueindex(4)));
    const int n = lua_gettop(L);
    for (int i = 1; i <= n; ++i)
        if (counts & (1u << std::min(i, 31))) ClampIntArgument(L, i);
    if (kind == 1 && n >= 2 && lua_type(L, 2) == LUA_TSTRING) {
        const bool plain = n >= 4 && lua_toboolean(L, 4) && lua_tointeger(L, lua_upvalueindex(3));
        size_t len = 0;
        const char* p = lua_tolstring(L, 2, &len);
        if (!plain && PatternTooDeep(p, len)) return StopScript(L, "pattern too complex");
    }
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, n, LUA_MULTRET);
    return lua_gettop(L);
}

// Wraps field `name` of the table on top of the stack. `counts`: bit i set
// when argument i is a count or position.
void WrapChecked(lua_State* L, const char* name, unsigned counts, int kind = 0,
                 bool plainArgument = false) {
    lua_getfield(L, -1, name);
    lua_pushinteger(L, kind);
    lua_pushinteger(L, plainArgument ? 1 : 0);
    lua_pushinteger(L, lua_Integer(counts));
    lua_pushcclosure(L, CheckedCall, 4);
    lua_setfield(L, -2, name);
}

// unpack(t [, i [, j]]): bounds outside the int range are refused before
// any conversion, and the count is formed in 64 bits: the stock one casts
// any number, overflows near the int limits and writes past the stack.
int SafeUnpack(lua_State* L) {
    luaL_checktype(L, 1, LUA_TTABLE);
    const lua_Number i = luaL_optnumber(L, 2, 1);
    const lua_Number j =
        lua_isnoneornil(L, 3) ? lua_Number(lua_objlen(L, 1)) : luaL_checknumber(L, 3);
    if (!InIntRange(i)) return luaL_argerror(L, 2, "number out of the integer range");
    if (!InIntRange(j)) return luaL_argerror(L, 3, "number out of the integer range");
    const int first = static_cast<int>(i), last = static_cast<int>(j);
    if (first > last) return 0;
    constexpr long long kMaxResults = 8000;
    const long long count = static_cast<long long>(last) - first + 1;
    if (count > kMaxResults) return StopScript(L, "too many results to unpack");
    if (!lua_checkstack(L, int(count))) return luaL_error(L, "too many results to unpack");
    for (long long k = 0; k < count; ++k) lua_rawgeti(L, 1, static_cast<int>(first + k));
    return int(count);
}

// The iterator of ipairs: the stock one casts its index to int and adds one
// (overflowing at the int limit); past the range there is nothing to visit.
int SafeIpairsStep(lua_State* L) {
    luaL_checktype(L, 1, LUA_TTABLE);
    const lua_Number n = luaL_checknumber(L, 2);
    if (!(n >= -kIntMax && n < kIntMax)) return 0;
    const int i = static_cast<int>(n) + 1;
    lua_pushinteger(L, i);
    lua_rawgeti(L, 1, i);
    return lua_isnil(L, -1) ? 0 : 2;
}

int SafeIpairs(lua_State* L) {
    luaL_checkany(L, 1);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_pushvalue(L, 1);
    lua_pushinteger(L, 0);
    return 3;
}

// math.random([m [, n]]) with the interval formed in double: the stock one
// casts both bounds to int and overflows forming n - m + 1.
int SafeRandom(lua_State* L) {
    const lua_Number r = lua_Number(std::rand() % RAND_MAX) / lua_Number(RAND_MAX);
    switch (lua_gettop(L)) {
        case 0:
            lua_pushnumber(L, r);
            return 1;
        case 1: {
            const lua_Number u = IntArgument(L, 1);
            luaL_argcheck(L, 1 <= u, 1, "interval is empty");
            lua_pushnumber(L, std::floor(r * u) + 1);
            return 1;
        }
        case 2: {
            const lua_Number l = IntArgument(L, 1);
            const lua_Number u = IntArgument(L, 2);
            luaL_argcheck(L, l <= u, 2, "interval is empty");
            lua_pushnumber(L, std::floor(r * (u - l + 1)) + l);
            return 1;
        }
        default:
            return luaL_error(L, "wrong number of arguments");
    }
}

void AddQuoted(luaL_Buffer* b, const char* s, size_t len) {
    luaL_addchar(b, '"');
    for (size_t k = 0; k < len; ++k) {
        switch (s[k]) {
            case '"':
            case '\\':
            case '\n':
                luaL_addchar(b, '\\');
                luaL_addchar(b, s[k]);
                break;
            case '\r':
                luaL_addlstring(b, "\\r", 2);
                break;
            case '\0':
                luaL_addlstring(b, "\\000", 4);
                break;
            default:
                luaL_addchar(b, s[k]);
        }
    }
    luaL_addchar(b, '"');
}

// string.format as the stock one reads its format, with every integer
// conversion checked: the stock one casts any number to long (or int for
// %c, unsigned long for %o %u %x %X) whatever its size.
int SafeFormat(lua_State* L) {
    const int top = lua_gettop(L);
    int arg = 1;
    size_t formatLen = 0;
    const char* p = luaL_checklstring(L, arg, &formatLen);
    const char* const end = p + formatLen;
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    auto isDigit = [&](const char* q) { return q < end && *q >= '0' && *q <= '9'; };
    while (p < end) {
        if (*p != '%') {
            luaL_addchar(&b, *p++);
            continue;
        }
        if (++p < end && *p == '%') {
            luaL_addchar(&b, *p++);
            continue;
        }
        if (++arg > top) return luaL_argerror(L, arg, "no value");
        const char* const start = p;
        while (p < end && *p != '\0' && std::strchr("-+ #0", *p)) ++p;
        if (p - start > 5) return luaL_error(L, "invalid format (repeated flags)");
        for (int k = 0; k < 2 && isDigit(p); ++k) ++p;
        if (p < end && *p == '.') {
            ++p;
            for (int k = 0; k < 2 && isDigit(p); ++k) ++p;
        }
        if (isDigit(p)) return luaL_error(L, "invalid format (width or precision too long)");
        if (p >= end) return luaL_error(L, "invalid option '%%' to 'format'");
        std::string spec = "%" + std::string(start, p);
        const char conversion = *p++;
        char item[512];
        int written = 0;
        switch (conversion) {
            case 'c': {
                const lua_Number n = luaL_checknumber(L, arg);
                if (!InIntRange(n)) return luaL_argerror(L, arg, "number out of range");
                written = std::snprintf(item, sizeof item, (spec + 'c').c_str(), int(n));
                break;
            }
            case 'd':
            case 'i': {
                const lua_Number n = luaL_checknumber(L, arg);
                if (!(n >= -0x1p63 && n < 0x1p63))
                    return luaL_argerror(L, arg, "number out of range");
                written = std::snprintf(item, sizeof item, (spec + "lld").c_str(),
                                        static_cast<long long>(n));
                break;
            }
            case 'o':
            case 'u':
            case 'x':
            case 'X': {
                const lua_Number n = luaL_checknumber(L, arg);
                if (!(n >= -0x1p63 && n < 0x1p64))
                    return luaL_argerror(L, arg, "number out of range");
                // Negative numbers as their two's complement, as the cast gave.
                const unsigned long long u =
                    n >= 0 ? static_cast<unsigned long long>(n)
                           : static_cast<unsigned long long>(static_cast<long long>(n));
                written = std::snprintf(item, sizeof item, (spec + "ll" + conversion).c_str(), u);
                break;
            }
            case 'e':
            case 'E':
            case 'f':
            case 'g':
            case 'G':
                written = std::snprintf(item, sizeof item, (spec + conversion).c_str(),
                                        double(luaL_checknumber(L, arg)));
                break;
            case 'q': {
                size_t len = 0;
                const char* s = luaL_checklstring(L, arg, &len);
                AddQuoted(&b, s, len);
                continue;
            }
            case 's': {
                size_t len = 0;
                const char* s = luaL_checklstring(L, arg, &len);
                if (spec.find('.') == std::string::npos && len >= 100) {
                    // Kept whole: no precision cuts it.
                    lua_pushvalue(L, arg);
                    luaL_addvalue(&b);
                    continue;
                }
                written = std::snprintf(item, sizeof item, (spec + 's').c_str(), s);
                break;
            }
            default:
                return luaL_error(L, "invalid option '%%%c' to 'format'", conversion);
        }
        if (written > 0) luaL_addlstring(&b, item, std::min(size_t(written), sizeof item - 1));
    }
    luaL_pushresult(&b);
    return 1;
}

// error(message [, level]): the level is checked before it is used; as the
// stock one, a text message gets the position `level` calls up.
int SafeError(lua_State* L) {
    const lua_Number level = lua_isnoneornil(L, 2) ? 1 : IntArgument(L, 2);
    lua_settop(L, 1);
    if (lua_isstring(L, 1) && level > 0) {
        luaL_where(L, int(level));
        lua_pushvalue(L, 1);
        lua_concat(L, 2);
    }
    return lua_error(L);
}

// getfenv and setfenv (upvalue 1: the stock one) with a level checked and
// moved one up past this function's own frame.
int LevelCall(lua_State* L) {
    const int type = lua_type(L, 1);
    if ((type == LUA_TNUMBER || type == LUA_TSTRING) && lua_isnumber(L, 1)) {
        lua_Number level = lua_tonumber(L, 1);
        if (std::isnan(level)) return luaL_argerror(L, 1, "number expected, got NaN");
        level = std::trunc(std::min(level, kIntMax - 1));
        // 0 (the thread) and negative levels (refused) stay as they are.
        if (level >= 1) level += 1;
        lua_pushnumber(L, std::max(level, -kIntMax));
        lua_replace(L, 1);
    }
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

// A new coroutine counts from its own full step, so what it ran since its
// last check is never charged: a script of many short coroutines would run
// free. Each new one gets a small step, charged whole up front.
int ChargeNewThread(lua_State* L, int index) {
    lua_State* co = lua_tothread(L, index);
    if (!co) return 0;
    LuaState::Guard* g = GuardOf(L);
    if (g->tripped) return StopScript(L, g->reason.c_str());
    lua_sethook(co, CountHook, LUA_MASKCOUNT, kThreadHookStep);
    g->left -= kThreadHookStep;
    if (g->left <= 0) return StopScript(L, "instruction budget spent");
    return 0;
}

// coroutine.create and coroutine.wrap (upvalue 1: the stock one).
int SafeCoroutineCreate(lua_State* L) {
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, 1);
    ChargeNewThread(L, -1);
    return 1;
}

int SafeCoroutineWrap(lua_State* L) {
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, 1);
    // The stock wrapper keeps its coroutine as its only upvalue.
    if (lua_getupvalue(L, -1, 1)) {
        ChargeNewThread(L, -1);
        lua_pop(L, 1);
    }
    return 1;
}

// table.insert(t, [pos,] v) with pos between 1 and #t + 1: the stock one
// moves elements one by one from any far position (billions of steps).
int SafeTableInsert(lua_State* L) {
    luaL_checktype(L, 1, LUA_TTABLE);
    const int size = static_cast<int>(lua_objlen(L, 1));
    switch (lua_gettop(L)) {
        case 2:
            lua_rawseti(L, 1, size + 1);
            return 0;
        case 3: {
            const lua_Number pos = luaL_checknumber(L, 2);
            if (!(pos >= 1 && pos <= lua_Number(size) + 1) || pos != std::floor(pos))
                return StopScript(L, "table.insert position out of bounds");
            const int at = static_cast<int>(pos);
            for (int k = size + 1; k > at; --k) {
                lua_rawgeti(L, 1, k - 1);
                lua_rawseti(L, 1, k);
            }
            GuardOf(L)->left -= size - at;
            lua_rawseti(L, 1, at);
            return 0;
        }
        default:
            return luaL_error(L, "wrong number of arguments to 'insert'");
    }
}

// collectgarbage("count") only; every other option does nothing: a full
// collection per call costs the budget nothing while it takes as long as the
// heap is big, and a pause or step of 0 makes every allocation one.
int SafeCollectGarbage(lua_State* L) {
    const char* opt = luaL_optstring(L, 1, "collect");
    if (std::strcmp(opt, "count") != 0) {
        lua_pushinteger(L, 0);
        return 1;
    }
    lua_pushnumber(L, lua_gc(L, LUA_GCCOUNT, 0) + lua_gc(L, LUA_GCCOUNTB, 0) / 1024.0);
    return 1;
}

// print: one escaped, capped line in the state's short log.
int SafePrint(lua_State* L) {
    LuaState::Guard* g = GuardOf(L);
    if (!g->log || g->log->size() >= g->limits.maxLogLines) return 0;
    const int n = lua_gettop(L);
    std::string line;
    lua_getglobal(L, "tostring");
    for (int i = 1; i <= n; ++i) {
        lua_pushvalue(L, -1);
        lua_pushvalue(L, i);
        lua_call(L, 1, 1);
        size_t len = 0;
        const char* s = lua_tolstring(L, -1, &len);
        if (!s) return luaL_error(L, "'tostring' must return a string to 'print'");
        if (i > 1) line += '\t';
        line.append(s, std::min(len, g->limits.maxLogLineBytes + 1));
        lua_pop(L, 1);
        if (line.size() > g->limits.maxLogLineBytes) break;
    }
    if (g->log->size() < g->limits.maxLogLines)
        g->log->push_back(plat::EscapedText(line, g->limits.maxLogLineBytes));
    return 0;
}

// The handler of xpcall, with the script's handler as upvalue 1. Once a bound
// has stopped the script the script's handler never runs: the stop is raised
// from the hook, where hooks are off and the handler could loop for ever.
int XpcallHandler(lua_State* L) {
    if (GuardOf(L)->tripped) return 1;
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, 1);
    return 1;
}

int SafeXpcall(lua_State* L) {
    luaL_checkany(L, 2);
    lua_settop(L, 2);
    lua_pushvalue(L, 2);
    lua_pushcclosure(L, XpcallHandler, 1);
    lua_replace(L, 2);
    lua_insert(L, 1);  // handler, f
    const int status = lua_pcall(L, 0, LUA_MULTRET, 1);
    if (GuardOf(L)->tripped) return luaL_error(L, "script stopped: %s", GuardOf(L)->reason.c_str());
    lua_pushboolean(L, status == 0);
    lua_replace(L, 1);
    return lua_gettop(L);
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
        if (size_t(st.st_size) > g->limits.maxSourceBytes)
            return StopScript(L, "source text too large");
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
    WrapChecked(L, "find", 1u << 3, 1, true);
    WrapChecked(L, "match", 1u << 3, 1);
    WrapChecked(L, "gmatch", 0, 1);
    WrapChecked(L, "gsub", 1u << 4, 1);
    WrapChecked(L, "sub", 1u << 2 | 1u << 3);
    WrapChecked(L, "byte", 1u << 2 | 1u << 3);
    WrapChecked(L, "char", ~0u);
    lua_pushcfunction(L, SafeFormat);
    lua_setfield(L, -2, "format");
    lua_pop(L, 1);
    lua_register(L, "unpack", SafeUnpack);
    lua_register(L, "collectgarbage", SafeCollectGarbage);
    lua_register(L, "print", SafePrint);
    lua_register(L, "xpcall", SafeXpcall);
    lua_pushcfunction(L, SafeIpairsStep);
    lua_pushcclosure(L, SafeIpairs, 1);
    lua_setglobal(L, "ipairs");
    // Levels, bases and positions the stock functions cast to int.
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    WrapChecked(L, "select", 1u << 1);
    WrapChecked(L, "tonumber", 1u << 2);
    for (const char* name : {"getfenv", "setfenv"}) {
        lua_getfield(L, -1, name);
        lua_pushcclosure(L, LevelCall, 1);
        lua_setfield(L, -2, name);
    }
    lua_pop(L, 1);
    lua_register(L, "error", SafeError);
    lua_getglobal(L, "table");
    lua_pushcfunction(L, SafeTableInsert);
    lua_setfield(L, -2, "insert");
    WrapChecked(L, "concat", 1u << 3 | 1u << 4);
    WrapChecked(L, "remove", 1u << 2);
    lua_pop(L, 1);
    lua_getglobal(L, "math");
    lua_pushcfunction(L, SafeRandom);
    lua_setfield(L, -2, "random");
    WrapChecked(L, "randomseed", 1u << 1);
    WrapChecked(L, "ldexp", 1u << 2);
    lua_pop(L, 1);
    lua_getglobal(L, "coroutine");
    for (auto [name, fn] : {std::pair<const char*, lua_CFunction>{"create", SafeCoroutineCreate},
                            {"wrap", SafeCoroutineWrap}}) {
        lua_getfield(L, -1, name);
        lua_pushcclosure(L, fn, 1);
        lua_setfield(L, -2, name);
    }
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
    WrapPropagating(L, "coroutine", "resume");
    return 0;
}

std::string ErrorText(lua_State* L, size_t maxBytes) {
    // Never call the error object's own __tostring: that would run script
    // code outside any entry.
    size_t len = 0;
    if (lua_type(L, -1) == LUA_TSTRING) {
        const char* s = lua_tolstring(L, -1, &len);
        return plat::EscapedText(std::string_view(s, len), maxBytes);
    }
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
    guard_->limits = limits_;
    guard_->log = &log_;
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

bool LuaState::RunEntry(int nargs, int nresults) {
    guard_->left = limits_.maxInstructions;
    lastStopped_ = false;
    if (lua_pcall(L_, nargs, nresults, 0) == 0) {
        lastError_.clear();
        return true;
    }
    lastError_ = ErrorText(L_, limits_.maxLogLineBytes);
    lua_pop(L_, 1);
    lastStopped_ = guard_->tripped;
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
    lastResult_.clear();
    lua_getglobal(L_, "require");
    lua_pushstring(L_, module.c_str());
    if (!RunEntry(1, 1)) return false;
    const int type = lua_type(L_, -1);
    if (type == LUA_TSTRING || type == LUA_TNUMBER) {
        size_t len = 0;
        const char* s = lua_tolstring(L_, -1, &len);
        lastResult_ = plat::EscapedText(std::string_view(s, len), limits_.maxLogLineBytes);
    }
    lua_pop(L_, 1);
    return true;
}

}  // namespace plua
