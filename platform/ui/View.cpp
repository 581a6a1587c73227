#include "platform/ui/View.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Render.h"
#include "platform/ui/Transitions.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace ui {

namespace {
Responder* g_firstResponder = nullptr;
bool g_animationsEnabled = true;
std::uint64_t g_displayRequests = 0;
thread_local const void* g_drawnBy = nullptr;
const char kBaseViewDrawing = 0;
std::optional<double> g_presentationTime;

// The animation whose changes are being made, while its block runs.
struct AnimationScope {
    unsigned long id;
    double start, duration;
    unsigned curve;              // an AnimationOptionCurve value
    unsigned options;            // as the caller gave them
    std::vector<View*> touched;  // views changed in this scope (it ends before they can go)
    bool holdsTouches = false;   // the views it moves take no touch meanwhile
};
unsigned long g_nextScope = 1;
std::vector<AnimationScope> g_scopes;

// An animation whose completion has not run: its timer, and the views it
// still moves (a view whose every property it moved a later animation took
// over, or one that left, is dropped from the list).
struct RunningAnimation {
    plat::RunLoop::TimerId timer = 0;
    double end = 0;  // when the completion falls due
    std::function<void(bool)> completion;
    std::vector<View*> views;
};
// By scope id. Never destroyed: at exit its completions would release views
// whose destructors look it up while it is being torn down.
auto& g_running = *new std::unordered_map<unsigned long, RunningAnimation>;

// The begin/commit form's settings.
struct PendingAnimations {
    int depth = 0;
    double duration = 0.2, delay = 0;
    unsigned curve = AnimationOptionCurveEaseInOut;
    std::function<void()> onStop;
};
PendingAnimations g_pending;

// Views with key-frame animations or a fade added, for the windows' question
// whether one still runs (each entry leaves with its view or once its last
// ends).
auto& g_layerAnimated = *new std::vector<View*>;

void ForgetLayerAnimated(View* v) {
    g_layerAnimated.erase(std::remove(g_layerAnimated.begin(), g_layerAnimated.end(), v),
                          g_layerAnimated.end());
}

// A property's motion holds the view's touches while it runs, unless it was
// asked to allow them or goes nowhere (animated to where it already is).
template <typename Track>
bool HoldsTouchesNow(const std::optional<Track>& track, double now) {
    return track && track->holdsTouches && now < track->start + track->duration &&
           track->from != track->to;
}

double PresentationNow() {
    return g_presentationTime ? *g_presentationTime : plat::Now();
}
}  // namespace

// ---- Touch ----

Point Touch::locationInView(const View* v) const {
    return v ? v->convertPointFromView(locationInWindow, nullptr) : locationInWindow;
}
Point Touch::previousLocationInView(const View* v) const {
    return v ? v->convertPointFromView(previousLocationInWindow, nullptr)
             : previousLocationInWindow;
}

// ---- Responder ----

void Responder::touchesBegan(const TouchSet& t) {
    if (auto* n = nextResponder()) n->touchesBegan(t);
}
void Responder::touchesMoved(const TouchSet& t) {
    if (auto* n = nextResponder()) n->touchesMoved(t);
}
void Responder::touchesEnded(const TouchSet& t) {
    if (auto* n = nextResponder()) n->touchesEnded(t);
}
void Responder::touchesCancelled(const TouchSet& t) {
    if (auto* n = nextResponder()) n->touchesCancelled(t);
}

bool Responder::becomeFirstResponder() {
    if (g_firstResponder == this) return true;
    if (!canBecomeFirstResponder()) return false;
    if (g_firstResponder && !g_firstResponder->resignFirstResponder()) return false;
    g_firstResponder = this;
    didBecomeFirstResponder();
    return true;
}

bool Responder::resignFirstResponder() {
    if (g_firstResponder != this) return true;
    g_firstResponder = nullptr;
    didResignFirstResponder();
    return true;
}

bool Responder::isFirstResponder() const {
    return g_firstResponder == this;
}

Responder* Responder::currentFirstResponder() {
    return g_firstResponder;
}

// ---- View ----

View::View() = default;
View::View(const Rect& frame) {
    View::setFrame(frame);
}

View::~View() {
    // A view let go of mid-animation takes its animations' timers with it.
    endMotion();
    if (runsLayerAnimations()) ForgetLayerAnimated(this);
    if (g_firstResponder == this) g_firstResponder = nullptr;
    for (auto& s : subviews_) s->superview_ = nullptr;
    for (auto& g : gestures_) g->view_ = nullptr;
}

AffineTransform View::toSuperview() const {
    return AffineTransform::MakeTranslation(-bounds_.origin.x - bounds_.size.width / 2,
                                            -bounds_.origin.y - bounds_.size.height / 2)
        .Concat(transform_)
        .Concat(AffineTransform::MakeTranslation(center_.x, center_.y));
}

