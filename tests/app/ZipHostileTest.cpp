// Hostile archives through both unpackers (the script patch's and the gift
// packages'): each is refused whole, leaves nothing behind and writes nothing
// outside its folder; a sound one unpacks.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "RawZip.h"
#include "gift/GiftPackage.h"
#include "platform/lua/ZipArchive.h"

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::vector<std::string> Listing(const fs::path& dir) {
    std::vector<std::string> names;
    for (auto& e : fs::recursive_directory_iterator(dir))
        names.push_back(fs::relative(e.path(), dir).string());
    std::sort(names.begin(), names.end());
    return names;
}

class ZipHostileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("zip-hostile-" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "work");
        fs::create_directories(dir / "outside");
    }
    void TearDown() override { fs::remove_all(dir); }

    // Both unpackers over the archive; true when both accepted it. A refused
    // archive must leave the work folder as it was (one earlier package).
    std::pair<bool, bool> UnpackBoth(const std::string& bytes) {
        fs::remove_all(dir / "work");
        fs::create_directories(dir / "work/patch");
        std::ofstream(dir / "work/patch/start.lua") << "earlier";
        std::ofstream(dir / "work/pack.zip", std::ios::binary) << bytes;
        plua::ZipArchive zip;
        bool patch = zip.UnzipOpenFile((dir / "work/pack.zip").string()) &&
                     zip.UnzipFileTo((dir / "work/patch").string(), true);
        zip.UnzipCloseFile();
        bool gift =
            gift::unpackGiftPackage((dir / "work/pack.zip").string(), (dir / "work/gift").string());
        return {patch, gift};
    }
    fs::path dir;
};

}  // namespace

TEST_F(ZipHostileTest, HostileArchivesAreRefusedWholeAndLeaveNothing) {
    std::string deep;
    for (int i = 0; i < 30; ++i) deep += "d/";
    std::vector<RawZipEntry> breadth;
    for (int i = 0; i < 1100; ++i) breadth.push_back({"f" + std::to_string(i) + "/x", "x"});
    std::vector<RawZipEntry> bombOfNests;
    for (int i = 0; i < 200; ++i) {
        std::string name = "n" + std::to_string(i) + "/";
        for (int k = 0; k < 10; ++k) name += "s" + std::to_string(k) + "/";
        bombOfNests.push_back({name, ""});
    }
    const RawZipEntry good{"lib/good.lua", "return 1"};
    struct Case {
        const char* what;
        std::vector<RawZipEntry> entries;
    };
    const std::vector<Case> cases = {
        {"folders nested deeper than the bound", {good, {deep + "x.lua", "x"}}},
        {"more folders than the bound", breadth},
        {"folder entries only, many nested", bombOfNests},
        {"bad CRC", {good, {"start.lua", "return 2", 0x12345678u}}},
        {"size header larger than the data", {good, {"start.lua", "return 2", std::nullopt, 100u}}},
        {"size header smaller than the data", {good, {"start.lua", "return 2", std::nullopt, 3u}}},
        {"good entries, then one leaving the folder", {good, {"../outside/x.lua", "x"}}},
        {"an absolute name", {good, {(dir / "outside/abs.lua").string(), "x"}}},
        {"NUL inside a name", {{std::string("start.lua\0.txt", 14), "return 3"}}},
        {"a name longer than the reader keeps", {{std::string(1100, 'n') + ".lua", "x"}}},
        {"control characters in a name", {{"a\x1b[31m.lua", "x"}, good}},
        {"a newline in a name", {{"a\nb.lua", "x"}}},
        {"a link entry",
         {good, {"link", (dir / "outside").string(), std::nullopt, std::nullopt, S_IFLNK | 0777}}},
        {"a link, then a file through it",
         {{"sub", (dir / "outside").string(), std::nullopt, std::nullopt, S_IFLNK | 0777},
          {"sub/x.lua", "x"}}},
        {"a device entry", {{"dev", "", std::nullopt, std::nullopt, S_IFCHR | 0644}}},
        {"not a zip", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bytes =
            c.entries.empty() ? std::string("PK\3\4 junk") : RawZip(c.entries);
        auto [patch, gift] = UnpackBoth(bytes);
        EXPECT_FALSE(patch);
        EXPECT_FALSE(gift);
        // The earlier package stands untouched; nothing else was made.
        EXPECT_EQ(Listing(dir / "work"),
                  (std::vector<std::string>{"pack.zip", "patch", "patch/start.lua"}));
        EXPECT_EQ(ReadFile(dir / "work/patch/start.lua"), "earlier");
        EXPECT_TRUE(fs::is_empty(dir / "outside"));
    }
}

TEST_F(ZipHostileTest, SoundArchivesUnpackWhole) {
    auto [patch, gift] =
        UnpackBoth(RawZip({{"start.lua", "return 1"},
                           {"lib/", ""},
                           {"lib/a/b.lua", "return 2"},
                           {"same.lua", "first"},
                           {"same.lua", "second"},
                           {"x.lua", "", std::nullopt, std::nullopt, S_IFREG | 0644}}));
    EXPECT_TRUE(patch);
    EXPECT_TRUE(gift);
    const std::vector<std::string> expected = {"lib",      "lib/a",     "lib/a/b.lua",
                                               "same.lua", "start.lua", "x.lua"};
    EXPECT_EQ(Listing(dir / "work/patch"), expected);
    EXPECT_EQ(Listing(dir / "work/gift"), expected);
    EXPECT_EQ(ReadFile(dir / "work/patch/same.lua"), "second");
    EXPECT_EQ(ReadFile(dir / "work/gift/lib/a/b.lua"), "return 2");
}
