#pragma once
// Views: geometry (frame, bounds, center, transform, autoresizing), the
// subview tree, tags, drawing properties, hit testing, touches and gesture
// recognisers, and animations that end on the run loop's clock.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/ui/Types.h"

namespace gfx {
class ShadowMask;
}

namespace ui {

// Folds values into a 64-bit signature of how something looks (FNV-1a over
// their bytes): equal signatures mean the same picture.
class LookSignature {
  public:
    LookSignature& bytes(const void* p, std::size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        for (std::size_t i = 0; i < n; ++i) h_ = (h_ ^ b[i]) * 1099511628211ull;
        return *this;
    }
    template <typename T>
    LookSignature& operator<<(const T& v) {
        static_assert(std::is_trivially_copyable_v<T>);
        return bytes(&v, sizeof v);
    }
    LookSignature& operator<<(const std::string& s) {
        return *this << s.size(), bytes(s.data(), s.size());
    }
    LookSignature& operator<<(const Color& c) {
        return *this << c.r << c.g << c.b << c.a << c.pattern;
    }
    // An image by its serial: an address may come back for another picture.
    LookSignature& operator<<(const ImagePtr& i) { return *this << (i ? i->Serial() : 0); }
    std::uint64_t value() const { return h_; }

  private:
    std::uint64_t h_ = 14695981039346656037ull;
};

class Window;
class GestureRecognizer;

enum class TouchPhase { Began, Moved, Stationary, Ended, Cancelled };

struct Touch {
    View* view = nullptr;  // the view the touch began in
    Window* window = nullptr;
    Point locationInWindow;
    Point previousLocationInWindow;
    TouchPhase phase = TouchPhase::Began;
    int tapCount = 1;
    Point locationInView(const View* v) const;
    Point previousLocationInView(const View* v) const;
};
using TouchSet = std::vector<Touch*>;

// Receives touches and holds first-responder status.
class Responder {
  public:
    virtual ~Responder() = default;
    virtual Responder* nextResponder() const { return nullptr; }
    // The defaults pass the touches on to the next responder.
    virtual void touchesBegan(const TouchSet& touches);
    virtual void touchesMoved(const TouchSet& touches);
    virtual void touchesEnded(const TouchSet& touches);
    virtual void touchesCancelled(const TouchSet& touches);

    virtual bool canBecomeFirstResponder() const { return false; }
    virtual bool becomeFirstResponder();
    virtual bool resignFirstResponder();
    bool isFirstResponder() const;
    // The responder keyboard input goes to, or nullptr.
    static Responder* currentFirstResponder();

  protected:
    // Hooks for the text views: called when first-responder status changes.
    virtual void didBecomeFirstResponder() {}
    virtual void didResignFirstResponder() {}
    friend class Window;
};

// Drawing properties of a view's backing layer.
struct Layer {
    double cornerRadius = 0;
    bool masksToBounds = false;
    double borderWidth = 0;
    Color borderColor = Color::Black();
    // The shadow's shape in the layer's space; none: the view's own shape
    // (see LayerShadow.h).
    std::optional<Rect> shadowPath;
    double shadowPathCornerRadius = 0;  // the path's rounded corners
    double shadowRadius = 3;            // blur radius in points
    double shadowOpacity = 0;
    Color shadowColor = Color::Black();
    Size shadowOffset{0, -3};
    ImagePtr contents;  // drawn stretched over the bounds, beneath subviews
    double contentsScale = 1;
};

// A view's animated properties, each on its own timing (declared outside
// View: clang 14 does not instantiate a member function template whose
// parameter names one of its class's own member templates).
namespace motion {
// One property's motion, timed by the animation that set it last.
struct Track {
    double start = 0, duration = 0;
    unsigned curve = AnimationOptionCurveEaseInOut;
    unsigned options = AnimationOptionNone;  // that animation's options
    unsigned long scope = 0;                 // that animation
    bool holdsTouches = false;               // its views take no touch while it runs
    // Eased, from 0 to 1 (1 once over), at the time views are shown at.
    double progress() const;
};
template <typename T>
struct ValueTrack : Track {
    T from{}, to{};
};
}  // namespace motion

class View : public Responder, public std::enable_shared_from_this<View> {
  public:
    View();
    explicit View(const Rect& frame);
    ~View() override;
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    template <typename T, typename... Args>
    static std::shared_ptr<T> make(Args&&... args) {
        return std::make_shared<T>(std::forward<Args>(args)...);
    }