Rect View::frame() const {
    if (transform_.IsIdentity())
        return Rect(center_.x - bounds_.size.width / 2, center_.y - bounds_.size.height / 2,
                    bounds_.size.width, bounds_.size.height);
    return toSuperview().ApplyRect(bounds_);
}

namespace {
bool InAnimationScope() {
    return !g_scopes.empty() && g_animationsEnabled;
}

// A value changed outside any animation while its property moves: the
// property's motion now ends there (a frame set during a screen transition is
// where the view lands, with no jump once the motion is over), moving on from
// where it shows now; a property that does not move changes at once. `done`
// is the motion's eased progress, below 1.
double Rebase(double from, double to, double value, double done) {
    const double shown = from + (to - from) * done;
    return (shown - value * done) / (1 - done);
}
void Retarget(double& from, double& to, double value, double done) {
    from = from == to ? value : Rebase(from, to, value, done);
    to = value;
}
void Retarget(Point& from, Point& to, Point value, double done) {
    if (from == to) return void(from = to = value);
    Retarget(from.x, to.x, value.x, done);
    Retarget(from.y, to.y, value.y, done);
}
void Retarget(Size& from, Size& to, Size value, double done) {
    if (from == to) return void(from = to = value);
    Retarget(from.width, to.width, value.width, done);
    Retarget(from.height, to.height, value.height, done);
}
void Retarget(AffineTransform& from, AffineTransform& to, const AffineTransform& value,
              double done) {
    if (from == to) return void(from = to = value);
    for (auto m : {&AffineTransform::a, &AffineTransform::b, &AffineTransform::c,
                   &AffineTransform::d, &AffineTransform::tx, &AffineTransform::ty})
        Retarget(from.*m, to.*m, value.*m, done);
}

double MixOnTrack(double from, double to, double t) {
    return from + (to - from) * t;
}
Point MixOnTrack(Point from, Point to, double t) {
    return {MixOnTrack(from.x, to.x, t), MixOnTrack(from.y, to.y, t)};
}
Size MixOnTrack(Size from, Size to, double t) {
    return {MixOnTrack(from.width, to.width, t), MixOnTrack(from.height, to.height, t)};
}
// Component-wise: right for the scales and moves views animate; a turn
// through a large angle would shrink on its way.
AffineTransform MixOnTrack(const AffineTransform& f, const AffineTransform& e, double t) {
    return {MixOnTrack(f.a, e.a, t), MixOnTrack(f.b, e.b, t),   MixOnTrack(f.c, e.c, t),
            MixOnTrack(f.d, e.d, t), MixOnTrack(f.tx, e.tx, t), MixOnTrack(f.ty, e.ty, t)};
}

// Where a property shows: on its way while its track runs, else its value.
template <typename Tracked, typename T>
T ShownOnTrack(const std::optional<Tracked>& track, const T& value) {
    if (!track) return value;
    const double t = track->progress();
    return t >= 1 ? value : MixOnTrack(track->from, track->to, t);
}
}  // namespace

double motion::Track::progress() const {
    const double now = PresentationNow();
    if (now < start) return 0;
    if (duration <= 0 || now >= start + duration) return 1;
    return AnimationCurveValue(curve, (now - start) / duration);
}

namespace {
template <typename Motion, typename F>
void ForEachTrack(Motion& m, F&& f) {
    if (m.center) f(*m.center);
    if (m.alpha) f(*m.alpha);
    if (m.size) f(*m.size);
    if (m.transform) f(*m.transform);
}
}  // namespace

bool View::hasTrackOf(unsigned long scope) const {
    bool found = false;
    ForEachTrack(motion_, [&](const motion::Track& t) { found = found || t.scope == scope; });
    return found;
}

template <typename T>
void View::changeTrack(std::optional<motion::ValueTrack<T>>& track, const T& value,
                       T (View::*shown)() const) {
    if (!InAnimationScope()) {
        if (track) {
            const double done = track->progress();
            if (done < 1) Retarget(track->from, track->to, value, done);
        }
        return;
    }
    AnimationScope& sc = g_scopes.back();
    if (track && track->scope == sc.id) {
        track->to = value;
        return;
    }
    // Another animation's property, or a still one: it moves on from what
    // is on screen now, on this animation's timing; the others keep theirs.
    motion::ValueTrack<T> fresh;
    fresh.from = (this->*shown)();
    fresh.to = value;
    fresh.start = sc.start;
    fresh.duration = sc.duration;
    fresh.curve = sc.curve;
    fresh.options = sc.options;
    fresh.holdsTouches = sc.holdsTouches;
    fresh.scope = sc.id;
    const unsigned long previous = track ? track->scope : 0;
    const bool joins = !hasTrackOf(sc.id);
    track = std::move(fresh);
    // The earlier animation keeps this view while it still moves another
    // property of it; one left moving nothing ends now, not finished.
    if (previous && !hasTrackOf(previous)) leaveAnimation(previous, true);
    if (joins) sc.touched.push_back(this);
}

