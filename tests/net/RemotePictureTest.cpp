// Pictures from a hostile picture server: a few downloads at a time, no
// file over the picture limit, no picture decoded past its pixel limit.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Image.h"
#include "platform/net/DownloadCache.h"
#include "platform/ui/Controls.h"
#include "platform/ui/RemoteImage.h"
#include "tests/support/hostile/RawHttpServer.h"

namespace fs = std::filesystem;
using testsupport::RawAnswer;
using testsupport::RawHttpServer;

namespace {

// The picture is blank, so its PNG stays small whatever its dimensions: 8192 by 4096 is 33,554,432
// pixels once decoded, yet the file passes the byte limit.
std::string Png(int w, int h) {
    auto bytes = gfx::Image::CreateBlank(w, h)->EncodePNG();
    return std::string(bytes.begin(), bytes.end());
}

// Points the shared download cache at a fresh folder for each test, so that what it reports as
// cached comes from that test's own server.
class RemotePictureTest : public ::testing::Test {
  protected:
    void SetUp() override {
        plat::RunLoop::Main().BindToCurrentThread();
        // mkdtemp writes the unique name over the X characters in place, so the template has to be
        // a writable array, not a pointer to a literal.
        char tmpl[] = "/tmp/showroom-pictures-XXXXXX";
        dir_ = mkdtemp(tmpl);
        plat::DownloadCache::Shared().SetDirectory(dir_);
    }
    void TearDown() override {
        // Pending pictures settle before their folder is removed under them; the wait gives up
        // after 30 seconds.
        plat::RunLoop::Main().RunUntil([] { return ui::PendingRemoteImages() == 0; }, 30);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string dir_;
};

}  // namespace

TEST_F(RemotePictureTest, AFewAtATimeAndNothingOverTheLimits) {
    const std::string small = Png(16, 16), bomb = Png(8192, 4096);
    // Makes sure the later refusal of this picture is not owed to its file size, which leaves its
    // pixel count as the reason.
    ASSERT_LT(bomb.size(), ui::kMaxPictureBytes);
    // The handler holds both pictures by reference; they are declared before the server and so
    // outlive it.
    RawHttpServer server([&](const std::string&, const std::string& target) {
        RawAnswer a;
        if (target.rfind("/slow/", 0) == 0) {
            // A picture that takes a while, one piece at a time.
            a.head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(small.size()) + "\r\n";
            a.piece = small;
            // The delay makes answers overlap, so that too many downloads at once would show in
            // the server's count.
            a.secondsPerPiece = 0.3;
        } else if (target == "/announced-huge") {
            // The header tells the truth: 1600 pieces of 65,536 bytes are 104,857,600 bytes.
            a.head = "HTTP/1.1 200 OK\r\nContent-Length: 104857600\r\n";
            a.piece = std::string(64 << 10, 'x');
            a.pieces = 1600;
        } else if (target == "/endless") {
            // Without a Content-Length the client can't refuse by the header and has to count the
            // bytes as they come.
            a.head = "HTTP/1.1 200 OK\r\n";
            a.piece = std::string(64 << 10, 'x');
            a.pieces = 1600;
        } else if (target == "/bomb") {
            a = RawAnswer::Plain(200, bomb, "image/png");
        } else {
            a = RawAnswer::Plain(200, small, "image/png");
        }
        return a;
    });
    ASSERT_TRUE(server.Start());

    std::vector<std::shared_ptr<ui::ImageView>> views;
    // Each view asks for a different address, so no picture can be served from another's download.
    for (int i = 0; i < 12; ++i) {
        views.push_back(std::make_shared<ui::ImageView>(ui::Rect{0, 0, 10, 10}));
        ui::SetRemoteImage(views.back(), server.BaseUrl() + "/slow/" + std::to_string(i), "");
    }
    int most = 0;
    ASSERT_TRUE(plat::RunLoop::Main().RunUntil(
        [&] {
            // The count is sampled whenever the loop tests its condition, so the peak is the
            // highest value seen, not a proven maximum.
            most = std::max(most, server.AnswersInProgress());
            return ui::PendingRemoteImages() == 0;
        },
        30));
    EXPECT_LE(most, ui::kMaxConcurrentPictures);
    for (auto& v : views) EXPECT_TRUE(v->image());

    std::vector<std::shared_ptr<ui::ImageView>> hostile;
    for (const char* path : {"/announced-huge", "/endless", "/bomb"}) {
        hostile.push_back(std::make_shared<ui::ImageView>(ui::Rect{0, 0, 10, 10}));
        ui::SetRemoteImage(hostile.back(), server.BaseUrl() + path, "");
    }
    ASSERT_TRUE(
        plat::RunLoop::Main().RunUntil([&] { return ui::PendingRemoteImages() == 0; }, 30));
    for (auto& v : hostile) EXPECT_FALSE(v->image());
    // The bomb is not checked here: its file is within the byte limit, and only its decoding has
    // to fail.
    EXPECT_FALSE(plat::DownloadCache::Shared().CachedPath(server.BaseUrl() + "/announced-huge"));
    EXPECT_FALSE(plat::DownloadCache::Shared().CachedPath(server.BaseUrl() + "/endless"));
    // Nothing of the refused bodies stays in the folder.
    for (const auto& e : fs::directory_iterator(dir_))
        EXPECT_LE(e.file_size(), ui::kMaxPictureBytes) << e.path();
}

TEST_F(RemotePictureTest, TheDownloadFolderKeepsToItsBoundOldestFirst) {
    const std::string body(300 << 10, 'p');
    RawHttpServer server([&](const std::string&, const std::string&) {
        return RawAnswer::Plain(200, body, "application/octet-stream");
    });
    ASSERT_TRUE(server.Start());
    plat::DownloadCache cache(dir_ + "/bounded");
    // Three bodies of 307,200 bytes make 921,600 and fit in 1,048,576; a fourth would make
    // 1,228,800, so the fourth download already forces a removal.
    cache.SetMaxTotalBytes(1u << 20);
    std::vector<std::string> urls;
    // After its download file 0 is dated 100 hours back and file 7 only 93, so a lower number is
    // an older file.
    for (int i = 0; i < 8; ++i) {
        urls.push_back(server.BaseUrl() + "/file/" + std::to_string(i));
        ASSERT_TRUE(cache.Download(urls.back(), 5));
        EXPECT_LE(cache.TotalBytes(), cache.MaxTotalBytes());
        // Distinct times, so "oldest" is well defined.
        fs::last_write_time(cache.PathForUrl(urls.back()),
                            fs::file_time_type::clock::now() - std::chrono::hours(100 - i));
    }
    // The newest copies stay; the oldest went first.
    EXPECT_TRUE(cache.CachedPath(urls.back()));
    // The two newest need 614,400 bytes, well within the bound, so neither may be removed.
    EXPECT_TRUE(cache.CachedPath(urls[urls.size() - 2]));
    EXPECT_FALSE(cache.CachedPath(urls.front()));
}
