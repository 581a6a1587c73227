#pragma once
// Alerts and action sheets. A shown one is kept in a list of visible ones
// (tests find it there and press a button by index) until it is dismissed.
// A cancel button, when given, has index 0; other buttons follow.
//
// An alert stands over the key window above every screen presented there
// (the window's one dimmed cover has the alert level), and it moves as the
// tablet's does: shown, it pops in (grows to its size while it fades in, the
// dimming with it when none shows yet); dismissed `animated` (a button tap
// is), it fades out (the dimming with it when it was the last one shown).
// Each motion starts when the run loop's current turn ends and runs on its
// clock; the delegate hears did-present when the pop ends, will-dismiss when
// the fade starts and did-dismiss when it ends. One alert shows at a time: a
// newer one takes an older one's place as it pops in, and the older one,
// out of sight and told nothing, pops back once the newer ones have gone.
// An alert keeps itself alive until it has gone; from its dismissal on it
// takes no touches, and nothing beneath it gets one until it has gone.
// Action sheets fade in and out as a popover does.
//
// A sheet shown in or from a view stands, as a popover does on a large
// screen, over a clear backdrop that covers the window: a tap on one of its
// buttons (down and up on the same one) answers it as pressButtonAtIndex
// does, and a touch on the backdrop cancels it and reaches nothing beneath.
// It is drawn as a popover's panel without its cancel button (the touch
// outside is the cancel): shown in a view, centred on the view without an
// arrow; shown from a rectangle, beside it with the arrow at it, below it
// when it fits, else above, left or right, and always inside the window.

#include <cstdint>
#include <optional>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/PopoverPanel.h"
#include "platform/ui/TextInput.h"

namespace ui {

// The stacking level of an alert's cover among the window's subviews.
inline constexpr int kAlertStackingLevel = 1000;

// The motion an alert or a sheet is in, or none.
struct OverlayMotion {
    enum class Phase { Off, WaitingIn, MovingIn, On, WaitingOut, MovingOut };
    Phase phase = Phase::Off;
    std::uint64_t serial = 0;  // the motion asked last; older work finds it changed
    plat::RunLoop::TimerId timer = 0;
    std::weak_ptr<std::shared_ptr<void>> hold;  // counts it as a running transition
    bool coming() const { return phase == Phase::WaitingIn || phase == Phase::MovingIn; }
    bool leaving() const { return phase == Phase::WaitingOut || phase == Phase::MovingOut; }
};

class AlertView;

class AlertViewDelegate {
  public:
    // An alert still on screen (or fading out) whose delegate goes calls no one.
    virtual ~AlertViewDelegate();
    virtual void alertViewClickedButtonAtIndex(AlertView*, int /*index*/) {}
    virtual void alertViewCancel(AlertView*) {}
    virtual void willPresentAlertView(AlertView*) {}
    virtual void didPresentAlertView(AlertView*) {}
    virtual void alertViewWillDismissWithButtonIndex(AlertView*, int) {}
    virtual void alertViewDidDismissWithButtonIndex(AlertView*, int) {}
};

class AlertView : public View {
  public:
    enum class Style {
        Default = 0,
        SecureTextInput = 1,
        PlainTextInput = 2,
        LoginAndPasswordInput = 3
    };

    AlertView(std::string title, std::string message, AlertViewDelegate* delegate,
              std::optional<std::string> cancelButtonTitle,
              std::vector<std::string> otherButtonTitles = {});

    std::string title, message;
    AlertViewDelegate* delegate = nullptr;  // not owned
    Style alertViewStyle() const { return style_; }
    void setAlertViewStyle(Style s);
    TextField* textFieldAtIndex(int i) const;

    int addButtonWithTitle(const std::string& title);
    std::string buttonTitleAtIndex(int i) const;
    int numberOfButtons() const { return int(buttons_.size()); }
    int cancelButtonIndex = -1;
    int firstOtherButtonIndex() const;
    bool isVisible() const { return visible_; }

