/*
 * Exercises notice panels, sheet dialogs, toast and progress overlays, text field insets and bar
 * artwork on live views, reading back frames, tap results and rendered pixels. The notice tests
 * load a panel, fill it through one setup call, show it and count what its delegate hears. The
 * sheet tests present from root through helper functions and then reach the dialog through the
 * shared record behind DialogNavigationController::currentShowingDialog(). Animated steps advance
 * only while the run loop is turned, so geometry is read after SettleTransitions, RunFor or
 * RunOnce. Tests that present several dialogs dismiss each one before root presents the next.
 */
#include <functional>
#include <utility>
#include <vector>

#include "AppTestSupport.h"
#include "app/BaseViews.h"
#include "app/DialogNavigationController.h"
#include "app/RUXONoticeView.h"
#include "platform/ui/Render.h"

using DialogsTest = AppTest;

namespace {

// Counts what the notice reports. The outside callback returns whether it dealt with the tap: on
// false the notice goes on to report a plain cancel, so one tap outside raises either outside or
// cancels, not both. The counter stays at 0 for an unanswered call, which keeps the two outcomes
// apart in the tests.
struct NoticeDelegate : RUXONoticeViewDelegate {
    bool answersOutside = false;
    int cancels = 0, confirms = 0, outside = 0;
    void clickedCancelButton(RUXONoticeView*) override { ++cancels; }
    void clickedConfirmButton(RUXONoticeView*) override { ++confirms; }
    bool clickedCancelButtonByOutContentView(RUXONoticeView*) override {
        if (!answersOutside) return false;
        ++outside;
        return true;
    }
};

// Builds the body of a notice: a plain view of the given size with a label filling it. The panel's
// size is worked out from this view's size, so the tests choose w and h to get round sums.
std::shared_ptr<ui::View> Content(double w, double h) {
    auto c = std::make_shared<ui::View>(ui::Rect(0, 0, w, h));
    auto l = std::make_shared<ui::Label>(ui::Rect(0, 0, w, h));
    l->setText("您的余额不足哦～\n首次充值，豪华大礼包免费送");
    // Zero lifts the line limit; the text holds a line break and needs two lines.
    l->setNumberOfLines(0);
    l->setTextAlignment(ui::TextAlignment::Center);
    l->setFont(ui::Font::System(18));
    c->addSubview(l);
    return c;
}

}  // namespace

// The panel is the 300-point content plus 10 on each side, so 320 wide. Its height is a top strip,
// the content and a bottom strip: 40 on top with a title or 20 without, 60 below when a button
// text is given or 20 when none is. With a title and one button that makes 40 + 150 + 60 = 250.
TEST_F(DialogsTest, NoticeLayoutByTitleAndButtons) {
    struct Case {
        // An absent text is passed as nullopt. When just one button text is given the other button
        // is hidden; when both are absent neither is hidden.
        std::optional<std::string> title, cancel, confirm;
        double height;
        bool cancelShown, confirmShown;
    } cases[] = {
        {"标题", "取消", "确定", 40 + 150 + 60, true, true},
        {std::nullopt, std::nullopt, std::nullopt, 20 + 150 + 20, true,
         true},  // buttons as the file has them
        {"标题", "关闭", std::nullopt, 40 + 150 + 60, true, false},
        {std::nullopt, std::nullopt, "马上充值", 20 + 150 + 60, false, true},
    };
    auto parent = std::make_shared<ui::View>(ui::Rect(0, 0, 1024, 768));
    for (auto& c : cases) {
        // Passed to the notice by address, so it is declared first and destroyed after the notice.
        // Both are made anew for each case, so no hidden flag or moved button carries over from
        // the case before.
        NoticeDelegate d;
        auto notice = RUXONoticeView::loadFromNib();
        notice->setSuperViewTitleContentView(parent.get(), c.title, Content(300, 150), c.cancel,
                                             c.confirm, 11, &d);
        ui::Rect p = notice->noticeView->frame();
        EXPECT_EQ(p.Width(), 320);
        EXPECT_EQ(p.Height(), c.height);
        EXPECT_EQ(notice->contentView->frame(), ui::Rect(10, c.title ? 40 : 20, 300, 150));
        EXPECT_EQ(!notice->cancelButton->isHidden(), c.cancelShown);
        EXPECT_EQ(!notice->confirmButton->isHidden(), c.confirmShown);
        // A lone button moves to the middle of the panel, 320 / 2 = 160. The case without any
        // button text skips all three position checks.
        if (c.cancel && !c.confirm) {
            EXPECT_EQ(notice->cancelButton->center().x, 160);
        }
        if (c.confirm && !c.cancel) {
            EXPECT_EQ(notice->confirmButton->center().x, 160);
        }
        if (c.cancel && c.confirm) {  // side by side, inside the panel
            EXPECT_LE(notice->cancelButton->frame().MaxX(), notice->confirmButton->frame().MinX());
            EXPECT_GE(notice->cancelButton->frame().MinX(), 0);
            EXPECT_LE(notice->confirmButton->frame().MaxX(), 320);
        }
        if (c.confirm) {
            EXPECT_EQ(notice->confirmButton->currentTitle(), c.confirm);
        }
        EXPECT_EQ(notice->noticeMode, 11);
        // The frame image sits under everything, 8 points larger than the panel.
        auto* frame = dynamic_cast<ui::ImageView*>(notice->noticeView->subviews()[0].get());
        // Has to stop the test here, because the next check reads through the pointer.
        ASSERT_TRUE(frame);
        // Four points show on each side, so a 250-point panel gets art of 328 x 258.
        EXPECT_EQ(frame->frame().size, (ui::Size{328, c.height + 8}));
        EXPECT_TRUE(
            notice->noticeView->viewWithTag(RUXONoticeView::kPanelBackgroundTag)->isHidden());
    }
}

