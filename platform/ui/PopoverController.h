#pragma once
// A popover: a controller's view in a framed panel beside an anchor
// rectangle, its arrow pointing at the anchor, over a clear backdrop that
// closes it when touched. A shown popover keeps itself alive until it is
// dismissed. Animated, it fades in and out, each fade starting when the run
// loop's current turn ends; appearance calls and the delegate's call come
// when it ends. While it is unseen or fades in, a touch anywhere goes
// nowhere, on the panel or beside it; a leaving popover takes no touches.

#include <functional>
#include <memory>
#include <optional>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/ViewController.h"

namespace ui {

class PopoverController;

class PopoverControllerDelegate {
  public:
    virtual ~PopoverControllerDelegate() = default;
    // After a dismissal the user made (a touch outside), not one the code asked
    // for, once the popover has gone from the screen.
    virtual void popoverControllerDidDismissPopover(PopoverController*) {}
};

enum PopoverArrowDirection : unsigned {
    PopoverArrowDirectionUp = 1,
    PopoverArrowDirectionDown = 2,
    PopoverArrowDirectionLeft = 4,
    PopoverArrowDirectionRight = 8,
    PopoverArrowDirectionAny = 15,
};

class PopoverController : public std::enable_shared_from_this<PopoverController> {
  public:
    static constexpr double kBorder = 8;
    static constexpr double kArrowHeight = 13;
    static constexpr double kFadeSeconds = 0.25;

    explicit PopoverController(std::shared_ptr<ViewController> content);
    ~PopoverController();

    Size popoverContentSize{320, 480};
    bool darkTint = true;                           // a dark frame; a white one otherwise
    PopoverControllerDelegate* delegate = nullptr;  // not owned

    const std::shared_ptr<ViewController>& contentViewController() const { return content_; }
    // `rect` is in `view`'s coordinates. The panel goes below the rectangle
    // (arrow up) when it fits or only that direction is allowed, else above it.
    void presentPopoverFromRect(const Rect& rect, View* view, unsigned arrowDirections,
                                bool animated);
    // Above the view, the arrow pointing down at it.
    void presentFromView(View* anchor, bool animated) {
        if (anchor)
            presentPopoverFromRect(anchor->bounds(), anchor, PopoverArrowDirectionDown, animated);
    }
    void dismissPopoverAnimated(bool animated);
    // False from the moment a dismissal is asked for.
    bool isPopoverVisible() const { return visible_; }
    View* frameView() const { return frame_.get(); }
    // The direction the panel's arrow took (up: the panel is below the anchor).
    PopoverArrowDirection arrowDirection() const { return arrow_; }
    // Whether a finger may answer it: shown, its fade-in over.
    bool answerable() const { return visible_ && !fade_; }
    // Touches the backdrop as a user would: nothing while it is unseen or
    // fades in, or once it leaves.
    void touchOutside();
    // The popover shown whose backdrop is `v`, if any.
    static std::shared_ptr<PopoverController> withBackdrop(const View* v);
    // Dismisses the popovers shown from `root` or a view inside it (a screen
    // that leaves takes them with it); one fading out already, asked at
    // once, leaves now.
    static void dismissPopoversShownFrom(const View* root, bool animated);

  private:
    // The fade asked for or running: in or out, whether its start (the
    // will-calls) came, its end timer (which holds the transition's count).
    struct Fade {
        bool in = true;
        bool started = false;
        plat::RunLoop::TimerId timer = 0;
        std::weak_ptr<void> asked;
    };
    void askFade(bool in);
    void beginFade(const std::shared_ptr<void>& hold);
    // Lands the fade at once (also one not started yet).
    void finishFade();
    void removeNow();
    std::shared_ptr<ViewController> content_;
    ViewPtr backdrop_, frame_;
    std::weak_ptr<View> shownFrom_;  // the view it was presented from
    bool visible_ = false;
    bool byUser_ = false;  // the dismissal under way was a touch outside
    std::optional<Fade> fade_;
    PopoverArrowDirection arrow_ = PopoverArrowDirectionUp;
};

}  // namespace ui
