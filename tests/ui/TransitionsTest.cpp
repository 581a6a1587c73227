// Pushes, pops, popovers and row deselection on the virtual clock: where the
// moving views show at the start, half way and at the end, and when the
// appearance and delegate calls come; then what interrupts them.
#include <map>

#include "MotionTable.h"
#include "UiTestSupport.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Transitions.h"
#include "platform/ui/ViewController.h"

using namespace ui;

namespace {

// The pages of a case write to the same Log, so comparing one list checks the order of delegate
// calls against appearance calls as well as their presence.
struct NavLog : NavigationControllerDelegate {
    Log* log;
    explicit NavLog(Log* l) : log(l) {}
    void navigationControllerWillShowViewController(NavigationController*, ViewController* vc,
                                                    bool) override {
        // Delegate entries carry the title of the controller while page entries carry the page's
        // name, so the expected lists rely on the two being equal for plain pages.
        log->push_back("willShow:" + vc->title());
    }
    void navigationControllerDidShowViewController(NavigationController*, ViewController* vc,
                                                   bool) override {
        log->push_back("didShow:" + vc->title());
    }
};

struct PopoverLog : PopoverControllerDelegate {
    Log* log;
    explicit PopoverLog(Log* l) : log(l) {}
    void popoverControllerDidDismissPopover(PopoverController*) override {
        log->push_back("popover:dismissed");
    }
};

// A page that notes a did-appear that reaches it outside its navigation.
struct NavPage : Page {
    using Page::Page;
    // Replaces the entry Page would write. The suffix for a missing navigation makes the log
    // differ from the expected one, so a page taken off the stack before it hears did-appear fails
    // the comparison.
    void viewDidAppear(bool) override {
        log->push_back(name +
                       (navigationController() ? ":didAppear" : ":didAppear(no navigation)"));
    }
};

// A popover's delegate that notes whether the screen it belongs to was still
// there when it was told.
struct OwnedPopoverLog : PopoverControllerDelegate {
    Log* log;
    // Weak, so that the log does not itself keep the screen alive and spoil the check. An owner
    // that was never set also counts as expired, so it has to be set before the popover can
    // report.
    std::weak_ptr<ViewController> owner;
    explicit OwnedPopoverLog(Log* l) : log(l) {}
    void popoverControllerDidDismissPopover(PopoverController*) override {
        log->push_back(owner.expired() ? "popover:dismissed(owner gone)" : "popover:dismissed");
    }
};

// The same answers for any section: three rows, each with a new blank cell. The deselection cases
// need nothing from a cell but its highlight.
struct ThreeRows : TableViewDataSource {
    int tableViewNumberOfRowsInSection(TableView*, int) override { return 3; }
    TableViewCellPtr tableViewCellForRowAtIndexPath(TableView*, IndexPath) override {
        return std::make_shared<TableViewCell>();
    }
};

// Motions of the platform's transition length unless a case says otherwise.
struct Expected : motiontable::Expected {
    // The popover and row cases overwrite this with the length of their own fades.
    Expected() { seconds = kTransitionSeconds; }
};
using motiontable::Probe;

// Shared ground for the tables below. A case puts what it shows into nav, popover or table, drives
// the run loop and the clock through the helpers, and reads the result from log and from the view
// tree. Those three members keep the objects alive between steps, so a case that tests freeing has
// to reset them itself.
class TransitionsTest : public UiTest {
  public:
    // The cases of the tables below reach in from their lambdas.
    using UiTest::RunFor;
    using UiTest::RunUntil;
    using UiTest::window;

  protected:
    // Members of the fixture would otherwise live until its destructor, which runs after TearDown.
    // Letting the navigation go here releases it before the base class takes down what it set up.
    void TearDown() override {
        nav.reset();
        UiTest::TearDown();
    }

