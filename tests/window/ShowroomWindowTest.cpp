// The whole client in a desktop window under an X server of the test's own,
// against the demo service: what a person does with the mouse and keyboard
// reaches the screens and the service, and the window shows what the
// headless renderer draws.

#include <SDL.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>

#include "accounts/MoreSettingsViewController.h"
#include "accounts/RUXOLoginViewController.h"
#include "accounts/RUXONewNameCardViewController.h"
#include "app/DialogNavigationController.h"
#include "app/LeftMenuViewController.h"
#include "app/RUXOAppDelegate.h"
#include "app/RUXORoomsViewController.h"
#include "client/ClientInstall.h"
#include "client/DesktopWindow.h"
#include "client/RoomScreenAdapter.h"
#include "client/Tour.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/NamedImages.h"
#include "platform/net/Reachability.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/RemoteImage.h"
#include "platform/ui/Render.h"
#include "platform/ui/Transitions.h"
#include "platform/ui/WebView.h"
#include "room/GiftButton.h"
#include "service/LoginUserInfoMgr.h"
#include "tests/client/ClientLaunch.h"
#include "tests/client/TourScreens.h"
#include "tests/support/golden/Golden.h"
#include "tests/support/xvfb/XInputDriver.h"
#include "tests/support/xvfb/XvfbServer.h"
#include "tests/window/ClientWindowTest.h"
#include "tests/window/DisplayGrab.h"
#include "tools/demo-service/DemoStack.h"

namespace {

namespace fs = std::filesystem;

// Share of pixels whose colour channels differ by more than `tolerance`.
double DifferingShare(const gfx::Image& a, const gfx::Image& b, int tolerance) {
    if (a.PixelWidth() != b.PixelWidth() || a.PixelHeight() != b.PixelHeight()) return 1;
    const auto &pa = a.RGBA(), &pb = b.RGBA();
    size_t differing = 0;
    for (size_t i = 0; i < pa.size(); i += 4)
        for (size_t c = 0; c < 3; ++c)
            if (std::abs(pa[i + c] - pb[i + c]) > tolerance) {
                ++differing;
                break;
            }
    return double(differing) / double(pa.size() / 4);
}

// The same for the pixels inside a rectangle of design points; both
// pictures are at one pixel per point.
double DifferingShareIn(const gfx::Image& a, const gfx::Image& b, const ui::Rect& r,
                        int tolerance) {
    if (a.PixelWidth() != b.PixelWidth() || a.PixelHeight() != b.PixelHeight()) return 1;
    const int x0 = std::max(0, int(r.origin.x)), y0 = std::max(0, int(r.origin.y));
    const int x1 = std::min(a.PixelWidth(), int(r.MaxX())),
              y1 = std::min(a.PixelHeight(), int(r.MaxY()));
    if (x1 <= x0 || y1 <= y0) return 1;
    const auto &pa = a.RGBA(), &pb = b.RGBA();
    size_t differing = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const size_t i = (size_t(y) * a.PixelWidth() + x) * 4;
            for (size_t c = 0; c < 3; ++c)
                if (std::abs(pa[i + c] - pb[i + c]) > tolerance) {
                    ++differing;
                    break;
                }
        }
    return double(differing) / double((x1 - x0) * (y1 - y0));
}

// A button under `v` with that title, if any.
ui::Button* ButtonTitled(ui::View* v, const std::string& title) {
    if (auto* b = dynamic_cast<ui::Button*>(v);
        b && b->titleForState(ui::ControlStateNormal).value_or("") == title)
        return b;
    for (const auto& s : v->subviews())
        if (auto* b = ButtonTitled(s.get(), title)) return b;
    return nullptr;
}

void MarkTreeForLayout(ui::View* v) {
    v->setNeedsLayout();
    for (auto& s : v->subviews()) MarkTreeForLayout(s.get());
}

