// Alerts and action sheets on the virtual clock: where they show at the
// start, half way and at the end of their motions, when their delegates hear
// of them, what lies above and takes the touches, and what interrupts them.
#include "MotionTable.h"
#include "UiTestSupport.h"
#include "platform/ui/KeyInput.h"
#include "platform/ui/Render.h"
#include "platform/ui/Transitions.h"

using namespace ui;

namespace {

// Turns each delegate call into a short line of the test's log, so button 1 gives "clicked:1" and
// a whole sequence of calls can be compared with one list. The log is borrowed and has to outlive
// this object.
struct AlertLog : AlertViewDelegate {
    Log* log;
    explicit AlertLog(Log* l) : log(l) {}
    void alertViewClickedButtonAtIndex(AlertView*, int i) override {
        log->push_back("clicked:" + std::to_string(i));
    }
    void willPresentAlertView(AlertView*) override { log->push_back("willPresent"); }
    void didPresentAlertView(AlertView*) override { log->push_back("didPresent"); }
    void alertViewWillDismissWithButtonIndex(AlertView*, int i) override {
        log->push_back("willDismiss:" + std::to_string(i));
    }
    void alertViewDidDismissWithButtonIndex(AlertView*, int i) override {
        log->push_back("didDismiss:" + std::to_string(i));
    }
};

// The same for action sheets. The "sheet " prefix keeps its lines apart from an alert's in the
// shared log.
struct SheetLog : ActionSheetDelegate {
    Log* log;
    explicit SheetLog(Log* l) : log(l) {}
    void actionSheetClickedButtonAtIndex(ActionSheet*, int i) override {
        log->push_back("sheet clicked:" + std::to_string(i));
    }
    void actionSheetCancel(ActionSheet*) override { log->push_back("sheet cancel"); }
    void actionSheetWillDismissWithButtonIndex(ActionSheet*, int i) override {
        log->push_back("sheet willDismiss:" + std::to_string(i));
    }
    void actionSheetDidDismissWithButtonIndex(ActionSheet*, int i) override {
        log->push_back("sheet didDismiss:" + std::to_string(i));
    }
};

using motiontable::Expected;
using motiontable::Probe;

// The helpers are public because the case tables hold lambdas that take the fixture by reference.
// A TEST_F body is a subclass, and C++ does not let a subclass reach protected members through a
// reference to its base.
class AlertMotionTest : public UiTest {
  public:
    using UiTest::RunFor;
    using UiTest::RunUntil;
    using UiTest::window;

  protected:
    // The animation switch is static, so a test that stopped early with it off would pass that on
    // to the next one. Both resets come before the base class tears down.
    void TearDown() override {
        ActionSheet::dismissAllForTesting();
        View::setAnimationsEnabled(true);
        UiTest::TearDown();
    }

  public:
    // Transitions and view animations are counted separately, and a motion may use either, so both
    // counts have to be zero.
    static bool Settled() {
        return RunningTransitionCount() == 0 && View::runningAnimationCount() == 0;
    }
    // ASSERT_TRUE leaves only this helper. When the motions do not end, the failure is recorded
    // but the calling test carries on.
    void settle() { ASSERT_TRUE(RunUntil(Settled)); }
    // Runs the posted start of a motion asked for in this turn.
    void endTurn() { plat::RunLoop::Main().RunOnce(0); }
    // Not shown yet. It has two buttons, so tests can answer with index 0 or 1, and it reports to
    // the fixture's alertLog.
    std::shared_ptr<AlertView> alert(const std::string& title = "您确定要退出当前帐号吗？") {
        return std::make_shared<AlertView>(title, "", &alertLog, "取消",
                                           std::vector<std::string>{"确定"});
    }
    // An alert shown and settled, the log cleared.
    std::shared_ptr<AlertView> shownAlert() {
        // Clearing the log after settling drops the presentation calls, so the lists in the tests
        // begin with what happens next, such as "clicked:1".
        auto a = alert();
        a->show();
        settle();
        log.clear();
        return a;
    }
    // Finds a button by its tag, which is the button's index, among the alert's direct subviews
    // only. The pointer belongs to the alert; null when there is no such button.
    static Button* buttonOf(AlertView* a, int index) {
        for (auto& s : a->subviews())
            if (auto* b = dynamic_cast<Button*>(s.get()); b && b->tag() == index) return b;
        return nullptr;
    }
    static double scaleOf(const View* v) { return v->presentationTransform().a; }
    // The view a touch at the centre of `v` reaches.
    View* hitAt(View* v) {
        // The centre is converted to window coordinates, which hitTest takes. The answer may be
        // another view lying above `v`, which is what the tests on covers and backdrops rely on.
        return window->hitTest(v->convertPointToView(v->bounds().Center(), nullptr));
    }
    std::shared_ptr<Page> rootPage() {
        auto root = std::make_shared<Page>(&log, "root");
        root->logsLoad = false;
        window->setRootViewController(root);
        return root;
    }

    // Declared before the two delegates, so it is destroyed after them; both keep its address.
    Log log;
    AlertLog alertLog{&log};
    SheetLog sheetLog{&log};
};

}  // namespace

