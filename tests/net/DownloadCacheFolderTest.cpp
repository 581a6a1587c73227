// Folders made beside the download cache's copies (unpacked packages): they
// count toward the cache's bound, go with their copy when it is evicted or
// replaced, and an unpacking that never finished leaves nothing for good.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/DownloadCache.h"
#include "tests/support/hostile/RawHttpServer.h"

namespace fs = std::filesystem;
using testsupport::RawAnswer;
using testsupport::RawHttpServer;

namespace {

class DownloadCacheFolderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/showroom-cache-folders-XXXXXX";
        ASSERT_TRUE(mkdtemp(tmpl));
        dir_ = tmpl;
        ASSERT_TRUE(server_.Start());
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string Url(int i) const { return server_.BaseUrl() + "/pack/" + std::to_string(i); }
    // A folder of `bytes` in one file, as an unpacking would leave beside a copy.
    static void MakeFolder(const std::string& folder, size_t bytes) {
        fs::create_directories(folder + "/img");
        std::ofstream(folder + "/img/frames.bin", std::ios::binary) << std::string(bytes, 'f');
    }
    // Makes a copy older than every later one.
    static void Age(const std::string& path, int hours) {
        fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(hours));
    }

    std::string dir_;
    std::atomic<int> version_{1};
    RawHttpServer server_{[this](const std::string&, const std::string&) {
        // 100 KB bodies, one version for every path.
        return RawAnswer::Plain(200, std::string(100 << 10, char('0' + version_.load())),
                                "application/zip");
    }};
};

}  // namespace

TEST_F(DownloadCacheFolderTest, UnpackedFoldersCountTowardTheBoundAndGoWithTheirCopy) {
    plat::DownloadCache cache(dir_);
    cache.SetMaxTotalBytes(900u << 10);
    auto first = cache.Download(Url(0), 5);
    ASSERT_TRUE(first);
    const std::string folder = *first + plat::DownloadCache::kUnpackedSuffix;
    MakeFolder(folder, 600 << 10);
    EXPECT_GE(cache.TotalBytes(), size_t(700) << 10);
    Age(*first, 100);

    // A folder whose copy went some other way (an older client) counts too.
    const std::string orphan = cache.PathForUrl(Url(99)) + plat::DownloadCache::kUnpackedSuffix;
    MakeFolder(orphan, 200 << 10);
    Age(orphan, 200);

    // Past the bound the oldest go first, each with its folder.
    for (int i = 1; i <= 3; ++i) ASSERT_TRUE(cache.Download(Url(i), 5));
    EXPECT_LE(cache.TotalBytes(), cache.MaxTotalBytes());
    EXPECT_FALSE(fs::exists(orphan));
    EXPECT_FALSE(cache.CachedPath(Url(0)));
    EXPECT_FALSE(fs::exists(folder));
    for (int i = 1; i <= 3; ++i) EXPECT_TRUE(cache.CachedPath(Url(i))) << i;

    // Fitting after a folder was made spares that copy, even over the bound.
    auto last = cache.CachedPath(Url(3));
    ASSERT_TRUE(last);
    MakeFolder(*last + plat::DownloadCache::kUnpackedSuffix, 2 << 20);
    cache.Fit(*last);
    EXPECT_TRUE(cache.CachedPath(Url(3)));
    EXPECT_TRUE(fs::exists(*last + plat::DownloadCache::kUnpackedSuffix));
    EXPECT_FALSE(cache.CachedPath(Url(1)));
    EXPECT_FALSE(cache.CachedPath(Url(2)));

    // A copy held (being unpacked, on another thread) is not removed by a
    // trim meanwhile.
    cache.SetMaxTotalBytes(64u << 20);
    auto held = cache.Download(Url(4), 5);
    ASSERT_TRUE(held);
    Age(*held, 300);
    cache.SetMaxTotalBytes(900u << 10);
    std::promise<void> taken, release;
    std::thread holder([&] {
        auto hold = cache.Hold(*held);
        taken.set_value();
        release.get_future().wait();
    });
    taken.get_future().wait();
    cache.Fit(*last);
    EXPECT_TRUE(cache.CachedPath(Url(4)));
    release.set_value();
    holder.join();
    cache.Fit(*last);
    EXPECT_FALSE(cache.CachedPath(Url(4)));
}

TEST_F(DownloadCacheFolderTest, ANewBodyDropsWhatWasMadeOfTheOldOne) {
    plat::DownloadCache cache(dir_);
    auto path = cache.Download(Url(0), 5);
    ASSERT_TRUE(path);
    EXPECT_TRUE(cache.IsCopyPath(*path));
    EXPECT_FALSE(cache.IsCopyPath(*path + ".meta"));
    EXPECT_FALSE(cache.IsCopyPath(dir_ + "/elsewhere/" + fs::path(*path).filename().string()));
    const std::string folder = *path + plat::DownloadCache::kUnpackedSuffix;
    MakeFolder(folder, 10);
    // No validators: every download brings the body again. The same bytes
    // still make a new body, which is unpacked afresh.
    version_ = 2;
    ASSERT_EQ(cache.Download(Url(0), 5), path);
    EXPECT_FALSE(fs::exists(folder));
    // A failed exchange keeps the copy and what was made of it.
    MakeFolder(folder, 10);
    server_.Stop();
    ASSERT_EQ(cache.Download(Url(0), 2), path);
    EXPECT_TRUE(fs::exists(folder));
}

TEST_F(DownloadCacheFolderTest, UnfinishedUnpackingsAreRemovedWhenTheCacheOpens) {
    const std::string key(64, 'a');
    const std::vector<std::string> stale = {key + ".unzipped.part-Xy12Ab", key + ".unzipped.part-"};
    // A fresh unfinished folder may be another running copy's unpacking.
    const std::vector<std::string> kept = {key + ".unzipped", "notes.unzipped.part-Xy12Ab",
                                           std::string(64, 'b'), key + ".unzipped.part-Fresh1"};
    const auto hourAgo = fs::file_time_type::clock::now() - std::chrono::hours(1);
    for (const auto& name : stale) {
        MakeFolder(dir_ + "/" + name, 10);
        fs::last_write_time(dir_ + "/" + name, hourAgo);
    }
    for (const auto& name : kept) MakeFolder(dir_ + "/" + name, 10);
    {
        plat::DownloadCache cache(dir_);
        for (const auto& name : stale) EXPECT_FALSE(fs::exists(dir_ + "/" + name)) << name;
        for (const auto& name : kept) EXPECT_TRUE(fs::exists(dir_ + "/" + name)) << name;
    }
    // A cache moved to another folder opens that one the same way.
    const std::string other = dir_ + "/other";
    MakeFolder(other + "/" + stale[0], 10);
    fs::last_write_time(other + "/" + stale[0], hourAgo);
    plat::DownloadCache cache(dir_);
    cache.SetDirectory(other);
    EXPECT_FALSE(fs::exists(other + "/" + stale[0]));
}
