/*
 * Exercises the shared stores and lookups through their public calls: preferences, secrets,
 * Base64, notifications, bundle resources, settings, folders and display texts. Most of these live
 * in objects shared by the whole process, so a test that uses a store or resource file first
 * points the object at a fresh TempDir and reopens or reloads it. Persistence is checked by
 * writing, calling synchronize and reopening on the same folder, so that later reads depend on the
 * file. Tests that change the resources folder, environment variables, the log sink or observers
 * put them back before they end, because later tests in the same process would see the change.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Config.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"

namespace fs = std::filesystem;

namespace {

// Each object owns one folder and deletes it with everything inside when it goes out of scope. A
// copy would hold the same path and delete the folder under the first object, so pass it by
// reference.
class TempDir {
  public:
    TempDir() {
        // A writable array, not a pointer to a literal, because mkdtemp overwrites the six X
        // characters in place with the unique suffix.
        char tmpl[] = "/tmp/showroom-test-XXXXXX";
        path_ = ::mkdtemp(tmpl);
    }
    ~TempDir() {
        // With an error code, remove_all reports a failed deletion through ec instead of throwing
        // a filesystem error, which would end the program if it left a destructor.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// Keeps just the nine permission bits, so the file type in st_mode cannot upset a comparison with
// 0600. A failed stat gives -1, which equals no real mode, so a missing file fails the
// expectation.
int FileMode(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
}

}  // namespace

TEST(UserDefaults, TypedValuesSurviveAReopenAndFileIsPrivate) {
    TempDir dir;
    auto& d = plat::UserDefaults::Standard();
    d.ReopenForTesting(dir.path());
    // Too large for 32 bits, so a store or reader that narrows to int would be caught.
    d.setIntegerForKey(1234567890123LL, "GuestUserId");
    d.setBoolForKey(true, "HaveCheckReviewState");
    d.setDoubleForKey(2.5, "ratio");
    d.setStringForKey("张三", "username");
    // Holds a zero byte and bytes above 127 that do not form valid UTF-8, so the blob cannot pass
    // through the JSON file as plain text.
    d.setDataForKey({0, 1, 2, 250, 255}, "blob");
    d.setDateForKey(1700000000.5, "giftLastUpdateTime");
    d.setObjectForKey(nlohmann::json::array({1, "a"}), "giftArray");
    d.setObjectForKey(nlohmann::json{{"k", 1}}, "dict");
    // ASSERT rather than EXPECT: without a written file, the checks below would only report
    // follow-on failures.
    ASSERT_TRUE(d.synchronize());
    EXPECT_EQ(FileMode(dir.path() + "/preferences.json"), 0600);

    // Reopening on the same folder makes the reads below depend on what synchronize wrote, not on
    // values still held in memory.
    d.ReopenForTesting(dir.path());
    EXPECT_EQ(d.integerForKey("GuestUserId"), 1234567890123LL);
    EXPECT_TRUE(d.boolForKey("HaveCheckReviewState"));
    EXPECT_DOUBLE_EQ(d.doubleForKey("ratio"), 2.5);
    EXPECT_EQ(d.stringForKey("username").value_or(""), "张三");
    EXPECT_EQ(d.dataForKey("blob").value(), (std::vector<std::uint8_t>{0, 1, 2, 250, 255}));
    EXPECT_DOUBLE_EQ(d.dateForKey("giftLastUpdateTime").value(), 1700000000.5);
    EXPECT_EQ(d.arrayForKey("giftArray").value(), nlohmann::json::array({1, "a"}));
    EXPECT_EQ(d.dictionaryForKey("dict").value()["k"], 1);
    EXPECT_FALSE(d.dictionaryForKey("blob"));  // tagged bytes are not a dictionary
    // Two ways to clear a key: removing it and storing null. Afterwards the string reader returns
    // an empty optional, while the double reader has no way to say "absent" and returns 0.0.
    d.removeObjectForKey("username");
    d.setObjectForKey(nullptr, "ratio");
    EXPECT_FALSE(d.stringForKey("username"));
    EXPECT_EQ(d.doubleForKey("ratio"), 0.0);
}

TEST(UserDefaults, ReadersCoerceLikeThePlatform) {
    TempDir dir;
    auto& d = plat::UserDefaults::Standard();
    d.ReopenForTesting(dir.path());
    // One stored value with what the integer and the boolean reader must make of it. The two can
    // disagree: "YES" is no number and reads as 0, yet is true. 7.9 is cut to 7, not rounded to 8,
    // and a container reads as 0 and false.
    struct Row {
        nlohmann::json stored;
        long long asInt;
        bool asBool;
    } rows[] = {
        {"123", 123, true}, {"YES", 0, true},
        {"true", 0, true},  {"0", 0, false},
        {7.9, 7, true},     {true, 1, true},
        {"abc", 0, false},  {nlohmann::json::array(), 0, false},
    };
    for (const auto& r : rows) {
        // Every row reuses the same key, so this also replaces a value of one JSON type with
        // another. The dumped value in the messages below tells which row failed.
        d.setObjectForKey(r.stored, "k");
        EXPECT_EQ(d.integerForKey("k"), r.asInt) << r.stored.dump();
        EXPECT_EQ(d.boolForKey("k"), r.asBool) << r.stored.dump();
    }
    // The integer reader answers 0 both for a missing key and for a stored "0"; callers that must
    // tell them apart need a reader that returns an optional.
    EXPECT_EQ(d.integerForKey("missing"), 0);
    EXPECT_FALSE(d.stringForKey("missing"));
}

TEST(UserDefaults, UnreadableFileStartsEmpty) {
    TempDir dir;
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the store opens it.
    std::ofstream(dir.path() + "/preferences.json") << "{not json";
    auto& d = plat::UserDefaults::Standard();
    d.ReopenForTesting(dir.path());
    EXPECT_FALSE(d.objectForKey("anything"));
    d.setIntegerForKey(1, "a");
    // A broken file must not block later saves: the store starts empty, takes new values and can
    // still write them.
    EXPECT_TRUE(d.synchronize());
}

// The pid of a process that has ended.
static long EndedPid() {
    // The parent must wait for the child: until it is reaped, an ended child stays as a zombie
    // whose pid still counts as existing.
    pid_t child = ::fork();
    // _exit skips the exit handlers and the flushing of stdio buffers that the child inherited
    // from the test program.
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return long(child);
}

// Builds the name form the sweep recognises: file, ".tmp-", pid, "-" and sixteen lowercase hex
// digits. For "a.json" and pid 12 it gives "a.json.tmp-12-0123456789abcdef".
static std::string TmpName(const std::string& file, long pid) {
    return file + ".tmp-" + std::to_string(pid) + "-0123456789abcdef";
}

// A save killed between writing its temporary file and renaming it leaves a
// copy of what it saved; the stores remove those of ended processes when they
// first read their file, and leave every other file alone.
TEST(StaleReplacements, StoresRemoveWhatEndedSavesLeftBesideTheirFiles) {
    TempDir dir;
    const long ended = EndedPid();
    auto path = [&](const std::string& name) { return dir.path() + "/" + name; };
    // A leftover goes only if its name has the exact form, its pid has ended and it belongs to a
    // file being opened. The rows that must stay each break one of these conditions; the shorter
    // suffix and the uppercase digits break the form.
    struct Leftover {
        std::string name;
        bool removed;
    } leftovers[] = {
        {TmpName("preferences.json", ended), true},
        {TmpName("credentials.json", ended), true},
        {TmpName("preferences.json", long(::getpid())), false},  // a save of this process
        {TmpName("preferences.json", 1), false},                 // a process still running
        {"preferences.json.tmp-" + std::to_string(ended) + "-0123", false},  // not the form
        {"preferences.json.tmp-" + std::to_string(ended) + "-0123456789ABCDEF", false},
        {TmpName("other.json", ended), false},  // no store here replaces it
        {"notes.txt", false},
    };
    // All files must exist before the stores are reopened, since the sweep comes with the first
    // read and is not expected to happen again later.
    for (auto& l : leftovers) std::ofstream(path(l.name)) << "{\"password\":\"s3cret\"}";
    auto& d = plat::UserDefaults::Standard();
    auto& c = plat::CredentialStore::Shared();
    d.ReopenForTesting(dir.path());
    c.ReopenForTesting(dir.path());
    // These lookups ensure that both stores have read their files, and so swept, before the names
    // are checked. They also show that nothing from a leftover was loaded.
    EXPECT_FALSE(d.objectForKey("a"));
    EXPECT_FALSE(c.secretForKey("a"));
    for (auto& l : leftovers) EXPECT_EQ(fs::exists(path(l.name)), !l.removed) << l.name;

    // A folder of replaced files (one per record) is swept whole.
    fs::create_directory(path("ledger"));
    std::ofstream(path("ledger/a.json")) << "{}";
    std::ofstream(path("ledger/" + TmpName("b.json", ended))) << "{}";
    std::ofstream(path("ledger/" + TmpName("c.json", 1))) << "{}";
    // The result is the number of files removed: just the one for b.json, as a.json is a finished
    // file and pid 1 is still running.
    EXPECT_EQ(plat::RemoveStaleReplacementsIn(path("ledger")), 1);
    EXPECT_TRUE(fs::exists(path("ledger/a.json")));
    EXPECT_FALSE(fs::exists(path("ledger/" + TmpName("b.json", ended))));
    EXPECT_TRUE(fs::exists(path("ledger/" + TmpName("c.json", 1))));
}

TEST(CredentialStore, SecretsLiveApartFromDefaults) {
    TempDir dir;
    auto& d = plat::UserDefaults::Standard();
    auto& c = plat::CredentialStore::Shared();
    d.ReopenForTesting(dir.path());
    c.ReopenForTesting(dir.path());
    c.setSecretForKey("s3cret", "password");
    d.setStringForKey("alice", "username");
    ASSERT_TRUE(c.synchronize());
    ASSERT_TRUE(d.synchronize());
    EXPECT_EQ(FileMode(dir.path() + "/credentials.json"), 0600);
    // Reads the raw file instead of asking the store, because the point is that the secret is
    // nowhere in its text, under whatever key.
    std::ifstream prefs(dir.path() + "/preferences.json");
    std::string text((std::istreambuf_iterator<char>(prefs)), {});
    EXPECT_EQ(text.find("s3cret"), std::string::npos);
    c.ReopenForTesting(dir.path());
    EXPECT_EQ(c.secretForKey("password").value_or(""), "s3cret");
    c.removeSecretForKey("password");
    EXPECT_FALSE(c.secretForKey("password"));
}

TEST(Base64, RoundTripsAndRejectsGarbage) {
    // Lengths 0 to 7 cover every remainder modulo 3, and so no padding, one "=" and two, as well
    // as empty input.
    for (size_t n = 0; n < 8; ++n) {
        std::vector<std::uint8_t> bytes;
        // The cast wraps modulo 256, which mixes high and low bytes: 200, 237, then 274 becomes
        // 18.
        for (size_t i = 0; i < n; ++i) bytes.push_back(static_cast<std::uint8_t>(i * 37 + 200));
        EXPECT_EQ(plat::Base64Decode(plat::Base64Encode(bytes)).value(), bytes);
    }
    EXPECT_EQ(plat::Base64Encode({'M', 'a'}), "TWE=");
    EXPECT_FALSE(plat::Base64Decode("TW!="));
}

TEST(NotificationCenter, DeliversByNameAndObjectUntilRemoved) {
    auto& nc = plat::NotificationCenter::Default();
    int a = 0, b = 0, any = 0;
    int sender1 = 0, sender2 = 0;
    int observerKey = 0;
    // Both registrations share one key, so a single RemoveObserver(&observerKey) later drops the
    // two together. A null object here accepts any sender.
    nc.AddObserver(&observerKey, "kMyInfoChangedNotification", nullptr,
                   [&](const plat::Notification&) { ++a; });
    nc.AddObserver(&observerKey, "kMyInfoChangedNotification", &sender1,
                   [&](const plat::Notification& n) {
                       EXPECT_EQ(n.object, &sender1);
                       ++b;
                   });
    // An empty name and a null object match every post. With no key to remove it by, the returned
    // id is needed.
    auto anyId = nc.AddObserver(nullptr, "", nullptr, [&](const plat::Notification&) { ++any; });
    nc.Post("kMyInfoChangedNotification", &sender2);
    nc.Post("kMyInfoChangedNotification", &sender1, std::string("info"));
    nc.Post("other");
    // Three posts: a hears the two with its name, b only the one from sender1, and any hears all
    // three, including "other".
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(any, 3);
    // The callbacks capture locals by reference and the center outlives this test, so they must be
    // gone before it returns.
    nc.RemoveObserver(&observerKey);
    nc.RemoveObserver(anyId);
    nc.Post("kMyInfoChangedNotification", &sender1);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(any, 3);
}

TEST(NotificationCenter, ObserverRemovedDuringPostHearsNothingMore) {
    auto& nc = plat::NotificationCenter::Default();
    int second = 0;
    plat::NotificationCenter::ObserverId secondId = 0;
    // Captures secondId by reference because the id is assigned only after this call. The test
    // relies on delivery in the order of adding: the first observer removes the second while the
    // same post is still being delivered.
    auto firstId = nc.AddObserver(nullptr, "n", nullptr,
                                  [&](const plat::Notification&) { nc.RemoveObserver(secondId); });
    secondId = nc.AddObserver(nullptr, "n", nullptr, [&](const plat::Notification&) { ++second; });
    nc.Post("n");
    EXPECT_EQ(second, 0);
    nc.RemoveObserver(firstId);
}

TEST(Bundle, InfoAndSettingsLayerDefaultsFileAndEnvironment) {
    TempDir dir;
    std::ofstream(dir.path() + "/config.json")
        << R"({"info": {"StoreID": "602", "RoomShareUrl": "http://x/%d"}, "settings": {"ApiHost": "http://file:1"}})";
    std::ofstream(dir.path() + "/Localizable.json") << R"({"NoNetwork": "网络不可用"})";
    fs::create_directories(dir.path() + "/images");
    std::ofstream(dir.path() + "/images/a.png") << "x";
    auto& b = plat::Bundle::Main();
    std::string oldResources = b.ResourcesDirectory();
    b.SetResourcesDirectory(dir.path());
    // Settings and texts must be reloaded after the folder changes, and again after it is restored
    // below.
    plat::Config::Reload();
    plat::ReloadLocalization();

    EXPECT_EQ(b.InfoString("StoreID"), "602");
    EXPECT_EQ(b.InfoString("CFBundleVersion"), "10000");  // built-in default
    ::setenv("SHOWROOM_INFO_STOREID", "700", 1);
    // The variable is the prefix SHOWROOM_INFO_ plus the key in capitals, and beats the file's
    // "602" without a reload. Settings use SHOWROOM_ alone.
    EXPECT_EQ(b.InfoInteger("StoreID"), 700);
    ::unsetenv("SHOWROOM_INFO_STOREID");
    EXPECT_EQ(plat::Config::Get(plat::config_keys::kApiHost), "http://file:1");
    ::setenv("SHOWROOM_APIHOST", "https://env:9", 1);
    EXPECT_EQ(plat::Config::Get("ApiHost"), "https://env:9");
    ::unsetenv("SHOWROOM_APIHOST");
    // Neither the file nor the environment names PayHost, so this is the built-in default.
    EXPECT_EQ(plat::Config::Get("PayHost"), "http://127.0.0.1:8080");

    EXPECT_EQ(b.PathForResource("images/a.png"), dir.path() + "/images/a.png");
    // Paths that climb out with ".." or start at the root give an empty string, so resources come
    // only from below the resources folder.
    EXPECT_EQ(b.PathForResource("../etc/passwd"), "");
    EXPECT_EQ(b.PathForResource("/etc/passwd"), "");
    EXPECT_EQ(b.PathForResource("images"), "");  // a folder is no resource file
    EXPECT_EQ(plat::Localized("NoNetwork"), "网络不可用");
    EXPECT_EQ(plat::Localized("UnknownKey"), "UnknownKey");

    b.SetResourcesDirectory(oldResources);
    plat::Config::Reload();
    plat::ReloadLocalization();
}

// The data and cache folders follow the XDG variables only when they hold
// absolute paths; a relative one falls back to the home folder's.
TEST(Bundle, UserFoldersIgnoreRelativeXdgVariables) {
    // The optional keeps "unset" apart from "set to empty", so that the restore below can unset a
    // variable again.
    struct Saved {
        std::string name;
        std::optional<std::string> value;
    };
    std::vector<Saved> saved;
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
        const char* v = std::getenv(name);
        // Copied into a string because a later setenv may invalidate the pointer getenv returned.
        saved.push_back({name, v ? std::optional<std::string>(v) : std::nullopt});
    }
    ::setenv("HOME", "/home/lin", 1);
    struct Case {
        const char* variable;
        const char* under;
        std::optional<std::string> value;  // nothing: unset
        const char* folder;
    } cases[] = {
        {"XDG_DATA_HOME", "/.local/share", "/data/lin", "/data/lin/showroom"},
        {"XDG_DATA_HOME", "/.local/share", "data/lin", "/home/lin/.local/share/showroom"},
        {"XDG_DATA_HOME", "/.local/share", "./", "/home/lin/.local/share/showroom"},
        {"XDG_DATA_HOME", "/.local/share", "", "/home/lin/.local/share/showroom"},
        {"XDG_DATA_HOME", "/.local/share", std::nullopt, "/home/lin/.local/share/showroom"},
        {"XDG_CACHE_HOME", "/.cache", "/cache/lin", "/cache/lin/showroom"},
        {"XDG_CACHE_HOME", "/.cache", "cache", "/home/lin/.cache/showroom"},
        {"XDG_CACHE_HOME", "/.cache", std::nullopt, "/home/lin/.cache/showroom"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.variable) + "=" + c.value.value_or("(unset)"));
        if (c.value)
            ::setenv(c.variable, c.value->c_str(), 1);
        else
            ::unsetenv(c.variable);
        // Expected is the variable's value, or HOME plus the under part, followed by "/showroom":
        // "data/lin" is relative, so it gives "/home/lin/.local/share/showroom". EXPECT lets the
        // loop go on, so the restore is always reached.
        EXPECT_EQ(plat::UserFolder(c.variable, c.under), c.folder);
    }
    for (const Saved& s : saved) {
        if (s.value)
            ::setenv(s.name.c_str(), s.value->c_str(), 1);
        else
            ::unsetenv(s.name.c_str());
    }
}

// A key without a display text shows as itself, once in the log at warning
// level however often it is asked for, and is kept for the tour's check.
TEST(Localization, AMissingKeyIsLoggedOnceAndKept) {
    TempDir dir;
    std::ofstream(dir.path() + "/Localizable.json") << R"({"NoNetwork": "网络不可用"})";
    auto& b = plat::Bundle::Main();
    const std::string oldResources = b.ResourcesDirectory();
    b.SetResourcesDirectory(dir.path());
    plat::ReloadLocalization();
    std::vector<std::pair<plat::LogLevel, std::string>> lines;
    plat::LogSink previous =
        plat::SetLogSink([&](plat::LogLevel level, std::string_view tag, std::string_view m) {
            if (tag == "text") lines.emplace_back(level, std::string(m));
        });
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(plat::Localized("NoNetwork"), "网络不可用");
        EXPECT_EQ(plat::Localized("crlb_audience"), "crlb_audience");
    }
    // Put back before the assertions: the sink refers to the local lines, and a failing ASSERT
    // leaves the function at once.
    plat::SetLogSink(previous);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].first, plat::LogLevel::Warning);
    EXPECT_NE(lines[0].second.find("\"crlb_audience\""), std::string::npos) << lines[0].second;
    EXPECT_EQ(plat::MissingLocalizations(), std::vector<std::string>{"crlb_audience"});

    b.SetResourcesDirectory(oldResources);
    // A reload also forgets the missing keys collected so far, which the last check confirms.
    plat::ReloadLocalization();
    EXPECT_TRUE(plat::MissingLocalizations().empty());
}