// One table: each motion, animated and at once.
TEST_F(AlertMotionTest, AlertsAndSheetsMoveOnTheClockAndTellTheirDelegatesInOrder) {
    using Run = std::function<Expected(AlertMotionTest&, bool)>;
    // Each case starts its motion and returns what CheckMotion is to verify. The probes and end
    // checks run after the case function has returned, so they capture pointers by value and only
    // the fixture by reference.
    const std::vector<std::pair<const char*, Run>> cases = {
        {"alert shown",
         [](AlertMotionTest& t, bool) {
             // The flag has no use here, because show() takes none. For the unanimated run the
             // loop below switches the toolkit's animations off instead.
             auto a = t.alert();
             a->show();
             EXPECT_TRUE(a->isVisible());
             EXPECT_EQ(AlertView::topAlert(), a) << "answerable from the request on";
             View* dim = a->dimmingView();
             Expected e;
             // Three values move together over the pop: the dimming and the alert fade from 0 to 1
             // while the alert's scale goes from kPopScale to 1.
             e.seconds = AlertView::kPopSeconds;
             e.probes = {{"dimming", [dim] { return dim->presentationAlpha(); }, 0, 1, true, true},
                         {"alert", [a] { return a->presentationAlpha(); }, 0, 1, true, true},
                         {"scale", [a] { return scaleOf(a.get()); }, AlertView::kPopScale, 1}};
             e.atStart = {"willPresent"};
             e.atEnd = {"willPresent", "didPresent"};
             e.endState = [&t, a] {
                 EXPECT_EQ(a->window(), t.window.get());
                 EXPECT_EQ(t.hitAt(buttonOf(a.get(), 1)), buttonOf(a.get(), 1))
                     << "its buttons take touches";
             };
             return e;
         }},
        {"alert answered by a tap",
         [](AlertMotionTest& t, bool animated) {
             auto a = t.shownAlert();
             // The case gives up its own reference before returning, so this weak pointer can tell
             // whether the alert was released at the end of its fade.
             std::weak_ptr<AlertView> weak = a;
             View* cover = a->coverView();
             View* dim = a->dimmingView();
             // A plain pointer, because a probe holding a shared_ptr would keep the alert alive
             // and the expired() check could not pass. The probes may therefore be read only while
             // the motion itself holds the alert.
             AlertView* box = a.get();
             if (animated) {
                 EXPECT_TRUE(Tap(buttonOf(a.get(), 1)));
                 EXPECT_EQ(t.log, (Log{"clicked:1"})) << "clicked at the tap";
             } else {
                 a->dismissWithClickedButtonIndex(1, false);
             }
             EXPECT_FALSE(a->isVisible());
             EXPECT_EQ(AlertView::topAlert(), nullptr) << "no longer answerable";
             // While the alert fades, its cover still lies over the window and catches the touch.
             // Dismissed at once, the cover has already gone and the same point hits the bare
             // window.
             EXPECT_EQ(t.hitAt(buttonOf(a.get(), 1)), animated ? cover : t.window.get())
                 << "a leaving alert takes no touch, nor does what lies beneath it";
             a.reset();
             Expected e;
             e.seconds = AlertView::kFadeOutSeconds;
             e.probes = {{"dimming", [dim] { return dim->presentationAlpha(); }, 1, 0, false, true},
                         {"alert", [box] { return box->presentationAlpha(); }, 1, 0, false, true}};
             e.atStart = {"clicked:1", "willDismiss:1"};
             e.atEnd = {"clicked:1", "willDismiss:1", "didDismiss:1"};
             // Only an answer through a button logs "clicked". The unanimated run calls
             // dismissWithClickedButtonIndex directly, so its list begins with "willDismiss:1".
             e.atOnce = {"willDismiss:1", "didDismiss:1"};
             e.endState = [&t, weak] {
                 EXPECT_TRUE(weak.expired()) << "kept alive until it had gone";
                 EXPECT_FALSE(AlertView::anyOnScreen());
                 EXPECT_EQ(t.window->subviews().size(), 0u) << "its cover has gone";
             };
             return e;
         }},
        {"sheet shown in a view",
         [](AlertMotionTest& t, bool animated) {
             auto s = std::make_shared<ActionSheet>("", &t.sheetLog, "取消", std::nullopt,
                                                    std::vector<std::string>{"a", "b"});
             // showInView takes no animation flag, so the unanimated run shows the sheet through
             // showFromRect, which does.
             if (animated)
                 s->showInView(t.window.get());
             else
                 s->showFromRect(Rect(100, 100, 50, 50), t.window.get(), false);
             EXPECT_TRUE(s->isVisible());
             Expected e;
             e.seconds = ActionSheet::kFadeSeconds;
             // Only the alpha is probed, and no log lines are listed: SheetLog records no
             // presentation calls, so showing a sheet leaves nothing to compare.
             e.probes = {{"sheet", [s] { return s->presentationAlpha(); }, 0, 1, true, true}};
             e.endState = [&t, s] { EXPECT_EQ(t.hitAt(s.get()), s.get()) << "it takes touches"; };
             return e;
         }},
        {"sheet answered",
         [](AlertMotionTest& t, bool animated) {
             auto s = std::make_shared<ActionSheet>("", &t.sheetLog, "取消", std::nullopt,
                                                    std::vector<std::string>{"a", "b"});
             s->showInView(t.window.get());
             // The fade in has to be over first; otherwise the probe would not start from an alpha
             // of 1.
             t.settle();
             // As with the alert, pressing a button logs the click before the dismissal, while
             // dismissing in code logs only the dismissal. That is why atStart and atOnce begin
             // differently.
             if (animated)
                 s->pressButtonAtIndex(0);
             else
                 s->dismissWithClickedButtonIndex(0, false);
             EXPECT_FALSE(s->isVisible());
             EXPECT_TRUE(ActionSheet::visibleSheets().empty());
             EXPECT_NE(t.hitAt(s.get()), s.get()) << "a leaving sheet takes no touch";
             Expected e;
             e.seconds = ActionSheet::kFadeSeconds;
             e.probes = {{"sheet", [s] { return s->presentationAlpha(); }, 1, 0, false, true}};
             e.atStart = {"sheet clicked:0", "sheet willDismiss:0"};
             e.atEnd = {"sheet clicked:0", "sheet willDismiss:0", "sheet didDismiss:0"};
             e.atOnce = {"sheet willDismiss:0", "sheet didDismiss:0"};
             // The captured shared_ptr keeps the sheet alive past its removal, so its missing
             // superview can still be read.
             e.endState = [s] { EXPECT_EQ(s->superview(), nullptr); };
             return e;
         }},
    };

    for (const auto& [name, run] : cases) {
        for (bool animated : {true, false}) {
            SCOPED_TRACE(std::string(name) + (animated ? ", animated" : ", at once"));
            log.clear();
            // Shown at once: with the toolkit's animations off.
            View::setAnimationsEnabled(animated || std::string(name) != "alert shown");
            Expected e = run(*this, animated);
            // Set here for the whole table, so the cases need not repeat it.
            e.easesInAndOut = true;
            motiontable::CheckMotion(*this, log, e, animated);
            // The run may leave an alert or sheet up, as "alert shown" does. It is taken away and
            // the clock settled before the next run, which would otherwise stack its alert on the
            // old one and find extra views in the window.
            View::setAnimationsEnabled(true);
            AlertView::dismissAllForTesting();
            ActionSheet::dismissAllForTesting();
            settle();
        }
    }
}

// An alert stands above every screen of its window, whenever that came, and
// takes the touches; what lies beneath gets them once it has gone.
TEST_F(AlertMotionTest, ADialogPresentedWhileAnAlertIsUpGoesBeneathIt) {
    auto root = rootPage();
    // The alert is up before the dialog is presented, so the dialog is the later arrival and plain
    // insertion order would put it on top.
    auto a = shownAlert();
    auto dialog = std::make_shared<Page>(&log, "dialog");
    dialog->logsLoad = false;
    dialog->modalPresentationStyle = ModalPresentationStyle::FormSheet;
    ASSERT_TRUE(root->presentViewController(dialog, true));
    settle();
    // A view added later, and one brought to the front, stay beneath too.
    auto strip = std::make_shared<View>(Rect(0, 0, 1024, 100));
    window->addSubview(strip);
    window->bringSubviewToFront(dialog->view()->superview()->superview());
    // Guards the back() below, which is undefined on an empty list; ASSERT ends the test here
    // instead.
    ASSERT_FALSE(window->subviews().empty());
    EXPECT_EQ(window->subviews().back().get(), a->coverView()) << "the alert on top";

    EXPECT_FALSE(Tap(dialog->button.get())) << "the dialog is beneath the alert";
    EXPECT_EQ(dialog->taps, 0);
    EXPECT_TRUE(Tap(buttonOf(a.get(), 0)));
    // The log was cleared in shownAlert, so it starts with the dialog's appearance. The refused
    // tap on the dialog left no line, and "willDismiss:0" is still absent because the fade starts
    // only in the next turn of the loop.
    EXPECT_EQ(log, (Log{"dialog:willAppear", "dialog:didAppear", "clicked:0"}));
    EXPECT_FALSE(Tap(dialog->button.get())) << "not while the alert fades out";
    settle();
    EXPECT_TRUE(Tap(dialog->button.get())) << "once it has gone";
    EXPECT_EQ(dialog->taps, 1);

    // Two alerts: the later one in the earlier one's place, the earlier one
    // back and answerable once the later one has gone.
    auto first = alert("first"), second = alert("second");
    // Both are asked for in one turn, before the first has had a chance to start its pop.
    first->show();
    second->show();
    settle();
    EXPECT_EQ(window->subviews().back().get(), second->coverView());
    EXPECT_EQ(AlertView::topAlert(), second);
    EXPECT_TRUE(first->isHidden());
    second->pressButtonAtIndex(0);
    // Being answerable comes before being seen: the first alert is on top as soon as the second is
    // answered, but it is expected back in sight only after the motions have settled.
    EXPECT_EQ(AlertView::topAlert(), first);
    settle();
    EXPECT_FALSE(first->isHidden());
    EXPECT_TRUE(Tap(buttonOf(first.get(), 1)));
}