  public:
    // The page writes its calls to the fixture's log under this name, which is how the expected
    // lists tell pages apart.
    std::shared_ptr<Page> page(const std::string& name) {
        return std::make_shared<Page>(&log, name);
    }
    // A navigation controller as the window's root with `names` on its stack, settled.
    void showNavigation(const std::vector<std::string>& names) {
        // `names` must hold at least one entry, because the first page becomes the root of the
        // navigation. The last one ends up on top.
        std::vector<std::shared_ptr<ViewController>> pages;
        for (auto& n : names) pages.push_back(page(n));
        nav = std::make_shared<NavigationController>(pages.front());
        nav->delegate = &navLog;
        window->setRootViewController(nav);
        // The constructor takes the root alone, so a longer stack is set afterwards in one step,
        // without a slide. Pages between the root and the top are then on the stack without having
        // been on screen.
        if (pages.size() > 1) nav->setViewControllers(pages, false);
        settle();
        // Loading and first appearance belong to the set-up. With the log emptied once things are
        // at rest, the expected lists start with the transition under test.
        log.clear();
    }
    // Both counts are needed: a fade can run as a view animation without being a transition, so
    // either one alone could report rest too early.
    static bool Settled() {
        return RunningTransitionCount() == 0 && View::runningAnimationCount() == 0;
    }
    // ASSERT_TRUE leaves just this helper when the wait runs out; the calling case goes on, with
    // the failure recorded.
    void settle() { ASSERT_TRUE(RunUntil(Settled)); }
    // Lets go of what a case showed and gives the next case a window of its own.
    void freshWindow() {
        // The case's own references go first, then the window that showed them is replaced. The
        // log is not emptied here, so a case must clear it, or use a helper that does, before it
        // compares anything.
        popover.reset();
        table.reset();
        nav.reset();
        window = std::make_shared<Window>();
        window->makeKeyAndVisible();
        settle();
    }
    // A root screen with a dialog (a form sheet) over it holding `names`, the
    // navigation's delegate logging; nothing moves yet when animated.
    std::shared_ptr<Page> presentDialog(const std::vector<std::string>& names, bool animated) {
        // The root is returned because the dialog is closed through the screen that presented it.
        // Keep the result where the root is needed later.
        auto root = page("root");
        window->setRootViewController(root);
        // Drops what the root logged on being shown, before the dialog exists, so the dialog's
        // first willShow and willAppear remain in the log for the cases that check them.
        log.clear();
        std::vector<std::shared_ptr<ViewController>> pages;
        for (auto& n : names) {
            auto p = std::make_shared<NavPage>(&log, n);
            // Loads are muted for the pages a dialog starts with, so the expected lists hold their
            // appearance calls alone. Pages pushed later log their load unless the case mutes them
            // too.
            p->logsLoad = false;
            pages.push_back(p);
        }
        nav = std::make_shared<NavigationController>(pages.front());
        nav->delegate = &navLog;
        // A form sheet leaves the root on screen beneath it, which is why no call of the root
        // turns up in the expected lists.
        nav->modalPresentationStyle = ModalPresentationStyle::FormSheet;
        if (pages.size() > 1) nav->setViewControllers(pages, false);
        EXPECT_TRUE(root->presentViewController(nav, animated));
        return root;
    }
    // The cast is unchecked, so this is for stacks built from Page or a type derived from it. An
    // index past the end of the stack throws from at().
    Page* pageAt(size_t i) { return static_cast<Page*>(nav->viewControllers().at(i).get()); }
    // Runs the posted start of a transition asked for in this turn.
    void endTurn() { plat::RunLoop::Main().RunOnce(0); }
    // The first subview of the navigation's view is the area the pages slide in. It holds two
    // pages during a slide and one at rest, so the size of its subview list tells whether a
    // transition has cleaned up.
    View* content() { return nav->view()->subviews().front().get(); }
    double width() { return content()->bounds().size.width; }
    // A page at rest has its centre here, and one just off screen is a whole width away. With an
    // area 400 wide starting at 0, rest is 200, off to the right is 600 and off to the left is
    // -200.
    double centreX() { return content()->bounds().Center().x; }
    static Probe CentreOf(const std::string& what, std::shared_ptr<ViewController> vc, double from,
                          double to, bool checkedAtEnd = true) {
        // Reads the place shown at that moment of the animation. The lambda owns the controller
        // and keeps it alive as long as the probe exists, so a case that expects a page to be
        // freed has to probe through a weak pointer instead. Pages that leave pass false for the
        // last argument, since they are out of the view tree by the end.
        return {what, [vc] { return vc->view()->presentationCenter().x; }, from, to, checkedAtEnd};
    }
    // The new title comes a third of the bar's width from the side its page
    // comes from (+1 the right, -1 the left).
    static Probe TitlePlace(NavigationBar* bar, int side) {
        // For a bar 300 wide starting at 0, c is 150 and the step is 100: side +1 starts the title
        // at 250, side -1 at 50, and both end at 150.
        const double c = bar->bounds().Center().x, w = bar->bounds().size.width;
        // The label is asked for afresh at each reading, because the bar shows a different title
        // label once the slide starts. The bar itself is borrowed, so the navigation must outlive
        // the probe.
        return {"new title's place", [bar] { return bar->titleLabel()->presentationCenter().x; },
                c + side * w / 3, c};
    }
    // Touches go in through the window and not straight to the view, so hit testing decides who
    // gets them. That is what lets a case show that a view is out of reach.
    void tap(View* v) {
        const Point p = v->convertPointToView(v->bounds().Center(), nullptr);
        window->sendTouch(p, TouchPhase::Began);
        window->sendTouch(p, TouchPhase::Ended);
    }

    // Declared ahead of the delegates, the navigation and the popover. Members are destroyed in
    // reverse order, so the log and the delegates that write to it outlive the objects that call
    // them.
    Log log;
    NavLog navLog{&log};
    PopoverLog popoverLog{&log};
    std::shared_ptr<NavigationController> nav;
    std::shared_ptr<PopoverController> popover;
    std::shared_ptr<TableView> table;
    ThreeRows rows;
};

}  // namespace