TEST_F(DialogsTest, NoticeOverPortraitParentIsLaidOutLandscapeAndNilArgumentsDoNothing) {
    NoticeDelegate d;
    auto portrait = std::make_shared<ui::View>(ui::Rect(0, 0, 768, 1024));
    auto notice = RUXONoticeView::loadFromNib();
    notice->setSuperViewTitleContentView(portrait.get(), "t", Content(100, 50), "a", "b", 1, &d);
    // The parent's 768 x 1024 is swapped: the longer side becomes the width whichever way the
    // parent stands.
    EXPECT_EQ(notice->frame(), ui::Rect(0, 0, 1024, 768));

    auto empty = RUXONoticeView::loadFromNib();
    // Each call lacks one required argument, first the parent and then the content. Both must
    // return before anything is stored, so that neither superView nor the delegate is left half
    // set.
    empty->setSuperViewTitleContentView(nullptr, "t", Content(100, 50), "a", "b", 1, &d);
    empty->setSuperViewTitleContentView(portrait.get(), "t", nullptr, "a", "b", 1, &d);
    EXPECT_EQ(empty->superView, nullptr);
    EXPECT_EQ(empty->delegate, nullptr);
    // With no parent stored there is nothing to attach to, so showing leaves the view without a
    // superview.
    empty->showNoticeView();
    EXPECT_EQ(empty->superview(), nullptr);
}

TEST_F(DialogsTest, NoticeButtonsAndTheDimmedArea) {
    // Runs the same taps with a delegate that declines the outside tap and with one that answers
    // it. The final counts differ only in which counter takes that tap.
    for (bool answers : {false, true}) {
        NoticeDelegate d;
        d.answersOutside = answers;
        auto notice = RUXONoticeView::loadFromNib();
        notice->setSuperViewTitleContentView(root->view(), "提示", Content(300, 100), "取消",
                                             "确定", 3, &d);
        notice->showNoticeView();
        EXPECT_TRUE(ui::Tap(notice->confirmButton.get()));
        EXPECT_EQ(d.confirms, 1);
        EXPECT_EQ(notice->superview(), root->view());  // the delegate decides when it goes
        EXPECT_TRUE(ui::TapAt(notice->noticeView.get(), {5, 5}));  // on the panel: nothing
        // The sum is checked before the dimmed area is tapped, so a cancel counted below can come
        // only from that tap.
        EXPECT_EQ(d.cancels + d.outside, 0);
        EXPECT_TRUE(ui::TapAt(notice.get(), {20, 20}));  // the dimmed area
        // Answered, the tap ends at the outside callback; declined, it falls through to
        // clickedCancelButton.
        EXPECT_EQ(d.outside, answers ? 1 : 0);
        EXPECT_EQ(d.cancels, answers ? 0 : 1);
        // Removal takes effect within the call: the superview is gone without a turn of the run
        // loop.
        notice->dismissNoticeView();
        EXPECT_EQ(notice->superview(), nullptr);
    }
}

