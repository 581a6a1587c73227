// The gift resource manager against the fake service: the weekly refresh on
// Wi-Fi and after asking, pausing, skipping, and files fetched on demand.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <vector>

#include "app/Overlays.h"
#include "gift/GiftResourceManager.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Config.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/DownloadCache.h"
#include "platform/net/Reachability.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Controls.h"
#include "service/HttpSyncRequest.h"
#include "tests/support/fake/FakeService.h"

namespace fs = std::filesystem;
using testsupport::Answer;

namespace {

constexpr double kDay = 86400;

// Gives an empty string when the file cannot be read, so a comparison with the expected body fails
// cleanly.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Counts the end reports, so a test can tell one from none or two. The tests keep it on the stack,
// which works because the manager drops its delegate on pause and at the end of a refresh.
struct Delegate : GiftResourceManagerDelegate {
    int finished = 0;
    void updateDidFinished() override { ++finished; }
};

// Gives each test its own fake service, download folder and parent view. The manager, the user
// defaults, the cache, the run loop and the reachability override are shared by the process, so
// TearDown has to put them back.
class GiftResourceManagerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(service_.Start());
        service_.UseAsServiceHosts();
        plat::Config::Set("HttpTimeout", "2");
        char tmpl[] = "/tmp/showroom-giftres-XXXXXX";
        // mkdtemp fills in the X characters in place, hence the writable array instead of a
        // literal.
        dir_ = mkdtemp(tmpl);
        // A new folder starts the cache empty, so a test alone decides which files count as
        // cached.
        plat::DownloadCache::Shared().SetDirectory(dir_ + "/downloads");
        // Answers meant for the main thread arrive on the test's own thread, and then when the
        // test runs the loop.
        plat::RunLoop::Main().BindToCurrentThread();
        // Wi-Fi is the starting point, where a refresh needs no question; tests for other networks
        // override it in a scope.
        plat::Reachability::SetOverride(plat::NetworkStatus::ReachableViaWiFi);
        parent_ = std::make_shared<ui::View>(ui::Rect(0, 0, 1024, 768));
    }
    void TearDown() override {
        // The manager goes first, while the service, the run loop and the views it works with are
        // still there.
        GiftResourceManager::releaseInstance();
        ui::AlertView::dismissAllForTesting();
        service_.Stop();
        // Background work gets up to 10 s to finish before the loop is reset, so it does not post
        // into the next test.
        plat::DispatchQueue::WaitIdle(10);
        plat::RunLoop::Main().Reset();
        plat::Reachability::SetOverride(std::nullopt);
        plat::Config::Clear("HttpTimeout");
        // The stored time would otherwise decide whether a refresh is due in the next test.
        plat::UserDefaults::Standard().removeObjectForKey(GiftResourceManager::kLastUpdateTimeKey);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // A fresh shared manager that finds the last refresh `age` seconds ago
    // (nothing stored when age is negative).
    GiftResourceManager* managerWithLastUpdate(double age) {
        // Releasing first gives the new manager a queue, counts and delegate of its own. A pointer
        // from an earlier call must not be used after this.
        GiftResourceManager::releaseInstance();
        auto& d = plat::UserDefaults::Standard();
        if (age < 0)
            d.removeObjectForKey(GiftResourceManager::kLastUpdateTimeKey);
        else
            d.setDoubleForKey(plat::WallTime() - age, GiftResourceManager::kLastUpdateTimeKey);
        return GiftResourceManager::getInstance();
    }

    std::string url(const std::string& path) const { return service_.BaseUrl() + path; }

    // Three cached gift images and one never fetched, in the gift list.
    void serveGiftList() {
        // The files are served as "old", three of them are cached, and then all four are served as
        // "new". The text found in the cache afterwards tells whether a refresh fetched that file.
        for (const char* p : {"/g/1.png", "/g/1s.png", "/g/1.gif", "/g/2.png"})
            service_.SetStaticFile(p, std::string("old ") + p);
        for (const char* p : {"/g/1.png", "/g/1s.png", "/g/1.gif"})
            ASSERT_TRUE(service::HttpSyncRequest::downloadToCacheWithUrl(url(p)));
        for (const char* p : {"/g/1.png", "/g/1s.png", "/g/1.gif", "/g/2.png"})
            service_.SetStaticFile(p, std::string("new ") + p);
        nlohmann::json list = nlohmann::json::array();
        list.push_back({{"giftIconIphoneResURL", url("/g/1.png")},
                        {"giftSmallIconIphoneResURL", url("/g/1s.png")},
                        {"giftGifIphoneResURL", url("/g/1.gif")}});
        // The second gift has an icon that was not cached and a number where a URL belongs;
        // neither may add to the three downloads expected.
        list.push_back({{"giftIconIphoneResURL", url("/g/2.png")}, {"giftGifIphoneResURL", 7}});
        service_.SetEntranceAnswer(
            "10009002", Answer{200, nlohmann::json{{"TagCode", 0}, {"giftList", list}}.dump()});
        // Forgets the requests that filled the cache, so the counts in the tests cover the refresh
        // alone.
        service_.ClearRequests();
    }

    // check() and wait for its background collection.
    void checkAndWait(GiftResourceManager* m) {
        // The list is fetched in the background, and isChecking() turns false as the main loop
        // runs. update() is called after that, when the queue is filled.
        m->check();
        ASSERT_TRUE(plat::RunLoop::Main().RunUntil([&] { return !m->isChecking(); }, 10));
    }

    double lastUpdate() {
        return plat::UserDefaults::Standard().doubleForKey(GiftResourceManager::kLastUpdateTimeKey);
    }

    testsupport::FakeService service_;
    std::string dir_;
    std::shared_ptr<ui::View> parent_;
};