// One table: each transition, animated and not.
TEST_F(TransitionsTest, EachTransitionMovesOnTheClockAndCallsInOrder) {
    using Run = std::function<Expected(TransitionsTest&, bool)>;
    // Each entry builds its scene, makes the request and returns what should follow. atStart is
    // the log once the motion has begun; atEnd is the whole log, so it repeats atStart and adds
    // the rest; atOnce is the log of the same request without animation.
    const std::vector<std::pair<const char*, Run>> cases = {
        {"push",
         [](TransitionsTest& t, bool animated) {
             t.showNavigation({"a"});
             auto a = t.nav->viewControllers()[0];
             auto b = t.page("b");
             t.nav->pushViewController(b, animated);
             EXPECT_EQ(t.nav->topViewController(), b.get()) << "the stack changes at once";
             EXPECT_TRUE(b->isViewLoaded()) << "for the caller to set up in this turn";
             // Measured after the request, which is early enough: an animated push has loaded the
             // page but moves nothing until the turn ends.
             const double c = t.centreX(), w = t.width();
             Expected e;
             NavigationBar* bar = t.nav->navigationBar();
             // The new page comes a whole width from the right while the old one goes a whole
             // width to the left. With c at 200 and w at 400 that is 600 to 200 and 200 to -200.
             e.probes = {
                 CentreOf("new page", b, c + w, c),
                 CentreOf("old page", a, c, c - w, false),
                 {"new title", [bar] { return bar->titleLabel()->presentationAlpha(); }, 0, 1},
                 TitlePlace(bar, 1)};
             // The load comes first because the push loads the view inside the call, while
             // willShow and the appearance calls wait for the slide to start at the end of the
             // turn.
             e.atStart = {"b:load", "willShow:b", "a:willDisappear", "b:willAppear"};
             e.atEnd = {"b:load",         "willShow:b",  "a:willDisappear", "b:willAppear",
                        "a:didDisappear", "b:didAppear", "didShow:b"};
             // Without a slide the old page finishes leaving before the new one is loaded and
             // appears, so the pairs do not interleave as they do in atEnd. The load still happens
             // within the call, which is why the check above holds in both runs.
             e.atOnce = {"willShow:b",   "a:willDisappear", "a:didDisappear", "b:load",
                         "b:willAppear", "b:didAppear",     "didShow:b"};
             // Runs once the motion is over. The superview check covers the page that left, and
             // the count of one also catches a page added twice or left behind.
             e.endState = [&t, a, bar] {
                 EXPECT_EQ(a->view()->superview(), nullptr) << "the old page has left";
                 EXPECT_EQ(t.content()->subviews().size(), 1u);
                 EXPECT_EQ(bar->titleLabel()->text(), "b");
                 EXPECT_EQ(bar->subviews().size(), 1u) << "the old title has gone";
             };
             return e;
         }},
        {"pop",
         [](TransitionsTest& t, bool animated) {
             t.showNavigation({"a", "b"});
             auto a = t.nav->viewControllers()[0];
             // Held weakly so that the test adds no owner: whether the popped page is still alive
             // then depends on the navigation alone.
             std::weak_ptr<ViewController> b = t.nav->viewControllers()[1];
             // The returned pointer is a temporary that lasts to the end of this statement, so the
             // comparison holds even when the pop happens at once and nothing else keeps the page.
             EXPECT_EQ(t.nav->popViewControllerAnimated(animated), b.lock());
             const double c = t.centreX(), w = t.width();
             Expected e;
             // After a pop at once the page is already freed and b.lock() would give null, so the
             // probes are set up for the animated run alone. For the same reason the popped page
             // is not read again at the end.
             if (animated)
                 e.probes = {
                     CentreOf("page beneath", a, c - w, c),
                     {"popped page", [b] { return b.lock()->view()->presentationCenter().x; }, c,
                      c + w, false},
                     TitlePlace(t.nav->navigationBar(), -1)};
             // No load here: the page beneath was loaded when it was first needed, in contrast to
             // the push, where the load heads the list.
             e.atStart = {"willShow:a", "b:willDisappear", "a:willAppear"};
             e.atEnd = {"willShow:a",     "b:willDisappear", "a:willAppear",
                        "b:didDisappear", "a:didAppear",     "didShow:a"};
             e.atOnce = {"willShow:a",   "b:willDisappear", "b:didDisappear",
                         "a:willAppear", "a:didAppear",     "didShow:a"};
             e.endState = [&t, b] {
                 EXPECT_TRUE(b.expired()) << "the popped page lives until it has left";
                 EXPECT_EQ(t.content()->subviews().size(), 1u);
             };
             return e;
         }},
        {"pop to root",
         [](TransitionsTest& t, bool animated) {
             t.showNavigation({"a", "b", "c"});
             auto a = t.nav->viewControllers()[0];
             // A strong reference this time, because the end state looks at the page after it has
             // left: it must have lost both its superview and its navigation.
             auto top = t.nav->viewControllers()[2];
             // The two removed pages are b and c. The page in the middle was not on screen, so b
             // has no entry in the lists below; the slide goes straight from c to a.
             EXPECT_EQ(t.nav->popToRootViewControllerAnimated(animated).size(), 2u);
             const double c = t.centreX(), w = t.width();
             Expected e;
             e.probes = {CentreOf("root", a, c - w, c), CentreOf("top page", top, c, c + w, false)};
             e.atStart = {"willShow:a", "c:willDisappear", "a:willAppear"};
             e.atEnd = {"willShow:a",     "c:willDisappear", "a:willAppear",
                        "c:didDisappear", "a:didAppear",     "didShow:a"};
             e.atOnce = {"willShow:a",   "c:willDisappear", "c:didDisappear",
                         "a:willAppear", "a:didAppear",     "didShow:a"};
             e.endState = [&t, a, top] {
                 EXPECT_EQ(top->view()->superview(), nullptr);
                 EXPECT_EQ(top->navigationController(), nullptr);
                 ASSERT_EQ(t.content()->subviews().size(), 1u) << "one page on screen";
                 EXPECT_EQ(a->view()->superview(), t.content());
             };
             return e;
         }},
        {"set view controllers",
         [](TransitionsTest& t, bool animated) {
             t.showNavigation({"a"});
             auto a = t.nav->viewControllers()[0];
             auto x = t.page("x");
             // The new top was not on the old stack, so the change moves like a push, in from the
             // right, although the stack holds one page before and after. The logs match those of
             // the push for the same reason.
             t.nav->setViewControllers({x}, animated);
             const double c = t.centreX(), w = t.width();
             Expected e;
             e.probes = {CentreOf("new page", x, c + w, c),
                         CentreOf("old page", a, c, c - w, false)};
             e.atStart = {"x:load", "willShow:x", "a:willDisappear", "x:willAppear"};
             e.atEnd = {"x:load",         "willShow:x",  "a:willDisappear", "x:willAppear",
                        "a:didDisappear", "x:didAppear", "didShow:x"};
             e.atOnce = {"willShow:x",   "a:willDisappear", "a:didDisappear", "x:load",
                         "x:willAppear", "x:didAppear",     "didShow:x"};
             e.endState = [&t] { EXPECT_EQ(t.content()->subviews().size(), 1u); };
             return e;
         }},
        {"popover present",
         [](TransitionsTest& t, bool animated) {
             t.popover = std::make_shared<PopoverController>(t.page("list"));
             t.popover->popoverContentSize = {160, 130};
             auto anchor = std::make_shared<View>(Rect(400, 400, 60, 30));
             t.window->addSubview(anchor);
             t.popover->presentFromView(anchor.get(), animated);
             // True from the request on, in the animated run too, before the fade has started.
             EXPECT_TRUE(t.popover->isPopoverVisible());
             // The popover's frame sits in a backdrop, and it is the backdrop whose alpha fades.
             // An owning pointer is taken because the probe reads it later.
             ViewPtr backdrop = t.popover->frameView()->superview()->ptr();
             Expected e;
             e.seconds = PopoverController::kFadeSeconds;
             e.probes = {{"popover", [backdrop] { return backdrop->presentationAlpha(); }, 0, 1}};
             e.atStart = {"list:load", "list:willAppear"};
             e.atEnd = {"list:load", "list:willAppear", "list:didAppear"};
             return e;
         }},
        {"popover dismiss",
         [](TransitionsTest& t, bool animated) {
             t.popover = std::make_shared<PopoverController>(t.page("list"));
             t.popover->delegate = &t.popoverLog;
             auto anchor = std::make_shared<View>(Rect(400, 400, 60, 30));
             t.window->addSubview(anchor);
             t.popover->presentFromView(anchor.get(), false);
             // Showing the popover is set-up here; clearing the log leaves the calls of the
             // dismissal.
             t.log.clear();
             ViewPtr backdrop = t.popover->frameView()->superview()->ptr();
             // A touch outside: the delegate hears of it once the popover has gone.
             if (animated)
                 t.popover->touchOutside();
             else
                 t.popover->dismissPopoverAnimated(false);
             EXPECT_FALSE(t.popover->isPopoverVisible()) << "not visible from the request on";
             EXPECT_EQ(backdrop->hitTest(Point{5, 5}), nullptr)
                 << "a leaving popover takes no touch";
             // The test gives up its own reference while the popover is leaving. From here on the
             // popover has to keep itself until its fade is done, and the weak pointer shows
             // whether it lets go afterwards.
             std::weak_ptr<PopoverController> weak = t.popover;
             t.popover.reset();
             Expected e;
             e.seconds = PopoverController::kFadeSeconds;
             // Not read at the end, when the backdrop has been taken out of the window; the end
             // state checks that instead.
             e.probes = {
                 {"popover", [backdrop] { return backdrop->presentationAlpha(); }, 1, 0, false}};
             e.atStart = {"list:willDisappear"};
             e.atEnd = {"list:willDisappear", "list:didDisappear", "popover:dismissed"};
             // No popover:dismissed in this list: the delegate hears of a touch outside, not of a
             // dismissal the program asked for, and the run without animation uses the latter.
             e.atOnce = {"list:willDisappear", "list:didDisappear"};
             e.endState = [backdrop, weak] {
                 EXPECT_EQ(backdrop->window(), nullptr) << "removed at the end";
                 EXPECT_TRUE(weak.expired()) << "it kept itself alive until then";
             };
             return e;
         }},
        {"row deselect",
         [](TransitionsTest& t, bool animated) {
             t.table = std::make_shared<TableView>(Rect(0, 100, 300, 200));
             t.table->dataSource = &t.rows;
             t.window->addSubview(t.table);
             t.table->reloadData();
             t.table->selectRowAtIndexPath(IndexPath{0, 0}, false, TableView::ScrollPosition::None);
             // The cell, and the fill found in it, are borrowed pointers. The table stays in the
             // fixture until freshWindow, after the probe and the end state have used them.
             TableViewCell* cell = t.table->cellForRowAtIndexPath(IndexPath{0, 0});
             View* fill = nullptr;
             for (auto& s : cell->subviews())
                 if (s->debugName == "selection-fill") fill = s.get();
             EXPECT_TRUE(fill && !fill->isHidden()) << "the selected row is highlighted";
             t.table->deselectRowAtIndexPath(IndexPath{0, 0}, animated);
             // The selection itself changes inside the call in both runs; just the highlight takes
             // time to follow.
             EXPECT_FALSE(cell->isSelected());
             Expected e;
             // This fade begins within the call, without the posted start the other transitions
             // wait for. There are no controllers involved either, so the expected logs stay
             // empty.
             e.startsAfterTurn = false;
             e.seconds = TableViewCell::kDeselectFadeSeconds;
             e.probes = {{"highlight", [fill] { return fill->presentationAlpha(); }, 1, 0, false}};
             e.endState = [fill] { EXPECT_TRUE(fill->isHidden()) << "gone at the end"; };
             return e;
         }},
    };

    for (const auto& [name, run] : cases) {
        for (bool animated : {true, false}) {
            SCOPED_TRACE(std::string(name) + (animated ? ", animated" : ", at once"));
            // Must come before run: the request inside it may log at once, and those entries are
            // part of what CheckMotion compares.
            log.clear();
            Expected e = run(*this, animated);
            motiontable::CheckMotion(*this, log, e, animated);
            // Leaves no popover, table or navigation for the next round, which would otherwise
            // start with leftovers in the window.
            freshWindow();
        }
    }
}