TEST_F(DialogsTest, PictureOfANoticeDialogWithChineseTexts) {
    NoticeDelegate d;
    auto notice = RUXONoticeView::loadFromNib();
    notice->setSuperViewTitleContentView(root->view(), "首次充值", Content(360, 120), std::nullopt,
                                         "马上充值", 11, &d);
    notice->showNoticeView();
    gfx::ImagePtr img = ui::RenderView(root->view());
    ASSERT_TRUE(img);
    // The PNG is for looking at by eye; the checks below work on the pixels in memory.
    EXPECT_TRUE(img->WritePNG(OutputPath("notice_dialog.png")));
    // Title ink (dark grey glyphs) in the title strip of the centred panel.
    ui::Rect title =
        notice->titleLabel->convertRectToView(notice->titleLabel->bounds(), root->view());
    // Counts pixels in the title's rectangle whose red byte, the top one of the packed value, is
    // below 128. The rectangle was converted to root's coordinates because the picture was drawn
    // from root's view.
    int ink = 0;
    for (int y = int(title.MinY()); y < int(title.MaxY()); ++y)
        for (int x = int(title.MinX()); x < int(title.MaxX()); ++x)
            ink += (img->PixelAt(x, y) >> 24) < 128;
    EXPECT_GT(ink, 40);
    EXPECT_LT(img->PixelAt(5, 5) >> 24, 140u);  // dimmed around the panel
}