// What interrupts an alert's motion: it ends in the state asked for last,
// each delegate call comes once, nothing it uses is freed while it moves,
// and no touch reaches what lies beneath it.
TEST_F(AlertMotionTest, InterruptionsEndInTheLastRequestedState) {
    using Run = std::function<void(AlertMotionTest&)>;
    // Unlike the motion table, these cases make their own checks and return nothing. The loop
    // below only clears the log before each one and removes what it left behind.
    const std::vector<std::pair<const char*, Run>> cases = {
        {"dismissed before its pop starts",
         [](AlertMotionTest& t) {
             auto a = t.alert();
             a->show();
             // No turn of the loop runs between the two calls, so the posted start of the pop has
             // not happened. The delegate still gets all four calls in order, so each "will" has
             // its "did" although nothing was drawn.
             a->dismissWithClickedButtonIndex(0, true);
             EXPECT_EQ(t.log, (Log{"willPresent", "didPresent", "willDismiss:0", "didDismiss:0"}))
                 << "never seen: it goes at once";
             EXPECT_EQ(a->window(), nullptr);
             EXPECT_EQ(RunningTransitionCount(), 0);
         }},
        {"dismissed half way through its pop",
         [](AlertMotionTest& t) {
             auto a = t.alert();
             a->show();
             t.endTurn();
             t.RunFor(AlertView::kPopSeconds / 2);
             // Despite its name, this is the dimming view, not the cover view that other cases
             // compare against.
             View* cover = a->dimmingView();
             const double shown = cover->presentationAlpha();
             a->dismissWithClickedButtonIndex(0, true);
             // The dismissal cuts the pop short, so "didPresent" is logged within this call
             // instead of at the pop's end. "willDismiss:0" waits for the next turn, when the fade
             // out starts.
             EXPECT_EQ(t.log, (Log{"willPresent", "didPresent"}));
             t.endTurn();
             EXPECT_EQ(t.log, (Log{"willPresent", "didPresent", "willDismiss:0"}));
             // The fade has started but no time has passed on the clock, so the alpha must equal
             // the value read before the dismissal. A fade that began from 1 would show here as a
             // jump.
             EXPECT_NEAR(cover->presentationAlpha(), shown, 1e-9)
                 << "it fades out from where it shows";
             t.RunFor(AlertView::kFadeOutSeconds / 2);
             EXPECT_LT(cover->presentationAlpha(), shown);
             EXPECT_GT(cover->presentationAlpha(), 0);
             t.settle();
             EXPECT_EQ(t.log, (Log{"willPresent", "didPresent", "willDismiss:0", "didDismiss:0"}));
             EXPECT_EQ(a->window(), nullptr);
         }},
        {"a second alert asked while the first pops in",
         [](AlertMotionTest& t) {
             auto first = t.alert("first");
             first->show();
             // This starts the first alert's pop without moving the clock on, so the second
             // request arrives while that pop is still running.
             t.endTurn();
             auto second = t.alert("second");
             second->show();
             t.settle();
             // Listed oldest first. A held-back alert still counts as visible here although it is
             // hidden, so visibility in this sense means shown and not yet answered.
             EXPECT_EQ(AlertView::visibleAlerts(), (std::vector{first, second}));
             EXPECT_TRUE(first->isHeldBack());
             EXPECT_TRUE(first->isHidden()) << "out of sight beneath the second";
             EXPECT_EQ(first->coverView(), second->coverView()) << "one cover";
             EXPECT_EQ(second->dimmingView()->presentationAlpha(), 1);
             EXPECT_EQ(t.window->subviews().back().get(), second->coverView());
             // Both alerts write to the same log without a name: the two "willPresent" lines are
             // one from each, and the single "didPresent" is the second's.
             EXPECT_EQ(t.log, (Log{"willPresent", "willPresent", "didPresent"}))
                 << "the first's pop ended unseen";
             second->pressButtonAtIndex(0);
             t.settle();
             // The last "didPresent" belongs to the first alert. It had been told "willPresent"
             // before it was covered, so on its return only the second half of the pair is owed.
             EXPECT_EQ(t.log, (Log{"willPresent", "willPresent", "didPresent", "clicked:0",
                                   "willDismiss:0", "didDismiss:0", "didPresent"}))
                 << "the first hears did-present once it has popped back in";
             EXPECT_FALSE(first->isHidden());
             EXPECT_EQ(t.hitAt(buttonOf(first.get(), 1)), buttonOf(first.get(), 1));
         }},
        {"shown again while it fades out",
         [](AlertMotionTest& t) {
             auto a = t.shownAlert();
             a->pressButtonAtIndex(1);
             t.endTurn();
             t.RunFor(AlertView::kFadeOutSeconds / 2);
             a->show();
             // show() finishes the old dismissal within the call, and the new "willPresent" comes
             // only when the loop runs. The two showings therefore never mix in the log.
             EXPECT_EQ(t.log, (Log{"clicked:1", "willDismiss:1", "didDismiss:1"}))
                 << "the old showing ends at once";
             t.settle();
             EXPECT_EQ(t.log, (Log{"clicked:1", "willDismiss:1", "didDismiss:1", "willPresent",
                                   "didPresent"}));
             EXPECT_TRUE(a->isVisible());
             EXPECT_EQ(t.window->subviews().size(), 1u) << "one cover";
             EXPECT_EQ(a->dimmingView()->presentationAlpha(), 1);
         }},
        {"dismissed at once while it fades out",
         [](AlertMotionTest& t) {
             auto a = t.shownAlert();
             a->pressButtonAtIndex(1);
             t.endTurn();
             a->dismissWithClickedButtonIndex(0, false);
             // The index of the first answer stands: the later call passes 0, yet "didDismiss:1"
             // is logged. That call only ends the running fade early.
             EXPECT_EQ(t.log, (Log{"clicked:1", "willDismiss:1", "didDismiss:1"}));
             EXPECT_EQ(a->window(), nullptr);
             EXPECT_EQ(RunningTransitionCount(), 0);
             // Gives a leftover end of the cancelled fade time to fire; if it did, a fourth line
             // would appear in the log.
             t.RunFor(1);
             EXPECT_EQ(t.log.size(), 3u) << "its old end does not come again";
         }},
        {"a button tapped twice",
         [](AlertMotionTest& t) {
             auto a = t.shownAlert();
             Button* b = buttonOf(a.get(), 1);
             EXPECT_TRUE(Tap(b));
             EXPECT_FALSE(Tap(b));
             // Called directly, this skips hit testing, so it checks that the alert itself refuses
             // a second answer and not just that its buttons have stopped taking touches.
             a->pressButtonAtIndex(0);
             t.settle();
             EXPECT_EQ(t.log, (Log{"clicked:1", "willDismiss:1", "didDismiss:1"}));
         }},
        {"its delegate goes while it fades out",
         [](AlertMotionTest& t) {
             auto gone = std::make_unique<AlertLog>(&t.log);
             auto a = std::make_shared<AlertView>("t", "", gone.get(), "取消");
             a->show();
             t.settle();
             a->pressButtonAtIndex(0);
             // The delegate is freed after the click but before the next turn, so both dismissal
             // calls are still due. The log has to end at "clicked:0" while the fade runs to its
             // end without them.
             gone.reset();
             t.settle();
             EXPECT_EQ(t.log, (Log{"willPresent", "didPresent", "clicked:0"}))
                 << "no call reaches the freed delegate";
         }},
        {"the window goes while an alert fades out",
         [](AlertMotionTest& t) {
             auto a = t.shownAlert();
             std::weak_ptr<AlertView> weak = a;
             a->pressButtonAtIndex(0);
             a.reset();
             t.endTurn();
             // The fade is running and the case holds no reference to the alert. Losing the window
             // must still lead to one "didDismiss:0" and to the alert's release.
             t.window.reset();
             t.settle();
             EXPECT_EQ(t.log, (Log{"clicked:0", "willDismiss:0", "didDismiss:0"}));
             EXPECT_TRUE(weak.expired());
             // The fixture's later steps and the following cases need a window, so a new one
             // replaces the one destroyed here.
             t.window = std::make_shared<Window>();
             t.window->makeKeyAndVisible();
         }},
        {"the window goes with an alert held back beneath another",
         [](AlertMotionTest& t) {
             auto first = t.alert("first"), second = t.alert("second");
             first->show();
             second->show();
             t.settle();
             // Weak pointers to the cover and both alerts, so that the case itself keeps none of
             // them alive once its own references are dropped.
             std::weak_ptr<View> cover = second->coverView()->weak_from_this();
             std::weak_ptr<AlertView> weakFirst = first, weakSecond = second;
             first.reset();
             second.reset();
             t.window.reset();
             EXPECT_TRUE(cover.expired()) << "the window took the cover with it";
             // The cover has to go with the window, but the alerts are required to be released
             // only after this cleanup.
             AlertView::dismissAllForTesting();
             EXPECT_TRUE(weakFirst.expired());
             EXPECT_TRUE(weakSecond.expired());
             t.window = std::make_shared<Window>();
             t.window->makeKeyAndVisible();
         }},
        {"the loop reset while an alert pops in",
         [](AlertMotionTest& t) {
             auto a = t.alert();
             a->show();
             t.endTurn();
             plat::RunLoop::Main().Reset();
             EXPECT_EQ(RunningTransitionCount(), 0);
             // The reset leaves no transition running, so the cleanup has to take the alert off
             // the window without waiting for the end of its pop.
             AlertView::dismissAllForTesting();
             EXPECT_FALSE(AlertView::anyOnScreen());
             EXPECT_EQ(a->window(), nullptr);
         }},
    };
    for (const auto& [name, run] : cases) {
        SCOPED_TRACE(name);
        log.clear();
        run(*this);
        AlertView::dismissAllForTesting();
        settle();
        EXPECT_FALSE(AlertView::anyOnScreen());
    }
}