void View::setCenter(const Point& c) {
    changeTrack(motion_.center, c, &View::presentationCenter);
    center_ = c;
}

void View::setAlpha(double a) {
    changeTrack(motion_.alpha, a, &View::presentationAlpha);
    alpha_ = a;
}

bool View::isAnimating() const {
    bool moving = false;
    ForEachTrack(motion_, [&](const motion::Track& t) { moving = moving || t.progress() < 1; });
    return moving;
}

bool View::isHeldByMotion() const {
    // The clock, not the time a display draws at: touches come now.
    const double now = plat::Now();
    return HoldsTouchesNow(motion_.center, now) || HoldsTouchesNow(motion_.alpha, now) ||
           HoldsTouchesNow(motion_.size, now) || HoldsTouchesNow(motion_.transform, now);
}

Point View::presentationCenter() const {
    return ShownOnTrack(motion_.center, center_);
}

double View::presentationAlpha() const {
    return ShownOnTrack(motion_.alpha, alpha_);
}

Size View::presentationSize() const {
    return ShownOnTrack(motion_.size, bounds_.size);
}

const View::Keyframes* View::runningKeyframes() const {
    if (keyframes_.empty()) return nullptr;
    const double now = PresentationNow();
    // The latest added is drawn, as the last layer animation added is.
    for (auto it = keyframes_.rbegin(); it != keyframes_.rend(); ++it)
        if (now >= it->start && now < it->start + it->duration) return &*it;
    return nullptr;
}

void View::addTransformKeyframes(const std::string& key, std::vector<AffineTransform> values,
                                 double duration) {
    removeKeyframes(key);
    if (values.empty() || !(duration > 0)) return;
    noteLayerAnimation();
    keyframes_.push_back({key, std::move(values), plat::Now(), duration});
    // Only a window showing it has a picture to change.
    if (window()) setNeedsDisplay();
}

void View::removeKeyframes(const std::string& key) {
    auto it = std::find_if(keyframes_.begin(), keyframes_.end(),
                           [&](const Keyframes& k) { return k.key == key; });
    if (it == keyframes_.end()) return;
    keyframes_.erase(it);
    if (!runsLayerAnimations()) ForgetLayerAnimated(this);
    if (window()) setNeedsDisplay();
}

bool View::hasKeyframes(const std::string& key) const {
    const double now = plat::Now();
    return std::any_of(keyframes_.begin(), keyframes_.end(), [&](const Keyframes& k) {
        return k.key == key && now < k.start + k.duration;
    });
}

void View::noteLayerAnimation() {
    if (!runsLayerAnimations()) g_layerAnimated.push_back(this);
}

void View::dropLayerAnimationsIfDone(double now) {
    keyframes_.erase(
        std::remove_if(keyframes_.begin(), keyframes_.end(),
                       [now](const Keyframes& k) { return now >= k.start + k.duration; }),
        keyframes_.end());
    if (fade_.before && now >= fade_.start + fade_.duration) fade_ = Fade{};
}

void View::addFadeTransition(double duration) {
    const Size size = bounds_.size;
    // A view in no window shows nothing: no fade, and no picture taken for one.
    if (!(duration > 0) || size.width <= 0 || size.height <= 0 || !window()) return;
    // What shows now, fade and all, at the scale the desktop window draws
    // at most; it is drawn scaled to the window's.
    ImagePtr before = RenderView(this, 2);
    if (!before) return;
    noteLayerAnimation();
    fade_ = Fade{std::move(before), plat::Now(), duration};
    if (window()) setNeedsDisplay();
}

std::optional<double> View::fadeProgress() const {
    if (!fade_.before) return std::nullopt;
    const double now = PresentationNow();
    if (now >= fade_.start + fade_.duration) return std::nullopt;
    return std::clamp((now - fade_.start) / fade_.duration, 0.0, 1.0);
}

bool View::layerAnimationsRunIn(const View* window) {
    const double now = plat::Now();
    bool running = false;
    for (auto it = g_layerAnimated.begin(); it != g_layerAnimated.end();) {
        View* v = *it;
        v->dropLayerAnimationsIfDone(now);
        if (!v->runsLayerAnimations()) {
            it = g_layerAnimated.erase(it);
            continue;
        }
        if (window && v->window() == window) running = true;
        ++it;
    }
    return running;
}

