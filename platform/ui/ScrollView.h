#pragma once
// Scroll views: content size, offset (the bounds' origin) and insets, and
// dragging by touch. While a finger drags, the main run loop runs in its
// tracking mode.

#include <cstdint>

#include "platform/ui/Controls.h"

namespace ui {

class ScrollView;

class ScrollViewDelegate {
  public:
    virtual ~ScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(ScrollView*) {}
    virtual void scrollViewWillBeginDragging(ScrollView*) {}
    virtual void scrollViewDidEndDraggingWillDecelerate(ScrollView*, bool /*decelerate*/) {}
    virtual void scrollViewWillBeginDecelerating(ScrollView*) {}
    virtual void scrollViewDidEndDecelerating(ScrollView*) {}
    virtual void scrollViewDidEndScrollingAnimation(ScrollView*) {}
};

class ScrollView : public View {
  public:
    ScrollView();
    explicit ScrollView(const Rect& frame);
    ~ScrollView() override;

    Size contentSize() const { return contentSize_; }
    void setContentSize(Size s);
    Point contentOffset() const { return bounds().origin; }
    // Sets the offset at once (ending an animated scroll under way).
    void setContentOffset(Point p);
    // Animated: the offset moves to `p` over kScrollAnimationSeconds on the
    // process clock, reporting every step; the end is reported to the
    // delegate (scrollViewDidEndScrollingAnimation).
    void setContentOffset(Point p, bool animated);
    static constexpr double kScrollAnimationSeconds = 0.3;
    EdgeInsets contentInset() const { return contentInset_; }
    void setContentInset(const EdgeInsets& e) { contentInset_ = e; }
    EdgeInsets scrollIndicatorInsets;
    bool scrollEnabled = true;
    bool pagingEnabled = false;
    bool bounces = true;
    bool alwaysBounceVertical = false, alwaysBounceHorizontal = false;
    bool showsHorizontalScrollIndicator = true, showsVerticalScrollIndicator = true;
    bool scrollsToTop = true;
    bool directionalLockEnabled = false;
    bool delaysContentTouches = true;
    double decelerationRate = 0.998;
    ScrollViewDelegate* delegate = nullptr;  // not owned
    bool isDragging() const { return dragging_; }
    bool isTracking() const { return dragging_; }
    bool isDecelerating() const { return false; }

    // The offsets the content may rest at.
    Point minimumOffset() const;
    Point maximumOffset() const;
    void scrollRectToVisible(const Rect& r, bool animated);

    // Dragging (the window's touches reach it through a recogniser on this view).
    void beginDrag();
    void dragBy(double dx, double dy);
    void endDrag();

  protected:
    virtual void contentOffsetChanged() {}

  private:
    void applyContentOffset(Point p);
    void stopScrollAnimation();

    Size contentSize_;
    unsigned scrollGeneration_ = 0;
    std::uint64_t scrollTimer_ = 0;
    EdgeInsets contentInset_;
    bool dragging_ = false;
};

}  // namespace ui