// Alerts shown while another is up, over a white window: one shows at a time
// (the newest), the others wait out of sight and come back as those above
// them go; the dimming read back from the window's picture is never deeper
// than one layer, and stays one layer while any alert is shown.
class AlertStackTest : public AlertMotionTest {
  protected:
    // dimming() counts full white as no dimming at all, so its readings of 0 and 0.3 hold only
    // over a white background.
    void SetUp() override {
        AlertMotionTest::SetUp();
        window->setBackgroundColor(Color::White());
    }

  public:
    // A delegate for one alert that puts the alert's name before each line, as in "A:willPresent".
    // With several alerts up, the log then shows who was told what.
    struct Named : AlertViewDelegate {
        Log* log;
        std::string name;
        Named(Log* l, std::string n) : log(l), name(std::move(n)) {}
        void alertViewClickedButtonAtIndex(AlertView*, int i) override {
            log->push_back(name + ":clicked:" + std::to_string(i));
        }
        void willPresentAlertView(AlertView*) override { log->push_back(name + ":willPresent"); }
        void didPresentAlertView(AlertView*) override { log->push_back(name + ":didPresent"); }
        void alertViewWillDismissWithButtonIndex(AlertView*, int i) override {
            log->push_back(name + ":willDismiss:" + std::to_string(i));
        }
        void alertViewDidDismissWithButtonIndex(AlertView*, int i) override {
            log->push_back(name + ":didDismiss:" + std::to_string(i));
        }
    };
    // The alert is given only a plain pointer to its delegate, so `names` keeps the delegate for
    // the life of the fixture. Growth of the vector moves the unique_ptrs, not the delegates, so
    // pointers already handed out stay valid.
    std::shared_ptr<AlertView> named(const std::string& name) {
        names.push_back(std::make_unique<Named>(&log, name));
        return std::make_shared<AlertView>(name, "", names.back().get(), "取消",
                                           std::vector<std::string>{"确定"});
    }
    // How dark the window's corner shows (0 clear, 0.3 one layer), drawn
    // there alone as the whole window's picture would show it.
    double dimming() {
        // Made on first use and then reused, because watch() takes a reading at every step. Only
        // the 8 by 8 corner is drawn, which lies beside the alert.
        if (!corner) corner = std::make_unique<gfx::BitmapContext>(window->bounds().size, 1);
        RenderViewInto(*corner, window.get(), 0, 0, 8, 8);
        // Uses the top byte of the pixel: 255 for white gives 0. One layer leaves 0.7 of 255,
        // which is 178.5; stored as 178 or 179 it reads as about 0.302 or 0.298, both within kRead
        // of kLayer.
        return 1 - double(corner->MakeImage()->PixelAt(4, 4) >> 24) / 255;
    }
    // Steps the clock through `seconds`, reading the dimming back at each
    // step: never above one layer, never below `least`.
    void watch(double seconds, double least) {
        // Each reading follows a step, so the state at the start is not checked. The last step may
        // run past the end: 0.05 s takes three steps and moves the clock by 0.06 s.
        for (double t = 0; t < seconds; t += 0.02) {
            RunFor(0.02);
            const double d = dimming();
            EXPECT_LE(d, kLayer + kRead) << "at " << t << " s";
            EXPECT_GE(d, least - kRead) << "at " << t << " s";
        }
    }
    // Starts the posted motions, then watches for a pop and a fade out together, so that an alert
    // leaving and another coming back are both covered. Callers pass 0 when the dimming itself
    // comes or goes, and kLayer when one alert replaces another.
    void settleWatching(double least) {
        endTurn();
        watch(AlertView::kPopSeconds + AlertView::kFadeOutSeconds, least);
        settle();
    }
    // Only `front` shows, taking the touches on its buttons; a touch beside
    // it stops at the cover.
    void expectShowing(const std::shared_ptr<AlertView>& front,
                       const std::vector<std::shared_ptr<AlertView>>& all) {
        for (auto& a : all) {
            // Alerts that have already gone are passed over, so a caller can list all the alerts
            // of its case whatever has been answered.
            if (!a->isOnScreen()) continue;
            EXPECT_EQ(a->isHidden(), a != front) << a->title;
            EXPECT_EQ(a->isHeldBack(), a != front) << a->title;
        }
        EXPECT_EQ(AlertView::topAlert(), front);
        EXPECT_EQ(hitAt(buttonOf(front.get(), 1)), buttonOf(front.get(), 1));
        // The same corner point that dimming() reads. Hitting the cover there shows that a touch
        // beside the alert does not fall through to the window.
        EXPECT_EQ(window->hitTest(Point{4, 4}), front->coverView());
        EXPECT_NEAR(dimming(), kLayer, kRead);
    }