AffineTransform View::presentationTransform() const {
    if (const Keyframes* k = runningKeyframes()) {
        const size_t n = k->values.size();
        if (n == 1) return k->values[0];
        const double at = (PresentationNow() - k->start) / k->duration * double(n - 1);
        const size_t i = std::min(size_t(at), n - 2);
        return MixOnTrack(k->values[i], k->values[i + 1], at - double(i));
    }
    return ShownOnTrack(motion_.transform, transform_);
}

void View::setTransform(const AffineTransform& t) {
    changeTrack(motion_.transform, t, &View::presentationTransform);
    transform_ = t;
}

void View::setFrame(const Rect& f) {
    changeTrack(motion_.center, f.Center(), &View::presentationCenter);
    changeTrack(motion_.size, f.size, &View::presentationSize);
    Size old = bounds_.size;
    bounds_.size = f.size;
    center_ = f.Center();
    if (!(old == f.size)) {
        needsLayout_ = true;
        resizeSubviews(old);
    }
}

void View::setBounds(const Rect& b) {
    // A scroll (the origin alone) is no change of size for an animation.
    if (!InAnimationScope() || !(b.size == bounds_.size))
        changeTrack(motion_.size, b.size, &View::presentationSize);
    Size old = bounds_.size;
    bounds_ = b;
    if (!(old == b.size)) {
        needsLayout_ = true;
        resizeSubviews(old);
    }
}

namespace {

// Shares a change of the parent's length among the flexible parts of one axis.
void ResizeAxis(double oldLen, double newLen, double& pos, double& len, bool flexLead, bool flexLen,
                bool flexTrail) {
    double lead = pos, trail = oldLen - pos - len;
    double delta = newLen - oldLen;
    double parts[3] = {flexLead ? lead : 0, flexLen ? len : 0, flexTrail ? trail : 0};
    bool flex[3] = {flexLead, flexLen, flexTrail};
    int n = flexLead + flexLen + flexTrail;
    if (n == 0) return;
    double sum = std::max(0.0, parts[0]) + std::max(0.0, parts[1]) + std::max(0.0, parts[2]);
    double share[3];
    for (int i = 0; i < 3; ++i)
        share[i] = !flex[i] ? 0 : sum > 0 ? delta * std::max(0.0, parts[i]) / sum : delta / n;
    pos = lead + share[0];
    len = len + share[1];
}

}  // namespace

void View::resizeSubviews(Size old) {
    if (!autoresizesSubviews_) return;
    for (auto& s : subviews_) {
        unsigned m = s->autoresizingMask_;
        if (m == AutoresizingNone) continue;
        Rect f = s->frame();
        double x = f.X(), w = f.Width(), y = f.Y(), h = f.Height();
        ResizeAxis(old.width, bounds_.size.width, x, w, m & AutoresizingFlexibleLeftMargin,
                   m & AutoresizingFlexibleWidth, m & AutoresizingFlexibleRightMargin);
        ResizeAxis(old.height, bounds_.size.height, y, h, m & AutoresizingFlexibleTopMargin,
                   m & AutoresizingFlexibleHeight, m & AutoresizingFlexibleBottomMargin);
        s->setFrame(Rect(x, y, w, h));
    }
}

// Window coordinates are the local coordinates of the tree's root view.
Point View::toRootLocal(Point p) const {
    for (const View* v = this; v->superview_; v = v->superview_) p = v->toSuperview().Apply(p);
    return p;
}

Point View::fromRootLocal(Point p) const {
    std::vector<const View*> chain;
    for (const View* v = this; v->superview_; v = v->superview_) chain.push_back(v);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        p = (*it)->toSuperview().Inverted().Apply(p);
    return p;
}

Point View::convertPointToView(Point p, const View* to) const {
    Point q = toRootLocal(p);
    return to ? to->fromRootLocal(q) : q;
}

Point View::convertPointFromView(Point p, const View* from) const {
    return fromRootLocal(from ? from->toRootLocal(p) : p);
}

Rect View::convertRectToView(const Rect& r, const View* to) const {
    Point a = convertPointToView({r.MinX(), r.MinY()}, to);
    Point b = convertPointToView({r.MaxX(), r.MaxY()}, to);
    return Rect(std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y));
}

Rect View::convertRectFromView(const Rect& r, const View* from) const {
    Point a = convertPointFromView({r.MinX(), r.MinY()}, from);
    Point b = convertPointFromView({r.MaxX(), r.MaxY()}, from);
    return Rect(std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y));
}

void View::detachFromSuperview() {
    View* parent = superview_;
    if (!parent) return;
    parent->willRemoveSubview(this);
    willMoveToSuperview(nullptr);
    auto& list = parent->subviews_;
    auto it = std::find_if(list.begin(), list.end(),
                           [this](const ViewPtr& p) { return p.get() == this; });
    ViewPtr keep;
    if (it != list.end()) {
        keep = *it;
        list.erase(it);
    }
    superview_ = nullptr;
    // A first responder inside a removed subtree gives up its status.
    if (g_firstResponder) {
        if (auto* v = dynamic_cast<View*>(g_firstResponder);
            v && (v == this || v->isDescendantOfView(this)))
            v->resignFirstResponder();
    }
    didMoveToSuperview();
    notifyMovedToWindow();
}