// Follows one form sheet from opening through a push and a pop to its close button, checking the
// frame around it and the bar buttons at each stage.
TEST_F(DialogsTest, DialogFrameButtonsCloseAndRecord) {
    auto first = std::make_shared<RUXOBaseViewController>();
    first->view()->setFrame(ui::Rect(0, 0, 500, 400));
    ASSERT_TRUE(showFormSheetDlg(root.get(), first, {500, 400}, true));
    auto* dialog = DialogNavigationController::currentShowingDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(root->presentedViewController(), dialog);
    // The sheet was presented with animation, so the sizes and centres below are read only after
    // the transition has ended.
    EXPECT_TRUE(SettleTransitions());
    EXPECT_EQ(dialog->navigationBar()->barStyle, ui::BarStyle::Black);
    // The dialog's view sits in a container that also holds the frame art. The art is the first
    // subview, so it is drawn beneath the dialog.
    ui::View* container = dialog->view()->superview();
    EXPECT_EQ(dialog->view()->frame().size, (ui::Size{500, 400}));
    EXPECT_EQ(dialog->view()->center(), container->bounds().Center());
    EXPECT_EQ(dialog->view()->autoresizingMask(), 45u);
    auto* frameArt = dynamic_cast<ui::ImageView*>(container->subviews()[0].get());
    ASSERT_TRUE(frameArt);
    EXPECT_FALSE(frameArt->isHidden());
    // 500 + 8 by 400 + 8: the art reaches four points past the dialog on every side.
    EXPECT_EQ(frameArt->frame().size, (ui::Size{508, 408}));
    // Starts at 1 to pass over the art just checked; any other image view in the container has to
    // be hidden, or two frames would be drawn.
    for (size_t i = 1; i < container->subviews().size(); ++i)
        if (dynamic_cast<ui::ImageView*>(container->subviews()[i].get())) {
            EXPECT_TRUE(container->subviews()[i]->isHidden());  // the sheet's own frame
        }
    // The first screen has a close button on the right and no back button, since there is nothing
    // to go back to. The pushed screen below gets the left one.
    EXPECT_TRUE(first->navigationItem().rightBarButtonItem);
    EXPECT_FALSE(first->navigationItem().leftBarButtonItem);

    auto second = std::make_shared<RUXOBaseViewController>();
    dialog->pushViewController(second, true);
    // The push has to finish before the back button is tapped, as the tap looks up the bar's
    // current left item.
    ASSERT_TRUE(SettleTransitions());
    EXPECT_EQ(second->modalTransitionStyle, ui::ModalTransitionStyle::CrossDissolve);
    EXPECT_TRUE(second->navigationItem().leftBarButtonItem);
    EXPECT_TRUE(ui::Tap(dialog->navigationBar()->leftItemView()));  // back
    EXPECT_TRUE(SettleTransitions());
    EXPECT_EQ(dialog->topViewController(), first.get());

    EXPECT_TRUE(ui::Tap(dialog->navigationBar()->rightItemView()));  // close
    // The record is cleared by the tap itself, before the closing animation runs; root lets go of
    // the dialog by the time the transition has settled.
    EXPECT_EQ(DialogNavigationController::currentShowingDialog(), nullptr);
    EXPECT_TRUE(SettleTransitions());
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

// The record names the dialog made last: an older one going away leaves it;
// the close button clears it whichever dialog it names.
TEST_F(DialogsTest, TheRecordFollowsTheNewestDialog) {
    // Constructing a dialog is enough to enter it in the record; neither of these is ever
    // presented.
    auto older =
        std::make_shared<DialogNavigationController>(std::make_shared<RUXOBaseViewController>());
    auto newer =
        std::make_shared<DialogNavigationController>(std::make_shared<RUXOBaseViewController>());
    EXPECT_EQ(DialogNavigationController::currentShowingDialog(), newer.get());
    older.reset();
    EXPECT_EQ(DialogNavigationController::currentShowingDialog(), newer.get());
    // Building it again makes this the newest dialog, so newer now closes while the record names
    // another one.
    older =
        std::make_shared<DialogNavigationController>(std::make_shared<RUXOBaseViewController>());
    newer->onCloseDialog(nullptr);  // not presented: only the record
    EXPECT_EQ(DialogNavigationController::currentShowingDialog(), nullptr);
    // Destroying both with the record already empty must leave it empty.
    older.reset();
    newer.reset();
    EXPECT_EQ(DialogNavigationController::currentShowingDialog(), nullptr);
}

// The dialog frame is the controller that is presented, so the transition a
// caller gives its screen (most ask for the cross-dissolve) must reach it.
TEST_F(DialogsTest, DialogFrameTakesItsScreensTransitionStyle) {
    using Style = ui::ModalTransitionStyle;
    using Helper = std::function<bool(const std::shared_ptr<ui::ViewController>&)>;
    // Wraps helpers with different parameter lists in one signature, so each runs through the same
    // checks. None animates, so the presented controller can be read straight after the call.
    const std::pair<const char*, Helper> helpers[] = {
        {"form sheet",
         [&](auto& vc) {
             return showFormSheetDlg(root.get(), vc, {500, 400}, false);
         }},
        {"page sheet",
         [&](auto& vc) {
             return showFormSheetDlg(root.get(), vc, {708, 748}, false,
                                     ui::ModalPresentationStyle::PageSheet);
         }},
        {"form sheet 2",
         [&](auto& vc) {
             return showFormSheetDlg2(root.get(), vc, {500, 400}, false);
         }},
        {"navigation sheet", [&](auto& vc) { return showNaviModalDlg(root.get(), vc, false); }},
    };
    for (const auto& [name, show] : helpers)
        for (Style style : {Style::CrossDissolve, Style::CoverVertical}) {
            auto screen = std::make_shared<RUXOBaseViewController>();
            screen->view()->setFrame(ui::Rect(0, 0, 500, 400));
            // Set before the helper runs, because the dialog takes the style over during that
            // call. Two styles are tried since a helper that ignored the screen's choice could
            // still match one of them by its default.
            screen->modalTransitionStyle = style;
            ASSERT_TRUE(show(screen)) << name;
            ui::ViewController* dialog = root->presentedViewController();
            ASSERT_EQ(dialog, DialogNavigationController::currentShowingDialog()) << name;
            EXPECT_EQ(dialog->modalTransitionStyle, style) << name;
            // Root must be free again before the next helper presents from it.
            root->dismissViewControllerAnimated(false);
            ASSERT_EQ(root->presentedViewController(), nullptr) << name;
        }
}

// The helpers present first and frame the dialog after, in the same turn:
// the dialog shows nowhere until its slide starts, rises from below the
// screen straight to that frame, and rests there.
TEST_F(DialogsTest, AnimatedDialogsRiseToTheFrameTheHelpersSet) {
    // The table holds plain function pointers, which carry no default arguments. Small lambdas
    // without captures adapt two of the helpers to the four parameters, while showFormSheetDlg2
    // already fits.
    struct Case {
        const char* name;
        bool (*show)(ui::ViewController*, const std::shared_ptr<ui::ViewController>&, gfx::Size,
                     bool);
    } cases[] = {
        {"form sheet", [](ui::ViewController* p, const std::shared_ptr<ui::ViewController>& vc,
                          gfx::Size s, bool a) { return showFormSheetDlg(p, vc, s, a); }},
        {"form sheet 2", &showFormSheetDlg2},
        {"page sheet", [](ui::ViewController* p, const std::shared_ptr<ui::ViewController>& vc,
                          gfx::Size s, bool a) { return showNaviModalDlg(p, vc, s, a); }},
    };
    const double height = window->bounds().size.height;
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto page = std::make_shared<RUXOBaseViewController>();
        page->view()->setFrame(ui::Rect(0, 0, 500, 400));
        ASSERT_TRUE(c.show(root.get(), page, {500, 400}, true));
        auto* dialog = DialogNavigationController::currentShowingDialog();
        ASSERT_TRUE(dialog);
        ui::View* container = dialog->view()->superview();
        // Read before the first turn of the run loop: the helper has already set the final frame,
        // and the slide must end exactly there.
        const ui::Rect rest = container->frame();
        // The top edge as shown during the slide. The container's frame already holds the resting
        // place, so the moving centre is used instead: a centre at 600 with a height of 400 puts
        // the top at 400.
        const auto shownTop = [&] {
            return container->presentationCenter().y - container->bounds().size.height / 2;
        };
        EXPECT_TRUE(container->superview()->isHidden());
        // One turn without waiting starts the slide. Before it the container's parent is hidden,
        // so the resting frame never flashes up; after it the dialog is visible but still wholly
        // below the screen.
        plat::RunLoop::Main().RunOnce(0);
        EXPECT_FALSE(container->superview()->isHidden());
        EXPECT_GE(shownTop(), height);
        double last = shownTop(), largest = 0;
        // Steps one sixtieth of a second at a time and keeps the longest upward move. The top's y
        // shrinks as the dialog rises, so last - shownTop() is positive.
        while (ui::RunningTransitionCount() > 0) {
            RunFor(1.0 / 60);
            largest = std::max(largest, last - shownTop());
            last = shownTop();
        }
        EXPECT_EQ(container->presentationCenter(), rest.Center());
        EXPECT_EQ(container->frame(), rest);
        if (std::string(c.name) == "form sheet") {
            // The frame's shadow follows the dialog's resting frame, rounded.
            EXPECT_EQ(container->layer().shadowPath, dialog->view()->frame());
            EXPECT_EQ(container->layer().shadowPathCornerRadius, 4);
            EXPECT_GT(container->layer().shadowOpacity, 0);
        }
        // No single step may cover a fifth of the way. With a window 768 high and a resting top at
        // 184, the limit is 584 / 5 = 116.8 points.
        EXPECT_LT(largest, (height - rest.MinY()) / 5);  // a slide, no jump
        root->dismissViewControllerAnimated(false);
    }
}

