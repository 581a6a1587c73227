// Alerts and action sheets on the virtual clock: where they show at the
// start, half way and at the end of their motions, when their delegates hear
// of them, what lies above and takes the touches, and what interrupts them.
#include "UiTestSupport.h"
#include "platform/ui/Transitions.h"

using namespace ui;

namespace {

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

// A value shown while it moves: at the start, half way and at the end.
struct Probe {
    std::string what;
    std::function<double()> shown;
    double from, to;
    bool beforeTurn = true;    // shows `from` already before the turn ends
    bool checkedAtEnd = true;  // false: it has left the screen by then
};

struct Expected {
    std::vector<Probe> probes;
    Log atStart;  // the calls once the motion began
    Log atEnd;    // all calls once it ended
    Log atOnce;   // all calls when not animated
    std::function<void()> endState;
    double seconds = 0;
};

class AlertMotionTest : public UiTest {
  public:
    using UiTest::RunFor;
    using UiTest::RunUntil;
    using UiTest::window;

  protected:
    void TearDown() override {
        ActionSheet::dismissAllForTesting();
        View::setAnimationsEnabled(true);
        UiTest::TearDown();
    }

  public:
    static bool Settled() {
        return RunningTransitionCount() == 0 && View::runningAnimationCount() == 0;
    }
    void settle() { ASSERT_TRUE(RunUntil(Settled)); }
    // Runs the posted start of a motion asked for in this turn.
    void endTurn() { plat::RunLoop::Main().RunOnce(0); }
    std::shared_ptr<AlertView> alert(const std::string& title = "您确定要退出当前帐号吗？") {
        return std::make_shared<AlertView>(title, "", &alertLog, "取消",
                                           std::vector<std::string>{"确定"});
    }
    // An alert shown and settled, the log cleared.
    std::shared_ptr<AlertView> shownAlert() {
        auto a = alert();
        a->show();
        settle();
        log.clear();
        return a;
    }
    static Button* buttonOf(AlertView* a, int index) {
        for (auto& s : a->subviews())
            if (auto* b = dynamic_cast<Button*>(s.get()); b && b->tag() == index) return b;
        return nullptr;
    }
    static double scaleOf(const View* v) { return v->presentationTransform().a; }
    // The view a touch at the centre of `v` reaches.
    View* hitAt(View* v) {
        return window->hitTest(v->convertPointToView(v->bounds().Center(), nullptr));
    }
    std::shared_ptr<Page> rootPage() {
        auto root = std::make_shared<Page>(&log, "root");
        root->logsLoad = false;
        window->setRootViewController(root);
        return root;
    }

    Log log;
    AlertLog alertLog{&log};
    SheetLog sheetLog{&log};
};

}  // namespace