class ShowroomWindow : public ClientWindowTest {
  protected:
    // The window's pixel at the middle of a view (the window shows the
    // design area at one pixel per point here).
    ui::Point Centre(ui::View* v) {
        const ui::Rect r = v->convertRectToView(v->bounds(), app_.window());
        const ui::Letterbox box = window_->letterbox();
        return {box.x + (r.origin.x + r.size.width / 2) * box.scale,
                box.y + (r.origin.y + r.size.height / 2) * box.scale};
    }
    // What the window shows of `v` equals the headless picture of the same
    // tree, and both equal a picture taken after every view was laid out
    // afresh: a layout left stale by a late image, title or inset shows.
    void ExpectShownAsFreshlyLaidOut(ui::View* v, const char* what) {
        // Let the window draw the tree's present state.
        plat::RunLoop::Main().RunFor(0.5);
        gfx::ImagePtr shown = window_->ReadBack();
        gfx::ImagePtr drawn = ui::RenderView(app_.window());
        MarkTreeForLayout(app_.window());
        gfx::ImagePtr fresh = ui::RenderView(app_.window());
        ASSERT_TRUE(shown && drawn && fresh) << what;
        ASSERT_EQ(window_->letterbox().scale, 1) << what;
        const ui::Rect r = v->convertRectToView(v->bounds(), app_.window());
        EXPECT_GT(r.size.width * r.size.height, 10000) << what;
        if (const char* dir = getenv("SHOWROOM_WINDOW_PICTURES")) {
            shown->WritePNG(std::string(dir) + "/" + what + "-shown.png");
            drawn->WritePNG(std::string(dir) + "/" + what + "-drawn.png");
            fresh->WritePNG(std::string(dir) + "/" + what + "-fresh.png");
        }
        EXPECT_LE(DifferingShareIn(*shown, *drawn, r, 1), 0.002)
            << what << ": window against headless";
        EXPECT_LE(DifferingShareIn(*shown, *fresh, r, 1), 0.002)
            << what << ": window against a fresh layout";
    }
    void Click(ui::View* v) {
        const ui::Point p = Centre(v);
        x_->Click(win_, int(p.x), int(p.y));
    }
};

TEST_F(ShowroomWindow, ShowsTheHallAsDrawnOpensARoomByClickAndSendsTypedChat) {
    // The hall with its pictures, then the demo account logged in.
    client::Tour tour(app_, {"", 1, 20});
    ASSERT_EQ(tour.run({"hall", "login"}), 0) << tour.failure();

    // The window's pixels against the headless picture of the same tree,
    // taken back to back. Text and pictures are drawn by the same code; only
    // the spinner and other animations may have moved between the two.
    gfx::ImagePtr shown = window_->ReadBack();
    gfx::ImagePtr drawn = ui::RenderView(app_.window());
    ASSERT_NE(shown, nullptr);
    ASSERT_NE(drawn, nullptr);
    EXPECT_EQ(shown->PixelWidth(), 1024);
    EXPECT_EQ(shown->PixelHeight(), 768);
    EXPECT_LE(DifferingShare(*shown, *drawn, 1), 0.002);

    // A click on the hall's first room opens it.
    auto* hall = Hall();
    ASSERT_NE(hall, nullptr);
    auto* row = dynamic_cast<RoomTableViewCell*>(hall->_mainTableView->visibleCells().at(0));
    ASSERT_NE(row, nullptr);
    ASSERT_FALSE(row->tiles.empty());
    Click(row->tiles[0].get());
    ASSERT_TRUE(RunUntil([&] { return Room() != nullptr; }));
    auto* room = Room();
    EXPECT_EQ(room->roomID, hall->arrOfRoomList.at(0)->roomId);

    // Typed keys and an input method's committed text go into the chat
    // field; Return sends them as one chat frame.
    // Once the room has settled (slid in, its loading cover gone), a click
    // there reaches the field.
    ui::TextField* field = room->msgTextField.get();
    ASSERT_TRUE(RunUntil([&] {
        app_.window()->layoutIfNeeded();
        const ui::Rect r = field->convertRectToView(field->bounds(), app_.window());
        ui::View* hit = app_.window()->hitTest({r.MidX(), r.MidY()});
        while (hit && hit != field) hit = hit->superview();
        return room->_webSocket && !stack_.chat().Received().empty() && hit;
    }));
    Click(field);
    ASSERT_TRUE(RunUntil([&] { return room->msgTextField->isFirstResponder(); }));
    x_->Type("hi ");
    ASSERT_TRUE(RunUntil([&] { return room->msgTextField->text() == "hi "; }));
    SDL_Event committed{};
    committed.type = SDL_TEXTINPUT;
    std::snprintf(committed.text.text, sizeof committed.text.text, "%s", "秀场");
    ASSERT_EQ(SDL_PushEvent(&committed), 1);
    ASSERT_TRUE(RunUntil([&] { return room->msgTextField->text() == "hi 秀场"; }));
    const size_t before = stack_.chat().Received().size();
    x_->Key("Return");
    auto sentChat = [&]() -> std::string {
        const auto frames = stack_.chat().Received();
        for (size_t i = before; i < frames.size(); ++i)
            if (frames[i].find("hi 秀场") != std::string::npos) return frames[i];
        return "";
    };
    ASSERT_TRUE(RunUntil([&] { return !sentChat().empty(); }));
    const auto frame = nlohmann::json::parse(sentChat(), nullptr, false);
    ASSERT_TRUE(frame.is_object()) << sentChat();
    EXPECT_EQ(room->msgTextField->text(), "");

    // Escape is the room's back button.
    x_->Key("Escape");
    ASSERT_TRUE(RunUntil([&] { return app_.viewController->videoChatVC == nullptr; }));
}