// With no stored time the manager takes now as the last refresh, so a new installation waits a
// full week before its first one.
TEST_F(GiftResourceManagerTest, FirstLaunchStoresNowAndRefreshesNothingForAWeek) {
    auto* m = managerWithLastUpdate(-1);
    EXPECT_FALSE(m->needUpdate());
    EXPECT_NEAR(lastUpdate(), plat::WallTime(), 5);
    m->check();
    // False tells the room that there is nothing to wait for.
    EXPECT_FALSE(m->update(parent_.get()));
    EXPECT_TRUE(service_.EntranceRequests("10009002").empty());

    // Six days is still inside the week; the tests that need a due refresh use eight.
    m = managerWithLastUpdate(6 * kDay);
    EXPECT_FALSE(m->needUpdate());
    EXPECT_FALSE(m->queue());
}

// Follows one refresh through its stages: check() fills a suspended queue, update() lets it run
// under an overlay, and pause() holds it again.
TEST_F(GiftResourceManagerTest, WiFiRefreshDownloadsCachedImagesWithProgressPausesAndResumes) {
    serveGiftList();
    auto* m = managerWithLastUpdate(8 * kDay);
    ASSERT_TRUE(m->needUpdate());
    // The queue is there as soon as a refresh is due, but stays suspended so that nothing
    // downloads before update().
    ASSERT_TRUE(m->queue()->IsSuspended());
    EXPECT_EQ(m->queue()->MaxConcurrentOperationCount(), 4);
    checkAndWait(m);
    EXPECT_EQ(service_.EntranceRequests("10009002").size(), 1u);
    EXPECT_EQ(m->getTotalCount(), 3);  // the uncached icon is left for later

    // One download hangs so the bar can be seen part-way.
    service_.SetHang("/g/1.gif", true);
    Delegate delegate;
    m->setDelegate(&delegate);
    // True means the room has to wait for updateDidFinished().
    ASSERT_TRUE(m->update(parent_.get()));
    ASSERT_TRUE(m->progressView());
    EXPECT_EQ(m->progressView()->hud()->labelText, GiftResourceManager::kUpdateText);
    // Belongs to the overlay, so it is not used after pause() takes the overlay away.
    ui::ProgressBar* bar = m->progressView()->getProgressView();
    ASSERT_TRUE(plat::RunLoop::Main().RunUntil(
        [&] { return std::fabs(bar->progress() - 2.0 / 3.0) < 1e-3; }, 10));
    EXPECT_EQ(delegate.finished, 0);

    // Leaving the room: overlay gone, delegate dropped, the rest stays queued.
    m->pause();
    EXPECT_TRUE(m->queue()->IsSuspended());
    EXPECT_FALSE(m->progressView());
    EXPECT_FALSE(m->delegate());
    EXPECT_TRUE(m->needUpdate());

    // The hung download ends while paused; a later entry into a room finds
    // nothing left and connects at once (the refresh stays due).
    service_.SetHang("/g/1.gif", false);
    // Suspending holds back operations that have not begun; the one already running can still end.
    ASSERT_TRUE(m->queue()->WaitUntilAllOperationsAreFinished(10));
    // No operation is left, so there is no wait and no end report either.
    EXPECT_FALSE(m->update(parent_.get()));
    EXPECT_EQ(delegate.finished, 0);
    for (const char* p : {"/g/1.png", "/g/1s.png", "/g/1.gif"})
        EXPECT_EQ(readFile(*plat::DownloadCache::Shared().CachedPath(url(p))),
                  std::string("new ") + p);
    // The icon that was not cached is not fetched by the refresh.
    EXPECT_TRUE(service_.RequestsTo("/g/2.png").empty());
}