    // Geometry.
    Rect frame() const;
    virtual void setFrame(const Rect& frame);
    const Rect& bounds() const { return bounds_; }
    virtual void setBounds(const Rect& bounds);
    const Point& center() const { return center_; }
    void setCenter(const Point& c);
    const AffineTransform& transform() const { return transform_; }
    void setTransform(const AffineTransform& t);
    unsigned autoresizingMask() const { return autoresizingMask_; }
    void setAutoresizingMask(unsigned mask) { autoresizingMask_ = mask; }
    bool autoresizesSubviews() const { return autoresizesSubviews_; }
    void setAutoresizesSubviews(bool on) { autoresizesSubviews_ = on; }

    // Conversions between this view's bounds and another view's (nullptr: the window).
    Point convertPointToView(Point p, const View* to) const;
    Point convertPointFromView(Point p, const View* from) const;
    Rect convertRectToView(const Rect& r, const View* to) const;
    Rect convertRectFromView(const Rect& r, const View* from) const;

    // Tree.
    View* superview() const { return superview_; }
    const std::vector<ViewPtr>& subviews() const { return subviews_; }
    void addSubview(const ViewPtr& v);
    void insertSubviewAtIndex(const ViewPtr& v, size_t index);
    void insertSubviewBelowSubview(const ViewPtr& v, const View* sibling);
    void insertSubviewAboveSubview(const ViewPtr& v, const View* sibling);
    void removeFromSuperview();
    void bringSubviewToFront(const View* v);
    void sendSubviewToBack(const View* v);
    // Swaps two subviews of one stacking level (others stay where they are).
    void exchangeSubviewAtIndexWithSubviewAtIndex(size_t a, size_t b);
    // Subviews stay ordered by level: one of a higher level stays above every
    // sibling of a lower one, whatever order they come in and however those
    // are moved (an alert's cover above every screen of its window). Within
    // a level, the usual order. A change puts the view on top of its new level.
    int stackingLevel() const { return stackingLevel_; }
    void setStackingLevel(int level);
    bool isDescendantOfView(const View* v) const;
    Window* window() const;
    ViewPtr ptr() { return shared_from_this(); }
    // Index among the superview's subviews, or -1.
    int indexInSuperview() const;

    int tag() const { return tag_; }
    void setTag(int t) { tag_ = t; }
    // This view or the first descendant (depth first, in subview order) with the tag.
    View* viewWithTag(int tag) const;
    template <typename T>
    T* viewWithTagAs(int tag) const {
        return dynamic_cast<T*>(viewWithTag(tag));
    }

    // Appearance.
    bool isHidden() const { return hidden_; }
    void setHidden(bool h) { hidden_ = h; }
    double alpha() const { return alpha_; }
    void setAlpha(double a);
    bool isOpaque() const { return opaque_; }
    void setOpaque(bool o) { opaque_ = o; }
    const Color& backgroundColor() const { return backgroundColor_; }
    virtual void setBackgroundColor(const Color& c) { backgroundColor_ = c; }
    bool clipsToBounds() const { return clipsToBounds_ || layer_.masksToBounds; }
    void setClipsToBounds(bool c) { clipsToBounds_ = c; }
    ContentMode contentMode() const { return contentMode_; }
    void setContentMode(ContentMode m) { contentMode_ = m; }
    Layer& layer() { return layer_; }
    const Layer& layer() const { return layer_; }
    // The layer's blurred shadow as last drawn, kept while its shape holds.
    std::shared_ptr<gfx::ShadowMask>& keptShadow() { return keptShadow_; }
    // Every view of the tree is drawn on demand; this only counts requests.
    void setNeedsDisplay();
    int displayRequests() const { return displayRequests_; }
    // Requests of all views together: a display redraws when it changes (a
    // web page's new frame arrives this way, with no work of ours around it).
    static std::uint64_t displayRequestCount();

