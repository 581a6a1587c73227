// Hostile patch packages: each ends cleanly within its bound, and signed
// packages are used only when their signature verifies.

#include <sodium.h>

#include <filesystem>
#include <fstream>
#include <sstream>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "ShellTestSupport.h"
#include "ZipBytes.h"
#include "app/ScriptPatch.h"
#include "platform/foundation/Config.h"
#include "platform/lua/LuaState.h"
#include "platform/net/DownloadCache.h"

namespace fs = std::filesystem;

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

std::string Hex(const unsigned char* p, size_t n) {
    std::string s(n * 2 + 1, '\0');
    sodium_bin2hex(s.data(), s.size(), p, n);
    s.pop_back();
    return s;
}
}  // namespace

class ScriptSandboxTest : public ShellTest {
  protected:
    void SetUp() override {
        ShellTest::SetUp();
        plat::Bundle::Main().SetInfoValue("CFBundleShortVersionString", "1.0.0");
        fs::remove_all(ScriptPatch::patchFolder("1.0.0"));
        auto& lua = plua::LuaState::Shared();
        lua.Reset();
        // Small bounds keep the hostile cases quick.
        lua.SetLimits({4u << 20, 2'000'000});
        lua.Register("Test", "record", [this](const std::vector<std::string>& args) {
            calls.push_back(args.empty() ? "" : args[0]);
            return std::string("ok");
        });
    }
    void TearDown() override {
        plat::Config::Clear(ScriptPatch::kSigningKeySetting);
        plua::LuaState::Shared().Reset();
        plua::LuaState::Shared().SetLimits({});
        ShellTest::TearDown();
    }
    bool Launch() {
        plua::LuaState::Shared().Reset();
        return ScriptPatch::setupLua();
    }
    // Forgets the stored package and signature, so the next launch sees a change.
    void ForgetDownloads() {
        auto& cache = plat::DownloadCache::Shared();
        const std::string url = *ScriptPatch::packageUrl("1.0.0");
        fs::remove(cache.PathForUrl(url));
        fs::remove(cache.PathForUrl(url + ScriptPatch::kSignatureSuffix));
    }
    static constexpr const char* kPath = "/Share/iOSPatch/ipad/patch_1.0.0.zip";
    std::vector<std::string> calls;
};

TEST_F(ScriptSandboxTest, HostileScriptsEndWithinTheirBounds) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;
        const char* error;  // part of the logged error
        bool stateDropped;  // a bound stopped it
    };
    const std::string evil = "bridge.Test.record('precompiled code ran')";
    const std::vector<Case> cases = {
        {"endless loop", {{"start.lua", "while true do end"}}, "instruction budget", true},
        {"loop that swallows its stop with pcall",
         {{"start.lua", "while true do pcall(function() while true do end end) end"}},
         "instruction budget",
         true},
        {"loop that swallows its stop in a coroutine",
         {{"start.lua",
           "while true do coroutine.resume(coroutine.create(function() while true do end "
           "end)) end"}},
         "instruction budget",
         true},
        {"memory bomb by string",
         {{"start.lua", "local s = 'x' while true do s = s .. s end"}},
         "memory limit",
         true},
        {"memory bomb by string.rep",
         {{"start.lua", "local s = ('x'):rep(1e12)"}},
         "memory limit",
         true},
        {"memory bomb by table",
         {{"start.lua", "local t = {} for i = 1, 1e9 do t[i] = {i, i} end"}},
         "memory limit",
         true},
        {"precompiled start.lua", {{"start.lua", Bytecode(evil)}}, "precompiled", false},
        {"precompiled module",
         {{"start.lua", "require 'mod'"}, {"mod.lua", Bytecode(evil)}},
         "precompiled",
         false},
        {"deep recursion",
         {{"start.lua", "local function f(n) return f(n + 1) + 1 end f(1)"}},
         "stack overflow",
         false},
        {"error whose tostring fails",
         {{"start.lua", "error(setmetatable({}, {__tostring = function() error('again') end}))"}},
         "error object is a table",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(ScriptPatch::patchFolder("1.0.0"));
        service.SetStaticFile(kPath, MakeZip(c.files));
        calls.clear();
        EXPECT_FALSE(Launch());
        EXPECT_NE(plua::LuaState::Shared().lastError().find(c.error), std::string::npos)
            << plua::LuaState::Shared().lastError();
        EXPECT_EQ(plua::LuaState::Shared().state() == nullptr, c.stateDropped);
        EXPECT_TRUE(calls.empty());
    }
}