    static constexpr double kLayer = 0.3;
    static constexpr double kRead = 1.5 / 255;  // one step of a pixel, rounded either way
    std::vector<std::unique_ptr<Named>> names;
    std::unique_ptr<gfx::BitmapContext> corner;
};

TEST_F(AlertStackTest, OneAlertShowsAtATimeOverOneLayerOfDimming) {
    using Run = std::function<void(AlertStackTest&)>;
    // Each case runs on its own stack of alerts. The floor handed to settleWatching or watch
    // matters as much as the log, since a dip below one layer during a swap would be seen as a
    // flicker.
    const std::vector<std::pair<const char*, Run>> cases = {
        {"a second alert over the first",
         [](AlertStackTest& t) {
             auto a = t.named("A"), b = t.named("B");
             a->show();
             t.settleWatching(0);
             t.log.clear();
             b->show();
             EXPECT_EQ(AlertView::topAlert(), b) << "answerable from the request on";
             // No turn has run since B was asked for, so A is still the one drawn, yet its button
             // is already cut off and the cover gets the touch.
             EXPECT_EQ(t.hitAt(buttonOf(a.get(), 1)), a->coverView())
                 << "the first takes no touch once the second is asked";
             // The floor is now a full layer: the dimming has to hold at 0.3 while A gives way to
             // B, without fading out and in again.
             t.settleWatching(t.kLayer);
             t.expectShowing(b, {a, b});
             EXPECT_EQ(t.log, (Log{"B:willPresent", "B:didPresent"})) << "A hears nothing";
             EXPECT_TRUE(Tap(buttonOf(b.get(), 1)));
             t.settleWatching(t.kLayer);
             t.expectShowing(a, {a, b});
             // A was fully presented before B came, so it gets no second pair of presentation
             // calls on its return. The log therefore ends with B's dismissal.
             EXPECT_EQ(t.log, (Log{"B:willPresent", "B:didPresent", "B:clicked:1",
                                   "B:willDismiss:1", "B:didDismiss:1"}))
                 << "A comes back and hears nothing";
             EXPECT_TRUE(Tap(buttonOf(a.get(), 0)));
             t.settleWatching(0);
             EXPECT_EQ(t.log.back(), "A:didDismiss:0");
             EXPECT_NEAR(t.dimming(), 0, t.kRead);
         }},
        {"three alerts asked in one turn",
         [](AlertStackTest& t) {
             auto a = t.named("A"), b = t.named("B"), c = t.named("C");
             a->show();
             b->show();
             c->show();
             // The dimming starts from nothing here, so the floor is 0; only the upper limit of
             // one layer applies, even with three alerts asked for.
             t.settleWatching(0);
             t.expectShowing(c, {a, b, c});
             EXPECT_EQ(t.log, (Log{"C:willPresent", "C:didPresent"}))
                 << "the others are not seen yet";
             t.log.clear();
             c->pressButtonAtIndex(0);
             t.settleWatching(t.kLayer);
             t.expectShowing(b, {a, b, c});
             // B was covered before it was ever drawn, so its presentation calls were held over
             // until now. This differs from an alert that was seen earlier, which comes back
             // without any.
             EXPECT_EQ(t.log, (Log{"C:clicked:0", "C:willDismiss:0", "C:didDismiss:0",
                                   "B:willPresent", "B:didPresent"}))
                 << "B is presented when it is first seen";
             t.log.clear();
             b->pressButtonAtIndex(1);
             t.settleWatching(t.kLayer);
             t.expectShowing(a, {a, b, c});
             EXPECT_EQ(t.log, (Log{"B:clicked:1", "B:willDismiss:1", "B:didDismiss:1",
                                   "A:willPresent", "A:didPresent"}));
             EXPECT_EQ(t.window->subviews().size(), 1u) << "one cover throughout";
         }},
        {"the older one dismissed in code while out of sight",
         [](AlertStackTest& t) {
             auto a = t.named("A"), b = t.named("B");
             a->show();
             b->show();
             t.settleWatching(0);
             t.log.clear();
             // Animation is asked for, but A was covered in the turn it was shown and has never
             // been drawn, so there is nothing to fade. It gets its four calls within this one
             // call, while B stays as it is.
             a->dismissWithClickedButtonIndex(0, true);
             EXPECT_EQ(t.log,
                       (Log{"A:willPresent", "A:didPresent", "A:willDismiss:0", "A:didDismiss:0"}))
                 << "never seen: it goes at once";
             EXPECT_EQ(a->window(), nullptr);
             t.expectShowing(b, {b});
             b->pressButtonAtIndex(1);
             t.settleWatching(0);
             EXPECT_FALSE(AlertView::anyOnScreen());
             EXPECT_NEAR(t.dimming(), 0, t.kRead);
         }},
        {"the older one dismissed in code while the newer one fades out",
         [](AlertStackTest& t) {
             auto a = t.named("A"), b = t.named("B");
             a->show();
             t.settleWatching(0);
             b->show();
             t.settleWatching(t.kLayer);
             t.log.clear();
             b->pressButtonAtIndex(1);
             t.endTurn();
             t.RunFor(AlertView::kFadeOutSeconds / 2);
             // B is half way through its fade and A is next in line to come back. Taking A away at
             // this point leaves no alert to hold the dimming for.
             a->dismissWithClickedButtonIndex(0, false);
             // "B:didDismiss:1" is missing because B's fade has not ended; A, dismissed without
             // animation, is finished first.
             EXPECT_EQ(t.log,
                       (Log{"B:clicked:1", "B:willDismiss:1", "A:willDismiss:0", "A:didDismiss:0"}))
                 << "seen before: told only of its dismissal";
             const double before = t.dimming();
             // Brings B's fade to three quarters, so it is still running and the drop in dimming
             // can be seen. Had A stayed, the layer would have been held at 0.3.
             t.RunFor(AlertView::kFadeOutSeconds / 4);
             EXPECT_LT(t.dimming(), before) << "the dimming goes with the last one";
             t.settle();
             EXPECT_FALSE(AlertView::anyOnScreen());
             EXPECT_NEAR(t.dimming(), 0, t.kRead);
         }},
        {"the newer one dismissed while it pops in",
         [](AlertStackTest& t) {
             auto a = t.named("A"), b = t.named("B");
             a->show();
             t.settleWatching(0);
             t.log.clear();
             b->show();
             t.endTurn();
             // Only half of B's pop is run, so the dismissal below interrupts it. A's full layer
             // of dimming has to be in place throughout.
             t.watch(AlertView::kPopSeconds / 2, t.kLayer);
             EXPECT_TRUE(a->isHidden()) << "out of sight from the newer one's pop on";
             b->dismissWithClickedButtonIndex(0, true);
             // A is already next, but the cover keeps touches from it while B is leaving.
             EXPECT_EQ(t.hitAt(buttonOf(a.get(), 1)), a->coverView()) << "until B has gone";
             t.settleWatching(t.kLayer);
             t.expectShowing(a, {a, b});
             // B gets complete pairs although its pop was cut short. A was seen before B came, so
             // hiding it and bringing it back add no lines.
             EXPECT_EQ(t.log,
                       (Log{"B:willPresent", "B:didPresent", "B:willDismiss:0", "B:didDismiss:0"}));
         }},
        {"a newer one asked as the older one is answered",
         [](AlertStackTest& t) {
             auto a = t.named("A"), b = t.named("B");
             a->show();
             t.settleWatching(0);
             t.log.clear();
             EXPECT_TRUE(Tap(buttonOf(a.get(), 1)));
             // Asked in the same turn as the tap, so A's fade has not started when B arrives.
             b->show();
             t.settleWatching(t.kLayer);
             t.expectShowing(b, {a, b});
             // The two motions start in the same turn and overlap: "B:willPresent" comes before
             // "A:didDismiss:1". A's fade then ends before B's pop does.
             EXPECT_EQ(t.log, (Log{"A:clicked:1", "A:willDismiss:1", "B:willPresent",
                                   "A:didDismiss:1", "B:didPresent"}));
         }},
        {"a newer one asked while the older one fades out",
         [](AlertStackTest& t) {
             auto a = t.named("A"), b = t.named("B");
             a->show();
             t.settleWatching(0);
             a->pressButtonAtIndex(1);
             t.endTurn();
             // The floor is 0 because with no alert waiting the dimming is free to fall during
             // this half of A's fade.
             t.watch(AlertView::kFadeOutSeconds / 2, 0);
             const double shown = t.dimming();
             b->show();
             t.endTurn();
             // The level reached in A's fade becomes the floor, so the dimming may only climb back
             // towards one layer. Dropping to 0 and starting afresh for B would fail.
             t.watch(AlertView::kPopSeconds, shown);  // from where it showed, back to one layer
             t.settle();
             t.expectShowing(b, {a, b});
         }},
        {"shown at once over another",
         [](AlertStackTest& t) {
             auto a = t.named("A"), b = t.named("B");
             a->show();
             t.settleWatching(0);
             t.log.clear();
             View::setAnimationsEnabled(false);
             b->show();
             // With animations off, both calls arrive inside show(). The loop is not run between
             // here and the next check, which expects A already hidden and B in front.
             EXPECT_EQ(t.log, (Log{"B:willPresent", "B:didPresent"}));
             t.expectShowing(b, {a, b});
             b->dismissWithClickedButtonIndex(0, false);
             // B is gone as soon as the call returns, so A has to be back and touchable without a
             // turn of the loop.
             t.expectShowing(a, {a});
             View::setAnimationsEnabled(true);
         }},
    };
    for (const auto& [name, run] : cases) {
        SCOPED_TRACE(name);
        log.clear();
        run(*this);
        AlertView::dismissAllForTesting();
        settle();
        EXPECT_FALSE(AlertView::anyOnScreen());
        // Checked after every case, since a cover left in the window would go on catching touches
        // with no alert to answer.
        EXPECT_TRUE(window->subviews().empty()) << "no cover left";
    }
}