    // The pop: the alert grows from this part of its size while it and its
    // cover fade in; the fade out after a dismissal.
    static constexpr double kPopScale = 0.8;
    static constexpr double kPopSeconds = 0.25;
    static constexpr double kFadeOutSeconds = 0.2;

    // Shown again while it fades out, the old showing ends at once first.
    void show();
    // Closes without a click (willDismiss / didDismiss only). Asked while it
    // still pops in, it fades out from where it shows; asked at once while
    // it fades out, it goes now.
    void dismissWithClickedButtonIndex(int index, bool animated);
    // A tap on a button: clicked, then dismissed with animation. Nothing
    // once the alert is being dismissed.
    void pressButtonAtIndex(int index);
    // Whether it pops in, shows, or fades out (in the window, holding every touch).
    bool isOnScreen() const { return motion_.phase != OverlayMotion::Phase::Off; }
    // The cover over the window that holds it while it is on screen (one per
    // window, shared by the alerts there), and the cover's dimming.
    View* coverView() const { return cover_.lock().get(); }
    View* dimmingView() const;
    // Out of sight beneath a newer alert, until that one has gone.
    bool isHeldBack() const { return held_; }

    // The alerts shown and not dismissed, in the order they were shown.
    static std::vector<std::shared_ptr<AlertView>> visibleAlerts();
    static std::shared_ptr<AlertView> topAlert();
    // Whether any alert is on screen, also one that still fades out.
    static bool anyOnScreen();
    // Whether an alert of `window` keeps the keyboard from `responder`: from
    // the moment an alert there is asked to show until the last has gone,
    // the keys reach only a responder inside the alert in front.
    static bool keepsKeys(const Window* window, const Responder* responder);
    // Every alert goes at once, its delegate not told.
    static void dismissAllForTesting();

    void layoutSubviews() override;
    void drawRect(gfx::BitmapContext& ctx, const Rect& rect) override;

  private:
    friend class AlertViewDelegate;
    void rebuildButtons();
    void startAppearing();
    void finishAppearing();
    void startDismissing();
    void finishDismissal();
    void takePlace();
    void presentNow();
    void holdBack();
    void comeBack();
    static void restack(View* cover);
    std::vector<std::string> buttons_;
    std::vector<std::shared_ptr<Button>> buttonViews_;
    std::vector<std::shared_ptr<TextField>> fields_;
    Style style_ = Style::Default;
    bool visible_ = false;
    bool held_ = false;
    // What its delegate has still to hear of its presentation: an alert held
    // back before it was seen hears it when it first pops in.
    enum class Owed { Nothing, DidPresent, WillAndDidPresent };
    Owed owed_ = Owed::Nothing;
    double restAlpha_ = 1;
    double fadeEnds_ = 0;  // on the process clock, while it fades out
    // The window holds the cover and the cover holds the alert; the alert
    // only points back, so an alert still up when its window goes (at the
    // program's end) goes with them instead of keeping its cover alive.
    std::weak_ptr<View> cover_;
    ViewPtr cover() const { return cover_.lock(); }
    OverlayMotion motion_;
    int dismissIndex_ = -1;
    bool willDismissSent_ = false;
    AffineTransform restTransform_;
};

class ActionSheet;

class ActionSheetDelegate {
  public:
    // A sheet still on screen (or fading out) whose delegate goes calls no one.
    virtual ~ActionSheetDelegate();
    virtual void actionSheetClickedButtonAtIndex(ActionSheet*, int) {}
    virtual void actionSheetCancel(ActionSheet*) {}
    virtual void actionSheetWillDismissWithButtonIndex(ActionSheet*, int) {}
    virtual void actionSheetDidDismissWithButtonIndex(ActionSheet*, int) {}
};

class ActionSheet : public View {
  public:
    ActionSheet(std::string title, ActionSheetDelegate* delegate,
                std::optional<std::string> cancelButtonTitle,
                std::optional<std::string> destructiveButtonTitle,
                std::vector<std::string> otherButtonTitles = {});
    std::string title;
    ActionSheetDelegate* delegate = nullptr;  // not owned
    int addButtonWithTitle(const std::string& title);
    std::string buttonTitleAtIndex(int i) const;
    int numberOfButtons() const { return int(buttons_.size()); }
    int cancelButtonIndex = -1, destructiveButtonIndex = -1;
    int firstOtherButtonIndex() const;
    bool isVisible() const { return visible_; }

