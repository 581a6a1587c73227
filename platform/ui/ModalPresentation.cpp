// Modal presentation and dismissal of view controllers, with their
// transitions (see ViewController.h).

#include <algorithm>
#include <utility>

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/Transitions.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace ui {

namespace {
// The sheet's frame art reaches this far beyond its container.
constexpr double kSheetFrameMargin = 8;
// The sheet's shadow: black at this opacity, blurred by this radius, this far down.
constexpr double kSheetShadowOpacity = 0.5, kSheetShadowRadius = 10, kSheetShadowDrop = 3;
// A flipped screen edge-on: as good as no width (under a tenth of a pixel),
// yet still invertible, so a touch maps into it rather than onto its edge.
constexpr double kEdgeOn = 1e-4;

// A partial curl lifts the presenter's screen by this share of its height.
constexpr double kCurlLift = 0.65;
// A flipped screen darkens this much (black over it) as it turns edge-on.
constexpr double kFlipShade = 0.3;

// Over the part of a curled screen still showing: a touch there dismisses
// the screen under it.
class CurlCatcher : public View {
  public:
    CurlCatcher(const Rect& frame, std::weak_ptr<ViewController> presented)
        : View(frame), presented_(std::move(presented)) {
        debugName = "curl-catcher";
    }
    void touchesBegan(const TouchSet&) override {}
    void touchesMoved(const TouchSet&) override {}
    void touchesCancelled(const TouchSet&) override {}
    void touchesEnded(const TouchSet&) override {
        if (auto p = presented_.lock()) p->dismissViewControllerAnimated(true);
    }

  private:
    std::weak_ptr<ViewController> presented_;
};

AffineTransform EdgeOn(const AffineTransform& rest) {
    return AffineTransform::MakeScale(kEdgeOn, 1).Concat(rest);
}
}  // namespace

std::uint64_t ViewController::nextModalPhase(ModalPhase phase) {
    modalPhase_ = phase;
    return ++modalSerial_;
}

ViewController::TransitionSlot ViewController::holdTransition() {
    if (TransitionSlot slot = transitionSlot_.lock(); slot && *slot) return slot;
    // No touch reaches the window while the screen moves in or out of it.
    Window* w = presentationRoot_ ? presentationRoot_->window() : nullptr;
    auto slot = std::make_shared<std::shared_ptr<void>>(HoldScreenTransition(w));
    transitionSlot_ = slot;
    return slot;
}

void ViewController::releaseTransition() {
    // The queued work may outlive the transition (a start still posted, a
    // timer whose serial has passed): the count ends now, not when it goes.
    if (TransitionSlot slot = transitionSlot_.lock()) slot->reset();
    transitionSlot_.reset();
}

View* ViewController::modalMovingView() const {
    if (sheetDim_ && presentationRoot_)
        for (auto& s : presentationRoot_->subviews())
            if (s != sheetDim_) return s.get();
    return presentationRoot_.get();
}

View* ViewController::flipPresenterView() const {
    if (modalPresentationStyle != ModalPresentationStyle::FullScreen || !presenting_)
        return nullptr;
    const ViewController* host = presenting_;
    while (host->parent_) host = host->parent_;
    View* v = host->view_.get();
    return v && v->window() && !v->isHidden() ? v : nullptr;
}

void ViewController::flipHalves(View* out, View* in, AffineTransform inRest) {
    const double half = kTransitionSeconds / 2;
    // One turn through a quarter and back: it speeds up to the edge and
    // slows down to the end.
    if (out) {
        const AffineTransform rest = out->transform();
        View::animate(
            half, [&] { out->setTransform(EdgeOn(rest)); }, {}, 0, AnimationOptionCurveEaseIn);
    }
    if (in) {
        in->setTransform(EdgeOn(inRest));
        View::animate(
            half, [&] { in->setTransform(inRest); }, {}, half, AnimationOptionCurveEaseOut);
    }
}

void ViewController::stopMotion(View& v) {
    // Only the view's own motion: what moves inside it goes on.
    v.endMotion();
}

View* ViewController::curlPresenterView() const {
    if (modalTransitionStyle != ModalTransitionStyle::PartialCurl) return nullptr;
    View* v = flipPresenterView();
    return v && v->superview() == v->window() ? v : nullptr;
}

void ViewController::holdPresenter(View* v) {
    restorePresenter();
    if (!v) return;
    movedPresenter_ = v->weak_from_this();
    presenterTransform_ = v->transform();
    presenterCenter_ = v->center();
}

void ViewController::restCurled() {
    ViewPtr v = movedPresenter_.lock();
    if (!v || modalTransitionStyle != ModalTransitionStyle::PartialCurl) return;
    stopMotion(*v);
    const double lift = v->frame().size.height * kCurlLift;
    v->setCenter({presenterCenter_.x, presenterCenter_.y - lift});
    if (curlCatcher_) curlCatcher_->removeFromSuperview();
    Rect showing = v->frame();
    showing.size.height -= lift;
    showing.origin.y = v->frame().MinY() + lift;  // its lower part, lifted
    curlCatcher_ = std::make_shared<CurlCatcher>(showing, weak_from_this());
    if (View* w = v->superview()) w->insertSubviewAboveSubview(curlCatcher_, v.get());
}

void ViewController::shadeFlipPresenter(bool away) {
    ViewPtr v = movedPresenter_.lock();
    // Over the presenter in the window's space, turning with it.
    if (!v || v->superview() != v->window()) return;
    flipShade_ = std::make_shared<View>(v->bounds());
    flipShade_->debugName = "flip-shade";
    flipShade_->setBackgroundColor(Color::RGBA(0, 0, 0, 1));
    flipShade_->setUserInteractionEnabled(false);
    flipShade_->setCenter(v->center());
    v->superview()->insertSubviewAboveSubview(flipShade_, v.get());
    const AffineTransform rest = presenterTransform_;
    const double half = kTransitionSeconds / 2;
    View* shade = flipShade_.get();
    if (away) {
        shade->setTransform(rest);
        shade->setAlpha(0);
        View::animate(
            half,
            [&] {
                shade->setTransform(EdgeOn(rest));
                shade->setAlpha(kFlipShade);
            },
            {}, 0, AnimationOptionCurveEaseIn);
    } else {
        shade->setTransform(EdgeOn(rest));
        shade->setAlpha(kFlipShade);
        View::animate(
            half,
            [&] {
                shade->setTransform(rest);
                shade->setAlpha(0);
            },
            {}, half, AnimationOptionCurveEaseOut);
    }
}

void ViewController::restorePresenter() {
    if (ViewPtr c = std::exchange(curlCatcher_, {})) c->removeFromSuperview();
    if (ViewPtr c = std::exchange(flipShade_, {})) c->removeFromSuperview();
    ViewPtr v = std::exchange(movedPresenter_, {}).lock();
    if (!v) return;
    stopMotion(*v);
    v->setTransform(presenterTransform_);
    v->setCenter(presenterCenter_);
}

double ViewController::offScreenShift(const View* moving) const {
    const Window* w = presentationRoot_ ? presentationRoot_->window() : nullptr;
    const double height = w ? w->bounds().size.height : Screen::mainScreen().bounds().size.height;
    // The root covers the window from its origin, so the moving view's
    // frame is in the window's coordinates.
    const double margin = sheetDim_ ? kSheetFrameMargin : 0;
    return height - moving->frame().MinY() + margin;
}

void ViewController::beginCover(bool animated) {
    if (coverCall_ != CoverCall::None || !presenting_ ||
        modalPresentationStyle != ModalPresentationStyle::FullScreen)
        return;
    // The screen covered is the presenter's outermost container, which
    // tells the pages inside it.
    ViewController* host = presenting_;
    while (host->parent_) host = host->parent_;
    // Only a screen on show disappears: not one off screen, still coming in,
    // leaving or covered already.
    const bool shown =
        host->modalPhase_ == ModalPhase::None || host->modalPhase_ == ModalPhase::Shown;
    if (host->coveredBy_ || host->dismissing_ || !shown || !host->view_ || !host->view_->window())
        return;
    std::shared_ptr<ViewController> strong = host->weak_from_this().lock();
    if (!strong) return;
    host->coveredBy_ = this;
    coverHost_ = strong;
    coverCall_ = CoverCall::Hiding;
    coverAnimated_ = animated;
    strong->beginAppearanceTransition(false, animated);
}

void ViewController::beginUncover(bool animated) {
    if (coverCall_ != CoverCall::Hidden) return;
    std::shared_ptr<ViewController> host = coverHost_.lock();
    std::optional<TakenOut> out = std::exchange(takenOut_, std::nullopt);
    if (!host || host->coveredBy_ != this) {
        coverCall_ = CoverCall::None;
        coverHost_.reset();
        return;
    }
    if (host->dismissing_) {
        // The covered screen leaves too: it stays hidden, and out of the
        // window, and leaves without appearing again in between, as the
        // tablet drops the screens under the top one.
        coverCall_ = CoverCall::None;
        coverHost_.reset();
        return;
    }
    host->coveredBy_ = nullptr;
    coverCall_ = CoverCall::Showing;
    coverAnimated_ = animated;
    host->beginAppearanceTransition(true, animated);
    // Back under this screen as it starts to leave: the screens inside hear
    // that they appear (the covered one itself when this one has left).
    if (out) putBack(*out);
}

void ViewController::endCoverCall() {
    std::shared_ptr<ViewController> host = coverHost_.lock();
    switch (coverCall_) {
        case CoverCall::Hiding:
            coverCall_ = CoverCall::Hidden;
            if (host) host->endAppearanceTransition();
            if (coverCall_ == CoverCall::Hidden) takeOutCovered();
            return;
        case CoverCall::Showing:
            coverCall_ = CoverCall::None;
            coverHost_.reset();
            if (host) host->endAppearanceTransition();
            return;
        case CoverCall::None:
        case CoverCall::Hidden:
            return;
    }
}

void ViewController::dropCover() {
    const CoverCall call = std::exchange(coverCall_, CoverCall::None);
    std::weak_ptr<ViewController> weak = std::exchange(coverHost_, {});
    std::optional<TakenOut> out = std::exchange(takenOut_, std::nullopt);
    if (call == CoverCall::None) return;
    // The presenter is being freed, maybe by the covered screen's own code:
    // that screen comes back and hears that it shows again once the turn ends.
    const ViewController* self = this;
    plat::RunLoop::Main().Post([weak, self, call, out] {
        std::shared_ptr<ViewController> host = weak.lock();
        if (!host) return;
        if (call != CoverCall::Showing) {
            if (host->coveredBy_ != self || host->dismissing_) return;
            host->coveredBy_ = nullptr;
            host->endAppearanceTransition();
            host->beginAppearanceTransition(true, false);
            if (out) putBack(*out);
        }
        host->endAppearanceTransition();
    });
}

namespace {
// The views covers took out of their windows.
std::vector<std::weak_ptr<View>>& TakenOutViews() {
    static std::vector<std::weak_ptr<View>> views;
    return views;
}
}  // namespace

bool ViewController::takenOutByCover(const View* v) {
    if (!v) return false;
    while (v->superview()) v = v->superview();
    for (auto& w : TakenOutViews())
        if (w.lock().get() == v) return true;
    return false;
}

void ViewController::takeOutCovered() {
    // A curled presenter stays in sight, lifted over this screen.
    std::shared_ptr<ViewController> host = coverHost_.lock();
    if (!host || modalTransitionStyle == ModalTransitionStyle::PartialCurl) return;
    ViewPtr v = host->presentationRoot_ ? host->presentationRoot_ : host->view_;
    View* superview = v ? v->superview() : nullptr;
    if (!superview || !v->window()) return;
    TakenOut out;
    out.view = v;
    out.superview = superview->weak_from_this();
    out.index = std::size_t(v->indexInSuperview());
    const auto& siblings = superview->subviews();
    if (out.index + 1 < siblings.size()) out.above = siblings[out.index + 1];
    out.frame = v->frame();
    auto& taken = TakenOutViews();
    taken.erase(std::remove_if(taken.begin(), taken.end(), [](auto& w) { return w.expired(); }),
                taken.end());
    taken.push_back(v);
    takenOut_ = out;
    // The screens inside hear that they disappear; the covered one has.
    v->removeFromSuperview();
}

void ViewController::putBack(const TakenOut& out) {
    ViewPtr v = out.view.lock();
    auto& taken = TakenOutViews();
    taken.erase(std::remove_if(taken.begin(), taken.end(),
                               [&](auto& w) { return w.expired() || w.lock() == v; }),
                taken.end());
    ViewPtr superview = out.superview.lock();
    // Put somewhere else meanwhile (or its window closed): it stays where it is.
    if (!v || !superview || v->superview()) return;
    v->setFrame(out.frame);
    ViewPtr above = out.above.lock();
    if (above && above->superview() == superview.get())
        superview->insertSubviewBelowSubview(v, above.get());
    else
        superview->insertSubviewAtIndex(v, out.index);
}

void ViewController::dismissContainedPresentations() {
    std::vector<ViewController*> inside{this};
    for (size_t i = 0; i < inside.size(); ++i) {
        ViewController* vc = inside[i];
        vc->appendContainedControllers(inside);
    }
    // Held: the dismissals' calls may let some of them go.
    std::vector<std::shared_ptr<ViewController>> held;
    for (ViewController* vc : inside)
        if (auto p = vc->weak_from_this().lock()) held.push_back(std::move(p));
    for (auto& vc : held)
        if (vc->presented_) vc->presented_->dismissPresentation(false, {});
}

bool ViewController::presentViewController(const std::shared_ptr<ViewController>& vc, bool animated,
                                           std::function<void()> completion) {
    if (!vc || vc.get() == this || vc->presenting_) return false;
    // The screen still leaving goes at once: never two screens presented
    // from one controller.
    if (presented_ && (presented_->modalPhase_ == ModalPhase::WaitingOut ||
                       presented_->modalPhase_ == ModalPhase::MovingOut))
        presented_->finishDismissal();
    if (presented_) {
        plat::Log(plat::LogLevel::Warning, "ui", "present refused: already presenting");
        return false;
    }
    Window* w = view_ ? view_->window() : nullptr;
    if (!w) w = Window::keyWindow();
    const Size ws = w ? w->bounds().size : Screen::mainScreen().bounds().size;
    presented_ = vc;
    vc->presenting_ = this;

    ViewPtr v = vc->viewPtr();
    ViewPtr root;
    vc->sheetDim_.reset();
    if (vc->modalPresentationStyle == ModalPresentationStyle::FormSheet ||
        vc->modalPresentationStyle == ModalPresentationStyle::PageSheet) {
        // A dimmed cover and a centred container with the sheet's own frame
        // image, side by side in a clear root so the cover can fade while the
        // container moves.
        auto cover = std::make_shared<View>(Rect(0, 0, ws.width, ws.height));
        cover->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
        cover->debugName = "sheet-cover";
        auto dim = std::make_shared<View>(Rect(0, 0, ws.width, ws.height));
        dim->setBackgroundColor(Color::RGBA(0, 0, 0, 0.4));
        dim->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
        dim->debugName = "sheet-dim";
        Size cs = vc->modalPresentationStyle == ModalPresentationStyle::FormSheet
                      ? Size{540, 620}
                      : Size{768, ws.height};
        auto container = std::make_shared<View>(
            Rect((ws.width - cs.width) / 2, (ws.height - cs.height) / 2, cs.width, cs.height));
        container->debugName = "sheet-container";
        // The sheet floats over the dimmed screen on a soft shadow; a caller
        // may give it a path of its own.
        container->layer().shadowOpacity = kSheetShadowOpacity;
        container->layer().shadowRadius = kSheetShadowRadius;
        container->layer().shadowOffset = {0, kSheetShadowDrop};
        container->setAutoresizingMask(
            AutoresizingFlexibleLeftMargin | AutoresizingFlexibleRightMargin |
            AutoresizingFlexibleTopMargin | AutoresizingFlexibleBottomMargin);
        auto frameArt = std::make_shared<ImageView>(Rect(-8, -8, cs.width + 16, cs.height + 16));
        frameArt->debugName = "sheet-frame";
        container->addSubview(frameArt);
        v->setFrame(Rect(0, 0, cs.width, cs.height));
        v->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
        container->addSubview(v);
        cover->addSubview(dim);
        cover->addSubview(container);
        vc->sheetDim_ = dim;
        root = cover;
    } else {
        v->setFrame(Rect(0, 0, ws.width, ws.height));
        root = v;
    }
    vc->presentationRoot_ = root;
    // A curl shows the screen under the presenter's, which lifts.
    View* under = vc->curlPresenterView();
    vc->holdPresenter(under);
    auto place = [&] {
        if (!w) return;
        if (under && under->superview() == w)
            w->insertSubviewBelowSubview(root, under);
        else
            w->addSubview(root);
    };
    vc->disappearSent_ = false;
    vc->modalAnimated_ = animated && View::areAnimationsEnabled();
    if (!vc->modalAnimated_) {
        vc->nextModalPhase(ModalPhase::Shown);
        vc->beginCover(animated);
        vc->beginAppearanceTransition(true, animated);
        place();
        vc->restCurled();
        vc->endAppearanceTransition();
        vc->endCoverCall();
        if (completion) completion();
        return true;
    }
    // In the window at once (the caller frames the sheet in this turn), but
    // shown only when the transition starts.
    vc->presentCompletion_ = std::move(completion);
    vc->rootWasHidden_ = root->isHidden();
    vc->hiddenUntilShown_ = true;
    root->setHidden(true);
    place();
    TransitionSlot slot = vc->holdTransition();
    const std::uint64_t serial = vc->nextModalPhase(ModalPhase::WaitingIn);
    StartAfterThisTurn([weak = std::weak_ptr<ViewController>(vc), serial, slot] {
        if (auto p = weak.lock(); p && p->modalSerial_ == serial) p->startPresenting(slot);
    });
    return true;
}

void ViewController::startPresenting(const TransitionSlot& slot) {
    const std::uint64_t serial = nextModalPhase(ModalPhase::MovingIn);
    if (presentationRoot_) presentationRoot_->setHidden(rootWasHidden_);
    hiddenUntilShown_ = false;
    beginCover(true);
    beginAppearanceTransition(true, true);
    if (modalSerial_ != serial || !presentationRoot_) return;  // dismissed meanwhile
    View* root = presentationRoot_.get();
    View* moving = modalMovingView();
    if (modalTransitionStyle == ModalTransitionStyle::CrossDissolve) {
        const double alpha = root->alpha();
        root->setAlpha(0);
        View::animate(kTransitionSeconds, [&] { root->setAlpha(alpha); });
    } else if (ViewPtr lifted = movedPresenter_.lock();
               lifted && modalTransitionStyle == ModalTransitionStyle::PartialCurl) {
        const double lift = lifted->frame().size.height * kCurlLift;
        View::animate(kTransitionSeconds, [&] {
            lifted->setCenter({presenterCenter_.x, presenterCenter_.y - lift});
        });
    } else if (modalTransitionStyle == ModalTransitionStyle::FlipHorizontal) {
        View* out = flipPresenterView();
        holdPresenter(out);
        shadeFlipPresenter(true);
        flipHalves(out, moving, moving->transform());
        // A sheet's cover darkens the presenter all the way.
        if (sheetDim_) {
            const double dimAlpha = sheetDim_->alpha();
            sheetDim_->setAlpha(0);
            View::animate(kTransitionSeconds, [&] { sheetDim_->setAlpha(dimAlpha); });
        }
    } else {
        const Point end = moving->center();
        moving->setCenter({end.x, end.y + offScreenShift(moving)});
        const double dimAlpha = sheetDim_ ? sheetDim_->alpha() : 1;
        if (sheetDim_) sheetDim_->setAlpha(0);
        View::animate(kTransitionSeconds, [&] {
            moving->setCenter(end);
            if (sheetDim_) sheetDim_->setAlpha(dimAlpha);
        });
    }
    plat::DispatchAfter(kTransitionSeconds,
                        [weak = std::weak_ptr<ViewController>(shared_from_this()), serial, slot] {
                            if (auto p = weak.lock(); p && p->modalSerial_ == serial)
                                p->finishPresenting();
                        });
}

void ViewController::finishPresenting() {
    const ModalPhase was = modalPhase_;
    nextModalPhase(ModalPhase::Shown);
    releaseTransition();
    // Covered now (or hurried to be): a flipped presenter rests as it was,
    // and the screen shows whole; a curled one stays lifted.
    if (modalTransitionStyle == ModalTransitionStyle::PartialCurl)
        restCurled();
    else
        restorePresenter();
    if (was == ModalPhase::MovingIn &&
        modalTransitionStyle == ModalTransitionStyle::FlipHorizontal && presentationRoot_) {
        View* moving = modalMovingView();
        stopMotion(*moving);
    }
    if (was == ModalPhase::WaitingIn) {
        beginCover(true);
        beginAppearanceTransition(true, true);
    }
    endAppearanceTransition();
    endCoverCall();
    if (auto completion = std::move(presentCompletion_)) {
        presentCompletion_ = nullptr;
        completion();
    }
}

void ViewController::dismissViewControllerAnimated(bool animated,
                                                   std::function<void()> completion) {
    if (presented_) return presented_->dismissPresentation(animated, std::move(completion));
    if (ViewController* p = presentingViewController())
        p->dismissViewControllerAnimated(animated, std::move(completion));
}

void ViewController::dismissPresentation(bool animated, std::function<void()> completion) {
    if (!presenting_) return;  // presented by no one (any more)
    auto keep = shared_from_this();
    animated = animated && View::areAnimationsEnabled();
    if (completion) dismissCompletions_.push_back(std::move(completion));
    switch (modalPhase_) {
        case ModalPhase::WaitingOut:
        case ModalPhase::MovingOut:
            // Already leaving: the later request only hurries it.
            if (!animated) finishDismissal();
            return;
        case ModalPhase::WaitingIn:
        case ModalPhase::MovingIn:
            // The presentation ends where it stands (a screen that never
            // started to show stays hidden); the dismissal moves on from there.
            finishPresenting();
            if (modalPhase_ != ModalPhase::Shown) return;  // its callbacks dismissed it
            break;
        case ModalPhase::None:
        case ModalPhase::Shown:
            break;
    }
    modalAnimated_ = animated;
    dismissing_ = true;
    // Nothing reaches a screen that is leaving, nor a popover or a sheet
    // shown from it (which fade with it).
    if (presentationRoot_) {
        rootInteraction_ = presentationRoot_->isUserInteractionEnabled();
        presentationRoot_->setUserInteractionEnabled(false);
        PopoverController::dismissPopoversShownFrom(presentationRoot_.get(), animated);
        ActionSheet::dismissSheetsShownFrom(presentationRoot_.get(), animated);
    }
    if (!animated) return finishDismissal();
    TransitionSlot slot = holdTransition();
    const std::uint64_t serial = nextModalPhase(ModalPhase::WaitingOut);
    StartAfterThisTurn([keep, serial, slot] {
        if (keep->modalSerial_ == serial) keep->startDismissing(slot);
    });
}

void ViewController::startDismissing(const TransitionSlot& slot) {
    const std::uint64_t serial = nextModalPhase(ModalPhase::MovingOut);
    // What this screen and the screens inside it presented goes with it, at once.
    dismissContainedPresentations();
    disappearSent_ = true;
    leavesHidden_ = coveredBy_ != nullptr;
    if (!leavesHidden_) beginAppearanceTransition(false, true);
    beginUncover(true);
    if (modalSerial_ != serial || !presentationRoot_) return;
    View* root = presentationRoot_.get();
    View* moving = modalMovingView();
    rootAlpha_ = root->alpha();
    movingCenter_ = moving->center();
    movingTransform_ = moving->transform();
    if (modalTransitionStyle == ModalTransitionStyle::CrossDissolve) {
        View::animate(kTransitionSeconds, [&] { root->setAlpha(0); });
    } else if (ViewPtr lifted = movedPresenter_.lock();
               lifted && modalTransitionStyle == ModalTransitionStyle::PartialCurl) {
        if (ViewPtr c = std::exchange(curlCatcher_, {})) c->removeFromSuperview();
        View::animate(kTransitionSeconds, [&] { lifted->setCenter(presenterCenter_); });
    } else if (modalTransitionStyle == ModalTransitionStyle::FlipHorizontal) {
        View* back = flipPresenterView();
        holdPresenter(back);
        shadeFlipPresenter(false);
        flipHalves(moving, back, presenterTransform_);
        if (sheetDim_) View::animate(kTransitionSeconds, [&] { sheetDim_->setAlpha(0); });
    } else {
        const Point away{movingCenter_.x, movingCenter_.y + offScreenShift(moving)};
        View::animate(kTransitionSeconds, [&] {
            moving->setCenter(away);
            if (sheetDim_) sheetDim_->setAlpha(0);
        });
    }
    // Holds the screen until it has left.
    plat::DispatchAfter(kTransitionSeconds, [keep = shared_from_this(), serial, slot] {
        if (keep->modalSerial_ == serial) keep->finishDismissal();
    });
}

void ViewController::finishDismissal() {
    auto keep = shared_from_this();
    const bool moved = modalPhase_ == ModalPhase::MovingOut;
    nextModalPhase(ModalPhase::None);
    releaseTransition();
    dismissContainedPresentations();
    // A popover still fading out leaves now, its delegate told while the
    // screen that showed it is still there.
    if (presentationRoot_) {
        PopoverController::dismissPopoversShownFrom(presentationRoot_.get(), false);
        ActionSheet::dismissSheetsShownFrom(presentationRoot_.get(), false);
    }
    if (!disappearSent_) {
        leavesHidden_ = coveredBy_ != nullptr;
        if (!leavesHidden_) beginAppearanceTransition(false, modalAnimated_);
    }
    beginUncover(modalAnimated_);
    disappearSent_ = false;
    if (presentationRoot_) {
        View* moving = modalMovingView();
        ViewPtr root = std::move(presentationRoot_);
        root->removeFromSuperview();
        // A sheet's container keeps the view: take it out so it can be shown again.
        if (root != view_ && view_) view_->removeFromSuperview();
        // The screen's own view (full screen) is as it was before it left.
        root->setUserInteractionEnabled(rootInteraction_);
        if (hiddenUntilShown_) root->setHidden(rootWasHidden_);
        if (moved) {
            root->setAlpha(rootAlpha_);
            moving->setCenter(movingCenter_);
            moving->setTransform(movingTransform_);
        }
    }
    restorePresenter();
    hiddenUntilShown_ = false;
    presentationRoot_.reset();
    sheetDim_.reset();
    if (!std::exchange(leavesHidden_, false)) endAppearanceTransition();
    coveredBy_ = nullptr;
    dismissing_ = false;
    endCoverCall();
    if (presenting_) {
        if (presenting_->presented_.get() == this) presenting_->presented_.reset();
        presenting_ = nullptr;
    }
    auto completions = std::move(dismissCompletions_);
    dismissCompletions_.clear();
    for (auto& c : completions)
        if (c) c();
}

void ViewController::abandonTransition() {
    restorePresenter();
    dismissing_ = false;
    leavesHidden_ = false;
    if (modalPhase_ == ModalPhase::None || modalPhase_ == ModalPhase::Shown) return;
    nextModalPhase(modalPhase_ == ModalPhase::WaitingIn || modalPhase_ == ModalPhase::MovingIn
                       ? ModalPhase::Shown
                       : ModalPhase::None);
    releaseTransition();
    presentCompletion_ = nullptr;
    dismissCompletions_.clear();
}

}  // namespace ui