// The profile card and the gift panel get their pictures late (remote
// portraits, gift icons), after the window's layout passes.
TEST_F(ShowroomWindow, ProfileCardAndGiftPanelShowTheirCurrentLayout) {
    client::Tour tour(app_, {"", 1, 20});
    ASSERT_EQ(tour.run({"hall", "login", "card"}), 0) << tour.failure();
    auto* dialog = DialogNavigationController::currentShowingDialog();
    ASSERT_NE(dialog, nullptr);
    auto* card = dynamic_cast<RUXONewNameCardViewController*>(dialog->topViewController());
    ASSERT_NE(card, nullptr);
    // Back to the top, where the portrait is.
    card->scrollView->setContentOffset({0, 0});
    ExpectShownAsFreshlyLaidOut(dialog->view(), "profile card");
    app_.viewController->leftMenuVC->dismissViewControllerAnimated(false);
    ASSERT_TRUE(
        RunUntil([&] { return DialogNavigationController::currentShowingDialog() == nullptr; }));

    ASSERT_EQ(tour.run({"room"}), 0) << tour.failure();
    auto* room = Room();
    ASSERT_NE(room, nullptr);
    // The gift list button, clicked in the window once the room has settled,
    // slides the panel up; its cells get their icons as they arrive.
    ui::Button* giftList = room->giftBtList.get();
    ASSERT_TRUE(RunUntil([&] {
        app_.window()->layoutIfNeeded();
        const ui::Rect r = giftList->convertRectToView(giftList->bounds(), app_.window());
        ui::View* hit = app_.window()->hitTest({r.MidX(), r.MidY()});
        while (hit && hit != giftList) hit = hit->superview();
        return hit != nullptr;
    }));
    Click(giftList);
    auto panelReady = [&] {
        int cells = 0, withIcon = 0;
        for (auto& v : room->contentScroll->subviews())
            if (auto* b = dynamic_cast<room::GiftButton*>(v.get())) {
                ++cells;
                withIcon += b->info != nullptr;
            }
        return cells > 0 && withIcon == cells && ui::PendingRemoteImages() == 0 &&
               room->giftPanel->frame().origin.y == 0 &&
               room->giftPanel->presentationCenter() == room->giftPanel->center();
    };
    ASSERT_TRUE(RunUntil(panelReady));
    // The panel lies over the moving video and the gift layer: hidden, the
    // panel is a still picture.
    room->videoView->setHidden(true);
    room->giftBgView->setHidden(true);
    ExpectShownAsFreshlyLaidOut(room->giftPanel.get(), "gift panel");
}