// Where among `list` (which does not hold `v`) an index may put `v`: above
// every lower level and below every higher one.
static size_t IndexWithinLevel(const std::vector<ViewPtr>& list, const View* v, size_t index) {
    size_t lowest = 0, highest = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i]->stackingLevel() < v->stackingLevel()) lowest = i + 1;
        if (list[i]->stackingLevel() <= v->stackingLevel()) highest = i + 1;
    }
    return std::clamp(std::min(index, list.size()), lowest, std::max(lowest, highest));
}

void View::insertSubviewAtIndex(const ViewPtr& v, size_t index) {
    if (!v || v.get() == this || isDescendantOfView(v.get())) return;
    ViewPtr keep = v;
    if (v->superview_ == this) {
        auto& list = subviews_;
        list.erase(std::find(list.begin(), list.end(), v));
        list.insert(list.begin() + IndexWithinLevel(list, v.get(), index), v);
        return;
    }
    // The screens inside hear that they leave one window and come into
    // another; a move within one window tells nothing.
    if (const Window* from = v->window(); from && from != window()) {
        auto heard = ViewController::windowWillChange(v.get(), false);
        v->detachFromSuperview();
        ViewController::windowDidChange(heard, false);
    }
    // Their calls may have moved either view meanwhile.
    if (v.get() == this || isDescendantOfView(v.get())) return;
    const Window* to = window();
    std::vector<std::shared_ptr<ViewController>> coming;
    if (to && to != v->window()) coming = ViewController::windowWillChange(v.get(), true);
    if (v->superview_ == this) return ViewController::windowDidChange(coming, true);
    v->detachFromSuperview();
    v->willMoveToSuperview(this);
    subviews_.insert(subviews_.begin() + IndexWithinLevel(subviews_, v.get(), index), v);
    v->superview_ = this;
    v->didMoveToSuperview();
    didAddSubview(v.get());
    v->notifyMovedToWindow();
    ViewController::windowDidChange(coming, true);
}

void View::addSubview(const ViewPtr& v) {
    insertSubviewAtIndex(v, subviews_.size());
}

void View::insertSubviewBelowSubview(const ViewPtr& v, const View* sibling) {
    int i = sibling && sibling->superview_ == this ? sibling->indexInSuperview() : -1;
    if (i < 0) return addSubview(v);
    if (v->superview_ == this && v->indexInSuperview() < i) --i;
    insertSubviewAtIndex(v, size_t(i));
}

void View::insertSubviewAboveSubview(const ViewPtr& v, const View* sibling) {
    int i = sibling && sibling->superview_ == this ? sibling->indexInSuperview() : -1;
    if (i < 0) return addSubview(v);
    if (v->superview_ == this && v->indexInSuperview() < i) --i;
    insertSubviewAtIndex(v, size_t(i) + 1);
}

void View::removeFromSuperview() {
    if (!superview_) return;
    // Off the screen nothing moves: the subtree's animations end now (their
    // completions run on the next turn, not finished), so lines made to leave
    // early leave no timers behind for the rest of their way.
    if (!g_running.empty()) endAnimationsInSubtree();
    if (!window()) return detachFromSuperview();
    ViewPtr keep = shared_from_this();
    auto heard = ViewController::windowWillChange(this, false);
    detachFromSuperview();
    ViewController::windowDidChange(heard, false);
}

void View::endAnimationsInSubtree() {
    endMotion();
    for (auto& s : std::vector<ViewPtr>(subviews_)) s->endAnimationsInSubtree();
}

void View::endMotion() {
    // Each animation once, the older first, as their timers would have run.
    for (unsigned long last = 0;;) {
        unsigned long next = 0;
        ForEachTrack(motion_, [&](const motion::Track& t) {
            if (t.scope > last && (next == 0 || t.scope < next)) next = t.scope;
        });
        if (next == 0) break;
        leaveAnimation(next, true);
        last = next;
    }
    motion_ = {};
}

void View::leaveAnimation(unsigned long scope, bool endIfLast) {
    auto it = g_running.find(scope);
    if (it == g_running.end()) return;
    auto& views = it->second.views;
    views.erase(std::remove(views.begin(), views.end(), this), views.end());
    if (!endIfLast || !views.empty()) return;
    RunningAnimation ended = std::move(it->second);
    g_running.erase(it);
    auto& loop = plat::RunLoop::Main();
    // A timer the loop already dropped (a test's reset) takes its completion
    // with it, as it would have had the view stayed.
    if (!loop.HasTimer(ended.timer)) return;
    loop.CancelTimer(ended.timer);
    loop.Post([completion = std::move(ended.completion)] {
        if (completion) completion(false);
    });
}

