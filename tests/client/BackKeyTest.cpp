// The desktop back key pressed while a dialog still moves: it closes the
// dialog from where it shows, a second press while the dialog leaves finds
// nothing more to go back from, and the dialog ends closed.
#include <gtest/gtest.h>

#include "app/DialogNavigationController.h"
#include "app/RUXOAppDelegate.h"
#include "client/DesktopWindow.h"
#include "platform/foundation/Clock.h"
#include "platform/ui/Transitions.h"
#include "tests/client/ClientLaunch.h"

namespace {

TEST(BackKey, ClosesADialogThatStillMoves) {
    clientlaunch::UseProgramResources();
    plat::ScopedVirtualClock clock;
    auto& loop = plat::RunLoop::Main();
    loop.Reset();
    auto window = std::make_shared<ui::Window>();
    window->makeKeyAndVisible();
    auto root = std::make_shared<ui::ViewController>();
    window->setRootViewController(root);
    RUXOAppDelegate app;  // not launched: no room to leave
    for (double after : {-1.0, 0.0, ui::kTransitionSeconds / 2}) {
        SCOPED_TRACE(after < 0 ? "in the turn it opens" : "while it rises");
        auto page = std::make_shared<ui::ViewController>();
        page->view()->setFrame(ui::Rect(0, 0, 500, 400));
        ASSERT_TRUE(showFormSheetDlg(root.get(), page, {500, 400}, true));
        auto* dialog = DialogNavigationController::currentShowingDialog();
        ASSERT_TRUE(dialog);
        ui::View* container = dialog->view()->superview();
        ui::View* cover = container->superview();
        if (after >= 0) {
            loop.RunOnce(0);
            loop.RunFor(after);
        }
        const ui::Point shown = container->presentationCenter();
        EXPECT_TRUE(client::GoBack(app));
        EXPECT_EQ(DialogNavigationController::currentShowingDialog(), nullptr);
        EXPECT_FALSE(client::GoBack(app));
        loop.RunOnce(0);
        // On from where it showed, or never shown at all.
        if (after < 0) {
            EXPECT_TRUE(cover->isHidden());
        } else {
            EXPECT_EQ(container->presentationCenter(), shown);
        }
        EXPECT_FALSE(cover->isUserInteractionEnabled());
        ASSERT_TRUE(loop.RunUntil([] { return ui::RunningTransitionCount() == 0; }, 5));
        EXPECT_EQ(root->presentedViewController(), nullptr);
        EXPECT_EQ(page->view()->window(), nullptr);
        EXPECT_EQ(window->subviews().size(), 1u);  // the root screen's view alone
    }
    loop.Reset();
}

}  // namespace