TEST_F(ShowroomWindow, DragOnTheHallScrollsItByTheDraggedDistance) {
    client::Tour tour(app_, {"", 1, 20});
    ASSERT_EQ(tour.run({"hall"}), 0) << tour.failure();
    auto* table = Hall()->_mainTableView.get();
    ASSERT_GT(table->contentSize().height, table->bounds().size.height + 200);
    const double start = table->contentOffset().y;
    const ui::Point c = Centre(table);
    x_->MoveTo(win_, int(c.x), int(c.y) + 100);
    x_->Press();
    for (int dy = 90; dy >= -100; dy -= 10) x_->MoveTo(win_, int(c.x), int(c.y) + dy);
    x_->Release();
    ASSERT_TRUE(
        RunUntil([&] { return !table->isDragging() && table->contentOffset().y != start; }));
    EXPECT_DOUBLE_EQ(table->contentOffset().y, start + 200);
    EXPECT_EQ(Room(), nullptr);  // a drag is no tap
}

TEST_F(ShowroomWindow, EscapeGoesBackInADialogThenClosesIt) {
    app_.viewController->showLoginDialog();
    auto* shown = DialogNavigationController::currentShowingDialog();
    ASSERT_NE(shown, nullptr);
    auto dialog = std::static_pointer_cast<DialogNavigationController>(shown->shared_from_this());
    auto* login = dynamic_cast<RUXOLoginViewController*>(dialog->viewControllers().at(0).get());
    ASSERT_NE(login, nullptr);
    // The register page, opened with a click.
    // Clicked where it rests.
    ASSERT_TRUE(RunUntil(
        [&] { return dialog->view()->window() != nullptr && ui::RunningTransitionCount() == 0; }));
    Click(login->registerButton.get());
    ASSERT_TRUE(RunUntil([&] { return dialog->viewControllers().size() == 2; }));
    // Pressed while the page slides in: it slides back out, and the login
    // page alone is left.
    x_->Key("Escape");
    ASSERT_TRUE(RunUntil([&] {
        return dialog->viewControllers().size() == 1 && ui::RunningTransitionCount() == 0;
    }));
    ASSERT_TRUE(login->view()->superview());
    EXPECT_EQ(login->view()->superview()->subviews().size(), 1u);
    EXPECT_EQ(DialogNavigationController::currentShowingDialog(), dialog.get());
    x_->Key("Escape");
    ASSERT_TRUE(RunUntil([&] { return dialog->view()->window() == nullptr; }));
    EXPECT_EQ(DialogNavigationController::currentShowingDialog(), nullptr);
    // The hall has no way back.
    EXPECT_FALSE(client::GoBack(app_));
}

// As a guest, 赠送 in the room's gift panel shows the login prompt over
// the room; Escape cancels it as a touch on its dimmed area does, and the
// room stays.
TEST_F(ShowroomWindow, EscapeCancelsTheRoomsLoginPromptAndKeepsTheRoom) {
    client::Tour tour(app_, {"", 1, 20});
    ASSERT_EQ(tour.run({"hall", "room"}), 0) << tour.failure();
    auto* room = Room();
    ASSERT_NE(room, nullptr);
    // Clicked where they rest, once nothing lies over them.
    auto clickable = [&](ui::View* v) {
        return RunUntil([&] {
            app_.window()->layoutIfNeeded();
            const ui::Rect r = v->convertRectToView(v->bounds(), app_.window());
            ui::View* hit = app_.window()->hitTest({r.MidX(), r.MidY()});
            while (hit && hit != v) hit = hit->superview();
            return hit != nullptr;
        });
    };
    ASSERT_TRUE(clickable(room->giftBtList.get()));
    Click(room->giftBtList.get());
    // The panel slides up: 赠送 is clicked once it has landed.
    ASSERT_TRUE(RunUntil([&] {
        return room->giftPanel->frame().origin.y == 0 &&
               room->giftPanel->presentationCenter() == room->giftPanel->center();
    }));
    ASSERT_TRUE(clickable(room->giftBtSend.get()));
    Click(room->giftBtSend.get());
    // Looked for only while the room is still there.
    auto prompt = [&] {
        return Room() == room ? ButtonTitled(room->view(), plat::Localized("Login or Register"))
                              : nullptr;
    };
    ASSERT_TRUE(RunUntil([&] { return prompt() != nullptr; }));
    if (const char* dir = getenv("SHOWROOM_WINDOW_PICTURES")) {
        plat::RunLoop::Main().RunFor(0.5);
        window_->ReadBack()->WritePNG(std::string(dir) + "/login-prompt-over-room.png");
    }
    x_->Key("Escape");
    ASSERT_TRUE(RunUntil([&] { return prompt() == nullptr; }));
    // Long enough for the room's slide-out to have begun, had it been left.
    plat::RunLoop::Main().RunFor(1);
    if (const char* dir = getenv("SHOWROOM_WINDOW_PICTURES"))
        window_->ReadBack()->WritePNG(std::string(dir) + "/escape-over-login-prompt.png");
    EXPECT_EQ(Room(), room);
    EXPECT_FALSE(app_.viewController->roomLeaving());
}