void View::bringSubviewToFront(const View* v) {
    if (!v || v->superview_ != this) return;
    insertSubviewAtIndex(const_cast<View*>(v)->ptr(), subviews_.size());
}

void View::sendSubviewToBack(const View* v) {
    if (!v || v->superview_ != this) return;
    insertSubviewAtIndex(const_cast<View*>(v)->ptr(), 0);
}

void View::exchangeSubviewAtIndexWithSubviewAtIndex(size_t a, size_t b) {
    if (a < subviews_.size() && b < subviews_.size() &&
        subviews_[a]->stackingLevel_ == subviews_[b]->stackingLevel_)
        std::swap(subviews_[a], subviews_[b]);
}

void View::setStackingLevel(int level) {
    stackingLevel_ = level;
    if (superview_) superview_->insertSubviewAtIndex(ptr(), superview_->subviews_.size());
}

bool View::isDescendantOfView(const View* v) const {
    for (const View* p = this; p; p = p->superview_)
        if (p == v) return true;
    return false;
}

Window* View::window() const {
    const View* root = this;
    while (root->superview_) root = root->superview_;
    return dynamic_cast<Window*>(const_cast<View*>(root));
}

int View::indexInSuperview() const {
    if (!superview_) return -1;
    const auto& l = superview_->subviews_;
    for (size_t i = 0; i < l.size(); ++i)
        if (l[i].get() == this) return int(i);
    return -1;
}

void View::notifyMovedToWindow() {
    didMoveToWindow();
    for (auto& s : std::vector<ViewPtr>(subviews_)) s->notifyMovedToWindow();
}

View* View::viewWithTag(int tag) const {
    if (tag_ == tag) return const_cast<View*>(this);
    for (auto& s : subviews_)
        if (View* f = s->viewWithTag(tag)) return f;
    return nullptr;
}

bool View::pointInside(Point p) const {
    return bounds_.Contains(p);
}

View* View::hitTest(Point p) {
    if (hidden_ || !userInteractionEnabled_ || alpha_ < 0.01 || !pointInside(p) || isHeldByMotion())
        return nullptr;
    for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
        View* s = it->get();
        Point q = s->toSuperview().Inverted().Apply(p);
        if (View* hit = s->hitTest(q)) return hit;
    }
    return this;
}

void View::addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& g) {
    if (!g) return;
    if (g->view_ && g->view_ != this) g->view_->removeGestureRecognizer(g.get());
    g->view_ = this;
    if (std::find(gestures_.begin(), gestures_.end(), g) == gestures_.end()) gestures_.push_back(g);
}

void View::removeGestureRecognizer(const GestureRecognizer* g) {
    auto it =
        std::find_if(gestures_.begin(), gestures_.end(), [g](auto& p) { return p.get() == g; });
    if (it == gestures_.end()) return;
    (*it)->view_ = nullptr;
    gestures_.erase(it);
}

bool View::endEditing(bool) {
    if (auto* v = dynamic_cast<View*>(g_firstResponder); v && v->isDescendantOfView(this))
        return v->resignFirstResponder();
    return true;
}

void View::layoutIfNeeded() {
    if (needsLayout_) {
        needsLayout_ = false;
        layoutSubviews();
    }
    for (auto& s : std::vector<ViewPtr>(subviews_)) s->layoutIfNeeded();
}

void View::sizeToFit() {
    Size s = sizeThatFits(bounds_.size);
    Rect f = frame();
    setFrame(Rect(f.origin, s));
}

void View::drawRect(gfx::BitmapContext& ctx, const Rect&) {
    noteDrawnBy(&kBaseViewDrawing);
    if (layer_.contents) ctx.DrawImage(*layer_.contents, Rect(Point{}, bounds_.size));
}

std::uint64_t View::contentSignature() const {
    // The base drawing shows the layer's contents, which the renderer reads.
    return drawnBy_ == &kBaseViewDrawing ? 0 : kUnknownContent;
}

void View::noteDrawnBy(const void* tag) {
    g_drawnBy = tag;
}

const void* View::takeDrawnBy() {
    const void* t = g_drawnBy;
    g_drawnBy = nullptr;
    return t;
}

void View::setPresentationTime(std::optional<double> t) {
    g_presentationTime = t;
}

Responder* View::nextResponder() const {
    if (controller_) return controller_;
    return superview_;
}

// ---- Animations ----

