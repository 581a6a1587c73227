/*
 * Checks what the base screen gives to the screens built on it: the error placeholder, the loading
 * overlay, the questions about a lost login or a low balance, reports, and rotation. Most tests
 * put a small screen of fixed size in the window, call one base method, press a button of the
 * alert it raises and look at the result. The results show in toasts, in counters and in the
 * services replaced by the test. Outcomes that arrive later are delivered by hand or by running
 * the loop.
 */
#include "AppTestSupport.h"
#include "app/BaseViews.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/Reachability.h"
#include "platform/ui/Render.h"

using BaseScreenTest = AppTest;

namespace {

// Counts loads and retries and then leaves the work to the base class. Its view is always 600 by
// 450, which the expected frames below depend on.
struct Screen : RUXOBaseViewController {
    int loads = 0, retries = 0;
    void loadView() override { setView(std::make_shared<ui::View>(ui::Rect(0, 0, 600, 450))); }
    void viewDidLoad() override {
        RUXOBaseViewController::viewDidLoad();
        ++loads;
    }
    void onRetryButtonTaped(ui::Control* s) override {
        ++retries;
        RUXOBaseViewController::onRetryButtonTaped(s);
    }
};

int CountTag(ui::View* v, int tag) {
    int n = 0;
    // Adds one for each direct subview with the tag; the comparison counts as 1 or 0.
    for (auto& s : v->subviews()) n += s->tag() == tag;
    return n;
}

}  // namespace

TEST_F(BaseScreenTest, ErrorPlaceholderGeometryAndRetry) {
    auto screen = std::make_shared<Screen>();
    window->addSubview(screen->viewPtr());
    // Shown twice on purpose: the second call must not add another label or button, so the counts
    // below stay at one.
    screen->showErrorView(nullptr);
    screen->showErrorView(nullptr);
    ui::View* v = screen->view();
    EXPECT_EQ(CountTag(v, 1000), 1);
    EXPECT_EQ(CountTag(v, 1001), 1);
    auto* label = v->viewWithTagAs<ui::Label>(1000);
    auto* retry = v->viewWithTagAs<UIUnderlinedButton>(1001);
    ASSERT_TRUE(label && retry);
    EXPECT_EQ(label->frame(), ui::Rect(0, 130, 600, 40));
    EXPECT_EQ(label->text(), plat::Localized("Loading Failed"));
    EXPECT_EQ(label->font().size, 24);
    // Centred across the view: (600 - 100) / 2 gives 250. The button starts at 165, five points
    // above the label's lower edge at 170.
    EXPECT_EQ(retry->frame(), ui::Rect(250, 165, 100, 30));
    EXPECT_EQ(retry->currentTitle(), "重试");
    EXPECT_EQ(retry->titleLabel()->font().size, 24);
    // The underline runs 1.5 points under the title's baseline.
    auto [from, to] = retry->underlineSegment();
    ui::Rect tf = retry->titleLabel()->frame();
    EXPECT_DOUBLE_EQ(from.y,
                     tf.MaxY() + gfx::MetricsOf(retry->titleLabel()->font()).descender + 1.5);
    EXPECT_DOUBLE_EQ(to.x - from.x, tf.Width());

    EXPECT_TRUE(ui::Tap(retry));
    EXPECT_EQ(screen->retries, 1);
    EXPECT_EQ(CountTag(v, 1000) + CountTag(v, 1001), 0);  // the base's retry hides it
    // Hiding a placeholder that is not shown must leave the other subviews alone.
    size_t before = v->subviews().size();
    screen->hideErrorView(nullptr);
    EXPECT_EQ(v->subviews().size(), before);
}