// A sheet shown from a small control's rectangle hangs below it, outside the
// control: it stands over the window there, so a finger on it reaches it.
TEST_F(AlertMotionTest, ASheetShownFromAControlTakesTouchesBelowIt) {
    // The button lies at (150, 20) in a holder at (200, 150), so in the window it covers x 350 to
    // 430 and y 170 to 210. The sheet should be centred on x 390 with its top edge at y 210,
    // outside the button.
    auto holder = std::make_shared<View>(Rect(200, 150, 400, 300));
    window->addSubview(holder);
    auto button = std::make_shared<Button>(ButtonType::Custom);
    button->setFrame(Rect(150, 20, 80, 40));
    holder->addSubview(button);
    for (bool animated : {false, true}) {
        SCOPED_TRACE(animated ? "animated" : "at once");
        auto s = std::make_shared<ActionSheet>("", &sheetLog, "取消", std::nullopt,
                                               std::vector<std::string>{"a", "b"});
        s->showFromRect(button->bounds(), button.get(), animated);
        settle();
        const Rect below = button->convertRectToView(button->bounds(), nullptr);
        const Rect at = s->convertRectToView(s->bounds(), nullptr);
        EXPECT_NEAR(at.MidX(), below.MidX(), 0.5);
        EXPECT_NEAR(at.MinY(), below.MaxY(), 0.5);
        EXPECT_EQ(hitAt(s.get()), s.get()) << "a touch on the sheet reaches it";
        // Removed without animation, so the second pass starts with no sheet in the window.
        s->dismissWithClickedButtonIndex(s->cancelButtonIndex, false);
        EXPECT_EQ(s->superview(), nullptr);
    }
}

// Action sheets answered by a finger: over a view that counts the touches
// that reach it, a sheet shown as the tablet shows one.
class SheetTouchTest : public AlertMotionTest {
  protected:
    // A button the size of the window counts the taps that get past a sheet. The sheets are shown
    // in `inner`, which is a child of that button, so a tap that slipped through would have a
    // counter right beneath it.
    void SetUp() override {
        AlertMotionTest::SetUp();
        beneath = std::make_shared<Button>(window->bounds());
        beneath->addTarget(
            nullptr, [this](Control*) { ++touchesBeneath; }, ControlEventTouchUpInside);
        window->addSubview(beneath);
        inner = std::make_shared<View>(Rect(200, 150, 300, 200));
        beneath->addSubview(inner);
    }
    // Shown and faded in, the log cleared.
    std::shared_ptr<ActionSheet> shownSheet(bool titled, bool withCancel, bool fromRect) {
        // The two drawn buttons have indices 0 and 1, and the cancel button, when there is one,
        // has index 2. The tests' loops and expected lines rest on this order.
        auto s = std::make_shared<ActionSheet>(
            titled ? "选择操作" : "", &sheetLog,
            withCancel ? std::optional<std::string>("取消") : std::nullopt, "删除",
            std::vector<std::string>{"查看"});
        if (fromRect)
            s->showFromRect(Rect(10, 10, 60, 30), inner.get(), true);
        else
            s->showInView(inner.get());
        settle();
        log.clear();
        return s;
    }
    // buttonRect is in the sheet's own coordinates, while sendTouch and hitTest take window
    // coordinates, hence the conversion.
    static Point buttonAt(ActionSheet& s, int i) {
        return s.convertPointToView(s.buttonRect(i).Center(), nullptr);
    }
    // Sends the touches to a point and not to a view, so a test can also aim at the backdrop or at
    // a sheet that is fading. What received them has to be read from the log and the counters.
    void tapAt(Point p) {
        window->sendTouch(p, TouchPhase::Began);
        window->sendTouch(p, TouchPhase::Ended);
    }

    std::shared_ptr<Button> beneath;
    std::shared_ptr<View> inner;
    int touchesBeneath = 0;
};

