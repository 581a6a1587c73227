#pragma once
// View controllers: a lazily loaded view, appearance events, memory warnings,
// modal presentation (full screen, page sheet, form sheet) with the
// presenting controller, and the navigation controller with its bar.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Controls.h"

namespace ui {

class NavigationController;

class BarButtonItem {
  public:
    using Action = std::function<void(BarButtonItem*)>;
    BarButtonItem() = default;
    explicit BarButtonItem(ViewPtr customView) : customView(std::move(customView)) {}
    BarButtonItem(std::string title, Action action)
        : title(std::move(title)), action(std::move(action)) {}
    ViewPtr customView;
    std::string title;
    Action action;
    bool enabled = true;
    int tag = 0;
};

struct NavigationItem {
    std::string title;
    std::shared_ptr<BarButtonItem> leftBarButtonItem, rightBarButtonItem, backBarButtonItem;
    ViewPtr titleView;
    bool hidesBackButton = false;
};

class ViewController : public Responder, public std::enable_shared_from_this<ViewController> {
  public:
    ViewController();
    // The name of an interface file the subclass builds its view from (kept for the subclass).
    explicit ViewController(std::string nibName);
    ~ViewController() override;
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    // Loads the view on first use (loadView, then viewDidLoad).
    View* view();
    ViewPtr viewPtr();
    bool isViewLoaded() const { return view_ != nullptr; }
    // nullptr unloads the view.
    void setView(ViewPtr v);
    const std::string& nibName() const { return nibName_; }

    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewWillUnload() {}
    virtual void viewDidUnload() {}
    virtual void viewWillAppear(bool /*animated*/) {}
    virtual void viewDidAppear(bool /*animated*/) {}
    virtual void viewWillDisappear(bool /*animated*/) {}
    virtual void viewDidDisappear(bool /*animated*/) {}
    // The default drops the view when it is not in a window (viewWillUnload,
    // then viewDidUnload).
    virtual void didReceiveMemoryWarning();

    const std::string& title() const { return title_; }
    virtual void setTitle(const std::string& t);
    NavigationItem& navigationItem() { return navigationItem_; }
    int tag = 0;

    NavigationController* navigationController() const;
    ViewController* parentViewController() const { return parent_; }
    const std::vector<std::shared_ptr<ViewController>>& childViewControllers() const {
        return children_;
    }
    void addChildViewController(const std::shared_ptr<ViewController>& child);
    void removeFromParentViewController();

    // Modal presentation. Animated, the presented screen rises from below the
    // screen (cover vertical; a sheet's dimmed cover fades in) or fades in
    // (cross dissolve), and a dismissal does the reverse. A transition starts
    // when the run loop's current turn ends, so frames set in that turn are
    // where the screen lands; will-appear/disappear come when it starts,
    // did-appear/disappear and the completion when it ends. Not animated,
    // both take effect at once. A presentation asked while the receiver's
    // screen is still leaving ends that leaving at once; one asked while it
    // shows a screen (or one still coming in) is refused. The presented
    // screen stays presented, and in the window, until its dismissal ends.
    // A full-screen presentation covers the screen it was asked of (its
    // outermost container, which tells its pages): that screen hears
    // will-disappear when the transition starts and did-disappear when it
    // ends, and appears again the same way when the presented screen leaves;
    // sheets cover nothing. Once the presented screen has come in, the covered
    // screen's outermost view leaves the window (the screens inside it hear
    // that they disappear), and it comes back to its place as the dismissal
    // starts (a curled screen stays in sight). A screen that leaves takes
    // with it, at once,
    // whatever it and the screens inside it presented, and the popovers
    // shown from its views (these fade with it).
    ModalPresentationStyle modalPresentationStyle = ModalPresentationStyle::FullScreen;
    ModalTransitionStyle modalTransitionStyle = ModalTransitionStyle::CoverVertical;
    bool presentViewController(const std::shared_ptr<ViewController>& vc, bool animated,
                               std::function<void()> completion = {});
    bool presentModalViewController(const std::shared_ptr<ViewController>& vc, bool animated) {
        return presentViewController(vc, animated);
    }
    void dismissViewControllerAnimated(bool animated, std::function<void()> completion = {});
    void dismissModalViewControllerAnimated(bool animated) {
        dismissViewControllerAnimated(animated);
    }
    // The controller that presented this one (or its navigation container).
    ViewController* presentingViewController() const;
    ViewController* presentedViewController() const { return presented_.get(); }
    std::shared_ptr<ViewController> presentedViewControllerPtr() const { return presented_; }
    ViewController* modalViewController() const { return presented_.get(); }

