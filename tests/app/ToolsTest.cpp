/*
 * Checks the helper functions of RUXOTools, mostly with tables of inputs and expected results. The
 * fixture points the main bundle at a private folder, so the word lists and city files that a test
 * writes are the ones the helpers load. The word filter keeps its table between calls, which is
 * why it is dropped before and after each test. Dates are checked in UTC, and network state is
 * replaced for the length of a scope.
 */
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <fstream>

#include "AppTestSupport.h"
#include "app/RUXOTools.h"
#include "platform/foundation/Log.h"
#include "platform/net/Reachability.h"

namespace fs = std::filesystem;

class ToolsTest : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        // The expected clock times, such as "02:00", are worked out in UTC, so local time has to
        // be UTC too. tzset makes the C library take up the new value.
        setenv("TZ", "UTC", 1);
        tzset();
        // One folder per test process: ctest runs the cases side by side.
        dir = fs::path(SHOWROOM_BUILD_DIR) / ("tools_test_resources_" + std::to_string(getpid()));
        // Emptied first because copy_file fails when its target exists, as it could if an earlier
        // process had the same id and left its folder behind.
        fs::remove_all(dir);
        fs::create_directories(dir);
        fs::copy_file(fs::path(SHOWROOM_RESOURCES_DIR) / "Localizable.json",
                      dir / "Localizable.json");
        plat::Bundle::Main().SetResourcesDirectory(dir.string());
        // Starts each test without a word table; the first checks of BadWordFilterTables depend on
        // that.
        RUXOTools::unInitFilterDic();
    }
    void TearDown() override {
        RUXOTools::unInitFilterDic();
        // The bundle is moved back before the folder is deleted, so it does not point at a folder
        // that is gone.
        plat::Bundle::Main().SetResourcesDirectory(SHOWROOM_RESOURCES_DIR);
        fs::remove_all(dir);
        AppTest::TearDown();
    }
    void Write(const std::string& name, const std::string& text) {
        // The temporary stream closes at the end of this statement, so the text is fully on disk
        // when the method returns. An existing file is overwritten.
        std::ofstream(dir / name) << text;
    }
    void Words(const std::string& text) {
        // Drops the old table before the load, so that the new text is what the filter works with.
        RUXOTools::unInitFilterDic();
        Write("words.txt", text);
        RUXOTools::initFilterDic();
    }
    static double At(int y, int mo, int d, int h, int mi, int s = 0) {
        struct tm tm {};
        // tm counts years from 1900 and months from 0, so 2013-04-05 is stored as 113, 3, 5.
        // timegm then reads the fields as UTC.
        tm.tm_year = y - 1900, tm.tm_mon = mo - 1, tm.tm_mday = d, tm.tm_hour = h, tm.tm_min = mi,
        tm.tm_sec = s;
        return double(timegm(&tm));
    }
    // Expected texts use the same lookup as the helpers, so the tests hold when a translation is
    // reworded.
    static std::string L(const char* k) { return plat::Localized(k); }
    fs::path dir;
};

TEST_F(ToolsTest, BadWordFilterTables) {
    EXPECT_EQ(RUXOTools::filterBadWords("abcd"), "abcd");  // no table yet: unchanged
    EXPECT_TRUE(RUXOTools::validTextContent("abcd"));

    // The blank line and the single letter must not filter anything: "xx" below stays valid.
    // Matching ignores case and skips marks between letters, with one star for each character of
    // the word, so "a.b.c.d" becomes "****". A mark after the match stays, as in "**!".
    Words("abcd\n\nx\n傻瓜\n");
    struct Case {
        const char* in;
        const char* out;
        bool valid;
    } onlyLong[] = {
        {"ABCD", "****", false}, {"a.b.c.d", "****", false},        {"abc", "abc", true},
        {"xx", "xx", true},      {"你是傻瓜吗", "你是**吗", false}, {"傻 瓜!", "**!", false},
        {"", "", true},          {"zabcdz", "z****z", false},
    };
    for (auto& c : onlyLong) {
        EXPECT_EQ(RUXOTools::filterBadWords(c.in), c.out) << c.in;
        EXPECT_EQ(RUXOTools::validTextContent(c.in), c.valid) << c.in;
    }
    // One word begins the other, and the longer match has to win: "abcde" gives "****e", not
    // "**cde". "abx" falls back to the short word.
    Words("ab\nabcd\n");
    Case both[] = {
        {"abcde", "****e", false}, {"abx", "**x", false}, {"Ab", "**", false}, {"a", "a", true}};
    for (auto& c : both) {
        EXPECT_EQ(RUXOTools::filterBadWords(c.in), c.out) << c.in;
        EXPECT_EQ(RUXOTools::validTextContent(c.in), c.valid) << c.in;
    }
    fs::remove(dir / "words.txt");  // missing file: nothing is filtered
    RUXOTools::unInitFilterDic();
    // A missing file gives an empty table, not a null one. ASSERT stops here on null because the
    // next line reads through the pointer.
    ASSERT_TRUE(RUXOTools::initFilterDic());
    EXPECT_TRUE(RUXOTools::initFilterDic()->empty());
    EXPECT_EQ(RUXOTools::filterBadWords("abcd"), "abcd");
}

