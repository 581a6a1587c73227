// The toolkit tells screens that appear and disappear as their views come
// into and leave a window, keeps where each screen's appearance stands so no
// path sends a call twice or one without its pair, and takes the screen a
// full-screen presentation covers out of the window until it leaves.

#include <map>

#include "UiTestSupport.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/Transitions.h"

using namespace ui;

namespace {

class AppearanceForwardingTest : public UiTest {
  public:
    using UiTest::window;

    std::shared_ptr<Page> screen(const std::string& name) {
        auto p = std::make_shared<Page>(&log, name);
        p->logsLoad = false;
        p->marksAtOnce = true;
        return p;
    }
    // The window's root screen, settled, with the log cleared.
    std::shared_ptr<Page> showRoot() {
        auto root = screen("root");
        window->setRootViewController(root);
        log.clear();
        return root;
    }
    void settle() { ASSERT_TRUE(SettleMotion()); }
    void endTurn() { plat::RunLoop::Main().RunOnce(0); }

    Log log;
};

}  // namespace

// Views that come into or leave a window, directly or with an ancestor; the
// screens whose views they are hear will- before and did- after the move, not
// animated, outer screens first, and nothing when no window is involved.
TEST_F(AppearanceForwardingTest, ScreensHearTheirViewsComeAndGo) {
    struct Case {
        const char* name;
        std::function<void(AppearanceForwardingTest&, View* rootView)> run;
        Log expected;
    };
    std::shared_ptr<Page> a, b;
    std::shared_ptr<View> holder;
    const std::vector<Case> cases = {
        {"added to a view in the window, then removed",
         [&](AppearanceForwardingTest&, View* rootView) {
             rootView->addSubview(a->viewPtr());
             a->view()->removeFromSuperview();
         },
         {"a:willAppear(now)", "a:didAppear", "a:willDisappear(now)", "a:didDisappear"}},
        {"an ancestor holding two screens' views comes in, then goes",
         [&](AppearanceForwardingTest&, View* rootView) {
             holder->addSubview(a->viewPtr());
             a->view()->addSubview(b->viewPtr());
             EXPECT_TRUE(log.empty()) << "no window yet";
             rootView->addSubview(holder);
             holder->removeFromSuperview();
         },
         {"a:willAppear(now)", "b:willAppear(now)", "a:didAppear", "b:didAppear",
          "a:willDisappear(now)", "b:willDisappear(now)", "a:didDisappear", "b:didDisappear"}},
        {"moved within the window, and added again where it is: nothing more",
         [&](AppearanceForwardingTest& t, View* rootView) {
             rootView->addSubview(holder);
             rootView->addSubview(a->viewPtr());
             holder->addSubview(a->viewPtr());
             holder->addSubview(a->viewPtr());
             t.window->addSubview(a->viewPtr());
         },
         {"a:willAppear(now)", "a:didAppear"}},
        {"taken from one window to another",
         [&](AppearanceForwardingTest&, View* rootView) {
             rootView->addSubview(a->viewPtr());
             auto other = std::make_shared<Window>();
             other->addSubview(a->viewPtr());
             EXPECT_EQ(a->view()->window(), other.get());
             a->view()->removeFromSuperview();
         },
         {"a:willAppear(now)", "a:didAppear", "a:willDisappear(now)", "a:didDisappear",
          "a:willAppear(now)", "a:didAppear", "a:willDisappear(now)", "a:didDisappear"}},
        {"a container that sends the calls itself: one pair",
         [&](AppearanceForwardingTest&, View* rootView) {
             a->beginAppearanceTransition(true, false);
             rootView->addSubview(a->viewPtr());
             a->endAppearanceTransition();
             a->beginAppearanceTransition(true, false);
             a->endAppearanceTransition();
             a->beginAppearanceTransition(false, true);
             a->view()->removeFromSuperview();
             a->endAppearanceTransition();
             a->endAppearanceTransition();
         },
         {"a:willAppear(now)", "a:didAppear", "a:willDisappear", "a:didDisappear"}},
        {"a transition turned back: the first ends before the second starts",
         [&](AppearanceForwardingTest&, View*) {
             a->beginAppearanceTransition(true, true);
             a->beginAppearanceTransition(false, true);
             a->endAppearanceTransition();
         },
         {"a:willAppear", "a:didAppear", "a:willDisappear", "a:didDisappear"}},
        {"a child screen hears its parent's calls after it",
         [&](AppearanceForwardingTest&, View* rootView) {
             a->addChildViewController(b);
             a->view()->addSubview(b->viewPtr());
             rootView->addSubview(a->viewPtr());
             a->beginAppearanceTransition(false, true);
             a->endAppearanceTransition();
         },
         {"a:willAppear(now)", "b:willAppear(now)", "a:didAppear", "b:didAppear", "a:willDisappear",
          "b:willDisappear", "a:didDisappear", "b:didDisappear"}},
        {"where the device does not forward, nothing",
         [&](AppearanceForwardingTest&, View* rootView) {
             auto& device = Device::currentDevice();
             device.forwardsAppearanceToChildren = false;
             a->addChildViewController(b);
             a->view()->addSubview(b->viewPtr());
             rootView->addSubview(a->viewPtr());
             a->beginAppearanceTransition(true, false);
             a->endAppearanceTransition();
             device.forwardsAppearanceToChildren = true;
         },
         {"a:willAppear(now)", "a:didAppear"}},
        {"on a system before 5.0, nothing",
         [&](AppearanceForwardingTest&, View* rootView) {
             auto& device = Device::currentDevice();
             const std::string version = device.systemVersion;
             device.systemVersion = "4.3";
             a->addChildViewController(b);
             a->view()->addSubview(b->viewPtr());
             rootView->addSubview(a->viewPtr());
             a->beginAppearanceTransition(true, false);
             a->endAppearanceTransition();
             device.systemVersion = version;
         },
         {"a:willAppear(now)", "a:didAppear"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto root = showRoot();
        a = screen("a"), b = screen("b");
        holder = std::make_shared<View>(Rect(0, 0, 500, 400));
        c.run(*this, root->view());
        EXPECT_EQ(log, c.expected);
        ExpectPaired(log);
        log.clear();
    }
}

// Screens that a transition shows hear exactly its calls, at its start and
// end, whatever views it adds to the window and when.
TEST_F(AppearanceForwardingTest, TransitionsKeepTheirOwnCalls) {
    struct Case {
        const char* name;
        std::function<void(AppearanceForwardingTest&, Page& root)> run;
        Log expected;
    };
    const std::vector<Case> cases = {
        {"a sheet presented and dismissed",
         [](AppearanceForwardingTest& t, Page& root) {
             auto s = t.screen("s");
             s->modalPresentationStyle = ModalPresentationStyle::FormSheet;
             ASSERT_TRUE(root.presentViewController(s, true));
             EXPECT_TRUE(t.log.empty()) << "in the window, but not shown before the turn ends";
             t.settle();
             s->dismissViewControllerAnimated(true);
             t.settle();
         },
         {"s:willAppear", "s:didAppear", "s:willDisappear", "s:didDisappear"}},
        {"a navigation presented, a page pushed and popped",
         [](AppearanceForwardingTest& t, Page& root) {
             auto nav = std::make_shared<NavigationController>(t.screen("p"));
             nav->modalPresentationStyle = ModalPresentationStyle::FormSheet;
             ASSERT_TRUE(root.presentViewController(nav, true));
             t.settle();
             nav->pushViewController(t.screen("q"), true);
             t.settle();
             nav->popViewControllerAnimated(false);
             nav->dismissViewControllerAnimated(false);
         },
         {"p:willAppear", "p:didAppear", "p:willDisappear", "q:willAppear", "p:didDisappear",
          "q:didAppear", "q:willDisappear(now)", "q:didDisappear", "p:willAppear(now)",
          "p:didAppear", "p:willDisappear(now)", "p:didDisappear"}},
        {"a popover shown and dismissed",
         [](AppearanceForwardingTest& t, Page& root) {
             auto popover = std::make_shared<PopoverController>(t.screen("o"));
             popover->presentPopoverFromRect(Rect(10, 10, 20, 20), root.view(),
                                             PopoverArrowDirectionUp, true);
             EXPECT_TRUE(t.log.empty());
             t.settle();
             popover->dismissPopoverAnimated(true);
             t.settle();
         },
         {"o:willAppear", "o:didAppear", "o:willDisappear", "o:didDisappear"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto root = showRoot();
        c.run(*this, *root);
        EXPECT_EQ(log, c.expected);
        ExpectPaired(log);
        log.clear();
    }
}

// A full-screen presentation over a screen whose view holds another screen's
// (a tab): once the presentation has come in, the covered view leaves the
// window and the tab hears that it disappears; the dismissal puts the view
// back in its place among its siblings with its frame, and the tab appears.
TEST_F(AppearanceForwardingTest, ACoveredScreenLeavesTheWindowUntilItsCoverLeaves) {
    struct Case {
        const char* name;
        bool animated;
        // The view beneath it in the same superview goes while it is out.
        bool belowGoes;
    };
    const Case cases[] = {
        {"animated", true, false},
        {"at once", false, false},
        {"the view beneath it removed meanwhile", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto root = showRoot();
        // The covered screen's view sits between two others of the root's.
        auto below = std::make_shared<View>(Rect(0, 0, 10, 10));
        auto above = std::make_shared<View>(Rect(0, 0, 10, 10));
        auto host = screen("host"), tab = screen("tab"), cover = screen("cover");
        View* container = root->view();
        container->addSubview(below);
        container->addSubview(host->viewPtr());
        container->addSubview(above);
        host->view()->setFrame(Rect(30, 40, 300, 200));
        host->view()->addSubview(tab->viewPtr());
        ViewPtr hostView = host->viewPtr();
        const size_t at = size_t(hostView->indexInSuperview());
        log.clear();

        ASSERT_TRUE(host->presentViewController(cover, c.animated));
        if (c.animated) {
            endTurn();
            EXPECT_EQ(hostView->window(), window.get()) << "still in sight while the cover comes";
            settle();
        }
        EXPECT_EQ(log, (Log{"host:willDisappear" + std::string(c.animated ? "" : "(now)"),
                            "cover:willAppear" + std::string(c.animated ? "" : "(now)"),
                            "cover:didAppear", "host:didDisappear", "tab:willDisappear(now)",
                            "tab:didDisappear"}));
        EXPECT_EQ(hostView->superview(), nullptr);
        EXPECT_EQ(hostView->owningController(), host.get()) << "nothing is freed";
        log.clear();

        // A memory warning spares what the cover took out: it shows again.
        Application::sharedApplication().simulateMemoryWarning();
        EXPECT_TRUE(host->isViewLoaded());
        EXPECT_EQ(tab->view()->superview(), hostView.get());

        if (c.belowGoes) below->removeFromSuperview();
        const size_t index = c.belowGoes ? at - 1 : at;
        host->dismissViewControllerAnimated(c.animated);
        if (c.animated) endTurn();
        EXPECT_EQ(hostView->superview(), container) << "back as the dismissal starts";
        EXPECT_EQ(size_t(hostView->indexInSuperview()), index);
        EXPECT_EQ(container->subviews().at(index + 1), above);
        EXPECT_EQ(hostView->frame(), Rect(30, 40, 300, 200));
        settle();
        const std::string now = c.animated ? "" : "(now)";
        EXPECT_EQ(log,
                  (Log{"cover:willDisappear" + now, "host:willAppear" + now, "tab:willAppear(now)",
                       "tab:didAppear", "cover:didDisappear", "host:didAppear"}));
        ExpectPaired(log);
        log.clear();
    }
}

// Interruptions of a cover: a dismissal while it still comes in, the
// presenter let go of while it covers, and the window closed under it.
TEST_F(AppearanceForwardingTest, InterruptedCoversPutTheScreenBackOnce) {
    // A dismissal asked while the cover still comes in: it ends where it
    // stands, and the covered view, out for that moment, is back in place.
    {
        SCOPED_TRACE("dismissed while coming in");
        auto root = showRoot();
        auto tab = screen("tab"), cover = screen("cover");
        root->view()->addSubview(tab->viewPtr());
        log.clear();
        ASSERT_TRUE(root->presentViewController(cover, true));
        endTurn();
        RunFor(kTransitionSeconds / 2);
        cover->dismissViewControllerAnimated(true);
        settle();
        EXPECT_EQ(root->view()->superview(), window.get());
        EXPECT_EQ(root->view()->indexInSuperview(), 0);
        EXPECT_EQ(tab->view()->window(), window.get());
        EXPECT_EQ(window->subviews().size(), 1u);
        ExpectPaired(log);
        EXPECT_EQ(log.back(), "root:didAppear");
        EXPECT_EQ(std::count(log.begin(), log.end(), "tab:didAppear"), 1);
    }
    // The presenter (a child screen) let go of while it covers its parent:
    // the parent's view comes back once the turn ends, and it appears.
    {
        SCOPED_TRACE("presenter let go of");
        auto root = showRoot();
        auto parent = screen("parent"), tab = screen("tab");
        auto child = screen("child");
        parent->addChildViewController(child);
        root->view()->addSubview(parent->viewPtr());
        parent->view()->addSubview(tab->viewPtr());
        ViewPtr parentView = parent->viewPtr();
        ASSERT_TRUE(child->presentViewController(screen("cover"), false));
        EXPECT_EQ(parentView->superview(), nullptr);
        log.clear();
        child->removeFromParentViewController();
        child.reset();
        EXPECT_EQ(parentView->superview(), nullptr) << "not while the presenter is freed";
        endTurn();
        EXPECT_EQ(parentView->superview(), root->view());
        EXPECT_EQ(log, (Log{"parent:willAppear(now)", "tab:willAppear(now)", "tab:didAppear",
                            "parent:didAppear"}));
        EXPECT_EQ(window->subviews().size(), 1u) << "the cover went with its presenter";
    }
    // The window closed while covered: nothing goes back anywhere, and the
    // dismissal still ends.
    {
        SCOPED_TRACE("window closed");
        auto root = showRoot();
        auto tab = screen("tab"), cover = screen("cover");
        root->view()->addSubview(tab->viewPtr());
        ASSERT_TRUE(root->presentViewController(cover, false));
        window.reset();
        root->dismissViewControllerAnimated(true);
        settle();
        EXPECT_EQ(root->presentedViewController(), nullptr);
        EXPECT_EQ(root->view()->superview(), nullptr);
        EXPECT_EQ(tab->view()->superview(), root->view());
        ExpectPaired(log);
        window = std::make_shared<Window>();
        window->makeKeyAndVisible();
    }
}