namespace {
// A cubic Bezier from (0, 0) to (1, 1) through control points (x1, y1) and
// (x2, y2): its y where its x is `x`. x(t) rises with t (x1, x2 in [0, 1]),
// so Newton's steps from t = x find t quickly, with halving as the fallback
// where the slope is flat.
double CubicBezierAt(double x1, double y1, double x2, double y2, double x) {
    const auto coord = [](double p1, double p2, double t) {
        const double u = 1 - t;
        return 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t;
    };
    const auto slope = [](double p1, double p2, double t) {
        const double u = 1 - t;
        return 3 * u * u * p1 + 6 * u * t * (p2 - p1) + 3 * t * t * (1 - p2);
    };
    constexpr double kEpsilon = 1e-12;
    double t = x;
    bool found = false;
    for (int i = 0; i < 8; ++i) {
        const double error = coord(x1, x2, t) - x;
        if (std::abs(error) < kEpsilon) {
            found = true;
            break;
        }
        const double d = slope(x1, x2, t);
        if (std::abs(d) < 1e-6) break;
        t -= error / d;
        if (t < 0 || t > 1) break;
    }
    if (!found) {
        double lo = 0, hi = 1;
        t = x;
        for (int i = 0; i < 100 && hi - lo > kEpsilon; ++i) {
            const double v = coord(x1, x2, t);
            if (std::abs(v - x) < kEpsilon) break;
            (v < x ? lo : hi) = t;
            t = (lo + hi) / 2;
        }
    }
    return coord(y1, y2, t);
}
}  // namespace

double AnimationCurveValue(unsigned options, double time) {
    if (!(time > 0)) return 0;  // NaN too
    if (time >= 1) return 1;
    switch (options & kAnimationCurveMask) {
        case AnimationOptionCurveLinear:
            return time;
        case AnimationOptionCurveEaseIn:
            return CubicBezierAt(0.42, 0, 1, 1, time);
        case AnimationOptionCurveEaseOut:
            return CubicBezierAt(0, 0, 0.58, 1, time);
        default:
            return CubicBezierAt(0.42, 0, 0.58, 1, time);
    }
}

void View::animate(double duration, const std::function<void()>& animations,
                   std::function<void(bool)> completion, double delay, unsigned options) {
    g_scopes.push_back({g_nextScope++,
                        plat::Now() + std::max(0.0, delay),
                        std::max(0.0, duration),
                        options & kAnimationCurveMask,
                        options,
                        {},
                        !(options & AnimationOptionAllowUserInteraction)});
    if (animations) animations();
    AnimationScope sc = std::move(g_scopes.back());
    g_scopes.pop_back();
    startCompletion(sc.id, std::move(sc.touched), delay, duration, std::move(completion));
}

void View::startCompletion(unsigned long scope, std::vector<View*> views, double delay,
                           double duration, std::function<void(bool)> completion) {
    double after = g_animationsEnabled ? std::max(0.0, delay) + std::max(0.0, duration) : 0;
    // Only the views this animation still moves: one whose changes were
    // all taken over by a later animation within the block answers to that
    // one. (A view taken back after that is listed twice; leaving drops both.)
    views.erase(std::remove_if(views.begin(), views.end(),
                               [scope](View* v) { return !v->hasTrackOf(scope); }),
                views.end());
    RunningAnimation& running = g_running[scope];
    running.completion = std::move(completion);
    running.views = std::move(views);
    running.end = plat::Now() + after;
    running.timer = plat::DispatchAfter(after, [scope] {
        auto it = g_running.find(scope);
        if (it == g_running.end()) return;
        auto completion = std::move(it->second.completion);
        g_running.erase(it);
        if (completion) completion(true);
    });
}

void View::setAnimationsEnabled(bool enabled) {
    g_animationsEnabled = enabled;
}
void View::beginAnimations() {
    if (g_pending.depth++ > 0) return;
    g_pending = PendingAnimations{};
    g_pending.depth = 1;
    // The older form has no options: its views take touches as they move.
    g_scopes.push_back({g_nextScope++,
                        plat::Now(),
                        g_pending.duration,
                        AnimationOptionCurveEaseInOut,
                        AnimationOptionNone,
                        {},
                        false});
}
void View::setAnimationDuration(double seconds) {
    g_pending.duration = seconds;
}
void View::setAnimationDelay(double seconds) {
    g_pending.delay = seconds;
}
void View::setAnimationCurve(unsigned curve) {
    g_pending.curve = curve;
}
void View::setAnimationDidStopHandler(std::function<void()> handler) {
    g_pending.onStop = std::move(handler);
}