// A tap on each button drawn (the cancel button is not: a touch outside is
// the cancel), of sheets shown both ways, with and without a title: the
// delegate hears the button at the tap, then the sheet fades out.
TEST_F(SheetTouchTest, ATapOnEachButtonAnswersWithItsIndexAndFadesTheSheetOut) {
    for (bool titled : {false, true}) {
        for (bool fromRect : {false, true}) {
            // Stops at 2 although the sheet has three buttons: index 2 is the cancel button, which
            // is not drawn and so has no place to tap.
            for (int i = 0; i < 2; ++i) {
                SCOPED_TRACE(std::string(titled ? "titled" : "untitled") +
                             (fromRect ? ", from a rect" : ", in a view") + ", button " +
                             std::to_string(i));
                auto s = shownSheet(titled, true, fromRect);
                ASSERT_EQ(s->numberOfButtons(), 3);
                const Point at = buttonAt(*s, i);
                // The sheet itself is hit, not a button view inside it, so the index has to be
                // worked out from the point.
                ASSERT_EQ(window->hitTest(at), s.get());
                window->sendTouch(at, TouchPhase::Began);
                EXPECT_EQ(s->highlightedButtonIndex(), i) << "lit while pressed";
                EXPECT_TRUE(log.empty()) << "nothing before the finger lifts";
                window->sendTouch(at, TouchPhase::Ended);
                EXPECT_EQ(s->highlightedButtonIndex(), -1);
                const std::string n = std::to_string(i);
                EXPECT_EQ(log, (Log{"sheet clicked:" + n}));
                EXPECT_FALSE(s->isVisible());
                endTurn();
                EXPECT_EQ(log, (Log{"sheet clicked:" + n, "sheet willDismiss:" + n}));
                RunFor(ActionSheet::kFadeSeconds / 2);
                // Half way through the fade, an easing that is the same at both ends gives half
                // the alpha; the tolerance leaves room only for rounding.
                EXPECT_NEAR(s->presentationAlpha(), 0.5, 1e-3) << "fading out";
                settle();
                EXPECT_EQ(log, (Log{"sheet clicked:" + n, "sheet willDismiss:" + n,
                                    "sheet didDismiss:" + n}));
                EXPECT_EQ(s->superview(), nullptr);
                EXPECT_EQ(s->backdropView(), nullptr);
                // The one view left is `beneath`, added in SetUp.
                EXPECT_EQ(window->subviews().size(), 1u) << "its backdrop has gone";
                EXPECT_EQ(touchesBeneath, 0);
            }
        }
    }
}