TEST_F(ToolsTest, NicknameChecks) {
    // Nicknames are held against both lists: "xabcdx" fails on the filter word and "SuperADMIN" on
    // nickname.txt. The blank line in that file must be passed over, or it would match any name.
    Words("abcd\n");
    Write("nickname.txt", "admin\n\n管理员\n");
    // Length and content are judged separately, so "ab" is too short but otherwise fine. The
    // limits are 3 and 20 inclusive, counted in UTF-16 units; counted as characters, the two emoji
    // would be too short.
    struct Case {
        const char* name;
        bool lengthOk, ok;
    } cases[] = {
        {"ab", false, true},
        {"abc", true, true},
        {"12345678901234567890", true, true},
        {"123456789012345678901", false, true},
        {"😀😀", true, true},  // four UTF-16 units
        {"SuperADMIN", true, false},
        {"小管理员", true, false},
        {"xabcdx", true, false},
    };
    for (auto& c : cases) {
        EXPECT_EQ(RUXOTools::validNicknameLength(c.name), c.lengthOk) << c.name;
        EXPECT_EQ(RUXOTools::validNickname(c.name), c.ok) << c.name;
    }
    // The loader keeps blank lines and the empty piece after the last newline, hence four entries.
    // Code that uses the list has to skip the empty ones.
    EXPECT_EQ(RUXOTools::loadWordsFile("nickname.txt"),
              (std::vector<std::string>{"admin", "", "管理员", ""}));
}

TEST_F(ToolsTest, CitiesById) {
    // The id is the place in the array counted from 1; the first two entries carry no id and are
    // still found.
    Write("city.json", R"([{"name":"北京"},{"name":"上海"},{"id":3}])");
    std::vector<std::string> logged;
    // The sink writes to a local vector, so the previous sink has to be put back before this test
    // returns.
    auto previous = plat::SetLogSink(
        [&](plat::LogLevel, std::string_view, std::string_view m) { logged.emplace_back(m); });
    EXPECT_EQ(RUXOTools::getCityByCityId(1), "北京");
    EXPECT_EQ(RUXOTools::getCityByCityId(2), "上海");
    EXPECT_FALSE(RUXOTools::getCityByCityId(3));  // no name
    EXPECT_FALSE(RUXOTools::getCityByCityId(4));  // past the end
    EXPECT_FALSE(RUXOTools::getCityByCityId(0));
    EXPECT_FALSE(RUXOTools::getCityByCityId(-5));
    Write("city.json", "[{\"name\":");
    // Id 1 was found earlier, so a miss now also shows that the file is read again and not
    // remembered.
    EXPECT_FALSE(RUXOTools::getCityByCityId(1));  // malformed file
    fs::remove(dir / "city.json");
    EXPECT_FALSE(RUXOTools::getCityByCityId(1));
    plat::SetLogSink(previous);
    EXPECT_EQ(std::count(logged.begin(), logged.end(), "cityId Error: 0"), 1);
    EXPECT_EQ(std::count(logged.begin(), logged.end(), "cityId Error: -5"), 1);
}

