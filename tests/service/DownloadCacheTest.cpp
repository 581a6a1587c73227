// The download cache behind downloadToCacheWithUrl, and reachability.

#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/net/DownloadCache.h"
#include "service/HttpSyncRequest.h"
#include "tests/service/ServiceTestSupport.h"

using namespace service;
using servicetest::FakeServiceTest;
using testsupport::Answer;

namespace fs = std::filesystem;

namespace {

// Binary mode keeps the bytes as stored, so the text compares exactly with what the server was
// given. A file that cannot be opened reads as empty text.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

using DownloadCacheTest = FakeServiceTest;

// The steps build on one URL and its one stored copy, so their order matters: nothing stored,
// first download, unchanged answer, changed answer.
TEST_F(DownloadCacheTest, RevalidatesKeepsUnchangedAndReplacesChanged) {
    // The query carries slashes and dots to show that text from a URL does not shape the path of
    // the stored file.
    const std::string url =
        service_.BaseUrl() + "/Share/iOSPatch/ipad/patch_1.0.0.zip?v=1&x=../../etc";
    service_.SetStaticFile("/Share/iOSPatch/ipad/patch_1.0.0.zip", "version one");
    EXPECT_FALSE(
        HttpSyncRequest::downloadToCacheWithUrl(service_.BaseUrl() + "/missing.zip"));  // 404
    // The lookup by URL finds nothing until a download of that same URL has succeeded.
    EXPECT_FALSE(plat::DownloadCache::Shared().CachedPath(url));

    auto path = HttpSyncRequest::downloadToCacheWithUrl(url);
    ASSERT_TRUE(path);
    EXPECT_EQ(readFile(*path), "version one");
    // The file is named by a hash of the URL alone, inside the cache folder.
    EXPECT_EQ(fs::path(*path).parent_path(), fs::path(dir_ + "/downloads"));
    // The whole URL, query included, goes into the hash, so another query string would mean
    // another file.
    EXPECT_EQ(fs::path(*path).filename().string(), plat::Sha256Hex(url));
    EXPECT_EQ(plat::DownloadCache::Shared().CachedPath(url), path);

    // Unchanged: a conditional request, answered 304, leaves the file alone.
    fs::file_time_type old = fs::file_time_type::clock::now() - std::chrono::hours(1);
    // The copy is dated an hour back. A rewrite would move the time to the present, so finding the
    // old time later proves the file was not written again.
    fs::last_write_time(*path, old);
    // Earlier requests are dropped so that the one counted below is the repeated download alone.
    service_.ClearRequests();
    EXPECT_EQ(HttpSyncRequest::downloadToCacheWithUrl(url), path);
    auto reqs = service_.RequestsTo("/Share/iOSPatch/ipad/patch_1.0.0.zip");
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].method, "GET");
    // Header names are looked up in lower case. Both validators must be sent, the entity tag and
    // the date.
    EXPECT_TRUE(reqs[0].headers.count("if-none-match"));
    EXPECT_TRUE(reqs[0].headers.count("if-modified-since"));
    EXPECT_EQ(fs::last_write_time(*path), old);

    // Changed: the new body replaces the copy.
    service_.SetStaticFile("/Share/iOSPatch/ipad/patch_1.0.0.zip", "version two, longer");
    // The path stays the same because it depends on the URL only; callers holding it see the new
    // content.
    EXPECT_EQ(HttpSyncRequest::downloadToCacheWithUrl(url), path);
    EXPECT_EQ(readFile(*path), "version two, longer");
    EXPECT_NE(fs::last_write_time(*path), old);
}

TEST_F(DownloadCacheTest, StoredCopyStandsInWhenTheExchangeFails) {
    const std::string url = service_.BaseUrl() + "/gift/12.gif";
    service_.SetStaticFile("/gift/12.gif", "GIF89a...");
    auto path = HttpSyncRequest::downloadToCacheWithUrl(url);
    ASSERT_TRUE(path);

    // An error page does not replace the copy.
    service_.RemoveStaticFile("/gift/12.gif");
    // The stored copy is still returned after a 500, so a caller cannot tell from the result that
    // the refresh failed.
    service_.SetPathAnswer("/gift/12.gif", Answer{500, "<html>oops</html>", "text/html"});
    EXPECT_EQ(HttpSyncRequest::downloadToCacheWithUrl(url), path);
    EXPECT_EQ(readFile(*path), "GIF89a...");

    // No server at all: the stored copy, and nothing for a URL never stored.
    service_.Stop();
    EXPECT_EQ(HttpSyncRequest::downloadToCacheWithUrl(url), path);
    EXPECT_EQ(readFile(*path), "GIF89a...");
    EXPECT_FALSE(HttpSyncRequest::downloadToCacheWithUrl(service_.BaseUrl() + "/gift/13.gif"));
}

TEST_F(DownloadCacheTest, ConcurrentCallersGetWholeFiles) {
    std::string big(2u << 20, 'a');
    // Every 4096th byte gets a letter that steps through the alphabet: byte 4096 is 'b', byte 8192
    // is 'c'. Blocks that are missing or out of place then show up in the comparison.
    for (size_t i = 0; i < big.size(); i += 4096) big[i] = static_cast<char>('a' + (i / 4096) % 26);
    service_.SetStaticFile("/big.bin", big);
    const std::string url = service_.BaseUrl() + "/big.bin";
    std::vector<std::thread> threads;
    // Sized before the threads start, so each one writes its own slot without a lock and the
    // vector never moves its elements.
    std::vector<std::optional<std::string>> results(6);
    for (size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([&, i] { results[i] = plat::DownloadCache::Shared().Download(url); });
    // The results may be read only after every thread has ended.
    for (auto& t : threads) t.join();
    for (const auto& r : results) {
        ASSERT_TRUE(r);
        EXPECT_EQ(*r, results[0]);
    }
    // All callers got the same path, so reading one file covers them all.
    EXPECT_EQ(readFile(*results[0]), big);
}