    // A sheet fades in and out over a popover's time, each fade starting
    // when the run loop's current turn ends; shown in a view it always
    // fades, as the tablet's does.
    static constexpr double kFadeSeconds = 0.25;

    // The sheet's panel body is this wide.
    static constexpr double kWidth = 320;

    void showInView(View* view);
    void showFromRect(const Rect& r, View* view, bool animated);
    // The way the arrow points (up: the sheet is below the rectangle), none
    // for a sheet shown in a view.
    std::optional<PopoverArrowDirection> arrowDirection() const { return place_.arrow; }
    // The arrow's tip in the sheet's coordinates (only with an arrow).
    Point arrowTip() const;
    void dismissWithClickedButtonIndex(int index, bool animated);
    void pressButtonAtIndex(int index);
    bool isOnScreen() const { return motion_.phase != OverlayMotion::Phase::Off; }
    // A touch on the backdrop: a click on the cancel button's index (-1
    // without one), then a dismissal with it, animated. Nothing once it is
    // being dismissed or before it shows.
    void touchOutside();
    // Whether a finger may answer it: shown, not leaving, not still unseen.
    bool answerable() const { return visible_ && motion_.phase != OverlayMotion::Phase::WaitingIn; }
    // The clear view over the window that holds the sheet while it is on
    // screen (none for a sheet shown in no view).
    View* backdropView() const { return backdrop_.lock().get(); }
    // The button a finger holds down and is over, or -1.
    int highlightedButtonIndex() const { return pressedInside_ ? pressed_ : -1; }
    // The button under `p` (in the sheet's coordinates), or -1.
    int buttonIndexAt(Point p) const;
    // The frame of button `i` in the sheet's coordinates; the cancel button
    // is not drawn and has an empty one.
    Rect buttonRect(int i) const;

    static std::vector<std::shared_ptr<ActionSheet>> visibleSheets();
    // The sheet shown and not dismissed whose backdrop is `v`, if any.
    static std::shared_ptr<ActionSheet> withBackdrop(const View* v);
    // Dismisses, with the cancel index, the sheets shown in `root` or a view
    // inside it: a screen that leaves takes them with it.
    static void dismissSheetsShownFrom(const View* root, bool animated);
    static void dismissAllForTesting();

    View* hitTest(Point p) override;
    bool pointInside(Point p) const override;
    void drawRect(gfx::BitmapContext& ctx, const Rect& rect) override;
    void touchesBegan(const TouchSet& touches) override;
    void touchesMoved(const TouchSet& touches) override;
    void touchesEnded(const TouchSet& touches) override;
    void touchesCancelled(const TouchSet& touches) override;

  private:
    friend class ActionSheetDelegate;
    void show(View* view, const std::optional<Rect>& from, bool animated);
    void setPressed(int index, bool inside);
    // Where the sheet stands, in `host`'s coordinates, shown in or from `view`.
    PopoverPanelPlace placeIn(View* host, View* view, const std::optional<Rect>& from) const;
    // The panel as it stands now (its size the sheet's).
    PopoverPanelPlace panel() const;
    // The row button `i` is drawn in, or -1 for the cancel button.
    int rowOf(int i) const;
    void startFade();
    void finishFade();
    std::vector<std::string> buttons_;
    bool visible_ = false;
    OverlayMotion motion_;
    int dismissIndex_ = -1;
    bool willDismissSent_ = false;
    double restAlpha_ = 1;
    // The window (or the topmost view) holds the backdrop and the backdrop
    // the sheet; the sheet only points back, as an alert to its cover.
    std::weak_ptr<View> backdrop_;
    std::weak_ptr<View> shownFrom_;
    PopoverPanelPlace place_;
    int pressed_ = -1;  // the button a touch went down on
    bool pressedInside_ = false;
};

}  // namespace ui