TEST_F(BaseScreenTest, TokenChangedOkWhileOfflineShowsOnlyTheToast) {
    // Holds to the end of the test, so the press on OK also finds no network.
    plat::Reachability::ScopedOverride offline(plat::NetworkStatus::NotReachable);
    auto screen = std::make_shared<Screen>();
    window->addSubview(screen->viewPtr());
    screen->tokenChanged();
    auto alert = ui::AlertView::topAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->tag(), -1);
    EXPECT_EQ(alert->title, plat::Localized("LoginAtOtherPlace"));
    EXPECT_EQ(alert->buttonTitleAtIndex(0), plat::Localized("Cancel"));
    EXPECT_EQ(alert->buttonTitleAtIndex(1), plat::Localized("OK"));
    alert->pressButtonAtIndex(1);
    EXPECT_EQ(Toasts(screen->view()), std::vector<std::string>{plat::Localized("NoNetwork")});
    EXPECT_FALSE(screen->loadingView);
    // OK must stop at the network check: neither a login nor a logout may follow from it.
    EXPECT_TRUE(autoLogins.empty());
    EXPECT_EQ(logouts, 0);
    // The toast leaves 3 s later (plus its fade).
    RunFor(2.9);
    EXPECT_EQ(Toasts(screen->view()).size(), 1u);
    RunFor(0.5);
    EXPECT_TRUE(Toasts(screen->view()).empty());
}

TEST_F(BaseScreenTest, TokenChangedOkOnlineLogsInAgain) {
    plat::Reachability::ScopedOverride online(plat::NetworkStatus::ReachableViaWiFi);
    auto screen = std::make_shared<Screen>();
    // Presented on the root screen, so the failed login further down has something to dismiss.
    root->presentViewController(screen, false);
    screen->tokenChanged();
    ui::AlertView::topAlert()->pressButtonAtIndex(1);
    ASSERT_EQ(autoLogins.size(), 1u);
    ASSERT_TRUE(screen->loadingView);
    EXPECT_EQ(screen->loadingView->hud()->labelText, plat::Localized("Logging in..."));
    screen->showLoadingView("again");  // ignored while one is shown
    EXPECT_EQ(screen->loadingView->hud()->labelText, plat::Localized("Logging in..."));

    autoLogins[0](true);  // the outcome reaches the screen that asked
    EXPECT_FALSE(screen->loadingView);
    // The first load came with the presentation, the second from the successful login, which loads
    // the screen's content afresh.
    EXPECT_EQ(screen->loads, 2);  // viewDidLoad ran again
    EXPECT_EQ(root->presentedViewController(), screen.get());

    // The failing outcome is delivered directly. It logs out, dismisses the screen and puts its
    // toast on the root screen, because the screen that asked is on its way out.
    screen->autoLoginDidCompleted(false);
    EXPECT_EQ(logouts, 1);
    EXPECT_TRUE(SettleTransitions());
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(Toasts(root->view()), std::vector<std::string>{plat::Localized("Loading Failed")});
}