// What interrupts a transition: it ends in the state the last request asks
// for, with one page on screen and nothing freed while it is used.
// A page that names itself as its view loads (in the push, before its
// slide) still has its title slide in with it; a title changed while it
// slides changes in place and goes on sliding.
TEST_F(TransitionsTest, APageNamedAsItLoadsHasItsTitleSlideIn) {
    // Its title is set inside viewDidLoad, which the push triggers, so the name arrives after the
    // request and before the slide. The base is called first so that the load is logged as for
    // other pages.
    struct NamedOnLoad : Page {
        using Page::Page;
        void viewDidLoad() override {
            Page::viewDidLoad();
            setTitle(name + " page");
        }
    };
    showNavigation({"a"});
    auto b = std::make_shared<NamedOnLoad>(&log, "b");
    nav->pushViewController(b, true);
    NavigationBar* bar = nav->navigationBar();
    EXPECT_EQ(bar->titleLabel()->text(), "a") << "the bar shows the old page until the slide";
    endTurn();
    const double c = bar->bounds().Center().x, w = bar->bounds().size.width;
    EXPECT_EQ(bar->titleLabel()->text(), "b page");
    // Side by side with a bar 300 wide from 0: the centre is 150 and the slide starts at 250.
    EXPECT_DOUBLE_EQ(bar->titleLabel()->presentationCenter().x, c + w / 3);
    RunFor(kTransitionSeconds / 2);
    b->setTitle("b again");
    EXPECT_EQ(bar->titleLabel()->text(), "b again");
    // Half way, half of the third is left: 250 has become 200, which is c + w / 6. The new text
    // must not restart the slide or jump to the end. The tolerance allows for rounding in the
    // clock's steps.
    EXPECT_NEAR(bar->titleLabel()->presentationCenter().x, c + w / 6, 1e-3) << "still sliding";
    settle();
    EXPECT_DOUBLE_EQ(bar->titleLabel()->presentationCenter().x, c);
    // After the slide the bar must still follow the page on top, so a title change at rest is
    // checked too.
    b->setTitle("b at rest");
    EXPECT_EQ(bar->titleLabel()->text(), "b at rest");
}