TEST_F(GiftResourceManagerTest, WiFiRefreshFinishesStoresNowAndTellsTheRoom) {
    serveGiftList();
    auto* m = managerWithLastUpdate(8 * kDay);
    checkAndWait(m);
    Delegate delegate;
    m->setDelegate(&delegate);
    ASSERT_TRUE(m->update(parent_.get()));
    // A second call while the first refresh runs gives false and must not start another; the
    // single request checked at the end confirms it.
    EXPECT_FALSE(m->update(parent_.get()));  // already running
    ASSERT_TRUE(plat::RunLoop::Main().RunUntil([&] { return delegate.finished == 1; }, 10));
    EXPECT_FALSE(m->needUpdate());
    // The manager lets go of the overlay at once, though the view stays in its parent until the
    // fade is over.
    EXPECT_FALSE(m->progressView());
    EXPECT_FALSE(m->delegate());
    EXPECT_NEAR(lastUpdate(), plat::WallTime(), 5);
    // The overlay leaves its parent once its fade ends.
    EXPECT_TRUE(plat::RunLoop::Main().RunUntil([&] { return parent_->subviews().empty(); }, 5));
    EXPECT_EQ(service_.RequestsTo("/g/1s.png").size(), 1u);
}

// Both answers end the wait and store the time, but just one of them downloads.
TEST_F(GiftResourceManagerTest, WithoutWiFiTheUserIsAsked) {
    struct Case {
        int button;
        bool downloads;
    } cases[] = {{0, false}, {1, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        // Served anew in each round, because the round before may have left "new" files in the
        // cache.
        serveGiftList();
        plat::Reachability::ScopedOverride wwan(plat::NetworkStatus::ReachableViaWWAN);
        auto* m = managerWithLastUpdate(8 * kDay);
        checkAndWait(m);
        Delegate delegate;
        m->setDelegate(&delegate);
        // Already true while the question is open: the room waits for the answer, whichever it is.
        ASSERT_TRUE(m->update(parent_.get()));
        auto alert = ui::AlertView::topAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title, "礼物资源文件需要更新");
        EXPECT_EQ(alert->message, "");
        ASSERT_EQ(alert->numberOfButtons(), 2);
        // Button 0 ignores the update and button 1 accepts it, which is what the numbers in the
        // case table stand for.
        EXPECT_EQ(alert->buttonTitleAtIndex(0), "忽略");
        EXPECT_EQ(alert->buttonTitleAtIndex(1), "更新");
        EXPECT_FALSE(m->progressView());
        alert->pressButtonAtIndex(c.button);
        ASSERT_TRUE(plat::RunLoop::Main().RunUntil([&] { return delegate.finished == 1; }, 10));
        // Ignoring counts as a refresh too, so the user is not asked again for a week.
        EXPECT_NEAR(lastUpdate(), plat::WallTime(), 5);
        EXPECT_FALSE(m->needUpdate());
        EXPECT_EQ(service_.RequestsTo("/g/1.png").size(), c.downloads ? 1u : 0u);
        if (!c.downloads) {
            // The skipped downloads stay in the queue without being run.
            EXPECT_EQ(m->queue()->OperationCount(), 3u);
        }
    }
}