// Down on one button and up elsewhere answers nothing, as a button does; the
// button is lit only while the finger is over it.
TEST_F(SheetTouchTest, ATouchThatLeavesItsButtonAnswersNothing) {
    struct Case {
        const char* name;
        // Takes the sheet as an argument because the lift point depends on where the sheet just
        // shown has laid out its buttons.
        std::function<Point(ActionSheet&)> upAt;
    };
    const std::vector<Case> cases = {
        {"up on another button", [](ActionSheet& s) { return buttonAt(s, 1); }},
        {"up on the sheet between buttons",
         [](ActionSheet& s) {
             const Rect r = s.buttonRect(0);
             return s.convertPointToView(Point{r.MidX(), r.MaxY() + 3}, nullptr);
         }},
        {"up outside the sheet",
         [](ActionSheet&) {
             return Point{5, 5};
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = shownSheet(true, true, false);
        window->sendTouch(buttonAt(*s, 0), TouchPhase::Began);
        EXPECT_EQ(s->highlightedButtonIndex(), 0);
        const Point up = c.upAt(*s);
        window->sendTouch(up, TouchPhase::Moved);
        EXPECT_EQ(s->highlightedButtonIndex(), -1) << "unlit off its button";
        window->sendTouch(buttonAt(*s, 0), TouchPhase::Moved);
        EXPECT_EQ(s->highlightedButtonIndex(), 0) << "lit again back on it";
        // Moves off once more before lifting, so the finger was last seen away from the button.
        // The return in between shows that the touch still belongs to the button it began on.
        window->sendTouch(up, TouchPhase::Moved);
        window->sendTouch(up, TouchPhase::Ended);
        EXPECT_EQ(s->highlightedButtonIndex(), -1);
        EXPECT_TRUE(log.empty());
        EXPECT_TRUE(s->isVisible());
        // The log is read again after the motions have run, to catch an answer that was posted for
        // later and not given at the lift.
        settle();
        EXPECT_TRUE(log.empty());
        EXPECT_EQ(touchesBeneath, 0);
        // The sheet was not answered, so it is still up and has to be removed before the next case
        // shows its own.
        ActionSheet::dismissAllForTesting();
    }
}

// A touch outside the sheet cancels it with its cancel index (-1 without a
// cancel button) and reaches nothing beneath; the back key does the same.
TEST_F(SheetTouchTest, ATouchOutsideCancelsTheSheetAndReachesNothingBeneath) {
    for (bool withCancel : {true, false}) {
        for (bool fromRect : {false, true}) {
            SCOPED_TRACE(std::string(withCancel ? "a cancel button" : "no cancel button") +
                         (fromRect ? ", from a rect" : ", in a view"));
            auto s = shownSheet(false, withCancel, fromRect);
            // With a cancel button the index is 2, after the two drawn ones; without one the
            // delegate is told -1 in all three calls.
            const std::string n = std::to_string(withCancel ? 2 : -1);
            // A point near the bottom left corner of the window, away from the sheet in both ways
            // of showing it; the next line confirms that the backdrop lies there.
            const Point outside{5, window->bounds().size.height - 5};
            ASSERT_EQ(window->hitTest(outside), s->backdropView());
            tapAt(outside);
            EXPECT_EQ(log, (Log{"sheet clicked:" + n}));
            EXPECT_FALSE(s->isVisible());
            settle();
            EXPECT_EQ(log, (Log{"sheet clicked:" + n, "sheet willDismiss:" + n,
                                "sheet didDismiss:" + n}));
            EXPECT_EQ(touchesBeneath, 0) << "the touch stopped at the backdrop";
            // The same tap at the same point now counts, which shows that the backdrop stopped the
            // first one and that the point does lie over `beneath`.
            tapAt(outside);
            EXPECT_EQ(touchesBeneath, 1) << "with the sheet gone, touches reach beneath again";
            touchesBeneath = 0;
        }
    }
}

// From the tap on, the sheet and its backdrop take no touch: a second tap on
// its buttons or outside it while it fades answers nothing more.
TEST_F(SheetTouchTest, ASecondTapWhileItFadesOutDoesNothing) {
    for (bool beforeTheFade : {true, false}) {
        SCOPED_TRACE(beforeTheFade ? "before its fade starts" : "half way through its fade");
        auto s = shownSheet(false, true, false);
        tapAt(buttonAt(*s, 1));
        // Covers two moments: right after the tap, when the fade is only posted, and half way
        // through it, when the sheet is still drawn.
        if (!beforeTheFade) {
            endTurn();
            RunFor(ActionSheet::kFadeSeconds / 2);
        }
        // One tap on the other button, one on the button already pressed and one outside. A sheet
        // still taking touches would add a click with index 0, 1 or its cancel index.
        tapAt(buttonAt(*s, 0));
        tapAt(buttonAt(*s, 1));
        tapAt(Point{5, 5});
        EXPECT_EQ(s->highlightedButtonIndex(), -1);
        settle();
        EXPECT_EQ(log, (Log{"sheet clicked:1", "sheet willDismiss:1", "sheet didDismiss:1"}));
    }
}

// A sheet not yet faded in takes no touch, nor does its backdrop: unseen,
// or on its way in (a tap on a button then neither answers nor cancels it).
TEST_F(SheetTouchTest, ASheetTakesNoTouchUntilItHasFadedIn) {
    // A negative value means the loop is not run at all, so the fade in is still only posted; the
    // other value stops half way through it.
    for (double into : {-1.0, ActionSheet::kFadeSeconds / 2}) {
        SCOPED_TRACE(into < 0 ? "before its fade starts" : "half way through its fade in");
        touchesBeneath = 0;
        auto s = std::make_shared<ActionSheet>("", &sheetLog, "取消", std::nullopt,
                                               std::vector<std::string>{"a"});
        s->showInView(inner.get());
        if (into >= 0) {
            endTurn();
            RunFor(into);
            ASSERT_TRUE(s->isAnimating());
        }
        log.clear();
        tapAt(buttonAt(*s, 0));
        EXPECT_TRUE(log.empty());
        EXPECT_TRUE(s->isVisible());
        // Neither the sheet nor the view beneath reacts. Refusing the touch is not enough: it must
        // also not fall through to `beneath`.
        EXPECT_EQ(touchesBeneath, 0) << "the touch went nowhere (a second tap on the opener)";
        settle();
        tapAt(buttonAt(*s, 0));
        EXPECT_EQ(log, (Log{"sheet clicked:0"})) << "shown, it answers";
        // Lets the answered sheet fade away before the next pass shows another.
        settle();
    }
}

// A screen that leaves takes the sheet shown in it with it, as it takes a
// popover: nothing is left over the window.
TEST_F(SheetTouchTest, ASheetLeavesWithTheScreenItWasShownIn) {
    auto root = rootPage();
    auto page = std::make_shared<Page>(&log, "page");
    page->logsLoad = false;
    root->presentViewController(page, false);
    auto s = std::make_shared<ActionSheet>("", &sheetLog, "取消", std::nullopt,
                                           std::vector<std::string>{"a"});
    s->showInView(page->view());
    settle();
    log.clear();
    root->dismissViewControllerAnimated(false);
    settle();
    EXPECT_EQ(s->superview(), nullptr);
    EXPECT_FALSE(s->isOnScreen());
    EXPECT_TRUE(ActionSheet::visibleSheets().empty());
    // Leaving with its screen counts as a cancel: "a" is button 0, so 1 is the cancel index. The
    // entry is searched for because the screens write their own lines to the same log.
    EXPECT_NE(std::find(log.begin(), log.end(), "sheet didDismiss:1"), log.end());
}

// The keyboard under alerts: a field being edited gets no keys from the
// moment an alert is asked until the last alert has gone, then gets them
// again without a tap; a field of the alert in front takes them meanwhile.
class AlertKeysTest : public AlertMotionTest {
  protected:
    // The field starts with text, so a Backspace that got through would show even if the letter
    // before it did not. It is already being edited when each test begins.
    void SetUp() override {
        AlertMotionTest::SetUp();
        field = std::make_shared<TextField>(Rect(10, 10, 200, 30));
        field->delegate = &returns;
        field->setText("ab");
        window->addSubview(field);
        ASSERT_TRUE(field->becomeFirstResponder());
    }

  public:
    // Return leaves the text unchanged, so counting these calls is how keysReaching sees that it
    // arrived.
    struct Returns : TextFieldDelegate {
        int count = 0;
        std::optional<bool> textFieldShouldReturn(TextField*) override {
            ++count;
            return false;  // still editing, as the room's chat field
        }
    };
    // A letter, Backspace and Return typed in the window, as the desktop
    // window hands them on: those that reached the field ("k", "<", "\n").
    std::string keysReaching(TextField* f) {
        // Each key is judged by its effect on the field: one more letter, one byte less, one more
        // Return counted. Letter and Backspace cancel out when both arrive, so the text is the
        // same afterwards and the method can be called again. The Return count is that of
        // `returns`, so `f` must have it as its delegate.
        std::string got;
        const std::string before = f->text();
        SendTypedText(window.get(), "k");
        if (f->text() == before + "k") got += "k";
        const std::string typed = f->text();
        SendEditingKey(window.get(), EditingKey::Backspace);
        if (f->text().size() + 1 == typed.size()) got += "<";
        const int r = returns.count;
        SendEditingKey(window.get(), EditingKey::Return);
        if (returns.count > r) got += "\n";
        return got;
    }

    std::shared_ptr<TextField> field;
    Returns returns;
};

TEST_F(AlertKeysTest, AnAlertKeepsTheKeysFromTheFieldBeneathUntilTheLastHasGone) {
    const std::string all = "k<\n", none;
    // Declared outside the steps because an alert made in one step is answered in a later one.
    std::shared_ptr<AlertView> a, b;
    struct Step {
        const char* what;
        std::function<void()> act;
        // A reference to `all` or `none` above, both of which outlive the steps.
        const std::string& want;
    };
    // The steps form one story and have to run in this order, since each starts from the state the
    // one before it left. Keys are tried after each step, including the moments when an alert is
    // asked for but not yet drawn, or answered but still fading.
    const Step steps[] = {
        {"editing, no alert", [] {}, all},
        {"alert asked", [&] { (a = alert("first"))->show(); }, none},
        {"alert pops in",
         [&] {
             endTurn();
             RunFor(AlertView::kPopSeconds / 2);
         },
         none},
        {"alert up", [&] { settle(); }, none},
        {"a second asked over it", [&] { (b = alert("second"))->show(); }, none},
        {"the second up, the first waiting", [&] { settle(); }, none},
        {"the second answered, the first back",
         [&] {
             b->pressButtonAtIndex(0);
             settle();
         },
         none},
        {"the last answered, fading out",
         [&] {
             a->pressButtonAtIndex(1);
             endTurn();
             RunFor(AlertView::kFadeOutSeconds / 2);
         },
         none},
        {"the last has gone", [&] { settle(); }, all},
        {"an alert shown without animations",
         [&] {
             // Animations stay off for the last step too; TearDown switches them back on.
             View::setAnimationsEnabled(false);
             (a = alert())->show();
         },
         none},
        {"and dismissed at once", [&] { a->dismissWithClickedButtonIndex(0, false); }, all},
    };
    for (const Step& s : steps) {
        s.act();
        EXPECT_EQ(keysReaching(field.get()), s.want) << s.what;
        // The field keeps first responder status throughout: the keys are withheld from it without
        // ending its editing. That is why they come back by themselves once the last alert has
        // gone.
        EXPECT_TRUE(field->isFirstResponder()) << s.what << ": still editing";
    }
    // The round trips of letter and Backspace have left nothing behind, so no key arrived late or
    // by halves.
    EXPECT_EQ(field->text(), "ab");
}

TEST_F(AlertKeysTest, AFieldOfTheAlertInFrontTakesTheKeys) {
    auto a = alert();
    a->setAlertViewStyle(AlertView::Style::PlainTextInput);
    a->show();
    settle();
    // Owned by the alert, so it is usable only as long as `a` is held.
    TextField* own = a->textFieldAtIndex(0);
    ASSERT_TRUE(own->becomeFirstResponder());
    SendTypedText(window.get(), "ok");
    EXPECT_EQ(own->text(), "ok");
    // Out of sight beneath a newer alert, its field takes none.
    auto b = alert("second");
    b->show();
    // No turn has run since the second alert was asked for, so the keys are cut off from the
    // request on. False means that nothing took the letter.
    EXPECT_FALSE(SendTypedText(window.get(), "k"));
    EXPECT_EQ(own->text(), "ok");
}