TEST_F(TransitionsTest, InterruptionsEndInTheLastRequestedState) {
    using Run = std::function<void(TransitionsTest&)>;
    // A push of b from a, started and half way.
    auto halfPushed = [](TransitionsTest& t) {
        t.showNavigation({"a"});
        t.nav->pushViewController(t.page("b"), true);
        t.endTurn();
        t.RunFor(kTransitionSeconds / 2);
        // The load and the will calls of both pages are gone from the log, so the lists of the
        // cases using this start with the did calls that finish the push: a:didDisappear,
        // b:didAppear, didShow:b.
        t.log.clear();
    };
    const std::vector<std::pair<const char*, Run>> cases = {
        {"a push while a push runs lands the first at once",
         [&](TransitionsTest& t) {
             halfPushed(t);
             ViewController* b = t.nav->topViewController();
             t.nav->pushViewController(t.page("c"), true);
             // Checked before the turn ends. The second push lands the first inside the call and
             // loads c; willShow:c and the appearance calls are still to come with the next slide.
             EXPECT_EQ(t.log, (Log{"a:didDisappear", "b:didAppear", "didShow:b", "c:load"}));
             EXPECT_EQ(b->view()->presentationCenter(), t.content()->bounds().Center());
             EXPECT_EQ(t.content()->subviews().size(), 1u);
             t.settle();
             EXPECT_EQ(t.log, (Log{"a:didDisappear", "b:didAppear", "didShow:b", "c:load",
                                   "willShow:c", "b:willDisappear", "c:willAppear",
                                   "b:didDisappear", "c:didAppear", "didShow:c"}));
             EXPECT_EQ(t.content()->subviews().size(), 1u);
         }},
        {"a pop while a push runs ends on the page beneath",
         [&](TransitionsTest& t) {
             halfPushed(t);
             // The popped page is dropped by the caller at once, so between the pop and the end of
             // its slide the navigation has to hold it.
             std::weak_ptr<ViewController> b = t.nav->viewControllers().back();
             t.nav->popViewControllerAnimated(true);
             t.endTurn();
             t.RunFor(kTransitionSeconds / 2);
             EXPECT_FALSE(b.expired()) << "alive while it leaves";
             t.settle();
             EXPECT_TRUE(b.expired());
             ASSERT_EQ(t.content()->subviews().size(), 1u);
             EXPECT_EQ(t.content()->subviews()[0].get(), t.nav->topViewController()->view());
             EXPECT_EQ(t.log.back(), "didShow:a");
         }},
        {"a push and a pop in one turn move nothing",
         [](TransitionsTest& t) {
             t.showNavigation({"a"});
             t.nav->pushViewController(t.page("b"), true);
             t.nav->popViewControllerAnimated(true);
             t.settle();
             // The push loads b in the call, but the start is put off to the end of the turn. By
             // then a is on top again, the same page that is on screen, so there is nothing to
             // show and no delegate call.
             EXPECT_EQ(t.log, Log{"b:load"}) << "neither page hears of it";
             EXPECT_EQ(t.content()->subviews().size(), 1u);
         }},
        {"two pushes in one turn slide once to the last",
         [](TransitionsTest& t) {
             t.showNavigation({"a"});
             t.nav->pushViewController(t.page("b"), true);
             t.nav->pushViewController(t.page("c"), true);
             t.settle();
             // Both pages load in their own push, but the one slide that starts at the end of the
             // turn goes from a to c. The page in between gets neither will nor did calls.
             EXPECT_EQ(t.log, (Log{"b:load", "c:load", "willShow:c", "a:willDisappear",
                                   "c:willAppear", "a:didDisappear", "c:didAppear", "didShow:c"}));
         }},
        {"a change at once while a slide runs ends it at once",
         [&](TransitionsTest& t) {
             halfPushed(t);
             t.nav->pushViewController(t.page("c"), false);
             // No settle comes first, on purpose: the call itself has to land b and then show c,
             // leaving no transition to wait for.
             EXPECT_EQ(RunningTransitionCount(), 0);
             ASSERT_EQ(t.content()->subviews().size(), 1u);
             EXPECT_EQ(t.content()->subviews()[0].get(), t.nav->topViewController()->view());
             EXPECT_EQ(t.log.back(), "didShow:c");
         }},
        {"the dialog closed mid-push: the page lands, then leaves with it",
         [](TransitionsTest& t) {
             auto root = t.page("root");
             t.window->setRootViewController(root);
             auto first = t.page("a");
             t.nav = std::make_shared<NavigationController>(first);
             // No delegate is set on this navigation, so the list below has no willShow or didShow
             // entries, just the calls of the pages.
             t.nav->modalPresentationStyle = ModalPresentationStyle::FormSheet;
             root->presentViewController(t.nav, false);
             t.settle();
             t.nav->pushViewController(t.page("b"), true);
             t.endTurn();
             t.RunFor(kTransitionSeconds / 2);
             t.log.clear();
             // The running push has to finish before the dialog goes. Otherwise b would hear
             // will-disappear without its did-appear, and a would miss its did-disappear.
             root->dismissViewControllerAnimated(false);
             std::weak_ptr<ViewController> weak = t.nav;
             t.nav.reset();
             t.settle();
             EXPECT_TRUE(weak.expired());
             EXPECT_EQ(t.log,
                       (Log{"a:didDisappear", "b:didAppear", "b:willDisappear", "b:didDisappear"}));
         }},
        {"the navigation freed mid-push frees what it showed, and the clock runs on",
         [&](TransitionsTest& t) {
             halfPushed(t);
             std::weak_ptr<ViewController> a = t.nav->viewControllers()[0];
             // The view is watched apart from its controller, since the running slide could hold
             // on to either of them.
             std::weak_ptr<View> leaving = a.lock()->viewPtr();
             // Out of the window, it lands the push and disappears, paired.
             t.window->setRootViewController(nullptr);
             EXPECT_EQ(t.log, (Log{"a:didDisappear", "b:didAppear", "didShow:b", "b:willDisappear",
                                   "b:didDisappear"}));
             t.log.clear();
             // The last reference to the navigation. The pages and the view that was sliding out
             // must go with it, here and not at some later tick of the clock.
             t.nav.reset();
             EXPECT_TRUE(a.expired());
             EXPECT_TRUE(leaving.expired());
             EXPECT_EQ(RunningTransitionCount(), 0);
             t.settle();
             EXPECT_EQ(t.log, Log{}) << "no call into what has gone";
         }},
        {"a loop reset drops a transition's count with its work",
         [&](TransitionsTest& t) {
             t.showNavigation({"a"});
             t.nav->pushViewController(t.page("b"), true);
             plat::RunLoop::Main().Reset();  // before it starts
             // The reset throws away the posted start, so the count has to fall with it. A count
             // left at one would keep Settled false and every later wait would run out.
             EXPECT_EQ(RunningTransitionCount(), 0);
             t.nav->pushViewController(t.page("c"), true);
             t.endTurn();
             plat::RunLoop::Main().Reset();  // while it runs
             EXPECT_EQ(RunningTransitionCount(), 0);
             // After two resets the stack holds a, b and c, but no slide was allowed to finish.
             // The pop still has to bring the screen back in line with the stack: one page, the
             // top one.
             t.nav->popViewControllerAnimated(true);
             t.settle();
             ASSERT_EQ(t.content()->subviews().size(), 1u);
             EXPECT_EQ(t.content()->subviews()[0].get(), t.nav->topViewController()->view());
         }},
        {"no touch reaches either page while they move",
         [&](TransitionsTest& t) {
             halfPushed(t);
             auto* a = static_cast<Page*>(t.nav->viewControllers()[0].get());
             auto* b = static_cast<Page*>(t.nav->viewControllers()[1].get());
             // Each button is tapped where it lies in mid-slide, so a miss comes from touches
             // being refused and not from aiming at the resting place.
             t.tap(a->button.get());
             t.tap(b->button.get());
             EXPECT_EQ(a->taps + b->taps, 0);
             t.settle();
             t.tap(b->button.get());
             EXPECT_EQ(b->taps, 1) << "the page takes touches once it has landed";
         }},
        {"a popover dismissed while it fades in fades out from where it is",
         [](TransitionsTest& t) {
             t.popover = std::make_shared<PopoverController>(t.page("list"));
             auto anchor = std::make_shared<View>(Rect(400, 400, 60, 30));
             t.window->addSubview(anchor);
             t.popover->presentFromView(anchor.get(), true);
             t.endTurn();
             t.RunFor(PopoverController::kFadeSeconds / 2);
             t.popover->dismissPopoverAnimated(true);
             View* frame = t.popover->frameView();
             t.settle();
             EXPECT_EQ(frame->window(), nullptr);
             // The fade-in was cut short, yet did-appear is still delivered before will-disappear,
             // so the page's calls stay paired.
             EXPECT_EQ(t.log, (Log{"list:load", "list:willAppear", "list:didAppear",
                                   "list:willDisappear", "list:didDisappear"}));
         }},
        {"a popover shown again while it fades out: the old showing leaves at once",
         [](TransitionsTest& t) {
             t.popover = std::make_shared<PopoverController>(t.page("list"));
             t.popover->delegate = &t.popoverLog;
             auto anchor = std::make_shared<View>(Rect(400, 400, 60, 30));
             t.window->addSubview(anchor);
             // Counted with the anchor already in the window, so one more afterwards means the
             // popover alone. Two more would mean that the old showing is still there beside the
             // new one.
             const size_t before = t.window->subviews().size();
             t.popover->presentFromView(anchor.get(), false);
             t.popover->touchOutside();
             t.popover->touchOutside();  // a second touch while it leaves
             t.endTurn();
             // The fade-out has started and is not over. Showing the popover again must remove the
             // old backdrop within this call, and the old fade must not touch the new one, which
             // ends at full alpha.
             t.popover->presentFromView(anchor.get(), true);
             EXPECT_EQ(t.window->subviews().size(), before + 1) << "one popover on screen";
             t.settle();
             EXPECT_TRUE(t.popover->isPopoverVisible());
             EXPECT_EQ(t.popover->frameView()->superview()->presentationAlpha(), 1);
             // Two touches and a second showing still make one dismissal.
             EXPECT_EQ(std::count(t.log.begin(), t.log.end(), "popover:dismissed"), 1);
         }},
        {"a row selected again while its highlight fades shows it whole",
         [](TransitionsTest& t) {
             t.table = std::make_shared<TableView>(Rect(0, 100, 300, 200));
             t.table->dataSource = &t.rows;
             t.window->addSubview(t.table);
             t.table->reloadData();
             const IndexPath row{0, 0};
             t.table->selectRowAtIndexPath(row, false, TableView::ScrollPosition::None);
             t.table->deselectRowAtIndexPath(row, true);
             t.RunFor(TableViewCell::kDeselectFadeSeconds / 2);
             // The end of the interrupted fade would hide the fill. Selecting again has to cancel
             // that, so the fill is checked after everything has settled and not right after the
             // call.
             t.table->selectRowAtIndexPath(row, false, TableView::ScrollPosition::None);
             t.settle();
             View* fill = t.table->cellForRowAtIndexPath(row)->subviews().front().get();
             EXPECT_FALSE(fill->isHidden());
             EXPECT_EQ(fill->presentationAlpha(), 1);
         }},
    };
    for (const auto& [name, run] : cases) {
        SCOPED_TRACE(name);
        log.clear();
        run(*this);
        freshWindow();
    }
}