void View::commitAnimations() {
    if (g_pending.depth == 0 || --g_pending.depth > 0) return;
    PendingAnimations p = std::move(g_pending);
    g_pending = PendingAnimations{};
    if (g_scopes.empty()) return;
    AnimationScope sc = std::move(g_scopes.back());
    g_scopes.pop_back();
    // The timing is known only now: give it to the motions recorded since begin.
    const double start = plat::Now() + std::max(0.0, p.delay);
    const double duration = std::max(0.0, p.duration);
    for (View* v : sc.touched)
        ForEachTrack(v->motion_, [&](motion::Track& t) {
            if (t.scope != sc.id) return;
            t.start = start;
            t.duration = duration;
            t.curve = p.curve & kAnimationCurveMask;
        });
    startCompletion(sc.id, std::move(sc.touched), p.delay, p.duration,
                    [stop = std::move(p.onStop)](bool) {
                        if (stop) stop();
                    });
}

bool View::areAnimationsEnabled() {
    return g_animationsEnabled;
}
int View::runningAnimationCount() {
    // An animation whose timer the loop dropped (a test's reset) is over:
    // its completion never runs.
    auto& loop = plat::RunLoop::Main();
    for (auto it = g_running.begin(); it != g_running.end();)
        it = loop.HasTimer(it->second.timer) ? std::next(it) : g_running.erase(it);
    return int(g_running.size());
}
int RunningAnimationCountEndingBy(double time) {
    View::runningAnimationCount();  // drops the ones whose timers the loop dropped
    return int(std::count_if(g_running.begin(), g_running.end(),
                             [time](const auto& r) { return r.second.end <= time; }));
}

void View::setNeedsDisplay() {
    ++displayRequests_;
    ++g_displayRequests;
    // The refresh that shows it; a view outside any window (one drawn into
    // a picture and thrown away) shows nothing.
    if (window()) plat::RunLoop::Main().RequestRefresh();
}

std::uint64_t View::displayRequestCount() {
    return g_displayRequests;
}

// ---- Gestures ----

Point GestureRecognizer::locationInView(const View* v) const {
    if (!view_ || v == view_) return location_;
    Point w = view_->convertPointToView(location_, nullptr);
    return v ? v->convertPointFromView(w, nullptr) : w;
}

void GestureRecognizer::fire() {
    if (action_) action_(this);
    for (auto& a : std::vector<Action>(extraActions_)) a(this);
}

void TapGestureRecognizer::touchBegan(const Touch& t) {
    state_ = State::Possible;
    moved_ = false;
    start_ = t.locationInWindow;
    location_ = view() ? t.locationInView(view()) : t.locationInWindow;
}

void TapGestureRecognizer::touchMoved(const Touch& t) {
    if (std::hypot(t.locationInWindow.x - start_.x, t.locationInWindow.y - start_.y) > 10) {
        moved_ = true;
        state_ = State::Failed;
    }
}

bool TapGestureRecognizer::touchEnded(const Touch& t) {
    if (moved_ || !isEnabled() || t.tapCount < numberOfTapsRequired) {
        state_ = State::Failed;
        return false;
    }
    location_ = view() ? t.locationInView(view()) : t.locationInWindow;
    state_ = State::Ended;
    fire();
    return true;
}

void PanGestureRecognizer::touchBegan(const Touch& t) {
    state_ = State::Possible;
    panning_ = false;
    start_ = last_ = t.locationInWindow;
    velocity_ = {};
    lastTime_ = plat::Now();
}

void PanGestureRecognizer::touchMoved(const Touch& t) {
    if (!isEnabled()) return;
    const Point p = t.locationInWindow;
    const double now = plat::Now();
    if (now > lastTime_)
        velocity_ = {(p.x - last_.x) / (now - lastTime_), (p.y - last_.y) / (now - lastTime_)};
    lastTime_ = now;
    last_ = p;
    location_ = view() ? t.locationInView(view()) : p;
    if (!panning_) {
        if (std::hypot(p.x - start_.x, p.y - start_.y) <= 10) return;
        panning_ = true;
        state_ = State::Began;
    } else {
        state_ = State::Changed;
    }
    fire();
}

bool PanGestureRecognizer::touchEnded(const Touch& t) {
    if (!panning_) {
        state_ = State::Failed;
        return false;
    }
    panning_ = false;
    last_ = t.locationInWindow;
    location_ = view() ? t.locationInView(view()) : last_;
    state_ = State::Ended;
    fire();
    return true;
}

Point PanGestureRecognizer::translationInView(const View* v) const {
    Point a = start_, b = last_;
    if (v) a = v->convertPointFromView(a, nullptr), b = v->convertPointFromView(b, nullptr);
    return {b.x - a.x, b.y - a.y};
}

void PanGestureRecognizer::setTranslation(Point t, const View* v) {
    Point b = last_;
    if (v) {
        Point local = v->convertPointFromView(b, nullptr);
        start_ = v->convertPointToView({local.x - t.x, local.y - t.y}, nullptr);
    } else {
        start_ = {b.x - t.x, b.y - t.y};
    }
}

Point PanGestureRecognizer::velocityInView(const View*) const {
    return velocity_;
}

}  // namespace ui