    // Rotation rules (defaults of a tablet screen).
    virtual bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation o) {
        return o == InterfaceOrientation::Portrait;
    }
    virtual bool shouldAutorotate() { return true; }
    virtual unsigned supportedInterfaceOrientations() { return OrientationMaskAll; }
    InterfaceOrientation interfaceOrientation() const {
        return InterfaceOrientation::LandscapeLeft;
    }

    bool disablesAutomaticKeyboardDismissal = true;
    Size contentSizeForViewInPopover{320, 1100};

    Responder* nextResponder() const override;

    // Where this screen's appearance stands. Every call the toolkit sends
    // (presentation, dismissal, cover, navigation, popover, the window's root,
    // a view coming into or leaving a window) goes through the two calls
    // below, which keep it, so no path sends a screen the same call twice or
    // one without its pair.
    enum class Appearance { Disappeared, Appearing, Appeared, Disappearing };
    Appearance appearance() const { return appearance_; }
    // Sends will-appear (or will-disappear) unless the screen is on its way
    // there or there already; one still going the other way ends first.
    // Where the device forwards, the child screens (addChildViewController)
    // whose views are inside this one's hear the call after it.
    void beginAppearanceTransition(bool appearing, bool animated);
    // Ends the transition under way with its did-call (nothing when none is).
    void endAppearanceTransition();

  protected:
    friend class NavigationController;
    friend class PopoverController;
    friend class View;
    NavigationController* navController_ = nullptr;
    // The screens inside this one: its children (a navigation adds its pages).
    virtual void appendContainedControllers(std::vector<ViewController*>& out) const;