    // What the view's own drawing (drawRect) shows beyond what the renderer
    // reads itself (geometry, alpha, background, layer): a display that draws
    // only what changed compares it between frames. kUnknownContent means it
    // may change with any work, so the view's area is drawn again whenever
    // work has run. A class whose drawRect reads state of its own answers a
    // signature of that state, but only while its own drawRect is the one
    // that drew (noteDrawnBy / lastDrawnBy); a subclass that draws more than
    // its base answers for itself.
    static constexpr std::uint64_t kUnknownContent = ~std::uint64_t{0};
    virtual std::uint64_t contentSignature() const;
    // Which drawRect last drew this view: drawRect implementations note a tag
    // of their own; the renderer records it after each drawRect.
    static void noteDrawnBy(const void* tag);
    static const void* takeDrawnBy();
    const void* lastDrawnBy() const { return drawnBy_; }
    void setLastDrawnBy(const void* tag) { drawnBy_ = tag; }
    // While set, animations are shown at this process time (a display takes
    // what changed and draws it at one instant).
    static void setPresentationTime(std::optional<double> t);

    // Interaction.
    bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
    void setUserInteractionEnabled(bool e) { userInteractionEnabled_ = e; }
    bool isMultipleTouchEnabled() const { return multipleTouchEnabled_; }
    void setMultipleTouchEnabled(bool e) { multipleTouchEnabled_ = e; }
    bool isExclusiveTouch() const { return exclusiveTouch_; }
    void setExclusiveTouch(bool e) { exclusiveTouch_ = e; }
    // Nothing under a point that this view, or a view above it in the tree,
    // takes no touch at: hidden, interaction off, transparent, or moved by an
    // animation that does not allow touches (see isHeldByMotion).
    virtual View* hitTest(Point p);
    virtual bool pointInside(Point p) const;
    void addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& g);
    void removeGestureRecognizer(const GestureRecognizer* g);
    const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const {
        return gestures_;
    }
    // Ends editing in this view's subtree (resigns a first responder inside it).
    bool endEditing(bool force);

    // Layout and drawing.
    virtual void layoutSubviews() {}
    void setNeedsLayout() { needsLayout_ = true; }
    void layoutIfNeeded();
    virtual Size sizeThatFits(Size s) const { return bounds_.size.width > 0 ? bounds_.size : s; }
    void sizeToFit();
    // Draws the view's own content in its bounds' coordinates (background,
    // border and subviews are drawn by the renderer).
    virtual void drawRect(gfx::BitmapContext& ctx, const Rect& rect);

    // Tree notifications.
    virtual void willMoveToSuperview(View*) {}
    virtual void didMoveToSuperview() {}
    virtual void didMoveToWindow() {}
    virtual void didAddSubview(View*) {}
    virtual void willRemoveSubview(View*) {}

    Responder* nextResponder() const override;
    // The controller whose view this is, if any (set by ViewController).
    ViewController* owningController() const { return controller_; }

    // Animations: the changes made in `animations` take effect at once; the
    // completion runs on the main run loop when delay + duration have passed
    // on the process clock. With animations disabled it runs on the next turn.
    // Each property (centre, alpha, size, transform) moves on its own: an
    // animation takes over only the properties it changes, from where they
    // show, and leaves the others on the timing of the animations that set
    // them. A value set outside any animation while one moves that property
    // becomes where its motion ends, reached from where it shows. An
    // animation left moving nothing (later ones took over all it changed, or
    // its views left their window) ends at once: its completion gets false.
    static void animate(double duration, const std::function<void()>& animations,
                        std::function<void(bool finished)> completion = {}, double delay = 0,
                        unsigned options = AnimationOptionNone);
    static void setAnimationsEnabled(bool enabled);
    static bool areAnimationsEnabled();
    // Animations started and not yet completed (tests wait for zero).
    static int runningAnimationCount();