TEST_F(GiftResourceManagerTest, PausedRefreshResumesWhereItStoppedInTheNextRoom) {
    serveGiftList();
    auto* m = managerWithLastUpdate(8 * kDay);
    checkAndWait(m);
    service_.SetHang("/g/1.gif", true);
    Delegate first;
    m->setDelegate(&first);
    ASSERT_TRUE(m->update(parent_.get()));
    ui::ProgressBar* bar = m->progressView()->getProgressView();
    ASSERT_TRUE(plat::RunLoop::Main().RunUntil(
        [&] { return std::fabs(bar->progress() - 2.0 / 3.0) < 1e-3; }, 10));
    m->pause();
    // The hung download is still counted as an operation, so the next update() has something to
    // wait for.
    ASSERT_EQ(m->queue()->OperationCount(), 1u);

    // The next room: the overlay comes back over it with the bar where the
    // refresh stopped, and the end reaches this room only.
    auto room = std::make_shared<ui::View>(ui::Rect(0, 0, 1024, 768));
    Delegate second;
    // pause() dropped the first delegate, so each room has to set its own before update().
    m->setDelegate(&second);
    ASSERT_TRUE(m->update(room.get()));
    ASSERT_TRUE(m->progressView());
    // Two of three downloads were done before the pause; the new bar starts from that count, not
    // from zero.
    EXPECT_NEAR(m->progressView()->getProgressView()->progress(), 2.0 / 3.0, 1e-3);
    EXPECT_FALSE(room->subviews().empty());
    service_.SetHang("/g/1.gif", false);
    ASSERT_TRUE(plat::RunLoop::Main().RunUntil([&] { return second.finished == 1; }, 10));
    EXPECT_EQ(first.finished, 0);
    EXPECT_FALSE(m->needUpdate());
    EXPECT_NEAR(lastUpdate(), plat::WallTime(), 5);
    EXPECT_EQ(readFile(*plat::DownloadCache::Shared().CachedPath(url("/g/1.gif"))), "new /g/1.gif");
}