// The form sheet's frame casts its shadow on the dimmed screen: a band past
// the frame art, darkest at the dialog, fading over the blur to the dim
// ground, moved down by the sheet's offset.
TEST_F(DialogsTest, TheDialogFrameCastsABlurredShadow) {
    auto page = std::make_shared<RUXOBaseViewController>();
    page->view()->setFrame(ui::Rect(0, 0, 500, 400));
    ASSERT_TRUE(showFormSheetDlg(root.get(), page, {500, 400}, false));
    auto* dialog = DialogNavigationController::currentShowingDialog();
    ASSERT_TRUE(dialog);
    plat::RunLoop::Main().RunOnce(0);
    ui::View* container = dialog->view()->superview();
    // Converted to window coordinates, because both pictures are drawn from the window.
    const ui::Rect at = dialog->view()->convertRectToView(dialog->view()->bounds(), nullptr);
    auto red = [](const gfx::ImagePtr& img, int x, int y) { return int(img->PixelAt(x, y) >> 24); };
    const gfx::ImagePtr shadowed = ui::RenderView(window.get());
    ASSERT_TRUE(shadowed);
    const double opacity = container->layer().shadowOpacity;
    // Draws the same scene without the shadow and then puts the opacity back. Subtracting the two
    // pictures leaves just what the shadow adds, whatever lies beneath it.
    container->layer().shadowOpacity = 0;
    const gfx::ImagePtr bare = ui::RenderView(window.get());
    container->layer().shadowOpacity = opacity;
    const int left = int(at.MinX()), mid = int(at.MidY()), bottom = int(at.MaxY());
    // Leftwards from just past the frame art (4 points): darker than the
    // bare ground, lighter with each pixel, then the ground itself.
    std::vector<int> darkness;
    // The art covers left - 4 to left - 1, so left - 5 is the first pixel outside it. Twenty
    // pixels are sampled, ending at left - 24, where the shadow must have faded to nothing.
    for (int x = left - 5; x >= left - 24; --x)
        darkness.push_back(red(bare, x, mid) - red(shadowed, x, mid));
    EXPECT_GT(darkness.front(), 4);
    for (size_t i = 1; i < darkness.size(); ++i) EXPECT_LE(darkness[i], darkness[i - 1]) << i;
    EXPECT_EQ(darkness.back(), 0);
    // Inside the dialog nothing changes.
    for (int x = left + 10; x < int(at.MaxX()) - 10; x += 37)
        EXPECT_EQ(shadowed->PixelAt(x, mid), bare->PixelAt(x, mid)) << x;
    // Moved down: darker below the frame than as far above it.
    const int top = int(at.MinY());
    // Both samples are the seventh pixel out: the first one below the dialog is bottom itself, the
    // first one above is top - 1. At equal distance, only the downward offset can make the lower
    // one darker.
    EXPECT_GT(red(bare, int(at.MidX()), bottom + 6) - red(shadowed, int(at.MidX()), bottom + 6),
              red(bare, int(at.MidX()), top - 7) - red(shadowed, int(at.MidX()), top - 7));
    root->dismissViewControllerAnimated(false);
}

