/*
 * Scrolls by moving the bounds' origin: each offset set here ends in applyContentOffset, which
 * moves the origin, asks for layout and tells the subclass hook and then the delegate. A pan
 * recognizer installed by the constructor turns a touch into beginDrag, a run of dragBy calls and
 * endDrag, with the main run loop in its tracking mode from the first to the last. Animated
 * scrolls run on a frame timer plus a View animation that closes them. Both carry the generation
 * number they started with, so a newer offset, drag or animation outdates them.
 */
#include "platform/ui/ScrollView.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"

namespace ui {

namespace {

// Turns a moving touch anywhere in the scroll view into dragging; the touch
// is taken from the view under it only once it has moved.
class PanRecognizer : public GestureRecognizer {
  public:
    explicit PanRecognizer(ScrollView* sv) : sv_(sv) {}
    void touchBegan(const Touch& t) override {
        last_ = start_ = t.locationInWindow;
        panning_ = false;
        state_ = State::Possible;
    }
    void touchMoved(const Touch& t) override {
        if (!sv_->scrollEnabled) return;
        Point p = t.locationInWindow;
        // The distance must exceed 10: a move of (6, 8) measures exactly 10 and leaves the touch
        // undecided, while (7, 8) starts the drag.
        if (!panning_ && std::hypot(p.x - start_.x, p.y - start_.y) > 10) {
            panning_ = true;
            state_ = State::Began;
            sv_->beginDrag();
            // The content follows the finger from where it went down.
            last_ = start_;
        }
        if (panning_) {
            sv_->dragBy(p.x - last_.x, p.y - last_.y);
            state_ = State::Changed;
        }
        last_ = p;
    }
    bool touchEnded(const Touch&) override {
        if (!panning_) return false;
        panning_ = false;
        state_ = State::Ended;
        sv_->endDrag();
        return true;
    }