// Pictures of the window, read from the X server about 30 times a second
// while `done` is false (and a little after), counting those that differ
// from both the first picture and the last: what a person sees in between.
std::vector<std::uint8_t> Picture(DisplayGrab& grab, unsigned long win, const ui::Rect& area) {
    return grab.Grab(win, int(area.origin.x), int(area.origin.y), int(area.size.width),
                     int(area.size.height));
}

// `first`: the picture before the motion, when it was taken before (else now).
int PicturesInBetween(DisplayGrab& grab, unsigned long win, const ui::Rect& area,
                      const std::function<bool()>& done,
                      std::optional<std::vector<std::uint8_t>> first = std::nullopt) {
    auto take = [&] { return Picture(grab, win, area); };
    std::vector<std::vector<std::uint8_t>> pictures{first ? std::move(*first) : take()};
    auto& loop = plat::RunLoop::Main();
    const double deadline = plat::Now() + 10;
    double quietUntil = 0;
    while (plat::Now() < deadline) {
        loop.RunFor(1.0 / 30);
        auto p = take();
        if (p != pictures.back()) pictures.push_back(std::move(p));
        if (!done()) continue;
        // Done: the window shows its last picture within a few refreshes.
        if (quietUntil == 0) quietUntil = plat::Now() + 0.3;
        if (plat::Now() >= quietUntil) break;
    }
    int between = 0;
    for (size_t i = 1; i + 1 < pictures.size(); ++i)
        if (pictures[i] != pictures.front() && pictures[i] != pictures.back()) ++between;
    return between;
}