  private:
    // Where this controller's own presentation stands.
    enum class ModalPhase { None, WaitingIn, MovingIn, Shown, WaitingOut, MovingOut };
    // The count of this controller's running transition: the hold sits in a
    // slot that only the transition's queued start and end timer keep, so a
    // loop reset that drops them ends the count, and a transition hurried to
    // its end empties the slot at once.
    using TransitionSlot = std::shared_ptr<std::shared_ptr<void>>;
    void startPresenting(const TransitionSlot& slot);
    void finishPresenting();
    void dismissPresentation(bool animated, std::function<void()> completion);
    void startDismissing(const TransitionSlot& slot);
    void finishDismissal();
    // The presenter is going: the transition ends where it stands, without
    // the completions its callers asked for.
    void abandonTransition();
    // What the presentations of the screens inside this one showed leaves at
    // once.
    void dismissContainedPresentations();
    // The covering of the presenting screen by a full-screen presentation:
    // its will-call at the start, its did-call at the end; uncovering does
    // the same when this screen leaves.
    void beginCover(bool animated);
    void beginUncover(bool animated);
    void endCoverCall();
    // The presenter went while this screen covered it: whatever it still
    // covers shows again once the turn ends.
    void dropCover();
    // A full-screen screen that has come in takes the covered screen's
    // outermost view out of the window, and puts it back where it was (same
    // superview, place among its siblings and frame) as it starts to leave.
    struct TakenOut {
        std::weak_ptr<View> view, superview, above;
        std::size_t index = 0;
        Rect frame;
    };
    void takeOutCovered();
    static void putBack(const TakenOut& out);
    // Whether `v` is out of its window only because a cover took it (or a
    // view holding it) out.
    static bool takenOutByCover(const View* v);
    // Bumps the serial, so a start or end still queued for the phase left does nothing.
    std::uint64_t nextModalPhase(ModalPhase phase);
    // The slot of the transition this controller starts (the running one's,
    // if one is still counted), and the end of its count.
    TransitionSlot holdTransition();
    void releaseTransition();
    View* modalMovingView() const;  // the sheet's container, else the root
    // The presenter's screen a full-screen flip turns away, or nullptr.
    View* flipPresenterView() const;
    // Turns `out` edge-on in the first half of the transition and `in` from
    // edge-on to `inRest` in the second; either may be nullptr.
    void flipHalves(View* out, View* in, AffineTransform inRest);
    // The presenter's screen a partial curl lifts (a view of the window's
    // own, so the screen can go under it), or nullptr.
    View* curlPresenterView() const;
    // Remembers the presenter's screen a flip or curl moves, as it rests.
    void holdPresenter(View* v);
    // Lifts the curled presenter to where it stays, a touch on it dismissing.
    void restCurled();
    // Lays a black shade over the flipped presenter that turns with it and
    // darkens as it goes edge-on (`away`) or lightens as it comes back.
    void shadeFlipPresenter(bool away);
    // Gives the moved presenter its own place and transform back, motion ended.
    void restorePresenter();
    // Ends `v`'s own motion where its model values stand.
    static void stopMotion(View& v);
    double offScreenShift(const View* moving) const;
    std::string nibName_;
    ViewPtr view_;
    std::string title_;
    NavigationItem navigationItem_;
    ViewController* parent_ = nullptr;
    std::vector<std::shared_ptr<ViewController>> children_;
    ViewController* presenting_ = nullptr;
    std::shared_ptr<ViewController> presented_;
    ViewPtr presentationRoot_;  // what presenting added to the window for the presented one
    ViewPtr sheetDim_;          // a sheet's dimmed cover, inside the root
    ModalPhase modalPhase_ = ModalPhase::None;
    std::uint64_t modalSerial_ = 0;
    std::weak_ptr<std::shared_ptr<void>> transitionSlot_;
    bool modalAnimated_ = false;
    bool disappearSent_ = false;
    bool rootWasHidden_ = false;
    bool hiddenUntilShown_ = false;  // the root waits for its presentation to start
    // What a dismissal changes on the root (the screen's own view when full
    // screen), given back once it has left.
    bool rootInteraction_ = true;
    double rootAlpha_ = 1;
    Point movingCenter_;
    AffineTransform movingTransform_;
    // The presenter's screen a flip turns or a curl lifts, how it rested,
    // and the catcher of touches on a curled one.
    std::weak_ptr<View> movedPresenter_;
    AffineTransform presenterTransform_;
    Point presenterCenter_;
    ViewPtr curlCatcher_;
    ViewPtr flipShade_;
    std::function<void()> presentCompletion_;
    std::vector<std::function<void()>> dismissCompletions_;
    Appearance appearance_ = Appearance::Disappeared;
    bool appearanceAnimated_ = false;
    // Shown by a popover, which sends its calls.
    bool inPopover_ = false;
    // Whether a view coming into or leaving a window leaves this screen's
    // calls to a container or transition that sends them itself (a
    // navigation's page, a presented screen, a popover's, and what these
    // hold as children).
    bool appearanceFromContainer() const;
    // Where the device forwards: the screens whose views are inside `moving`
    // hear will-appear (entering) or will-disappear as it comes into or
    // leaves a window; the answer hears the did-call once it has moved.
    static std::vector<std::shared_ptr<ViewController>> windowWillChange(View* moving,
                                                                         bool entering);
    static void windowDidChange(const std::vector<std::shared_ptr<ViewController>>& heard,
                                bool entering);
    // The child screens whose views are inside this one's.
    std::vector<std::shared_ptr<ViewController>> childrenShown() const;
    // The screen this one covers while presented full screen, and how far
    // its calls have gone.
    enum class CoverCall { None, Hiding, Hidden, Showing };
    std::weak_ptr<ViewController> coverHost_;
    CoverCall coverCall_ = CoverCall::None;
    bool coverAnimated_ = false;
    // The presented screen that covers this one (compared only).
    const ViewController* coveredBy_ = nullptr;
    // This screen leaves while covered: it has disappeared already.
    bool leavesHidden_ = false;
    std::optional<TakenOut> takenOut_;
    // From the moment its dismissal is under way until it has ended.
    bool dismissing_ = false;
};

class NavigationBar : public View {
  public:
    NavigationBar();
    BarStyle barStyle = BarStyle::Default;
    Color tintColor = Color::Clear();
    void setBackgroundImage(ImagePtr img) { background_ = std::move(img); }
    const ImagePtr& backgroundImage() const { return background_; }
    // Replaces the default drawing of every bar (answer false to fall back).
    static void setDrawHook(
        std::function<bool(NavigationBar*, gfx::BitmapContext&, const Rect&)> hook);