TEST_F(DialogsTest, OverlaysAndTextField) {
    ui::View* v = root->view();
    {
        // The toast object goes out of scope straight after show(); the message has to stay on the
        // view without it.
        ToastView toast(v, "分享成功");
        toast.show();
    }
    auto toasts = Toasts(v);
    ASSERT_EQ(toasts, std::vector<std::string>{"分享成功"});
    auto* hud = dynamic_cast<ui::ProgressHUD*>(v->viewWithTag(ToastView::kTag));
    EXPECT_EQ(hud->mode, ui::ProgressHUD::Mode::Text);
    EXPECT_EQ(hud->yOffset, 140);
    EXPECT_EQ(hud->detailsLabelFont.size, 16);
    EXPECT_TRUE(hud->bClickOutSideToClose);
    window->sendTouch({20, 20}, ui::TouchPhase::Began);  // a tap hides it at once
    window->sendTouch({20, 20}, ui::TouchPhase::Ended);
    // Gives the hiding time to finish before the view is searched again.
    RunFor(0.4);
    EXPECT_TRUE(Toasts(v).empty());

    ProgressView progress(v);
    progress.show("上传中");
    ASSERT_TRUE(progress.getProgressView());
    EXPECT_EQ(progress.getProgressView()->frame(), ui::Rect(0, 15, 150, 9));
    EXPECT_EQ(progress.hud()->mode, ui::ProgressHUD::Mode::CustomView);
    progress.getProgressView()->setProgress(0.5);
    progress.hide();
    RunFor(0.4);
    // The progress object still holds its hud after hiding; only the link to the parent view is
    // gone.
    EXPECT_EQ(progress.hud()->superview(), nullptr);

    RUXOUITextField field(ui::Rect(0, 0, 200, 40));
    // Text is inset by 10 on the left and 25 on the right: 200 - 10 - 25 = 165. The second
    // rectangle starts at x = 5 and gives 5 + 10 = 15 and 100 - 35 = 65, with y and height kept.
    EXPECT_EQ(field.textRectForBounds(ui::Rect(0, 0, 200, 40)), ui::Rect(10, 0, 165, 40));
    EXPECT_EQ(field.editingRectForBounds(ui::Rect(5, 2, 100, 30)), ui::Rect(15, 2, 65, 30));
}

TEST_F(DialogsTest, BarAndPatternArtwork) {
    InstallCustomizedNavigationBar();
    auto bar = std::make_shared<ui::NavigationBar>();
    bar->setFrame(ui::Rect(0, 0, 100, 44));
    gfx::ImagePtr img = ui::RenderView(bar.get());
    EXPECT_EQ(img->PixelAt(50, 20), 0x22242CFFu);  // "top-bg"
    // The hook is static and serves every navigation bar, so it is removed here to keep it out of
    // later tests in the same process.
    ui::NavigationBar::setDrawHook(nullptr);

    auto bg = std::make_shared<UIBgView>(ui::Rect(0, 0, 40, 40));
    img = ui::RenderView(bg.get());
    EXPECT_EQ(img->PixelAt(0, 0), 0xE4E0DAFFu);  // "bg1" repeats from the origin
    EXPECT_EQ(img->PixelAt(2, 0), 0xF2F0ECFFu);
    EXPECT_EQ(img->PixelAt(16, 16), 0xE4E0DAFFu);
}
