/*
 * Drives one patch package at a time through a launch: Serve sets what the host offers, Launch
 * fetches, unpacks and runs it, and Outcome then tells how that run ended. State carries over
 * between launches within a test, so the order of steps matters: a later launch meets the folder
 * and records an earlier one left. The checks look at both the script's outcome and the files on
 * disk, since a refused package must change neither.
 */
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "PatchTestSupport.h"
#include "platform/lua/ZipArchive.h"
#include "tests/support/zip/ZipBytes.h"

namespace fs = std::filesystem;
using Ending = plua::ScriptOutcome::Ending;

namespace {
// A file that can't be opened reads as an empty string, so a missing file shows up as a failed
// comparison.
std::string ReadFile(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}
}  // namespace

using ScriptPatchTest = PatchTest;

TEST_F(ScriptPatchTest, RunsStartWithModulesFromThePatchFolderOnlyAndHandsBackItsResult) {
    Serve(testsupport::ZipBytes({{"start.lua",
                                  "local m = require 'mod'\nprint(m.name)\n"
                                  "print(tostring(io) .. tostring(os) .. tostring(loadfile))\n"
                                  "return 'patched ' .. m.name\n"},
                                 {"mod.lua", "return { name = 'from mod' }\n"}}));
    EXPECT_TRUE(Launch()) << Outcome().error;
    EXPECT_EQ(Outcome().ending, Ending::Finished);
    EXPECT_EQ(Outcome().result, "patched from mod");
    // One log entry per print call. The three nils joined into "nilnilnil" show that io, os and
    // loadfile don't exist for the script.
    EXPECT_EQ(Outcome().log, (std::vector<std::string>{"from mod", "nilnilnil"}));
    // The same package again (the server says the copy is current): nothing is
    // unpacked, the scripts still run.
    fs::remove(fs::path(folder) / "mod.lua");
    EXPECT_FALSE(Launch());  // mod.lua is gone and not unpacked again
    EXPECT_EQ(Outcome().ending, Ending::ScriptError);
    EXPECT_NE(Outcome().error.find("mod"), std::string::npos) << Outcome().error;
    // An ordinary error is no misbehaviour: the package still runs.
    EXPECT_FALSE(Launch());
    // ScriptError rather than NotStarted is the proof that the script was started again.
    EXPECT_EQ(Outcome().ending, Ending::ScriptError);
}

TEST_F(ScriptPatchTest, NewPackagesReplaceTheFolderWhole) {
    Serve(testsupport::ZipBytes({{"start.lua", "return 'v1'\n"}, {"old.lua", "return 1\n"}}));
    EXPECT_TRUE(Launch());
    EXPECT_EQ(Outcome().result, "v1");
    Serve(testsupport::ZipBytes({{"start.lua", "return 'v2'\n"}, {"lib/new.lua", "return 2\n"}}));
    EXPECT_TRUE(Launch());
    EXPECT_EQ(Outcome().result, "v2");
    // The folder holds exactly the package: nothing of an older one is left
    // for the new scripts to pick up.
    EXPECT_FALSE(fs::exists(fs::path(folder) / "old.lua"));
    EXPECT_TRUE(fs::exists(fs::path(folder) / "lib/new.lua"));
    EXPECT_EQ(ReadFile(fs::path(folder) / "start.lua"), "return 'v2'\n");
}

TEST_F(ScriptPatchTest, NoStartScriptOrNoPackageRunsNothing) {
    // Only a start.lua at the root of the package counts; one in a subfolder is not picked up.
    Serve(testsupport::ZipBytes({{"sub/start.lua", "return 'nested'\n"}}));
    EXPECT_FALSE(Launch());
    EXPECT_EQ(Outcome().ending, Ending::NotStarted);
    // Drops what the earlier launch left, so the next result depends on the missing package alone.
    ForgetEverything();
    service.RemoveStaticFile(kPath);
    EXPECT_FALSE(Launch());
    EXPECT_EQ(Outcome().ending, Ending::NotStarted);
    Serve("not a zip");
    EXPECT_FALSE(Launch());
    EXPECT_EQ(Outcome().ending, Ending::NotStarted);
}

TEST_F(ScriptPatchTest, ARefusedPackageRunsNothingNotEvenTheOneBefore) {
    Serve(testsupport::ZipBytes({{"start.lua", "return 'good'\n"}}));
    EXPECT_TRUE(Launch());
    const fs::path outside = fs::path(folder).parent_path() / "escaped.lua";
    // A leftover from an earlier run would make the check for an escaped file fail wrongly.
    fs::remove(outside);
    // One bad entry refuses the whole package, valid start.lua included. In "a/../../escaped.lua"
    // the first ".." cancels "a" and the second leaves the folder, so it names the same file as
    // "../escaped.lua".
    Serve(testsupport::ZipBytes({{"start.lua", "return 'evil'\n"},
                                 {"../escaped.lua", "x"},
                                 {"/tmp/abs.lua", "x"},
                                 {"a/../../escaped.lua", "x"}}));
    EXPECT_FALSE(Launch());
    EXPECT_EQ(Outcome().ending, Ending::NotStarted);
    EXPECT_FALSE(fs::exists(outside));
    // The refusal comes before the folder is replaced: the good package stays on disk, though it
    // isn't run.
    EXPECT_EQ(ReadFile(fs::path(folder) / "start.lua"), "return 'good'\n");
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
