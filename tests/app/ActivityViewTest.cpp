/*
 * Tests the banner that scrolls through activities with pictures, first alone and then inside the
 * hall. The fixture answers the list request from a string each test sets, and the banner fetches
 * the pictures from the fake service and keeps them as files by activity id. A list must therefore
 * be set before the banner asks for it. The delegate's counters show when a banner became ready or
 * was closed, and they have to be reset before a second load in one test.
 */
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ShellTestSupport.h"

namespace {
// Reads in binary mode so that the bytes stay unchanged. If the file cannot be opened, the result
// is an empty string.
std::string PictureBytes() {
    std::ifstream in(std::string(SHOWROOM_RESOURCES_DIR) + "/images/close-btn.png",
                     std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct BannerDelegate : ActivityViewDelegate {
    int ready = 0, closed = 0;
    void activityViewReadyToShow(ActivityView*) override { ++ready; }
    void activityViewClosed(ActivityView*) override { ++closed; }
};
}  // namespace

// Starts each test without stored pictures, since the number of picture requests depends on what
// is already on disk.
class ActivityViewTest : public ShellTest {
  protected:
    void SetUp() override {
        ShellTest::SetUp();
        // With an error code the removal reports trouble through ec instead of throwing.
        std::error_code ec;
        std::filesystem::remove_all(
            std::filesystem::path(plat::Bundle::Main().CachesDirectory()) / "activity", ec);
        for (int i = 1; i <= 3; ++i)
            service.SetStaticFile("/pic/" + std::to_string(i) + ".png", PictureBytes());
    }
    std::optional<testsupport::Answer> CdnAnswer(const std::string& path) override {
        // find must return 0, so the path has to start with this text. The string is read when the
        // request arrives, so a later change applies to the next load. Other paths go to the base
        // fixture.
        if (path.find("/I/10002006/") == 0) return testsupport::Answer(200, activities);
        return ShellTest::CdnAnswer(path);
    }
    // Activities with ids and picture paths on the fake service.
    void SetActivities(const std::vector<std::pair<int, std::string>>& list) {
        nlohmann::json arr = nlohmann::json::array();
        for (auto& [id, pic] : list)
            arr.push_back({{"activityId", id},
                           {"activityURL", "http://promo/" + std::to_string(id)},
                           {"topMobileURL", service.BaseUrl() + pic}});
        activities = nlohmann::json{{"TagCode", 0}, {"activityList", arr}}.dump();
    }
    std::shared_ptr<ActivityView> LoadBanner() {
        auto banner = std::make_shared<ActivityView>();
        banner->delegate = &bannerDelegate;
        window->addSubview(banner);
        banner->getActivityList();
        // Gives up after 10 seconds without failing, so callers check ready themselves. If ready
        // is still above 0 from an earlier load, the wait ends at once.
        plat::RunLoop::Main().RunUntil([&] { return bannerDelegate.ready > 0; }, 10);
        return banner;
    }
    // Counts from the start of the test, including requests for pictures that do not exist.
    size_t PictureRequests() {
        size_t n = 0;
        for (auto& r : service.Requests())
            if (r.path.find("/pic/") == 0) ++n;
        return n;
    }
    std::string activities = R"({"TagCode":0,"activityList":[]})";
    BannerDelegate bannerDelegate;
};

// Three activities make five views: a copy of the last one in front and a copy of the first
// behind, so scrolling can run past either end and jump to the real view.
TEST_F(ActivityViewTest, ThreeActivitiesLoopDownwards) {
    SetActivities({{1, "/pic/1.png"}, {2, "/pic/2.png"}, {3, "/pic/3.png"}});
    auto banner = LoadBanner();
    ASSERT_EQ(bannerDelegate.ready, 1);
    std::vector<int> tags;
    for (auto& b : banner->scrollView->subviews()) tags.push_back(b->tag());
    // Each tag is the index of the activity shown, so the outer 2 and 0 are the copies.
    EXPECT_EQ(tags, (std::vector<int>{2, 0, 1, 2, 0}));
    // A page is 64 high and the leading copy takes the first place, so page p rests at (p + 1) *
    // 64 and page 0 at 64.
    EXPECT_EQ(banner->scrollView->contentOffset().y, 64);
    EXPECT_EQ(banner->currentPage, 0);
    // Each step scrolls for a moment before it lands.
    RunFor(5 + ui::ScrollView::kScrollAnimationSeconds + 0.1);
    EXPECT_EQ(banner->currentPage, 1);
    // Ten more seconds bring two more steps, three in all.
    RunFor(10);
    // The third step reaches the trailing copy of the first and jumps back.
    EXPECT_EQ(banner->currentPage, 0);
    EXPECT_EQ(banner->scrollView->contentOffset().y, 64);
    // Dragging up past the first lands on the last one.
    banner->scrollView->setContentOffset({0, 0});
    // Offset 0 shows the leading copy of page 2, so the view jumps to the real one at 3 * 64 =
    // 192.
    EXPECT_EQ(banner->currentPage, 2);
    EXPECT_EQ(banner->scrollView->contentOffset().y, 3 * 64);
    // Taps on the copies open the activity they show.
    auto& app = ui::Application::sharedApplication();
    size_t opened = app.openedURLCount();
    // View 0 has tag 2 and opens activity 3; view 4 has tag 0 and opens activity 1.
    banner->showAcitvityDetail(dynamic_cast<ui::Control*>(banner->scrollView->subviews()[0].get()));
    banner->showAcitvityDetail(dynamic_cast<ui::Control*>(banner->scrollView->subviews()[4].get()));
    ASSERT_EQ(app.openedURLCount(), opened + 2);
    const auto& urls = app.openedURLs();
    ASSERT_GE(urls.size(), 2u);
    EXPECT_EQ(urls[urls.size() - 2], "http://promo/3");
    EXPECT_EQ(urls.back(), "http://promo/1");
    banner->onCloseClicked();
    EXPECT_EQ(bannerDelegate.closed, 1);
    // A timer of 0 means that none is running, so closing also ends the automatic steps.
    EXPECT_EQ(banner->timer, 0u);
}

TEST_F(ActivityViewTest, OneActivityStandsStillAndPicturesAreKept) {
    SetActivities({{7, "/pic/1.png"}});
    auto banner = LoadBanner();
    ASSERT_EQ(bannerDelegate.ready, 1);
    // With a single activity there is nothing to loop through, so neither copies nor a timer are
    // made.
    EXPECT_EQ(banner->scrollView->subviews().size(), 1u);
    EXPECT_EQ(banner->timer, 0u);
    EXPECT_EQ(PictureRequests(), 1u);
    EXPECT_TRUE(std::filesystem::exists(ActivityView::getActivityImage(7)));
    // A stored picture is used even when the address changed; two activities
    // with one id share a file; a picture that cannot be fetched leaves its
    // activity out.
    SetActivities({{7, "/pic/2.png"}, {7, "/pic/3.png"}, {8, "/pic/missing.png"}});
    // Without this reset LoadBanner would return before the second list has arrived.
    bannerDelegate.ready = 0;
    auto again = LoadBanner();
    ASSERT_EQ(bannerDelegate.ready, 1);
    // Both entries with id 7 remain and share the stored file; only id 8 drops out.
    EXPECT_EQ(again->activityArray.size(), 2u);
    EXPECT_EQ(PictureRequests(), 2u);  // only the missing one was asked for
    EXPECT_FALSE(std::filesystem::exists(ActivityView::getActivityImage(8)));
}

// A drag over a single picture starts no timer: nothing steps it away.
TEST_F(ActivityViewTest, OneActivityStaysStillAfterADrag) {
    SetActivities({{7, "/pic/1.png"}});
    auto banner = LoadBanner();
    ASSERT_EQ(bannerDelegate.ready, 1);
    ASSERT_TRUE(ui::Drag(banner.get(), {300, 40}, {300, 10}));
    EXPECT_EQ(banner->timer, 0u);
    // Longer than the five seconds between steps, so a timer started by the drag would show
    // itself.
    RunFor(5.5);
    EXPECT_EQ(banner->scrollView->contentOffset().y, 0);
    // Even a step asked for directly must not move a single picture.
    banner->scrollToNextPage();
    EXPECT_EQ(banner->scrollView->contentOffset().y, 0);
}

// A picture is stored up to the limit; one byte more and its activity is
// left out, as one whose picture cannot be fetched.
TEST_F(ActivityViewTest, PicturesOverTheLimitAreNotStored) {
    std::string atLimit = PictureBytes();
    // Fills the picture with zero bytes up to exactly the limit; the other file gets one byte
    // more.
    atLimit.resize(ActivityView::kMaxPictureBytes, '\0');
    service.SetStaticFile("/pic/limit.png", atLimit);
    service.SetStaticFile("/pic/over.png", atLimit + '\0');
    // The oversized picture comes first, so this also shows that leaving it out does not stop the
    // one after it.
    SetActivities({{21, "/pic/over.png"}, {22, "/pic/limit.png"}});
    auto banner = LoadBanner();
    ASSERT_EQ(bannerDelegate.ready, 1);
    ASSERT_EQ(banner->activityArray.size(), 1u);
    EXPECT_EQ(banner->activityArray[0]->activityId, 22);
    EXPECT_EQ(std::filesystem::file_size(ActivityView::getActivityImage(22)),
              ActivityView::kMaxPictureBytes);
    EXPECT_FALSE(std::filesystem::exists(ActivityView::getActivityImage(21)));
}

TEST_F(ActivityViewTest, FailuresNeverShowTheBanner) {
    // A TagCode other than 0, a list without entries and a body that is no JSON.
    for (const char* answer :
         {R"({"TagCode":1})", R"({"TagCode":0,"activityList":[]})", "nonsense"}) {
        activities = answer;
        bannerDelegate.ready = 0;
        // Built by hand because LoadBanner would spend its full 10 seconds waiting for a signal
        // that must not come.
        auto banner = std::make_shared<ActivityView>();
        banner->delegate = &bannerDelegate;
        banner->getActivityList();
        // Waits for the background work to finish and then runs the main loop briefly, so that a
        // late ready call would still be counted.
        ASSERT_TRUE(plat::DispatchQueue::WaitIdle(10));
        RunFor(0.1);
        EXPECT_EQ(bannerDelegate.ready, 0) << answer;
    }
}

TEST_F(ActivityViewTest, HallShowsTheBannerOutsideReview) {
    // Set before the shell starts, because the hall loads its activities by itself.
    SetActivities({{1, "/pic/1.png"}, {2, "/pic/2.png"}});
    StartShell();
    auto* hall = Hall();
    ASSERT_TRUE(
        plat::RunLoop::Main().RunUntil([&] { return hall->activityView->superview(); }, 10));
    RunFor(0.3);
    EXPECT_EQ(hall->activityView->frame().origin.y, 0);
    // The list moves down by the banner's height of 64 and returns to 0 once the banner is closed.
    EXPECT_EQ(hall->_mainTableView->frame().origin.y, 64);
    SavePicture("room_hall_banner");
    hall->activityView->onCloseClicked();
    RunFor(0.3);
    EXPECT_EQ(hall->activityView->superview(), nullptr);
    EXPECT_EQ(hall->_mainTableView->frame().origin.y, 0);

    // In review the banner never shows.
    plat::UserDefaults::Standard().setBoolForKey(true, service::session_keys::kReviewState);
    // Calls the delegate method directly, as a loaded banner would, so only the review flag can
    // keep it away.
    hall->activityViewReadyToShow(hall->activityView.get());
    EXPECT_EQ(hall->activityView->superview(), nullptr);
}