TEST_F(ToolsTest, RelativeDates) {
    // Noon leaves room on both sides: ten hours back or ahead is still the same day.
    const double now = At(2013, 4, 5, 12, 0);
    // Near times are counted in seconds, minutes or hours. At ten hours the day and clock time
    // take over: 19:00 seen from 05:00 the next morning is yesterday, not "10 hours ago". Further
    // off, the month and day are padded with a space, and another year gives a two-digit year with
    // no time.
    struct Case {
        double date, now;
        std::string expected;
    } cases[] = {
        {now, now, "0" + L("seconds") + L("ago")},
        {now - 59, now, "59" + L("seconds") + L("ago")},
        {now + 5 * 60, now, "5" + L("minutes") + L("later")},
        {now - 3 * 3600, now, "3" + L("hours") + L("ago")},
        {now - 10 * 3600, now, L("Today") + " 02:00"},
        {now + 10 * 3600, now, L("Today") + " 22:00"},
        {At(2013, 4, 4, 19, 0), At(2013, 4, 5, 5, 0), L("Yestoday") + " 19:00"},
        {now - 30 * 3600, now, L("Yestoday") + " 06:00"},
        {now + 30 * 3600, now, L("Tomorrow") + " 18:00"},
        {now + 3 * 86400, now, " 4月 8日 12:00"},
        // 32 days back the day of the month is one below today's: still not yesterday.
        {At(2013, 3, 4, 10, 0), now, " 3月 4日 10:00"},
        // Yesterday across the end of a month.
        {At(2013, 4, 30, 8, 0), At(2013, 5, 1, 10, 0), L("Yestoday") + " 08:00"},
        {At(2011, 3, 1, 10, 0), now, "11-03-01"},
        {At(2016, 1, 2, 0, 0), now, "16-01-02"},
    };
    for (auto& c : cases)
        EXPECT_EQ(RUXOTools::stringFromDate(c.date, c.now), c.expected) << c.expected;
    // One minute before midnight still belongs to the 5th; in a zone east of UTC it would already
    // be the 6th.
    EXPECT_EQ(RUXOTools::getTimeStamp(At(2013, 4, 5, 23, 59)), "20130405");
    EXPECT_EQ(RUXOTools::stringFromDate(std::nan(""), now), "");
}

TEST_F(ToolsTest, NetworkCheckToastsOnlyWhenOffline) {
    {
        // The inner scope ends this override before the offline one begins, so the two never
        // overlap.
        plat::Reachability::ScopedOverride online(plat::NetworkStatus::ReachableViaWWAN);
        EXPECT_TRUE(RUXOTools::checkNetworkConnection(nullptr));
    }
    plat::Reachability::ScopedOverride offline(plat::NetworkStatus::NotReachable);
    EXPECT_FALSE(RUXOTools::isNetworkConnection());
    EXPECT_FALSE(RUXOTools::checkNetworkConnection(nullptr));  // on the root screen
    // Exactly one toast: isNetworkConnection only reports the state, and the check made while
    // online left none behind.
    EXPECT_EQ(Toasts(root->view()), std::vector<std::string>{L("NoNetwork")});
    app.root = nullptr;
    EXPECT_FALSE(RUXOTools::checkNetworkConnection(nullptr));  // on the key window
    EXPECT_EQ(Toasts(window.get()).size(), 1u);
}

TEST_F(ToolsTest, UprightPhotosByOrientation) {
    // Stored 2 x 1: red, blue.
    std::vector<uint8_t> px = {255, 0, 0, 255, 0, 0, 255, 255};
    const uint32_t R = 0xFF0000FF, B = 0x0000FFFF;
    // Quarter turns swap the sides, so 2 x 1 becomes 1 x 2. Down reverses the row and puts blue
    // first, while DownMirrored flips top to bottom, which leaves a single row as it was.
    struct Case {
        gfx::ImageOrientation o;
        int w, h;
        uint32_t first, last;  // upright pixel (0,0) and the last one
    } cases[] = {
        {gfx::ImageOrientation::Down, 2, 1, B, R},
        {gfx::ImageOrientation::Left, 1, 2, B, R},
        {gfx::ImageOrientation::Right, 1, 2, R, B},
        {gfx::ImageOrientation::UpMirrored, 2, 1, B, R},
        {gfx::ImageOrientation::DownMirrored, 2, 1, R, B},
        {gfx::ImageOrientation::LeftMirrored, 1, 2, R, B},
        {gfx::ImageOrientation::RightMirrored, 1, 2, B, R},
    };
    for (auto& c : cases) {
        auto img = RUXOTools::rotateImage(gfx::Image::Create(2, 1, px, 1, c.o));
        ASSERT_TRUE(img);
        EXPECT_EQ(img->Orientation(), gfx::ImageOrientation::Up);
        EXPECT_EQ(img->PixelWidth(), c.w);
        EXPECT_EQ(img->PixelHeight(), c.h);
        EXPECT_EQ(img->PixelAt(0, 0), c.first) << int(c.o);
        EXPECT_EQ(img->PixelAt(c.w - 1, c.h - 1), c.last) << int(c.o);
    }
    auto up = gfx::Image::Create(2, 1, px);
    // Compares the pointers: an image that is already upright comes back as the same object, not
    // as a copy.
    EXPECT_EQ(RUXOTools::rotateImage(up), up);
    EXPECT_FALSE(RUXOTools::rotateImage(nullptr));
}
