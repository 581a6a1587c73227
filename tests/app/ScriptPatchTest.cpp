#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ShellTestSupport.h"
#include "ZipBytes.h"
#include "app/ScriptPatch.h"
#include "platform/lua/LuaState.h"
#include "platform/lua/ZipArchive.h"

namespace fs = std::filesystem;

namespace {
std::string ReadFile(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}
}  // namespace

class ScriptPatchTest : public ShellTest {
  protected:
    void SetUp() override {
        ShellTest::SetUp();
        plat::Bundle::Main().SetInfoValue("CFBundleShortVersionString", "1.0.0");
        folder = ScriptPatch::patchFolder("1.0.0");
        fs::remove_all(folder);
        auto& lua = plua::LuaState::Shared();
        lua.Reset();
        lua.Register("Test", "record", [this](const std::vector<std::string>& args) {
            calls.push_back(args.empty() ? "" : args[0]);
            return std::string("ok");
        });
    }
    void TearDown() override {
        plua::LuaState::Shared().Reset();
        ShellTest::TearDown();
    }
    void Serve(const std::string& zip) { service.SetStaticFile(kPath, zip); }
    bool Launch() {
        plua::LuaState::Shared().Reset();
        return ScriptPatch::setupLua();
    }
    static constexpr const char* kPath = "/Share/iOSPatch/ipad/patch_1.0.0.zip";
    std::string folder;
    std::vector<std::string> calls;
};

TEST_F(ScriptPatchTest, RunsStartWithModulesFromThePatchFolderOnly) {
    Serve(MakeZip({{"start.lua",
                    "local m = require 'mod'\nbridge.Test.record(m.name)\n"
                    "bridge.Test.record(tostring(io) .. tostring(os) .. tostring(loadfile))\n"},
                   {"mod.lua", "return { name = 'from mod' }\n"}}));
    EXPECT_TRUE(Launch());
    EXPECT_EQ(calls, (std::vector<std::string>{"from mod", "nilnilnil"}));
    EXPECT_EQ(std::string(getenv("LUA_PATH")), folder + "/?.lua;");
    // The same package again (the server says the copy is current): nothing is
    // unpacked, the scripts still run.
    fs::remove(fs::path(folder) / "mod.lua");
    calls.clear();
    EXPECT_FALSE(Launch());  // mod.lua is gone and not unpacked again
    EXPECT_TRUE(calls.empty());
    EXPECT_NE(plua::LuaState::Shared().lastError().find("mod"), std::string::npos);
}

TEST_F(ScriptPatchTest, NewPackagesReplaceAndAddFilesAndKeepDroppedOnes) {
    Serve(MakeZip({{"start.lua", "bridge.Test.record('v1')\n"}, {"old.lua", "return 1\n"}}));
    EXPECT_TRUE(Launch());
    Serve(MakeZip({{"start.lua", "bridge.Test.record('v2')\n"}, {"lib/new.lua", "return 2\n"}}));
    EXPECT_TRUE(Launch());
    EXPECT_EQ(calls, (std::vector<std::string>{"v1", "v2"}));
    EXPECT_TRUE(fs::exists(fs::path(folder) / "old.lua"));
    EXPECT_TRUE(fs::exists(fs::path(folder) / "lib/new.lua"));
    EXPECT_EQ(ReadFile(fs::path(folder) / "start.lua"), "bridge.Test.record('v2')\n");
}

TEST_F(ScriptPatchTest, NoStartScriptOrNoPackageRunsNothing) {
    Serve(MakeZip({{"sub/start.lua", "bridge.Test.record('nested')\n"}}));
    EXPECT_FALSE(Launch());
    service.RemoveStaticFile(kPath);
    EXPECT_FALSE(Launch());
    Serve("not a zip");
    EXPECT_FALSE(Launch());
    EXPECT_TRUE(calls.empty());
}

TEST_F(ScriptPatchTest, EntriesLeavingTheFolderAreRefused) {
    const fs::path outside = fs::path(folder).parent_path() / "escaped.lua";
    fs::remove(outside);
    Serve(MakeZip({{"../escaped.lua", "x"},
                   {"/tmp/abs.lua", "x"},
                   {"a/../../escaped.lua", "x"},
                   {"start.lua", "bridge.Test.record('safe')\n"}}));
    EXPECT_TRUE(Launch());
    EXPECT_FALSE(fs::exists(outside));
    EXPECT_EQ(calls, std::vector<std::string>{"safe"});
    for (auto [name, safe] : std::vector<std::pair<std::string, bool>>{{"a/b.lua", true},
                                                                       {"..", false},
                                                                       {"a/..", false},
                                                                       {"..a.lua", true},
                                                                       {"/x", false},
                                                                       {"c:x", false},
                                                                       {"a\\..\\b", false},
                                                                       {"", false}})
        EXPECT_EQ(plua::ZipArchive::IsSafeEntryName(name), safe) << name;
    EXPECT_FALSE(ScriptPatch::packageUrl("../1").has_value());
    EXPECT_FALSE(ScriptPatch::packageUrl("").has_value());
}