// The question outlives neither the room it was asked over nor the room's
// view: the answer never reaches a freed view.
TEST_F(GiftResourceManagerTest, QuestionWaitingWhenTheRoomGoes) {
    // The first row leaves through pause() before the view is freed; in the second the view goes
    // while the question is still open and the manager is not told.
    struct Case {
        const char* name;
        bool leftThroughPause;
    } cases[] = {{"room left", true}, {"view freed unannounced", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        serveGiftList();
        plat::Reachability::ScopedOverride wwan(plat::NetworkStatus::ReachableViaWWAN);
        auto* m = managerWithLastUpdate(8 * kDay);
        checkAndWait(m);
        auto room = std::make_shared<ui::View>(ui::Rect(0, 0, 1024, 768));
        Delegate delegate;
        m->setDelegate(&delegate);
        ASSERT_TRUE(m->update(room.get()));
        auto alert = ui::AlertView::topAlert();
        ASSERT_TRUE(alert);
        if (c.leftThroughPause) m->pause();
        room.reset();
        if (c.leftThroughPause) {
            // Taken away unanswered: nothing recorded, nothing fetched, and
            // the next room asks again.
            EXPECT_FALSE(alert->isVisible());
            EXPECT_FALSE(ui::AlertView::topAlert());
            EXPECT_FALSE(m->delegate());
            EXPECT_TRUE(m->needUpdate());
            EXPECT_EQ(m->queue()->OperationCount(), 3u);
            EXPECT_TRUE(service_.RequestsTo("/g/1.png").empty());
            room = std::make_shared<ui::View>(ui::Rect(0, 0, 1024, 768));
            // Set again because pause() cleared it.
            m->setDelegate(&delegate);
            ASSERT_TRUE(m->update(room.get()));
            alert = ui::AlertView::topAlert();
            ASSERT_TRUE(alert);
        }
        // In the second row this answers a question whose view is gone: the download has to run
        // and report its end without an overlay.
        alert->pressButtonAtIndex(1);
        EXPECT_FALSE(ui::AlertView::topAlert());
        if (room) {
            EXPECT_FALSE(room->subviews().empty());
        }
        ASSERT_TRUE(plat::RunLoop::Main().RunUntil([&] { return delegate.finished == 1; }, 10));
        EXPECT_FALSE(m->needUpdate());
        EXPECT_EQ(service_.RequestsTo("/g/1.png").size(), 1u);
    }
}

TEST_F(GiftResourceManagerTest, NothingToWaitForGivesFalse) {
    struct Case {
        const char* name;
        Answer answer;
        plat::NetworkStatus net;
    } cases[] = {
        {"no cached file",
         Answer{
             200,
             R"({"TagCode":0,"giftList":[{"giftIconIphoneResURL":"http://127.0.0.1:1/x.png"}]})"},
         plat::NetworkStatus::ReachableViaWiFi},
        {"refused", Answer{200, R"({"TagCode":30001005})"}, plat::NetworkStatus::ReachableViaWiFi},
        {"not json", Answer{200, "<html>"}, plat::NetworkStatus::ReachableViaWiFi},
        {"server error", Answer{500, ""}, plat::NetworkStatus::ReachableViaWiFi},
        {"no network", Answer{200, ""}, plat::NetworkStatus::NotReachable},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        serveGiftList();
        // The "no network" row has an empty body with status 200, so it keeps the good gift list
        // and differs in the network alone.
        if (c.answer.body.size() || c.answer.status != 200)
            service_.SetEntranceAnswer("10009002", c.answer);
        plat::Reachability::ScopedOverride net(c.net);
        auto* m = managerWithLastUpdate(8 * kDay);
        checkAndWait(m);
        EXPECT_FALSE(m->update(parent_.get()));
        // A failed or empty check is not stored as a refresh, so it stays due and can be tried
        // again.
        EXPECT_TRUE(m->needUpdate());
        EXPECT_FALSE(ui::AlertView::topAlert());
    }
}

TEST_F(GiftResourceManagerTest, FilesOnDemand) {
    service_.SetStaticFile("/g/icon.png", "icon");
    auto* m = GiftResourceManager::getInstance();

    // Not cached: fetched in the background, answered on the main thread.
    std::optional<std::optional<std::string>> got;
    m->getFilePathAsync(url("/g/icon.png"), [&](std::optional<std::string> p) {
        EXPECT_TRUE(plat::IsMainThread());
        got = p;
    });
    // The callback needs the main loop, which has not run since the call, so it cannot have been
    // answered yet.
    EXPECT_FALSE(got);
    ASSERT_TRUE(plat::RunLoop::Main().RunUntil([&] { return got.has_value(); }, 10));
    ASSERT_TRUE(*got);
    EXPECT_EQ(readFile(**got), "icon");

    // Cached: answered before the call returns, with no request.
    service_.ClearRequests();
    bool called = false;
    m->getFilePathAsync(url("/g/icon.png"), [&](std::optional<std::string> p) {
        called = true;
        EXPECT_EQ(p, *got);
    });
    EXPECT_TRUE(called);
    // For a cached file the blocking call gives the same path, also without a request.
    EXPECT_EQ(m->getFilePathSync(url("/g/icon.png")), *got);
    EXPECT_EQ(service_.RequestCount(), 0u);

    // Missing: nothing, both ways.
    EXPECT_FALSE(m->getFilePathSync(url("/g/missing.png")));
    // Emptied so that the wait below sees the new answer and not the one from before.
    got.reset();
    m->getFilePathAsync(url("/g/missing.png"), [&](std::optional<std::string> p) { got = p; });
    ASSERT_TRUE(plat::RunLoop::Main().RunUntil([&] { return got.has_value(); }, 10));
    // The outer optional says that the callback ran, the inner one that it brought no path.
    EXPECT_FALSE(*got);
}

}  // namespace
