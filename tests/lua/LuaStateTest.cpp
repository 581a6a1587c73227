// The scripting sandbox in this process: work split over coroutines is
// charged like any other, and the library functions that take counts,
// positions and levels never hand an out-of-range number to a cast.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/lua/LuaState.h"

namespace fs = std::filesystem;

namespace {

class LuaStateTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("lua-state-test-" + std::to_string(getpid()));
        fs::create_directories(dir_);
        setenv("LUA_PATH", (dir_.string() + "/?.lua;").c_str(), 1);
        Lua().Reset();
    }
    void TearDown() override {
        Lua().Reset();
        Lua().SetLimits({});
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    static plua::LuaState& Lua() { return plua::LuaState::Shared(); }

    // Runs `source` as a fresh state's module; whether it ran to its end.
    bool Run(const std::string& source, const plua::LuaLimits& limits = {}) {
        std::ofstream(dir_ / "start.lua") << source;
        Lua().Reset();
        Lua().SetLimits(limits);
        return Lua().Start("start");
    }
    // The value of `expression` (its first two results) or its error, as text.
    std::string Eval(const std::string& expression) {
        const std::string source = "local ok, a, b = pcall(function() return " + expression +
                                   " end)\n"
                                   "local text = tostring(a)\n"
                                   "if b ~= nil then text = text .. ' ' .. tostring(b) end\n"
                                   "return (ok and 'ok ' or 'error ') .. text\n";
        if (!Run(source)) return "stopped " + Lua().lastError();
        return Lua().lastResult();
    }

    fs::path dir_;
};

// A script of endless short coroutines, each well under the main thread's
// check interval; the main thread alone does far too little to spend the
// budget, so only charging the coroutines stops it.
TEST_F(LuaStateTest, CoroutinesAreChargedToTheBudget) {
    plua::LuaLimits limits;
    limits.maxInstructions = 5'000'000;
    struct Case {
        const char* what;
        const char* start;  // one short coroutine's run
    };
    const Case cases[] = {
        {"create and resume", "coroutine.resume(coroutine.create(body))"},
        {"wrap", "coroutine.wrap(body)()"},
        {"resumed from inside a coroutine",
         "coroutine.resume(coroutine.create(function() coroutine.resume(coroutine.create(body)) "
         "end))"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // About 45 million instructions in all, 50,000 in the main thread.
        const std::string source =
            "local function body() local x = 0 for i = 1, 300 do x = x + i end end\n"
            "for n = 1, 50000 do " +
            std::string(c.start) + " end\nreturn 'finished'\n";
        EXPECT_FALSE(Run(source, limits)) << Lua().lastResult();
        EXPECT_TRUE(Lua().lastStopped());
        EXPECT_NE(Lua().lastError().find("instruction budget"), std::string::npos)
            << Lua().lastError();
    }

    // Ordinary use fits easily: a generator of 10,000 values.
    EXPECT_TRUE(
        Run("local gen = coroutine.wrap(function() for i = 1, 10000 do "
            "coroutine.yield(i) end end)\n"
            "local sum = 0 for i = 1, 10000 do sum = sum + gen() end return sum\n"))
        << Lua().lastError();
    EXPECT_EQ(Lua().lastResult(), "50005000");
}

// Numbers outside the int range reach no cast: the results are the ones the
// range asks for (an error, or the clamped position's meaning), and level
// arguments still count from the script's own function.
TEST_F(LuaStateTest, IntegerArgumentsAreCheckedBeforeTheyAreConverted) {
    struct Case {
        const char* expression;
        const char* expected;  // an "error ..." expectation is a prefix
    };
    const Case cases[] = {
        {"unpack({}, 1e300, 1e300)", "error"},
        {"unpack({}, 1, 1e300)", "error"},
        {"unpack({}, -1e300)", "error"},
        {"unpack({}, 0/0)", "error"},
        {"unpack({1, 2, 3}, 2)", "ok 2 3"},
        {"unpack({1, 2, 3}, '2', 2.5)", "ok 2"},
        {"select('#', select(1e300, 'a', 'b'))", "ok 0"},
        {"select('-1', 'a', 'b')", "ok b"},
        {"string.char('1e300')", "error"},
        {"('abc'):sub('nan')", "error"},
        {"('abc'):sub('-1e300', '1e300')", "ok abc"},
        {"string.format('%d', 2^63)", "error"},
        {"string.format('%d', -2^63)", "ok -9223372036854775808"},
        {"string.format('%c', 1e300)", "error"},
        {"string.format('%x', 2^64)", "error"},
        {"string.format('%x|%X|%o', -1, 255, 8)", "ok ffffffffffffffff|FF|10"},
        {"string.format('%5.1f|%-3d|%s|%q|%%|%u', 2.25, 7, 'a', 'q\"', 3)",
         "ok   2.2|7  |a|\"q\\\"\"|%|3"},
        {"string.format('%5.1000d', 1)", "error"},
        {"string.format('%d')", "error"},
        {"math.ldexp(1, 1e300) == math.huge", "ok true"},
        {"math.random(1e300) >= 1", "ok true"},
        {"math.random(2, 1)", "error"},
        {"(function() local f = ipairs({}) return f({[-2^31] = 'x'}, 2^31 - 1) end)()", "ok nil"},
        {"(function() local s = 0 for i, v in ipairs({4, 5}) do s = s + i * v end return s "
         "end)()",
         "ok 14"},
        {"table.concat({'a', 'b'}, ',', 1, 1e300)", "error"},
        {"table.concat({'a', 'b', 'c'}, ',', '2')", "ok b,c"},
        {"table.remove({1, 2, 3}, -1e300)", "ok nil"},
        {"tonumber('ff', 1e300)", "error"},
        {"tonumber('ff', 16)", "ok 255"},
        {"error('boom', 1e300)", "error boom"},
        {"getfenv(1e300)", "error"},
        {"getfenv(1) == _G and getfenv(0) == _G", "ok true"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        const std::string got = Eval(c.expression);
        if (std::string(c.expected) == "error" || std::string(c.expected).rfind("error ", 0) == 0)
            EXPECT_EQ(got.rfind(c.expected, 0), 0u) << got;
        else
            EXPECT_EQ(got, c.expected);
    }

    // Every value math.random gives lies in its interval, even the widest.
    EXPECT_TRUE(
        Run("for i = 1, 200 do local r = math.random(-2^31 + 1, 2^31 - 1)\n"
            "  if r < -2^31 + 1 or r > 2^31 - 1 then return 'outside: ' .. r end end\n"
            "return 'inside'\n"))
        << Lua().lastError();
    EXPECT_EQ(Lua().lastResult(), "inside");

    // Levels count from the script's function, not from the checking wrapper.
    EXPECT_TRUE(
        Run("local function f() setfenv(1, {y = 42}) return y end\n"
            "local ok, e = pcall(error, 'x')\n"
            "local ok2, e2 = pcall(function() error('here') end)\n"
            "return f() .. '|' .. e .. '|' .. e2\n"))
        << Lua().lastError();
    EXPECT_EQ(Lua().lastResult(), "42|x|" + (dir_ / "start.lua").string() + ":3: here");
}

}  // namespace