// One table: each motion, animated and at once.
TEST_F(AlertMotionTest, AlertsAndSheetsMoveOnTheClockAndTellTheirDelegatesInOrder) {
    using Run = std::function<Expected(AlertMotionTest&, bool)>;
    const std::vector<std::pair<const char*, Run>> cases = {
        {"alert shown",
         [](AlertMotionTest& t, bool) {
             auto a = t.alert();
             a->show();
             EXPECT_TRUE(a->isVisible());
             EXPECT_EQ(AlertView::topAlert(), a) << "answerable from the request on";
             View* cover = a->coverView();
             Expected e;
             e.seconds = AlertView::kPopSeconds;
             e.probes = {
                 {"cover", [cover] { return cover->presentationAlpha(); }, 0, 1},
                 {"scale", [a] { return scaleOf(a.get()); }, AlertView::kPopScale, 1, false}};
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
             std::weak_ptr<AlertView> weak = a;
             View* cover = a->coverView();
             if (animated) {
                 EXPECT_TRUE(Tap(buttonOf(a.get(), 1)));
                 EXPECT_EQ(t.log, (Log{"clicked:1"})) << "clicked at the tap";
             } else {
                 a->dismissWithClickedButtonIndex(1, false);
             }
             EXPECT_FALSE(a->isVisible());
             EXPECT_EQ(AlertView::topAlert(), nullptr) << "no longer answerable";
             EXPECT_EQ(t.hitAt(buttonOf(a.get(), 1)), animated ? cover : t.window.get())
                 << "a leaving alert takes no touch, nor does what lies beneath it";
             a.reset();
             Expected e;
             e.seconds = AlertView::kFadeOutSeconds;
             e.probes = {
                 {"cover", [cover] { return cover->presentationAlpha(); }, 1, 0, true, false}};
             e.atStart = {"clicked:1", "willDismiss:1"};
             e.atEnd = {"clicked:1", "willDismiss:1", "didDismiss:1"};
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
             if (animated)
                 s->showInView(t.window.get());
             else
                 s->showFromRect(Rect(100, 100, 50, 50), t.window.get(), false);
             EXPECT_TRUE(s->isVisible());
             Expected e;
             e.seconds = ActionSheet::kFadeSeconds;
             e.probes = {{"sheet", [s] { return s->presentationAlpha(); }, 0, 1}};
             e.endState = [&t, s] { EXPECT_EQ(t.hitAt(s.get()), s.get()) << "it takes touches"; };
             return e;
         }},
        {"sheet answered",
         [](AlertMotionTest& t, bool animated) {
             auto s = std::make_shared<ActionSheet>("", &t.sheetLog, "取消", std::nullopt,
                                                    std::vector<std::string>{"a", "b"});
             s->showInView(t.window.get());
             t.settle();
             if (animated)
                 s->pressButtonAtIndex(0);
             else
                 s->dismissWithClickedButtonIndex(0, false);
             EXPECT_FALSE(s->isVisible());
             EXPECT_TRUE(ActionSheet::visibleSheets().empty());
             EXPECT_NE(t.hitAt(s.get()), s.get()) << "a leaving sheet takes no touch";
             Expected e;
             e.seconds = ActionSheet::kFadeSeconds;
             e.probes = {{"sheet", [s] { return s->presentationAlpha(); }, 1, 0, true, false}};
             e.atStart = {"sheet clicked:0", "sheet willDismiss:0"};
             e.atEnd = {"sheet clicked:0", "sheet willDismiss:0", "sheet didDismiss:0"};
             e.atOnce = {"sheet willDismiss:0", "sheet didDismiss:0"};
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
            if (!animated) {
                EXPECT_EQ(RunningTransitionCount(), 0);
                EXPECT_EQ(log, e.atOnce.empty() ? e.atEnd : e.atOnce) << "every call at once";
                for (auto& p : e.probes) {
                    if (p.checkedAtEnd) {
                        EXPECT_EQ(p.shown(), p.to) << p.what;
                    }
                }
                if (e.endState) e.endState();
            } else {
                EXPECT_EQ(RunningTransitionCount(), 1) << "counted from the request";
                for (auto& p : e.probes) {
                    if (p.beforeTurn) {
                        EXPECT_EQ(p.shown(), p.from) << p.what << ", before the turn ended";
                    }
                }
                endTurn();
                const double start = plat::Now();
                EXPECT_EQ(log, e.atStart) << "at the start";
                for (auto& p : e.probes) EXPECT_DOUBLE_EQ(p.shown(), p.from) << p.what << ", start";
                RunFor(e.seconds / 2);
                for (auto& p : e.probes) {
                    // An ease in and out passes half its way at half its time.
                    EXPECT_NEAR(p.shown(), (p.from + p.to) / 2, 1e-3) << p.what << ", half way";
                }
                EXPECT_EQ(log, e.atStart) << "half way";
                ASSERT_TRUE(RunUntil(Settled));
                EXPECT_NEAR(plat::Now() - start, e.seconds, 1e-9) << "its length";
                EXPECT_EQ(log, e.atEnd) << "at the end";
                for (auto& p : e.probes) {
                    if (p.checkedAtEnd) {
                        EXPECT_EQ(p.shown(), p.to) << p.what << ", end";
                    }
                }
                if (e.endState) e.endState();
            }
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
    ASSERT_FALSE(window->subviews().empty());
    EXPECT_EQ(window->subviews().back().get(), a->coverView()) << "the alert on top";

    EXPECT_FALSE(Tap(dialog->button.get())) << "the dialog is beneath the alert";
    EXPECT_EQ(dialog->taps, 0);
    EXPECT_TRUE(Tap(buttonOf(a.get(), 0)));
    EXPECT_EQ(log, (Log{"dialog:willAppear", "dialog:didAppear", "clicked:0"}));
    EXPECT_FALSE(Tap(dialog->button.get())) << "not while the alert fades out";
    settle();
    EXPECT_TRUE(Tap(dialog->button.get())) << "once it has gone";
    EXPECT_EQ(dialog->taps, 1);

    // Two alerts: the later one on top, the earlier one answerable after it.
    auto first = alert("first"), second = alert("second");
    first->show();
    second->show();
    settle();
    EXPECT_EQ(window->subviews().back().get(), second->coverView());
    EXPECT_EQ(AlertView::topAlert(), second);
    second->pressButtonAtIndex(0);
    EXPECT_EQ(AlertView::topAlert(), first);
    settle();
    EXPECT_TRUE(Tap(buttonOf(first.get(), 1)));
}

// What interrupts an alert's motion: it ends in the state asked for last,
// each delegate call comes once, nothing it uses is freed while it moves,
// and no touch reaches what lies beneath it.
TEST_F(AlertMotionTest, InterruptionsEndInTheLastRequestedState) {
    using Run = std::function<void(AlertMotionTest&)>;
    const std::vector<std::pair<const char*, Run>> cases = {
        {"dismissed before its pop starts",
         [](AlertMotionTest& t) {
             auto a = t.alert();
             a->show();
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
             View* cover = a->coverView();
             const double shown = cover->presentationAlpha();
             a->dismissWithClickedButtonIndex(0, true);
             EXPECT_EQ(t.log, (Log{"willPresent", "didPresent"}));
             t.endTurn();
             EXPECT_EQ(t.log, (Log{"willPresent", "didPresent", "willDismiss:0"}));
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
             t.endTurn();
             auto second = t.alert("second");
             second->show();
             t.settle();
             EXPECT_EQ(AlertView::visibleAlerts(), (std::vector{first, second}));
             EXPECT_EQ(first->coverView()->presentationAlpha(), 1);
             EXPECT_EQ(second->coverView()->presentationAlpha(), 1);
             EXPECT_EQ(t.window->subviews().back().get(), second->coverView());
             EXPECT_EQ(t.log, (Log{"willPresent", "willPresent", "didPresent", "didPresent"}));
         }},
        {"shown again while it fades out",
         [](AlertMotionTest& t) {
             auto a = t.shownAlert();
             a->pressButtonAtIndex(1);
             t.endTurn();
             t.RunFor(AlertView::kFadeOutSeconds / 2);
             a->show();
             EXPECT_EQ(t.log, (Log{"clicked:1", "willDismiss:1", "didDismiss:1"}))
                 << "the old showing ends at once";
             t.settle();
             EXPECT_EQ(t.log, (Log{"clicked:1", "willDismiss:1", "didDismiss:1", "willPresent",
                                   "didPresent"}));
             EXPECT_TRUE(a->isVisible());
             EXPECT_EQ(t.window->subviews().size(), 1u) << "one cover";
             EXPECT_EQ(a->coverView()->presentationAlpha(), 1);
         }},
        {"dismissed at once while it fades out",
         [](AlertMotionTest& t) {
             auto a = t.shownAlert();
             a->pressButtonAtIndex(1);
             t.endTurn();
             a->dismissWithClickedButtonIndex(0, false);
             EXPECT_EQ(t.log, (Log{"clicked:1", "willDismiss:1", "didDismiss:1"}));
             EXPECT_EQ(a->window(), nullptr);
             EXPECT_EQ(RunningTransitionCount(), 0);
             t.RunFor(1);
             EXPECT_EQ(t.log.size(), 3u) << "its old end does not come again";
         }},
        {"a button tapped twice",
         [](AlertMotionTest& t) {
             auto a = t.shownAlert();
             Button* b = buttonOf(a.get(), 1);
             EXPECT_TRUE(Tap(b));
             EXPECT_FALSE(Tap(b));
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
             t.window.reset();
             t.settle();
             EXPECT_EQ(t.log, (Log{"clicked:0", "willDismiss:0", "didDismiss:0"}));
             EXPECT_TRUE(weak.expired());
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

// A sheet shown from a small control's rectangle hangs below it, outside the
// control: it stands over the window there, so a finger on it reaches it.
TEST_F(AlertMotionTest, ASheetShownFromAControlTakesTouchesBelowIt) {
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
        s->dismissWithClickedButtonIndex(s->cancelButtonIndex, false);
        EXPECT_EQ(s->superview(), nullptr);
    }
}

// Action sheets answered by a finger: over a view that counts the touches
// that reach it, a sheet shown as the tablet shows one.
class SheetTouchTest : public AlertMotionTest {
  protected:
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
    static Point buttonAt(ActionSheet& s, int i) {
        return s.convertPointToView(s.buttonRect(i).Center(), nullptr);
    }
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
            for (int i = 0; i < 2; ++i) {
                SCOPED_TRACE(std::string(titled ? "titled" : "untitled") +
                             (fromRect ? ", from a rect" : ", in a view") + ", button " +
                             std::to_string(i));
                auto s = shownSheet(titled, true, fromRect);
                ASSERT_EQ(s->numberOfButtons(), 3);
                const Point at = buttonAt(*s, i);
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
                EXPECT_NEAR(s->presentationAlpha(), 0.5, 1e-3) << "fading out";
                settle();
                EXPECT_EQ(log, (Log{"sheet clicked:" + n, "sheet willDismiss:" + n,
                                    "sheet didDismiss:" + n}));
                EXPECT_EQ(s->superview(), nullptr);
                EXPECT_EQ(s->backdropView(), nullptr);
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
        window->sendTouch(up, TouchPhase::Moved);
        window->sendTouch(up, TouchPhase::Ended);
        EXPECT_EQ(s->highlightedButtonIndex(), -1);
        EXPECT_TRUE(log.empty());
        EXPECT_TRUE(s->isVisible());
        settle();
        EXPECT_TRUE(log.empty());
        EXPECT_EQ(touchesBeneath, 0);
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
            const std::string n = std::to_string(withCancel ? 2 : -1);
            const Point outside{5, window->bounds().size.height - 5};
            ASSERT_EQ(window->hitTest(outside), s->backdropView());
            tapAt(outside);
            EXPECT_EQ(log, (Log{"sheet cancel"}));
            EXPECT_FALSE(s->isVisible());
            settle();
            EXPECT_EQ(log,
                      (Log{"sheet cancel", "sheet willDismiss:" + n, "sheet didDismiss:" + n}));
            EXPECT_EQ(touchesBeneath, 0) << "the touch stopped at the backdrop";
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
        if (!beforeTheFade) {
            endTurn();
            RunFor(ActionSheet::kFadeSeconds / 2);
        }
        tapAt(buttonAt(*s, 0));
        tapAt(buttonAt(*s, 1));
        tapAt(Point{5, 5});
        EXPECT_EQ(s->highlightedButtonIndex(), -1);
        settle();
        EXPECT_EQ(log, (Log{"sheet clicked:1", "sheet willDismiss:1", "sheet didDismiss:1"}));
    }
}

// A sheet not yet faded in takes no touch, nor does its backdrop.
TEST_F(SheetTouchTest, AnUnseenSheetTakesNoTouch) {
    auto s = std::make_shared<ActionSheet>("", &sheetLog, "取消", std::nullopt,
                                           std::vector<std::string>{"a"});
    s->showInView(inner.get());
    tapAt(buttonAt(*s, 0));
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(s->isVisible());
    EXPECT_EQ(touchesBeneath, 1) << "the touch passed, as past an unseen popover";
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
    EXPECT_NE(std::find(log.begin(), log.end(), "sheet didDismiss:1"), log.end());
}