  private:
    ScrollView* sv_;
    Point start_, last_;
    bool panning_ = false;
};

}  // namespace

ScrollView::ScrollView() {
    setClipsToBounds(true);
    addGestureRecognizer(std::make_shared<PanRecognizer>(this));
}

ScrollView::ScrollView(const Rect& frame) : ScrollView() {
    setFrame(frame);
}

ScrollView::~ScrollView() {
    stopScrollAnimation();
    // A scroll view destroyed in mid-drag gets no endDrag, so the run loop would otherwise stay in
    // tracking mode.
    if (dragging_) plat::RunLoop::Main().SetCurrentMode(plat::RunLoopMode::Default);
}

void ScrollView::setContentSize(Size s) {
    contentSize_ = s;
}

Point ScrollView::minimumOffset() const {
    return {-contentInset_.left, -contentInset_.top};
}

// With content 1000 high, a view of 400 and a bottom inset of 50 the limit is 650. Content shorter
// than the view yields the minimum, so clamping between the two limits never gets a reversed
// range.
Point ScrollView::maximumOffset() const {
    const Size b = bounds().size;
    Point mn = minimumOffset();
    return {std::max(mn.x, contentSize_.width + contentInset_.right - b.width),
            std::max(mn.y, contentSize_.height + contentInset_.bottom - b.height)};
}

void ScrollView::setContentOffset(Point p) {
    stopScrollAnimation();
    applyContentOffset(p);
}

void ScrollView::applyContentOffset(Point p) {
    // NaN equals nothing, itself included, so the comparison below could not stop it.
    if (std::isnan(p.x) || std::isnan(p.y)) return;
    Rect b = bounds();
    if (b.origin == p) return;
    b.origin = p;
    setBounds(b);
    setNeedsLayout();
    contentOffsetChanged();
    if (delegate) delegate->scrollViewDidScroll(this);
}

void ScrollView::stopScrollAnimation() {
    // Callbacks compare this number, so one that still runs after the timer is cancelled does
    // nothing.
    ++scrollGeneration_;
    if (scrollTimer_) plat::RunLoop::Main().CancelTimer(scrollTimer_);
    scrollTimer_ = 0;
}

void ScrollView::setContentOffset(Point p, bool animated) {
    if (!animated) {
        setContentOffset(p);
        return;
    }
    if (std::isnan(p.x) || std::isnan(p.y)) return;
    stopScrollAnimation();
    const unsigned gen = scrollGeneration_;
    const Point from = contentOffset();
    const double start = plat::Now();
    std::weak_ptr<View> weak = weak_from_this();
    // The offset moves at every refresh; the end lands exactly on the target
    // and is reported once, when the animation's time is over.
    if (View::areAnimationsEnabled() && !(from == p))
        scrollTimer_ = plat::RunLoop::Main().AddFrameTimer([weak, gen, from, p, start] {
            auto self = std::static_pointer_cast<ScrollView>(weak.lock());
            if (!self || self->scrollGeneration_ != gen) return;
            const double t = (plat::Now() - start) / kScrollAnimationSeconds;
            if (t <= 0 || t >= 1) return;
            const double e = AnimationCurveValue(AnimationOptionCurveEaseInOut, t);
            self->applyContentOffset({from.x + (p.x - from.x) * e, from.y + (p.y - from.y) * e});
        });
    View::animate(kScrollAnimationSeconds, nullptr, [weak, gen, p](bool) {
        auto self = std::static_pointer_cast<ScrollView>(weak.lock());
        if (!self || self->scrollGeneration_ != gen) return;
        // Stopping first outdates the timer, so no later step can move the offset off the exact
        // target.
        self->stopScrollAnimation();
        self->applyContentOffset(p);
        if (self->delegate) self->delegate->scrollViewDidEndScrollingAnimation(self.get());
    });
}

void ScrollView::scrollRectToVisible(const Rect& r, bool animated) {
    Point o = contentOffset();
    const Size b = bounds().size;
    // Far edges come before near ones, so a rectangle larger than the view shows its start: with
    // height 100 at offset 0, a rectangle from 50 to 250 gives 150, then 50.
    if (r.MaxY() > o.y + b.height) o.y = r.MaxY() - b.height;
    if (r.MinY() < o.y) o.y = r.MinY();
    if (r.MaxX() > o.x + b.width) o.x = r.MaxX() - b.width;
    if (r.MinX() < o.x) o.x = r.MinX();
    Point mn = minimumOffset(), mx = maximumOffset();
    o = {std::clamp(o.x, mn.x, mx.x), std::clamp(o.y, mn.y, mx.y)};
    setContentOffset(o, animated);
}

void ScrollView::beginDrag() {
    stopScrollAnimation();
    dragging_ = true;
    plat::RunLoop::Main().SetCurrentMode(plat::RunLoopMode::Tracking);
    if (delegate) delegate->scrollViewWillBeginDragging(this);
}

void ScrollView::dragBy(double dx, double dy) {
    Point o = contentOffset();
    Point mn = minimumOffset(), mx = maximumOffset();
    const bool canH = contentSize_.width > bounds().size.width || alwaysBounceHorizontal;
    const bool canV = contentSize_.height > bounds().size.height || alwaysBounceVertical;
    if (canH) o.x -= dx;
    if (canV) o.y -= dy;
    if (!bounces) o = {std::clamp(o.x, mn.x, mx.x), std::clamp(o.y, mn.y, mx.y)};
    // The clamp may have shifted an axis that cannot scroll, so its old offset is put back.
    if (!canH) o.x = contentOffset().x;
    if (!canV) o.y = contentOffset().y;
    setContentOffset(o);
}

void ScrollView::endDrag() {
    dragging_ = false;
    plat::RunLoop::Main().SetCurrentMode(plat::RunLoopMode::Default);
    if (delegate) delegate->scrollViewDidEndDraggingWillDecelerate(this, false);
    // Content pulled past its ends springs back.
    Point o = contentOffset(), mn = minimumOffset(), mx = maximumOffset();
    Point c{std::clamp(o.x, mn.x, mx.x), std::clamp(o.y, mn.y, mx.y)};
    // Rounds to the nearest page of one view width: at width 320 an offset of 500 is 1.56 pages,
    // hence 2 and 640, kept within the limits.
    if (pagingEnabled && bounds().size.width > 0)
        c.x = std::clamp(std::round(c.x / bounds().size.width) * bounds().size.width, mn.x, mx.x);
    if (!(c == o)) setContentOffset(c);
}

}  // namespace ui