TEST_F(BaseScreenTest, TokenChangedCancelLogsOutAndDismissesOnlyAPresentedScreen) {
    auto inPlace = std::make_shared<Screen>();
    window->addSubview(inPlace->viewPtr());
    inPlace->tokenChanged();
    ui::AlertView::topAlert()->pressButtonAtIndex(0);
    EXPECT_EQ(logouts, 1);
    // A screen placed in the window was not presented, so Cancel logs out and leaves its view
    // where it is.
    EXPECT_EQ(inPlace->view()->window(), window.get());

    auto presented = std::make_shared<Screen>();
    root->presentViewController(presented, false);
    presented->tokenChanged();
    ui::AlertView::topAlert()->pressButtonAtIndex(0);
    EXPECT_EQ(logouts, 2);
    EXPECT_TRUE(SettleTransitions());
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

// A user who has never deposited gets the first-deposit offer and no alert; others are asked
// whether to deposit.
TEST_F(BaseScreenTest, RechargeOffersFirstDepositOrAsksToDeposit) {
    std::vector<std::tuple<ui::View*, bool, ui::ViewController*>> offers;
    AppServices::shared().showFirstRechargeView = [&](ui::View* v, bool notEnough,
                                                      ui::ViewController* vc) {
        offers.emplace_back(v, notEnough, vc);
    };
    // The service reads this variable through a reference, so changing it further down switches
    // the same screen to the other path.
    bool first = true;
    AppServices::shared().isFirstRecharge = [&] { return first; };
    auto screen = std::make_shared<Screen>();
    window->addSubview(screen->viewPtr());
    screen->recharge();
    ASSERT_EQ(offers.size(), 1u);
    // The offer is shown over the screen's own view, with the flag for too few coins set and no
    // view controller passed.
    EXPECT_EQ(offers[0], std::make_tuple(screen->view(), true, (ui::ViewController*)nullptr));
    EXPECT_FALSE(ui::AlertView::topAlert());

    first = false;
    screen->recharge();
    auto alert = ui::AlertView::topAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->tag(), -2);
    EXPECT_EQ(alert->buttonTitleAtIndex(1), plat::Localized("Deposit"));
    alert->pressButtonAtIndex(0);
    EXPECT_EQ(app.rechargeViews, 0);
    // The press on Cancel used up the first alert, so a new one is raised to try the other button.
    screen->recharge();
    ui::AlertView::topAlert()->pressButtonAtIndex(1);
    EXPECT_EQ(app.rechargeViews, 1);
}

TEST_F(BaseScreenTest, ReportShowsItsToastOnlyOnSuccess) {
    std::vector<std::tuple<int, std::string, int, int>> sent;
    // The report is sent from a background thread, so the list and the answer are guarded inside
    // the service.
    std::mutex mu;
    // An answer of 0 is success. A different code, or no answer when the request itself failed,
    // shows nothing.
    std::optional<int> answer = 0;
    AppServices::shared().loggedInUser = [] {
        return std::pair<int, std::optional<std::string>>{7, "tok"};
    };
    AppServices::shared().sendReport = [&](int u, const std::optional<std::string>& t, int r,
                                           int room) {
        std::lock_guard<std::mutex> lock(mu);
        sent.emplace_back(u, t.value_or("-"), r, room);
        return answer;
    };
    auto screen = std::make_shared<Screen>();
    window->addSubview(screen->viewPtr());
    screen->reportUserInRoom(42, 1001);
    ASSERT_TRUE(plat::RunLoop::Main().RunUntil([&] { return !Toasts(screen->view()).empty(); }, 5));
    EXPECT_EQ(Toasts(screen->view())[0], "举报提交成功！\n如经核实，该用户将被禁言或禁播");
    EXPECT_EQ(sent[0], std::make_tuple(7, std::string("tok"), 42, 1001));
    for (std::optional<int> a : {std::optional<int>(1), std::optional<int>()}) {
        // Four seconds outlast the toast of the first report, so a toast seen later could only
        // come from the new one.
        RunFor(4);
        ASSERT_TRUE(Toasts(screen->view()).empty());
        answer = a;
        screen->reportUserInRoom(42, 1001);
        // The sending finishes first, then one pass of the main loop delivers its result. Only
        // after that does an empty toast list mean that none was shown.
        ASSERT_TRUE(plat::DispatchQueue::WaitIdle(5));
        plat::RunLoop::Main().RunOnce(0);
        EXPECT_TRUE(Toasts(screen->view()).empty());
    }
}