// A dialog closed in the turn that pushes inside it takes the pushed page with
// it: that page shows and leaves, and the page it replaced hears of leaving,
// whichever of the two was asked first and whether the dialog slides or not.
TEST_F(TransitionsTest, APushInTheTurnItsDialogClosesStillCallsInOrder) {
    // Landed by the slide, or at once when the dialog leaves first.
    const Log slid{"b:load",       "willShow:b",      "a:willDisappear",
                   "b:willAppear", "a:didDisappear",  "b:didAppear",
                   "didShow:b",    "b:willDisappear", "b:didDisappear"};
    // Differs from the list above in one place: a:didDisappear comes before b:willAppear, because
    // without a slide the old page is finished with before the new one appears.
    const Log landed{"b:load",         "willShow:b",      "a:willDisappear",
                     "a:didDisappear", "b:willAppear",    "b:didAppear",
                     "didShow:b",      "b:willDisappear", "b:didDisappear"};
    struct Case {
        const char* name;
        // pushFirst sets the order of the two requests, closeAnimated whether the dialog slides
        // away. The list is held by reference, so both lists must outlive this table.
        bool pushFirst, closeAnimated;
        const Log& calls;
    } cases[] = {{"push, then close sliding", true, true, slid},
                 {"push, then close at once", true, false, landed},
                 {"close sliding, then push", false, true, landed}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto root = page("root");
        window->setRootViewController(root);
        nav = std::make_shared<NavigationController>(page("a"));
        nav->delegate = &navLog;
        nav->modalPresentationStyle = ModalPresentationStyle::FormSheet;
        ASSERT_TRUE(root->presentViewController(nav, false));
        settle();
        log.clear();
        if (c.pushFirst) nav->pushViewController(page("b"), true);
        // The loop does not run between this and the push on either side of it, so both requests
        // fall in one turn. That is the situation under test; a settle or endTurn in between would
        // make it another case.
        root->dismissViewControllerAnimated(c.closeAnimated);
        if (!c.pushFirst) nav->pushViewController(page("b"), true);
        settle();
        EXPECT_EQ(root->presentedViewController(), nullptr);
        EXPECT_EQ(log, c.calls);
        // Lets go of the closed dialog; the next round puts a new root into the same window.
        nav.reset();
    }
}