TEST_F(ScriptSandboxTest, SourceTextOnlyAndNoDump) {
    const std::string chunk = Bytecode("bridge.Test.record('precompiled code ran')");
    const std::string start =
        "local f, e = loadstring(" + LuaLiteral(chunk) +
        ")\n"
        "bridge.Test.record(tostring(f) .. ':' .. e)\n"
        "local sent = false\n"
        "local g, e2 = load(function() if sent then return nil end sent = true return " +
        LuaLiteral(chunk) +
        " end)\n"
        "bridge.Test.record(tostring(g) .. ':' .. e2)\n"
        "bridge.Test.record(tostring(string.dump) .. tostring(newproxy))\n"
        "bridge.Test.record(loadstring('return 1 + 1')() .. ('ab'):rep(2) .. ('x'):rep(0) .. "
        "(''):rep(1e15))\n";
    service.SetStaticFile(kPath, MakeZip({{"start.lua", start}}));
    EXPECT_TRUE(Launch()) << plua::LuaState::Shared().lastError();
    EXPECT_EQ(calls, (std::vector<std::string>{"nil:precompiled chunks are not loaded",
                                               "nil:precompiled chunks are not loaded", "nilnil",
                                               "2abab"}));
}

TEST_F(ScriptSandboxTest, SignedPackagesAreUsedOnlyWhenTheSignatureVerifies) {
    ASSERT_GE(sodium_init(), 0);
    unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(pk, sk);
    auto sign = [&](const std::string& bytes) {
        std::string sig(crypto_sign_BYTES, '\0');
        crypto_sign_detached(reinterpret_cast<unsigned char*>(sig.data()), nullptr,
                             reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                             sk);
        return sig;
    };
    const std::string sigPath = std::string(kPath) + ScriptPatch::kSignatureSuffix;
    const std::string v1 = MakeZip({{"start.lua", "bridge.Test.record('v1')"}});
    const std::string v2 = MakeZip({{"start.lua", "bridge.Test.record('v2')"}});

    struct Case {
        const char* what;
        std::string key;                 // empty: no key configured
        std::optional<std::string> sig;  // nothing: no signature served
        bool runs;
    };
    const std::string key = Hex(pk, sizeof pk);
    const std::vector<Case> cases = {
        {"valid signature", key, sign(v1), true},
        {"signature of other bytes", key, sign(v2), false},
        {"signature cut short", key, sign(v1).substr(0, 10), false},
        {"no signature served", key, std::nullopt, false},
        {"malformed key", "00ff", sign(v1), false},
        {"no key configured", "", std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(ScriptPatch::patchFolder("1.0.0"));
        plat::Config::Clear(ScriptPatch::kSigningKeySetting);
        if (!c.key.empty()) plat::Config::Set(ScriptPatch::kSigningKeySetting, c.key);
        service.SetStaticFile(kPath, v1);
        if (c.sig) {
            service.SetStaticFile(sigPath, *c.sig);
        } else {
            service.RemoveStaticFile(sigPath);
        }
        calls.clear();
        ForgetDownloads();
        EXPECT_EQ(Launch(), c.runs);
        EXPECT_EQ(calls, c.runs ? std::vector<std::string>{"v1"} : std::vector<std::string>{});
    }

    // A fixed signature for unchanged bytes is a change: the package is used now.
    fs::remove_all(ScriptPatch::patchFolder("1.0.0"));
    plat::Config::Set(ScriptPatch::kSigningKeySetting, key);
    ForgetDownloads();
    service.SetStaticFile(sigPath, sign(v2));
    EXPECT_FALSE(Launch());
    service.SetStaticFile(sigPath, sign(v1));
    calls.clear();
    EXPECT_TRUE(Launch());
    EXPECT_EQ(calls, std::vector<std::string>{"v1"});
}