TEST_F(BaseScreenTest, TurnsToLandscapeOnly) {
    auto screen = std::make_shared<Screen>();
    EXPECT_TRUE(screen->shouldAutorotate());
    EXPECT_EQ(screen->supportedInterfaceOrientations(), unsigned(ui::OrientationMaskLandscape));
    EXPECT_TRUE(
        screen->shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation::LandscapeLeft));
    EXPECT_TRUE(
        screen->shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation::LandscapeRight));
    EXPECT_FALSE(
        screen->shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation::Portrait));
    EXPECT_FALSE(screen->shouldAutorotateToInterfaceOrientation(
        ui::InterfaceOrientation::PortraitUpsideDown));
    app.appType = 1;  // the phone layout: portrait only, with bar buttons
    EXPECT_FALSE(screen->shouldAutorotate());
    EXPECT_EQ(screen->supportedInterfaceOrientations(), unsigned(ui::OrientationMaskPortrait));
    // Asking for the view loads it. The layout was switched before this first load, so the screen
    // builds its phone form with a left bar button.
    screen->view();
    EXPECT_TRUE(screen->navigationItem().leftBarButtonItem);
    EXPECT_FALSE(screen->navigationItem().rightBarButtonItem);
}

TEST_F(BaseScreenTest, PictureOfTheBaseScreenWithPlaceholderAndLoadingOverlay) {
    auto screen = std::make_shared<Screen>();
    ui::View* v = screen->view();
    // White gives the pixel checks a known background, both for the title's ink and for the
    // corner.
    v->setBackgroundColor(ui::Color::White());
    window->addSubview(screen->viewPtr());
    screen->showErrorView(nullptr);
    // Drawn before the loading overlay appears, which would cover the title.
    gfx::ImagePtr plain = ui::RenderView(v);
    ASSERT_TRUE(plain);
    // The retry title is blue ink under the label.
    auto* retry = dynamic_cast<ui::Button*>(v->viewWithTag(1001));
    // The title's frame is relative to the button and has to be moved into the coordinates of the
    // drawn view.
    ui::Rect tf = retry->convertRectToView(retry->titleLabel()->frame(), v);
    int blue = 0;
    for (int y = int(tf.MinY()); y < int(tf.MaxY()); ++y)
        for (int x = int(tf.MinX()); x < int(tf.MaxX()); ++x) {
            uint32_t p = plain->PixelAt(x, y);
            // Pixels hold red in the top byte and blue in the second lowest. 0x2040FFFF counts,
            // with blue at 255 and red at 32; white has red at 255 and does not.
            blue += ((p >> 8) & 0xFF) > 150 && (p >> 24) < 100;
        }
    EXPECT_GT(blue, 30);

    screen->showLoadingView(plat::Localized("Loading..."));
    // Gives the overlay time to appear before the picture is taken.
    RunFor(0.5);
    gfx::ImagePtr img = ui::RenderView(v);
    ASSERT_TRUE(img);
    EXPECT_TRUE(img->WritePNG(OutputPath("base_screen.png")));
    EXPECT_EQ(img->PixelAt(5, 5), 0xFFFFFFFFu);  // plain background
    // The loading box is dark in the middle of the screen.
    ui::Rect box = screen->loadingView->hud()->boxRect();
    EXPECT_LT(img->PixelAt(int(box.MinX()) + 5, int(box.MinY()) + 5) >> 24, 80u);
}

TEST_F(BaseScreenTest, LoginOutcomeAfterTheScreenWentIsDropped) {
    plat::Reachability::ScopedOverride online(plat::NetworkStatus::ReachableViaWiFi);
    auto screen = std::make_shared<Screen>();
    window->addSubview(screen->viewPtr());
    screen->tokenChanged();
    ui::AlertView::topAlert()->pressButtonAtIndex(1);
    ASSERT_EQ(autoLogins.size(), 1u);
    // This alert has the screen as its delegate, so the test covers both ways back to a screen
    // that is gone: the login callback and an alert button.
    screen->tokenChanged();  // a second alert still up when the screen goes
    screen->view()->removeFromSuperview();
    screen.reset();
    // A failed login logs out when the screen is still there; with the screen gone the counter
    // must not move.
    autoLogins[0](false);
    EXPECT_EQ(logouts, 0);
    ui::AlertView::topAlert()->pressButtonAtIndex(0);  // its delegate was cleared
    EXPECT_EQ(logouts, 0);
}