    // Shows a navigation item: title and the left and right bar items. Animated,
    // the new ones fade in while the old ones fade out over a screen
    // transition's length, the titles sliding a third of the bar's width
    // with their page (in from the right on a push, `forward`; from the left
    // on a pop); endTransition lands them at once.
    void showItem(const NavigationItem* item, bool animated = false, bool forward = true);
    void endTransition();
    // A page's title changed: shown at once if the bar shows its item (in
    // the coming title while the bar moves); a page pushed but not shown yet
    // (its view loading before its slide) shows it with the slide.
    void titleChanged(const NavigationItem* item);
    View* leftItemView() const { return left_.get(); }
    View* rightItemView() const { return right_.get(); }
    Label* titleLabel() const { return titleLabel_.get(); }

    void layoutSubviews() override;
    void drawRect(gfx::BitmapContext& ctx, const Rect& rect) override;

  private:
    ViewPtr viewFor(const std::shared_ptr<BarButtonItem>& item);
    ImagePtr background_;
    ViewPtr left_, right_, titleView_;
    std::shared_ptr<Label> titleLabel_;
    const NavigationItem* shown_ = nullptr;  // compared only, never followed
    std::vector<ViewPtr> leaving_;           // the old item's views while they fade out
};

class NavigationControllerDelegate {
  public:
    virtual ~NavigationControllerDelegate() = default;
    virtual void navigationControllerWillShowViewController(NavigationController*, ViewController*,
                                                            bool) {}
    virtual void navigationControllerDidShowViewController(NavigationController*, ViewController*,
                                                           bool) {}
};

// Pushes and pops change the stack at once; an animated one slides the pages
// over the screen transition's length, starting when the run loop's current
// turn ends, with the appearance calls and the delegate's didShow at its end.
// A change asked for while one moves lands the moving one at once first. The
// pages hear of changes only while the navigation is on screen: one asked
// while it comes in waits until it has appeared; one asked while it leaves
// changes only the stack (the page on screen leaves with it), and the new
// top shows when the navigation next appears.
class NavigationController : public ViewController {
  public:
    NavigationController();
    explicit NavigationController(const std::shared_ptr<ViewController>& root);
    ~NavigationController() override;

    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return stack_; }
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> vcs, bool animated);
    ViewController* topViewController() const {
        return stack_.empty() ? nullptr : stack_.back().get();
    }
    ViewController* visibleViewController() const;
    virtual void pushViewController(const std::shared_ptr<ViewController>& vc, bool animated);
    virtual std::shared_ptr<ViewController> popViewControllerAnimated(bool animated);
    std::vector<std::shared_ptr<ViewController>> popToRootViewControllerAnimated(bool animated);

    NavigationBar* navigationBar();
    bool isNavigationBarHidden() const { return barHidden_; }
    void setNavigationBarHidden(bool hidden, bool animated = false);
    NavigationControllerDelegate* delegate = nullptr;  // not owned

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void didReceiveMemoryWarning() override;

  protected:
    void appendContainedControllers(std::vector<ViewController*>& out) const override;

  private:
    struct Move;
    // Where the navigation's own appearance stands (its will- and did-calls).
    enum class Showing { Off, Appearing, On, Disappearing };
    // Shows the top of the stack: sliding (from the right when `forward`)
    // when animated and on screen, otherwise at once.
    void showTop(bool animated, bool forward);
    void showNow(bool animated, bool events);
    void beginMove(const std::shared_ptr<void>& hold);
    void finishMove(bool early);
    // Lands a moving or asked-for change at once.
    void settle(bool events);
    // Lets go of a controller that left the stack and the screen.
    void release(const std::shared_ptr<ViewController>& vc);
    // Puts the top page's view in place of the shown one, at once.
    void swapInTop(bool animated, bool events);
    // The page that hears the navigation's own appearance calls.
    ViewController* pageOnScreen() const;
    void layoutContent();
    std::vector<std::shared_ptr<ViewController>> stack_;
    std::shared_ptr<NavigationBar> bar_;
    ViewPtr content_;
    // The page on screen; a popped one stays alive until it has left.
    std::shared_ptr<ViewController> shown_;
    std::unique_ptr<Move> move_;
    std::weak_ptr<void> asked_;  // the hold of a change waiting for the turn to end
    bool forward_ = true;
    bool barHidden_ = false;
    Showing showing_ = Showing::Off;
    // A change asked for while the navigation came in: how it moves once it has.
    bool waitingAnimated_ = false, waitingForward_ = true;
    // The delegate heard will-show when the navigation began to appear.
    bool didShowOwed_ = false;
    std::shared_ptr<char> alive_ = std::make_shared<char>();
};

}  // namespace ui