    // The older begin/commit form: changes between the two calls animate
    // with the duration, delay and curve set in between; the stop handler
    // runs when they end.
    static void beginAnimations();
    static void setAnimationDuration(double seconds);
    static void setAnimationDelay(double seconds);
    static void setAnimationCurve(unsigned curveOption);
    static void setAnimationDidStopHandler(std::function<void()> handler);
    static void commitAnimations();

    // Where the view shows on screen while an animation moves it: its centre,
    // alpha, bounds size and transform interpolated on the process clock (the model
    // values once the animation is over). Pictures are drawn with these.
    Point presentationCenter() const;
    double presentationAlpha() const;
    Size presentationSize() const;
    AffineTransform presentationTransform() const;
    bool isAnimating() const;
    // A running block animation without AnimationOptionAllowUserInteraction
    // moves the view (its delay counts): it and its subviews take no touch
    // until that motion ends, however it ends (its time is up, a later
    // animation takes the view over, the view leaves its window). A value set
    // outside an animation retargets the motion and so keeps it held. The
    // begin/commit form lets touches through.
    bool isHeldByMotion() const;

    // A key-frame animation of the layer's transform: `values` evenly spaced
    // over `duration` from now, straight lines between them, drawn in place
    // of the transform while it runs and gone at its end (the transform
    // itself is not changed). One added under a key already running replaces
    // it. It sets no timer and wakes nothing: a window draws it while the
    // view is in that window, and a view out of every window costs nothing.
    void addTransformKeyframes(const std::string& key, std::vector<AffineTransform> values,
                               double duration);
    void removeKeyframes(const std::string& key);
    bool hasKeyframes(const std::string& key) const;  // added and not yet ended
    // A fade transition of the layer: what the view and its subviews show now
    // cross-fades, evenly over `duration`, into what they show after the
    // changes made from here on (pictures swapped, views added or removed).
    // A second one starts from what shows at that moment. Like key frames it
    // sets no timer.
    void addFadeTransition(double duration);
    // How far the fade under way has come (0 to 1), and what it fades from.
    std::optional<double> fadeProgress() const;
    const ImagePtr& fadeSnapshot() const { return fade_.before; }
    // Whether a key-frame animation or a fade transition still runs on a
    // view shown in `window`.
    static bool layerAnimationsRunIn(const View* window);

    std::string debugName;  // shown in tree dumps

  private:
    friend class ViewController;
    void resizeSubviews(Size oldSize);
    void detachFromSuperview();
    void endAnimationsInSubtree();
    // Takes this view off one animation's list of the views it moves; with
    // `endIfLast`, an animation left with no view ends (timer cancelled,
    // completion posted).
    void leaveAnimation(unsigned long scope, bool endIfLast);
    // Stops every property's motion here: the view shows its own values, and
    // the animations that moved only it end.
    void endMotion();
    static void startCompletion(unsigned long scope, std::vector<View*> views, double delay,
                                double duration, std::function<void(bool)> completion);
    void notifyMovedToWindow();
    AffineTransform toSuperview() const;
    Point toRootLocal(Point p) const;
    Point fromRootLocal(Point p) const;