namespace {
// Closes the dialog over the window's root, as its close button does, and
// runs until its fade is under way.
void DialogClose(TransitionsTest& t) {
    // The root presented the dialog, so it is the one asked to dismiss it.
    t.window->rootViewController()->dismissViewControllerAnimated(true);
    t.endTurn();
    // Has to stay shorter than the dialog's fade, so that the dialog is still leaving when the
    // case changes its stack.
    t.RunFor(0.1);
}
}  // namespace

// A dialog's pages hear their calls in pairs and in order, whatever changes
// its stack while it comes in, slides or leaves: a change on a dialog that
// leaves changes only the stack, one while it comes in moves once it has
// come, and a page popped during its own push hears did-appear while it is
// still the navigation's.
TEST_F(TransitionsTest, ADialogsPagesHearTheirCallsInPairs) {
    using Run = std::function<void(TransitionsTest&)>;
    // The dialog shown (at once), then closed with its fade under way.
    auto leaving = [](TransitionsTest& t, const std::vector<std::string>& names) {
        t.presentDialog(names, false);
        t.settle();
        // Cleared before the close and not after it, so that the will-disappear that comes as the
        // fade starts is kept for the expected list.
        t.log.clear();
        DialogClose(t);
    };
    struct Case {
        const char* name;
        Run run;
        Log expected;
    };
    const std::vector<Case> cases = {
        {"the root page of a dialog that comes in",
         [](TransitionsTest& t) { t.presentDialog({"a"}, true); },
         {"willShow:a", "a:willAppear", "a:didAppear", "didShow:a"}},
        {"the root page of a dialog shown at once",
         [](TransitionsTest& t) { t.presentDialog({"a"}, false); },
         {"willShow:a", "a:willAppear", "a:didAppear", "didShow:a"}},
        {"popped while the dialog leaves (an answer after the close button)",
         [&](TransitionsTest& t) {
             leaving(t, {"a", "b"});
             t.nav->popViewControllerAnimated(true);
             // The pop shortens the stack but shows nothing: b, still on screen, gets the calls of
             // the closing dialog, and a gets none.
             EXPECT_EQ(t.nav->viewControllers().size(), 1u) << "the stack changes at once";
         },
         {"b:willDisappear", "b:didDisappear"}},
        {"pushed while the dialog leaves",
         [&](TransitionsTest& t) {
             leaving(t, {"a"});
             // This page would log its load, and the expected list has no c:load: an animated push
             // on a leaving dialog puts the page on the stack without loading its view.
             t.nav->pushViewController(std::make_shared<NavPage>(&t.log, "c"), true);
             EXPECT_EQ(t.nav->topViewController()->title(), "c");
         },
         {"a:willDisappear", "a:didDisappear"}},
        {"pushed at once while the dialog leaves",
         [&](TransitionsTest& t) {
             leaving(t, {"a"});
             auto c = std::make_shared<NavPage>(&t.log, "c");
             // With its load muted, the list for this case is about appearance calls alone, and c
             // must get none.
             c->logsLoad = false;
             t.nav->pushViewController(c, false);
         },
         {"a:willDisappear", "a:didDisappear"}},
        {"pushed while the dialog comes in: the push slides once it has come",
         [](TransitionsTest& t) {
             t.presentDialog({"a"}, true);
             t.endTurn();
             t.RunFor(kTransitionSeconds / 2);
             auto b = std::make_shared<NavPage>(&t.log, "b");
             // The dialog is still half way in. The page loads now, which puts b:load ahead of
             // a:didAppear in the list, but its slide waits until a has appeared and didShow:a has
             // been sent.
             t.nav->pushViewController(b, true);
             EXPECT_TRUE(b->isViewLoaded()) << "for the caller to set up in this turn";
             t.settle();
             EXPECT_EQ(t.nav->topViewController(), b.get());
             ASSERT_EQ(t.content()->subviews().size(), 1u);
             EXPECT_EQ(t.content()->subviews()[0].get(), b->view());
         },
         {"willShow:a", "a:willAppear", "b:load", "a:didAppear", "didShow:a", "willShow:b",
          "a:willDisappear", "b:willAppear", "a:didDisappear", "b:didAppear", "didShow:b"}},
        {"popped during its own push",
         [](TransitionsTest& t) {
             t.presentDialog({"a"}, false);
             t.settle();
             auto b = std::make_shared<NavPage>(&t.log, "b");
             b->logsLoad = false;
             t.nav->pushViewController(b, true);
             t.endTurn();
             t.RunFor(kTransitionSeconds / 2);
             t.log.clear();
             // The push has to be landed before b is taken off the stack. Done the other way
             // round, b would hear did-appear without a navigation, and NavPage would log it with
             // the suffix that breaks the comparison.
             t.nav->popViewControllerAnimated(true);
         },
         {"a:didDisappear", "b:didAppear", "didShow:b", "willShow:a", "b:willDisappear",
          "a:willAppear", "b:didDisappear", "a:didAppear", "didShow:a"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        c.run(*this);
        settle();
        EXPECT_EQ(log, c.expected);
        // The comparison pins the exact calls; this states the rule behind them, that will and did
        // calls come in pairs, and also catches an expected list written wrongly.
        ExpectPaired(log);
        freshWindow();
    }
}

// A full-screen screen presented by a page covers the navigation holding it:
// the page on screen disappears while it comes in and appears again while it
// leaves; a change of the stack meanwhile shows its new top when uncovered.
TEST_F(TransitionsTest, AFullScreenPresentationCoversTheNavigationsPage) {
    using Run = std::function<void(TransitionsTest&)>;
    auto cover = [](TransitionsTest& t, bool animated) {
        auto m = t.page("m");
        m->logsLoad = false;
        // The page on top presents, not the navigation, yet the screen covers the whole
        // navigation.
        EXPECT_TRUE(t.nav->topViewController()->presentViewController(m, animated));
        t.settle();
    };
    struct Case {
        const char* name;
        Run run;
        Log expected;
    };
    const std::vector<Case> cases = {
        {"presented and dismissed, animated",
         [&](TransitionsTest& t) {
             // The log is kept through the presentation, so the list covers the way in and the way
             // out. In both directions m gets its did call before b does.
             cover(t, true);
             t.nav->topViewController()->dismissViewControllerAnimated(true);
         },
         {"b:willDisappear", "m:willAppear", "m:didAppear", "b:didDisappear", "m:willDisappear",
          "b:willAppear", "m:didDisappear", "b:didAppear"}},
        {"a pop while covered: the page beneath appears when uncovered",
         [&](TransitionsTest& t) {
             cover(t, false);
             t.log.clear();
             // Keeping the returned page is what keeps m on screen: b presented it and is still
             // there to be asked to dismiss it. The delegate hears of a at the pop, but
             // a:willAppear waits until m starts to leave.
             auto b = t.nav->popViewControllerAnimated(true);
             b->dismissViewControllerAnimated(true);
             t.settle();
         },
         {"willShow:a", "didShow:a", "m:willDisappear", "a:willAppear", "m:didDisappear",
          "a:didAppear"}},
        {"the presenting page let go of while covered: the page beneath appears",
         [&](TransitionsTest& t) {
             // In this case the page returned by the pop is not kept, so nobody asks for a
             // dismissal. The page beneath has to appear once b and the screen it presented are
             // gone.
             cover(t, false);
             t.log.clear();
             // Popped while covered, it goes, and what it presented with it.
             t.nav->popViewControllerAnimated(false);
             t.endTurn();
         },
         {"willShow:a", "didShow:a", "a:willAppear", "a:didAppear"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        showNavigation({"a", "b"});
        c.run(*this);
        settle();
        EXPECT_EQ(log, c.expected);
        ExpectPaired(log);
        // The navigation's own view is the one that remains in the window.
        EXPECT_EQ(window->subviews().size(), 1u) << "nothing presented stays";
        freshWindow();
    }
}

// What a page inside a dialog showed leaves with the dialog: screens it
// presented go at once when the dialog's fade starts, popovers shown from its
// views fade with it and take no touch from the close on, and a popover's
// delegate is told (after a touch outside) while the page is still there.
TEST_F(TransitionsTest, WhatAPageInADialogShowedLeavesWithTheDialog) {
    struct Case {
        const char* name;
        std::function<void(TransitionsTest&, Page& a)> show;  // from the dialog's page
        bool closeAnimated;
        Log expected;  // once the dialog is closed
    };
    auto present = [](ModalPresentationStyle style) {
        // The style is captured by value, because this lambda runs long after the call that made
        // it has returned.
        return [style](TransitionsTest& t, Page& a) {
            auto s = t.page("s");
            s->logsLoad = false;
            s->modalPresentationStyle = style;
            // Presented at once, so the screen is fully there when the dialog is asked to close.
            EXPECT_TRUE(a.presentViewController(s, false));
        };
    };
    auto showPopover = [](bool touchedOutside) {
        return [touchedOutside](TransitionsTest& t, Page& a) {
            auto list = std::make_shared<Page>(&t.log, "list");
            list->logsLoad = false;
            t.popover = std::make_shared<PopoverController>(list);
            t.popover->popoverContentSize = {400, 300};
            // Anchored in the page's own view, which ties the popover to the dialog although its
            // views are added elsewhere in the window.
            t.popover->presentPopoverFromRect(Rect(10, 10, 40, 40), a.view(),
                                              PopoverArrowDirectionAny, false);
            // The popover's fade waits for the end of the turn, so list:willDisappear has not been
            // logged yet when the loop clears the log, and it appears in the expected list.
            if (touchedOutside) t.popover->touchOutside();
        };
    };
    // A page under a full-screen screen has already disappeared, so those lists hold no call of a.
    // With a fade, the popover's and the page's calls interleave; with a close at once, the
    // popover's pair is complete before the page's begins.
    const std::vector<Case> cases = {
        {"a sheet",
         present(ModalPresentationStyle::FormSheet),
         true,
         {"s:willDisappear", "s:didDisappear", "a:willDisappear", "a:didDisappear"}},
        {"a full-screen screen: the dialog leaves without showing again",
         present(ModalPresentationStyle::FullScreen),
         true,
         {"s:willDisappear", "s:didDisappear"}},
        {"a full-screen screen, the dialog closed at once",
         present(ModalPresentationStyle::FullScreen),
         false,
         {"s:willDisappear", "s:didDisappear"}},
        {"a popover",
         showPopover(false),
         true,
         {"list:willDisappear", "a:willDisappear", "list:didDisappear", "a:didDisappear"}},
        {"a popover, the dialog closed at once",
         showPopover(false),
         false,
         {"list:willDisappear", "list:didDisappear", "a:willDisappear", "a:didDisappear"}},
        {"a popover fading out after a touch outside, the dialog closed at once",
         showPopover(true),
         false,
         {"list:willDisappear", "list:didDisappear", "popover:dismissed", "a:willDisappear",
          "a:didDisappear"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto root = presentDialog({"a"}, false);
        settle();
        std::weak_ptr<ViewController> a = nav->viewControllers()[0];
        // Lives for one round. The popover points to it, so it must last until freshWindow lets
        // the popover go at the end of the round.
        OwnedPopoverLog told(&log);
        told.owner = a;
        c.show(*this, *pageAt(0));
        // Set after show, which is soon enough even when the popover was already touched outside:
        // the delegate is told when the popover has gone, not at the touch.
        if (popover) popover->delegate = &told;
        const size_t shown = window->subviews().size();
        // Drops the appearance of what was shown, and a's disappearance beneath a full-screen
        // screen.
        log.clear();
        root->dismissViewControllerAnimated(c.closeAnimated);
        if (popover) {
            // Nothing in the popover takes a touch once the close is asked.
            auto* list = static_cast<Page*>(popover->contentViewController().get());
            // Sent before the loop runs again. In the animated rounds the popover is still in the
            // window at this point, so the touch has to be refused and not merely find nothing
            // there.
            tap(list->button.get());
            EXPECT_EQ(list->taps, 0);
            EXPECT_FALSE(popover->isPopoverVisible());
        }
        // From here the closing dialog is the navigation's remaining holder, so the page can
        // expire when the dialog has left. The fixture still holds the popover, which must not
        // keep the page alive.
        nav.reset();
        settle();
        EXPECT_EQ(log, c.expected);
        ExpectPaired(log);
        EXPECT_TRUE(a.expired()) << "the page went with its dialog";
        EXPECT_EQ(window->subviews().size(), 1u) << "only the root stays, of " << shown;
        EXPECT_EQ(root->presentedViewController(), nullptr);
        freshWindow();
    }
}