// The logout question of the settings dialog, asked with a click and
// cancelled with a click on "取消": with the toolkit's animations it pops in
// and fades out over several pictures of the window; with them off it
// switches in one picture each way, as alerts did before they moved.
TEST_F(ShowroomWindow, TheLogoutQuestionIsSeenMovingAsItAppearsAndGoes) {
    DisplayGrab grab(xvfb_.Display());
    ASSERT_TRUE(grab.Connected());
    auto& session = service::LoginUserInfoMgr::sharedInstance();
    app_.viewController->showLoginDialog();
    auto dialogPage = [] {
        auto* d = DialogNavigationController::currentShowingDialog();
        return d && !d->viewControllers().empty() ? d->viewControllers().front().get() : nullptr;
    };
    ASSERT_TRUE(
        RunUntil([&] { return dynamic_cast<RUXOLoginViewController*>(dialogPage()) != nullptr; }));
    auto* login = dynamic_cast<RUXOLoginViewController*>(dialogPage());
    login->nicknameLabel->setText("demo");
    login->pswordLabel->setText("demo");
    login->loginButton->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    ASSERT_TRUE(RunUntil([&] {
        return session.isUserLogined() && !DialogNavigationController::currentShowingDialog() &&
               ui::RunningTransitionCount() == 0;
    }));
    app_.viewController->leftMenuVC->selectMenuItemAtIndex(session.isReviewing() ? 3 : 4);
    ASSERT_TRUE(RunUntil([&] {
        return dynamic_cast<MoreSettingsViewController*>(dialogPage()) &&
               ui::RunningTransitionCount() == 0;
    }));
    auto* settings = dynamic_cast<MoreSettingsViewController*>(dialogPage());
    plat::RunLoop::Main().RunFor(0.5);

    const ui::Letterbox box = window_->letterbox();
    auto inWindow = [&](ui::View* v) {
        const ui::Rect r = v->convertRectToView(v->bounds(), app_.window());
        return ui::Rect(box.x + r.origin.x * box.scale, box.y + r.origin.y * box.scale,
                        r.size.width * box.scale, r.size.height * box.scale);
    };
    std::map<bool, std::pair<int, int>> seen;  // animated → pictures in, pictures out
    ui::Rect area;                             // the question's, once asked
    // Animated, the most pictures of up to three rounds: on a machine loaded
    // by other tests the grabs of one round may come too late for a motion
    // of a quarter second; an alert that switches shows none in any round.
    for (bool animated : {false, true, true, true}) {
        if (animated && seen.count(true) && seen[true].first >= 2 && seen[true].second >= 2) break;
        SCOPED_TRACE(animated ? "animated" : "at once");
        ui::View::setAnimationsEnabled(animated);
        std::shared_ptr<ui::AlertView> question;
        // Its area is known once it is asked; the rounds after the first take
        // their first picture there before the click, so a loaded machine's
        // late first grab cannot miss the pop.
        std::optional<std::vector<std::uint8_t>> before;
        if (!area.IsEmpty()) before = Picture(grab, win_, area);
        Click(settings->_backBtnLogoutImg.get());
        ASSERT_TRUE(RunUntil([&] { return ui::AlertView::topAlert() != nullptr; }, 5));
        question = ui::AlertView::topAlert();
        EXPECT_EQ(question->title, "您确定要退出当前帐号吗？");
        const ui::Rect asked = inWindow(question.get());
        EXPECT_TRUE(area.IsEmpty() || asked == area) << "the question stands where it stood";
        area = asked;
        const int in = PicturesInBetween(
            grab, win_, area,
            [&] {
                return ui::RunningTransitionCount() == 0 && ui::View::runningAnimationCount() == 0;
            },
            std::move(before));
        ui::Button* cancel = nullptr;
        for (auto& v : question->subviews())
            if (auto* b = dynamic_cast<ui::Button*>(v.get()); b && b->tag() == 0) cancel = b;
        ASSERT_TRUE(cancel);
        Click(cancel);
        ASSERT_TRUE(RunUntil([&] { return ui::AlertView::topAlert() == nullptr; }, 5));
        const int out = PicturesInBetween(grab, win_, area, [&] {
            return !ui::AlertView::anyOnScreen() && ui::RunningTransitionCount() == 0 &&
                   ui::View::runningAnimationCount() == 0;
        });
        EXPECT_TRUE(session.isUserLogined()) << "取消 keeps the account";
        auto& most = seen[animated];
        most = {std::max(most.first, in), std::max(most.second, out)};
        std::printf("logout question %s: %d pictures in between as it appears, %d as it goes\n",
                    animated ? "animated" : "at once", in, out);
    }
    ui::View::setAnimationsEnabled(true);
    // At once, nothing between the pictures without and with the question,
    // the window's refreshes and the pictures read from the server agree.
    EXPECT_EQ(seen[false], std::make_pair(0, 0));
    // Its pop (0.25 s) and fade (0.2 s) at 30 pictures a second: several
    // pictures each, however late a loaded machine draws some of them.
    EXPECT_GE(seen[true].first, 2);
    EXPECT_GE(seen[true].second, 2);
}

}  // namespace

// The tour's still screens, read back from the window, against the golden
// pictures the headless tour draws (tests/client/TourGoldenTest.cpp).
TEST_F(ShowroomWindow, ShowsTheTourStillScreensAsTheirGoldenPictures) {
    testsupport::GoldenScene scene;
    // The partners' authorise pages are drawn by the web engine.
    const bool engine = ui::WebView::engineEnabled();
    ui::WebView::setEngineEnabled(true);
    struct Restore {
        bool on;
        ~Restore() { ui::WebView::setEngineEnabled(on); }
    } restore{engine};
    tourscreens::CheckTourGoldens(app_, [&](const std::string& picture, const std::string& golden) {
        // The window shows views where they are now: let slides end first
        // (the room's marquee never does; the still room hides it).
        plat::RunLoop::Main().RunUntil([] { return ui::View::runningAnimationCount() == 0; }, 3);
        tourscreens::StillRoom still(app_);
        EXPECT_TRUE(testsupport::MatchesGoldenImage(window_->ReadBack(), golden))
            << "window picture of " << picture;
    });
}