    Rect bounds_;
    Point center_;
    AffineTransform transform_;
    unsigned autoresizingMask_ = AutoresizingNone;
    bool autoresizesSubviews_ = true;
    View* superview_ = nullptr;
    std::vector<ViewPtr> subviews_;
    int tag_ = 0;
    int stackingLevel_ = 0;
    bool hidden_ = false;
    double alpha_ = 1;
    bool opaque_ = true;
    Color backgroundColor_ = Color::Clear();
    bool clipsToBounds_ = false;
    ContentMode contentMode_ = ContentMode::ScaleToFill;
    Layer layer_;
    std::shared_ptr<gfx::ShadowMask> keptShadow_;
    bool userInteractionEnabled_ = true;
    bool multipleTouchEnabled_ = false;
    bool exclusiveTouch_ = false;
    bool needsLayout_ = true;
    int displayRequests_ = 0;
    const void* drawnBy_ = nullptr;
    std::vector<std::shared_ptr<GestureRecognizer>> gestures_;
    ViewController* controller_ = nullptr;
    // A track stays after its end (the view then shows its own value) until
    // another animation takes the property or the view leaves the screen.
    struct Motion {
        std::optional<motion::ValueTrack<Point>> center;
        std::optional<motion::ValueTrack<double>> alpha;
        std::optional<motion::ValueTrack<Size>> size;
        std::optional<motion::ValueTrack<AffineTransform>> transform;
    };
    Motion motion_;
    struct Keyframes {
        std::string key;
        std::vector<AffineTransform> values;
        double start = 0, duration = 0;
    };
    std::vector<Keyframes> keyframes_;
    struct Fade {
        ImagePtr before;
        double start = 0, duration = 0;
    };
    Fade fade_;
    bool runsLayerAnimations() const { return !keyframes_.empty() || fade_.before; }
    void noteLayerAnimation();
    void dropLayerAnimationsIfDone(double now);
    const Keyframes* runningKeyframes() const;
    bool hasTrackOf(unsigned long scope) const;
    // A property set to `value`: in an animation, its track of that
    // animation (a new one from where the property shows, `shown`); outside
    // any, its running track now ends at `value`.
    template <typename T>
    void changeTrack(std::optional<motion::ValueTrack<T>>& track, const T& value,
                     T (View::*shown)() const);
};

// Recognisers see a touch before the view it landed on.
class GestureRecognizer {
  public:
    using Action = std::function<void(GestureRecognizer*)>;
    enum class State { Possible, Began, Changed, Ended, Cancelled, Failed };
    explicit GestureRecognizer(Action action = {}) : action_(std::move(action)) {}
    virtual ~GestureRecognizer() = default;

    View* view() const { return view_; }
    State state() const { return state_; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool e) { enabled_ = e; }
    bool cancelsTouchesInView() const { return cancelsTouchesInView_; }
    void setCancelsTouchesInView(bool c) { cancelsTouchesInView_ = c; }
    void addTarget(Action action) { extraActions_.push_back(std::move(action)); }
    Point locationInView(const View* v) const;

    // Called by the window's touch delivery; answers true once recognised.
    virtual void touchBegan(const Touch& t) = 0;
    virtual void touchMoved(const Touch& t) = 0;
    virtual bool touchEnded(const Touch& t) = 0;
    void reset() { state_ = State::Possible; }

  protected:
    void fire();
    State state_ = State::Possible;
    Point location_;

  private:
    friend class View;
    View* view_ = nullptr;
    Action action_;
    std::vector<Action> extraActions_;
    bool enabled_ = true;
    bool cancelsTouchesInView_ = true;
};

class TapGestureRecognizer : public GestureRecognizer {
  public:
    using GestureRecognizer::GestureRecognizer;
    int numberOfTapsRequired = 1;
    void touchBegan(const Touch& t) override;
    void touchMoved(const Touch& t) override;
    bool touchEnded(const Touch& t) override;

  private:
    Point start_;
    bool moved_ = false;
};

// Follows a moving touch: fires on Began (after 10 points of movement),
// on every Changed move and on Ended.
class PanGestureRecognizer : public GestureRecognizer {
  public:
    using GestureRecognizer::GestureRecognizer;
    // Movement since the pan began, in the coordinates of the given view.
    Point translationInView(const View* v) const;
    void setTranslation(Point t, const View* v);
    // Points per second of the last move, on the process clock.
    Point velocityInView(const View* v) const;
    void touchBegan(const Touch& t) override;
    void touchMoved(const Touch& t) override;
    bool touchEnded(const Touch& t) override;

  private:
    Point start_, last_, velocity_;
    double lastTime_ = 0;
    bool panning_ = false;
};

}  // namespace ui
