/*
 * Checks how the shared file utilities turn names into paths, read files and convert property
 * lists. Each case gets its own temporary folder, set as the main bundle's resources directory and
 * filled with a few small files, while the property lists with known content come from the
 * fixtures folder. The base fixture counts live engine objects at the end, so a container handed
 * over with ownership has to be released in the case. Settings and the path cache belong to the
 * shared instance, which fu() fetches anew on each call.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "EngineTestSupport.h"
#include "engine/GxArray.h"
#include "engine/GxDictionary.h"
#include "engine/GxFileUtils.h"
#include "engine/GxString.h"
#include "platform/foundation/Bundle.h"

using namespace gx;
namespace fs = std::filesystem;

namespace {

const std::string kFixtures = std::string(SHOWROOM_FIXTURES_DIR) + "/engine/";

class FileUtilsTest : public gxtest::EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        // mkdtemp writes the final name over the X's, so it needs a writable array and not a
        // string literal.
        char tmpl[] = "/tmp/gxfilesXXXXXX";
        root_ = mkdtemp(tmpl);
        oldResources_ = plat::Bundle::Main().ResourcesDirectory();
        plat::Bundle::Main().SetResourcesDirectory(root_);
        // The same file name in three folders with different text: the path that comes back tells
        // which folder won the search.
        write("a.png", "top");
        write("sub/a.png", "sub");
        write("gift/hd/a.png", "gift-hd");
        write("b.png", "bee");
    }
    void TearDown() override {
        // The bundle is process-wide, so its old folder is put back before the temporary one is
        // deleted and the engine is shut down.
        plat::Bundle::Main().SetResourcesDirectory(oldResources_);
        fs::remove_all(root_);
        EngineTest::TearDown();
    }
    void write(const std::string& rel, const std::string& text) {
        fs::path p = fs::path(root_) / rel;
        fs::create_directories(p.parent_path());
        // The temporary stream closes at the end of the statement, so the file is complete before
        // anything reads it.
        std::ofstream(p) << text;
    }
    // Reads a whole file and frees the buffer, which belongs to the caller. A failed read gives
    // "<null>", which keeps it apart from an empty file, whose result is "".
    std::string read(const char* name) {
        unsigned long size = 0;
        unsigned char* data = fu()->getFileData(name, "rb", &size);
        std::string s = data ? std::string(reinterpret_cast<char*>(data), size) : "<null>";
        delete[] data;
        return s;
    }
    // Not kept in a member, since a purge would leave a stored pointer dangling.
    static GxFileUtils* fu() { return GxFileUtils::sharedFileUtils(); }

    std::string root_;
    std::string oldResources_;
};

TEST_F(FileUtilsTest, AbsoluteNamesBypassSearchAndCache) {
    // No such file is needed: an absolute name comes back as given, without a check that it
    // exists.
    EXPECT_EQ(fu()->fullPathForFilename("/var/x/a.png"), "/var/x/a.png");
    std::string abs = root_ + "/a.png";
    EXPECT_EQ(fu()->fullPathForFilename(abs.c_str()), abs);
    EXPECT_TRUE(fu()->getPathCache().empty());
}

TEST_F(FileUtilsTest, RelativeNamesResolveInTheResourcesAndAreCached) {
    EXPECT_EQ(fu()->fullPathForFilename("a.png"), root_ + "/a.png");
    EXPECT_EQ(fu()->fullPathForFilename("sub/a.png"), root_ + "/sub/a.png");
    EXPECT_EQ(fu()->getPathCache().size(), 2u);
    // A miss returns the name itself, not null or an empty string.
    EXPECT_EQ(fu()->fullPathForFilename("nope.png"), "nope.png");
    EXPECT_EQ(fu()->fullPathForFilename(""), "");
    EXPECT_EQ(fu()->fullPathForFilename("sub/"), "sub/") << "a folder is not found";
    EXPECT_EQ(fu()->getPathCache().count("nope.png"), 0u) << "misses are searched again";
    // ".." never leaves the resources folder.
    write("../outside.png", "x");
    // The file does exist at that place, so getting the bare name back shows a refusal and not a
    // plain miss.
    EXPECT_EQ(fu()->fullPathForFilename("../outside.png"), "../outside.png");
    // It lies beside the temporary folder, where the cleanup in TearDown would not reach it.
    fs::remove(fs::path(root_).parent_path() / "outside.png");
}

TEST_F(FileUtilsTest, ResolutionDirectories) {
    fu()->setResolutionDirectories({"hd", ""});
    // The setter adds a missing trailing slash, and below it also appends the empty entry when the
    // list lacks one, so a plain folder stays searchable.
    EXPECT_EQ(fu()->getResolutionDirectories(), (std::vector<std::string>{"hd/", ""}));
    fu()->setResolutionDirectories({"hd"});
    EXPECT_EQ(fu()->getResolutionDirectories(), (std::vector<std::string>{"hd/", ""}));
    // The resolution folder goes between the name's own folder and the file: "gift/" + "hd/" +
    // "a.png".
    EXPECT_EQ(fu()->fullPathForFilename("gift/a.png"), root_ + "/gift/hd/a.png");
    fu()->setResolutionDirectories({});
    EXPECT_EQ(fu()->getResolutionDirectories(), (std::vector<std::string>{""}));
    fu()->addResolutionDirectory("hd");
    // Unlike the setter, adding stores the text as given, behind the entries already there.
    EXPECT_EQ(fu()->getResolutionDirectories(), (std::vector<std::string>{"", "hd"}));
}

TEST_F(FileUtilsTest, SearchPaths) {
    fu()->setSearchPaths({"/abs", "rel"});
    EXPECT_EQ(fu()->getSearchPaths(), (std::vector<std::string>{"/abs/", "rel/", ""}));
    fu()->setSearchPaths({root_ + "/sub"});
    // The given path is tried before the resources folder, which has an a.png of its own.
    EXPECT_EQ(fu()->fullPathForFilename("a.png"), root_ + "/sub/a.png");
}

TEST_F(FileUtilsTest, LookupFileVersionOneOnly) {
    // Must come before the lookup is loaded: it puts the path in the cache that the later check
    // relies on.
    EXPECT_EQ(fu()->fullPathForFilename("a.png"), root_ + "/a.png");  // cached before
    fu()->loadFilenameLookupFile((kFixtures + "lookup_v2.plist").c_str());
    EXPECT_EQ(fu()->getFilenameLookup(), nullptr);
    fu()->loadFilenameLookupFile((kFixtures + "lookup_v1.plist").c_str());
    ASSERT_NE(fu()->getFilenameLookup(), nullptr);
    // The lookup does rename a.png, but fullPathForFilename answers from the cache first and so
    // still gives the old path.
    EXPECT_EQ(fu()->lookupFilename("a.png"), "b.png");
    EXPECT_EQ(fu()->fullPathForFilename("a.png"), root_ + "/a.png") << "cached paths stay";
    // Takes the folder of the second name and the looked-up form of the first: "sheets/" +
    // "b.png". A name without an entry, such as c.png, keeps its own form.
    EXPECT_STREQ(fu()->pathBesideFile("a.png", "sheets/s.plist"), "sheets/b.png");
    EXPECT_STREQ(fu()->pathBesideFile("c.png", "s.plist"), "c.png");
}

TEST_F(FileUtilsTest, ReadingFiles) {
    EXPECT_EQ(read("a.png"), "top");
    write("empty.bin", "");
    // Starts at 99 so that the 0 below must have been written by the call. An empty file gives a
    // buffer, unlike a missing one.
    unsigned long size = 99;
    unsigned char* data = fu()->getFileData("empty.bin", "rb", &size);
    EXPECT_NE(data, nullptr);
    EXPECT_EQ(size, 0u);
    delete[] data;
    EXPECT_EQ(read("missing.bin"), "<null>");
    // A folder or a pipe fails like a missing file (and never blocks).
    EXPECT_EQ(read(root_.c_str()), "<null>");
    // Opening a pipe for reading normally waits for a writer, and there is none here, so a reader
    // that didn't refuse it would hang the test.
    std::string fifo = root_ + "/pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(read(fifo.c_str()), "<null>");
}

TEST_F(FileUtilsTest, PropertyListConversions) {
    GxDictionary* d = GxDictionary::createWithContentsOfFile((kFixtures + "values.plist").c_str());
    ASSERT_NE(d, nullptr);
    // Numbers and booleans arrive as strings, with true as "1" and false as "0".
    EXPECT_STREQ(d->valueForKey("number")->getCString(), "3");
    EXPECT_STREQ(d->valueForKey("flag")->getCString(), "1");
    EXPECT_STREQ(d->valueForKey("off")->getCString(), "0");
    EXPECT_STREQ(d->valueForKey("real")->getCString(), "1.5");
    EXPECT_STREQ(d->valueForKey("text")->getCString(), "x");
    EXPECT_EQ(d->objectForKey("blob"), nullptr);
    EXPECT_EQ(d->objectForKey("when"), nullptr);
    // A wrong type makes the cast null, and the assertion then stops the case before the pointer
    // is used.
    GxDictionary* frames = dynamic_cast<GxDictionary*>(d->objectForKey("frames"));
    ASSERT_NE(frames, nullptr);
    GxDictionary* a = dynamic_cast<GxDictionary*>(frames->objectForKey("a.png"));
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a->valueForKey("frame")->getCString(), "{{0,0},{64,32}}");
    GxArray* list = dynamic_cast<GxArray*>(d->objectForKey("list"));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 3u) << "the data element is dropped";
    EXPECT_STREQ(static_cast<GxString*>(list->objectAtIndex(1))->getCString(), "2");
    EXPECT_NE(dynamic_cast<GxArray*>(list->objectAtIndex(2)), nullptr);

    GxArray* arr = fu()->arrayFromPlist((kFixtures + "list.plist").c_str());
    ASSERT_EQ(arr->count(), 2u);
    EXPECT_STREQ(static_cast<GxString*>(arr->objectAtIndex(1))->getCString(), "2.25");
    // arrayFromPlist hands its result over to the caller; without this release the leak check in
    // TearDown would fail.
    arr->release();
}

TEST_F(FileUtilsTest, DamagedPropertyListsGiveEmptyContainers) {
    write("bad.plist", "<plist><dict><key>a</key><string>x</dict>");
    write("wrong.plist", "<plist><array/></plist>");
    // Three ways to fail: a string element left open, a sound file whose root is an array, and no
    // file at all. Each must give an empty dictionary, owned by the caller, and not null.
    for (const char* name : {"bad.plist", "wrong.plist", "missing.plist"}) {
        GxDictionary* d = fu()->dictionaryFromPlist(name);
        ASSERT_NE(d, nullptr) << name;
        EXPECT_EQ(d->count(), 0u) << name;
        d->release();
    }
    // Nesting far beyond any real file is cut off instead of recursing on.
    std::string deep = "<plist>";
    for (int i = 0; i < 200; ++i) deep += "<array>";
    for (int i = 0; i < 200; ++i) deep += "</array>";
    deep += "</plist>";
    write("deep.plist", deep);
    // Only a non-null result and a return without overflowing the stack are asked for; what is
    // kept of the 200 levels is not checked.
    GxArray* arr = fu()->arrayFromPlist("deep.plist");
    ASSERT_NE(arr, nullptr);
    arr->release();
}

TEST_F(FileUtilsTest, PurgeForgetsSettings) {
    fu()->setSearchPaths({"/abs"});
    fu()->fullPathForFilename("a.png");
    fu()->setNotifyFlag(false);
    GxFileUtils::purgeSharedFileUtils();
    EXPECT_TRUE(fu()->getPathCache().empty());
    EXPECT_EQ(fu()->getSearchPaths(), (std::vector<std::string>{""}));
    EXPECT_FALSE(fu()->getNotifyFlag()) << "the notify flag is process-wide";
    // The flag survives the purge, so it is set back by hand for the cases that follow.
    fu()->setNotifyFlag(true);
}

TEST_F(FileUtilsTest, ZipEntryArgumentsAreChecked) {
    // Preset to 5 to show that a failed call clears the size.
    unsigned long size = 5;
    EXPECT_EQ(fu()->getFileDataFromZip(nullptr, "a", &size), nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(fu()->getFileDataFromZip("", "a", &size), nullptr);
    // An existing file that is no archive fails just as a null or empty path does.
    EXPECT_EQ(fu()->getFileDataFromZip((root_ + "/a.png").c_str(), "a", &size), nullptr);
}

}  // namespace
