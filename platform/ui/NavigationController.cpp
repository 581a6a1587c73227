#include <algorithm>
#include <utility>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Transitions.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace ui {

// ---- NavigationBar ----

namespace {
std::function<bool(NavigationBar*, gfx::BitmapContext&, const Rect&)>& BarHook() {
    static std::function<bool(NavigationBar*, gfx::BitmapContext&, const Rect&)> h;
    return h;
}
}  // namespace

NavigationBar::NavigationBar() {
    setFrame(Rect(0, 0, 1024, 44));
    titleLabel_ = std::make_shared<Label>();
    titleLabel_->setFont(Font::BoldSystem(20));
    titleLabel_->setTextAlignment(TextAlignment::Center);
    titleLabel_->setTextColor(Color::White());
    addSubview(titleLabel_);
}

void NavigationBar::setDrawHook(
    std::function<bool(NavigationBar*, gfx::BitmapContext&, const Rect&)> hook) {
    BarHook() = std::move(hook);
}

ViewPtr NavigationBar::viewFor(const std::shared_ptr<BarButtonItem>& item) {
    if (!item) return nullptr;
    if (item->customView) return item->customView;
    auto b = std::make_shared<Button>(ButtonType::Custom);
    b->setTitle(item->title);
    b->titleLabel()->setFont(Font::BoldSystem(13));
    Size s = gfx::MeasureText(item->title, b->titleLabel()->font());
    b->setFrame(Rect(0, 0, s.width + 20, 30));
    b->setEnabled(item->enabled);
    std::weak_ptr<BarButtonItem> weak = item;
    b->addTarget(
        item.get(),
        [weak](Control*) {
            if (auto it = weak.lock(); it && it->action) it->action(it.get());
        },
        ControlEventTouchUpInside);
    return b;
}

void NavigationBar::showItem(const NavigationItem* item, bool animated, bool forward) {
    endTransition();
    shown_ = item;
    const ViewPtr oldTitleView = titleView_;
    std::vector<ViewPtr> old;
    for (ViewPtr* v : {&left_, &right_, &titleView_})
        if (*v) old.push_back(*v), v->reset();
    const std::string oldTitle = titleLabel_->text();
    titleLabel_->setText(item ? item->title : "");
    if (item) {
        left_ = viewFor(item->leftBarButtonItem);
        right_ = viewFor(item->rightBarButtonItem);
        titleView_ = item->titleView;
        for (ViewPtr* v : {&left_, &right_, &titleView_})
            if (*v) addSubview(*v);
    }
    std::vector<ViewPtr> fresh;
    for (ViewPtr* v : {&left_, &right_, &titleView_})
        if (*v && std::find(old.begin(), old.end(), *v) == old.end()) fresh.push_back(*v);
    for (auto& v : old) {
        if (v == left_ || v == right_ || v == titleView_) continue;
        if (animated && v->superview() == this)
            leaving_.push_back(v);
        else
            v->removeFromSuperview();
    }
    layoutSubviews();
    if (!animated) return;
    // The old title (its view, or a copy of its text below) slides away.
    std::vector<ViewPtr> oldTitles, newTitles;
    if (oldTitleView && std::find(leaving_.begin(), leaving_.end(), oldTitleView) != leaving_.end())
        oldTitles.push_back(oldTitleView);
    if (titleView_ && std::find(fresh.begin(), fresh.end(), titleView_) != fresh.end())
        newTitles.push_back(titleView_);
    if (oldTitle != titleLabel_->text()) {
        // The old title fades out in a copy where it stood.
        auto was = std::make_shared<Label>(titleLabel_->frame());
        was->setFont(titleLabel_->font());
        was->setTextAlignment(titleLabel_->textAlignment());
        was->setTextColor(titleLabel_->textColor());
        was->setText(oldTitle);
        insertSubviewBelowSubview(was, titleLabel_.get());
        leaving_.push_back(was);
        oldTitles.push_back(was);
        fresh.push_back(titleLabel_);
        newTitles.push_back(titleLabel_);
    }
    for (auto& v : fresh) v->setAlpha(0);
    // The titles go a part of the way with their pages: in from the right
    // and out to the left on a push, the other way on a pop.
    const double shift = (forward ? 1 : -1) * bounds().size.width / 3;
    auto moved = [](View& v, double dx) { return Point{v.center().x + dx, v.center().y}; };
    std::vector<Point> places;
    for (auto& v : newTitles) places.push_back(v->center()), v->setCenter(moved(*v, shift));
    View::animate(
        kTransitionSeconds,
        [&] {
            for (auto& v : fresh) v->setAlpha(1);
            for (size_t i = 0; i < newTitles.size(); ++i) newTitles[i]->setCenter(places[i]);
            for (auto& v : leaving_) v->setAlpha(0);
            for (auto& v : oldTitles) v->setCenter(moved(*v, -shift));
        },
        {}, 0, AnimationOptionCurveEaseInOut);
}

void NavigationBar::titleChanged(const NavigationItem* item) {
    if (!item || item != shown_) return;
    if (leaving_.empty())
        showItem(item);
    else
        titleLabel_->setText(item->title);
}

void NavigationBar::endTransition() {
    for (auto& v : leaving_) {
        if (v->superview() == this) v->removeFromSuperview();
        // Views of an item shown again later come back whole.
        v->setAlpha(1);
    }
    leaving_.clear();
    // What comes in lands now (a zero-length animation ends the running one).
    std::vector<View*> shown;
    for (View* v : {left_.get(), right_.get(), titleView_.get(), (View*)titleLabel_.get()})
        if (v && v->isAnimating()) shown.push_back(v);
    if (!shown.empty())
        View::animate(0, [&] {
            for (View* v : shown) {
                v->setAlpha(1);
                v->setCenter(v->center());
            }
        });
}

void NavigationBar::layoutSubviews() {
    const Size s = bounds().size;
    if (left_) {
        Rect f = left_->frame();
        left_->setFrame(Rect(5, (s.height - f.Height()) / 2, f.Width(), f.Height()));
    }
    if (right_) {
        Rect f = right_->frame();
        right_->setFrame(
            Rect(s.width - 5 - f.Width(), (s.height - f.Height()) / 2, f.Width(), f.Height()));
    }
    if (titleView_) {
        Rect f = titleView_->frame();
        titleView_->setFrame(
            Rect((s.width - f.Width()) / 2, (s.height - f.Height()) / 2, f.Width(), f.Height()));
    }
    titleLabel_->setFrame(Rect(80, 0, std::max(0.0, s.width - 160), s.height));
    titleLabel_->setTextColor(barStyle == BarStyle::Black ? Color::White() : Color::DarkGray());
}

void NavigationBar::drawRect(gfx::BitmapContext& ctx, const Rect& rect) {
    if (BarHook() && BarHook()(this, ctx, rect)) return;
    const Rect b(Point{}, bounds().size);
    if (background_) return ctx.DrawImage(*background_, b);
    ctx.SetFillColor(barStyle == BarStyle::Black ? Color::RGBA(0.1, 0.1, 0.1)
                                                 : Color::RGBA(0.78, 0.8, 0.84));
    ctx.FillRect(b);
}

// ---- NavigationController ----

// A change of the shown page while it slides.
struct NavigationController::Move {
    std::shared_ptr<ViewController> from, to;
    plat::RunLoop::TimerId timer = 0;  // its end; holds the transition's count
};

NavigationController::NavigationController() = default;

NavigationController::NavigationController(const std::shared_ptr<ViewController>& root) {
    if (root) {
        root->navController_ = this;
        root->parent_ = this;
        stack_.push_back(root);
    }
}

NavigationController::~NavigationController() {
    // Gone mid-slide: the end timer goes (and with it the count), the leaving
    // page leaves, and no controller that lives on keeps pointing here.
    if (move_) {
        plat::RunLoop::Main().CancelTimer(move_->timer);
        if (move_->from->isViewLoaded() && move_->from->view()->superview() == content_.get())
            move_->from->view()->removeFromSuperview();
    }
    auto forget = [this](const std::shared_ptr<ViewController>& vc) {
        if (vc && vc->navController_ == this) vc->navController_ = nullptr, vc->parent_ = nullptr;
    };
    for (auto& vc : stack_) forget(vc);
    forget(shown_);
    if (move_) forget(move_->from);
}

NavigationBar* NavigationController::navigationBar() {
    if (!bar_) bar_ = std::make_shared<NavigationBar>();
    return bar_.get();
}

ViewController* NavigationController::visibleViewController() const {
    if (presentedViewController()) return presentedViewController();
    return topViewController();
}

void NavigationController::loadView() {
    auto v = std::make_shared<View>(Screen::mainScreen().applicationFrame());
    setView(v);
    navigationBar();
    bar_->setFrame(Rect(0, 0, v->bounds().size.width, 44));
    bar_->setAutoresizingMask(AutoresizingFlexibleWidth);
    content_ =
        std::make_shared<View>(Rect(0, 44, v->bounds().size.width, v->bounds().size.height - 44));
    content_->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    // Screens never draw over the bar or outside their dialog.
    content_->setClipsToBounds(true);
    v->addSubview(content_);
    v->addSubview(bar_);
}

void NavigationController::layoutContent() {
    if (!isViewLoaded()) return;
    const Size s = view()->bounds().size;
    bar_->setHidden(barHidden_);
    content_->setFrame(barHidden_ ? Rect(0, 0, s.width, s.height)
                                  : Rect(0, 44, s.width, s.height - 44));
}

void NavigationController::setNavigationBarHidden(bool hidden, bool) {
    barHidden_ = hidden;
    layoutContent();
}

void NavigationController::release(const std::shared_ptr<ViewController>& vc) {
    if (!vc || vc->navController_ != this) return;
    if (std::find(stack_.begin(), stack_.end(), vc) != stack_.end()) return;
    vc->navController_ = nullptr;
    vc->parent_ = nullptr;
}

void NavigationController::appendContainedControllers(std::vector<ViewController*>& out) const {
    ViewController::appendContainedControllers(out);
    for (auto& vc : stack_) out.push_back(vc.get());
    // A page still on screen after it left the stack is inside too.
    if (shown_ && std::find(stack_.begin(), stack_.end(), shown_) == stack_.end())
        out.push_back(shown_.get());
    if (move_ && move_->from != shown_ &&
        std::find(stack_.begin(), stack_.end(), move_->from) == stack_.end())
        out.push_back(move_->from.get());
}

ViewController* NavigationController::pageOnScreen() const {
    return content_ ? shown_.get() : topViewController();
}

void NavigationController::showNow(bool animated, bool events) {
    std::shared_ptr<ViewController> top = stack_.empty() ? nullptr : stack_.back();
    if (top && delegate)
        delegate->navigationControllerWillShowViewController(this, top.get(), animated);
    swapInTop(animated, events);
    if (top && delegate)
        delegate->navigationControllerDidShowViewController(this, top.get(), animated);
}

void NavigationController::swapInTop(bool animated, bool events) {
    std::shared_ptr<ViewController> previous = shown_;
    std::shared_ptr<ViewController> top = stack_.empty() ? nullptr : stack_.back();
    if (previous && previous != top && previous->isViewLoaded()) {
        if (events) previous->beginAppearanceTransition(false, animated);
        previous->view()->removeFromSuperview();
        if (events) previous->endAppearanceTransition();
    }
    shown_ = top;
    if (previous != top) release(previous);
    if (top) {
        ViewPtr v = top->viewPtr();
        v->setFrame(content_->bounds());
        v->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
        if (events) top->beginAppearanceTransition(true, animated);
        content_->addSubview(v);
        if (events) top->endAppearanceTransition();
    }
    bar_->showItem(top ? &top->navigationItem() : nullptr);
}

void NavigationController::showTop(bool animated, bool forward) {
    if (!isViewLoaded() || !content_) return;
    // The tablet ends a running slide at once when the next change comes.
    if (move_) finishMove(true);
    if (showing_ == Showing::Appearing || showing_ == Showing::Disappearing) {
        // The page that heard the navigation's will-call hears its did-call
        // first: coming in, the change moves once it has appeared (the new
        // page's view loads now, for the caller to set up); leaving, only the
        // stack changes, and no page that will not show hears of it.
        waitingAnimated_ = animated;
        waitingForward_ = forward;
        if (showing_ == Showing::Appearing && !stack_.empty()) stack_.back()->viewPtr();
        return;
    }
    const bool on = showing_ == Showing::On;
    const bool slide =
        animated && on && View::areAnimationsEnabled() && view()->window() != nullptr;
    if (!slide) {
        asked_.reset();
        return showNow(animated, on);
    }
    forward_ = forward;
    // The new page's view loads now, as the tablet loads it, so the caller
    // can set it up in this turn.
    if (!stack_.empty()) stack_.back()->viewPtr();
    // A slide already asked for this turn shows the newest top when it starts.
    if (!asked_.expired()) return;
    // Nothing in the window takes a touch until the slide ends (the bar's
    // back button neither).
    std::shared_ptr<void> hold = HoldScreenTransition(view()->window());
    asked_ = hold;
    std::weak_ptr<char> alive = alive_;
    StartAfterThisTurn([this, alive, hold] {
        if (alive.lock() && asked_.lock() == hold) beginMove(hold);
    });
}

void NavigationController::beginMove(const std::shared_ptr<void>& hold) {
    asked_.reset();
    std::shared_ptr<ViewController> from = shown_;
    std::shared_ptr<ViewController> to = stack_.empty() ? nullptr : stack_.back();
    if (from == to) return;
    const bool on = showing_ == Showing::On;
    if (!from || !to || !on || !view()->window()) return showNow(true, on);
    const bool forward = forward_;
    move_ = std::make_unique<Move>();
    Move* move = move_.get();
    move->from = from;
    move->to = to;
    if (delegate) delegate->navigationControllerWillShowViewController(this, to.get(), true);
    from->beginAppearanceTransition(false, true);
    to->beginAppearanceTransition(true, true);
    // A change asked for in those calls has already landed this one.
    if (move_.get() != move) return;

    const Rect bounds = content_->bounds();
    const double width = bounds.size.width;
    const Point centre = bounds.Center();
    ViewPtr leaving = from->viewPtr();
    ViewPtr coming = to->viewPtr();
    coming->setFrame(bounds);
    coming->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    // A push comes in over the old page, a pop uncovers the one beneath.
    if (forward || leaving->superview() != content_.get())
        content_->addSubview(coming);
    else
        content_->insertSubviewBelowSubview(coming, leaving.get());
    bar_->showItem(&to->navigationItem(), true, forward);
    // Neither page takes touches while they move.
    content_->setUserInteractionEnabled(false);
    coming->setCenter(Point{centre.x + (forward ? width : -width), centre.y});
    View::animate(
        kTransitionSeconds,
        [&] {
            coming->setCenter(centre);
            if (leaving->superview() == content_.get())
                leaving->setCenter(Point{centre.x + (forward ? -width : width), centre.y});
        },
        {}, 0, AnimationOptionCurveEaseInOut);
    std::weak_ptr<char> alive = alive_;
    move->timer = plat::DispatchAfter(kTransitionSeconds, [this, alive, hold] {
        if (alive.lock() && move_) finishMove(false);
    });
}

void NavigationController::finishMove(bool early) {
    std::unique_ptr<Move> move = std::move(move_);
    // Called early, the end timer goes, and the count with it.
    if (early) plat::RunLoop::Main().CancelTimer(move->timer);
    const Rect bounds = content_->bounds();
    ViewPtr coming = move->to->viewPtr();
    if (coming->superview() != content_.get()) {
        coming->setFrame(bounds);
        content_->addSubview(coming);
    }
    if (early) View::animate(0, [&] { coming->setFrame(bounds); });
    if (move->from->isViewLoaded() && move->from->view()->superview() == content_.get()) {
        View* leaving = move->from->view();
        leaving->removeFromSuperview();
        leaving->setFrame(bounds);
    }
    content_->setUserInteractionEnabled(true);
    bar_->endTransition();
    shown_ = move->to;
    release(move->from);
    move->from->endAppearanceTransition();
    move->to->endAppearanceTransition();
    if (delegate) delegate->navigationControllerDidShowViewController(this, move->to.get(), true);
}

void NavigationController::settle(bool events) {
    if (move_) finishMove(true);
    if (!asked_.expired()) {
        asked_.reset();
        showNow(false, events);
    }
}

void NavigationController::viewWillAppear(bool animated) {
    settle(false);
    showing_ = Showing::Appearing;
    // A top that changed while the navigation was away shows now: the
    // delegate hears will-show before the page's will-appear, and did-show
    // after its did-appear.
    didShowOwed_ = false;
    std::shared_ptr<ViewController> top = stack_.empty() ? nullptr : stack_.back();
    if (isViewLoaded() && content_ && shown_ != top) {
        if (top && delegate)
            delegate->navigationControllerWillShowViewController(this, top.get(), animated);
        swapInTop(animated, false);
        didShowOwed_ = top != nullptr;
    }
    if (auto* page = pageOnScreen()) page->beginAppearanceTransition(true, animated);
}

void NavigationController::viewDidAppear(bool animated) {
    showing_ = Showing::On;
    if (auto* page = pageOnScreen()) page->endAppearanceTransition();
    if (std::exchange(didShowOwed_, false) && shown_ && delegate)
        delegate->navigationControllerDidShowViewController(this, shown_.get(), animated);
    // A change asked for while the navigation came in moves now.
    if (isViewLoaded() && content_ && shown_ != (stack_.empty() ? nullptr : stack_.back()))
        showTop(waitingAnimated_, waitingForward_);
}

void NavigationController::viewWillDisappear(bool animated) {
    // The page that leaves with the dialog is the one the last change asked
    // for, and it showed first.
    settle(showing_ == Showing::On || showing_ == Showing::Appearing);
    showing_ = Showing::Disappearing;
    if (auto* page = pageOnScreen()) page->beginAppearanceTransition(false, animated);
}

void NavigationController::viewDidDisappear(bool) {
    showing_ = Showing::Off;
    // The page that heard will-disappear, though the stack changed since.
    if (auto* page = pageOnScreen()) page->endAppearanceTransition();
}

void NavigationController::didReceiveMemoryWarning() {
    ViewController::didReceiveMemoryWarning();
    if (!isViewLoaded()) {
        if (move_) finishMove(true);
        asked_.reset();
        shown_ = nullptr, content_.reset();
    }
}

void NavigationController::pushViewController(const std::shared_ptr<ViewController>& vc,
                                              bool animated) {
    if (!vc || std::find(stack_.begin(), stack_.end(), vc) != stack_.end()) return;
    // A slide under way lands first, its pages still on the stack.
    if (move_) finishMove(true);
    vc->navController_ = this;
    vc->parent_ = this;
    stack_.push_back(vc);
    showTop(animated, true);
}

std::shared_ptr<ViewController> NavigationController::popViewControllerAnimated(bool animated) {
    if (stack_.size() <= 1) return nullptr;
    // A slide under way lands first: a page popped before its push ended
    // hears did-appear while it is still the navigation's.
    if (move_) finishMove(true);
    auto popped = stack_.back();
    stack_.pop_back();
    // The page on screen stays the navigation's until it has left.
    if (popped != shown_) release(popped);
    showTop(animated, false);
    return popped;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToRootViewControllerAnimated(
    bool animated) {
    if (stack_.size() <= 1) return {};
    if (move_) finishMove(true);
    std::vector<std::shared_ptr<ViewController>> out(stack_.begin() + 1, stack_.end());
    stack_.resize(1);
    for (auto& vc : out)
        if (vc != shown_) release(vc);
    showTop(animated, false);
    return out;
}

void NavigationController::setViewControllers(std::vector<std::shared_ptr<ViewController>> vcs,
                                              bool animated) {
    if (move_) finishMove(true);
    std::vector<std::shared_ptr<ViewController>> old = std::move(stack_);
    stack_.clear();
    for (auto& vc : vcs) {
        if (!vc || std::find(stack_.begin(), stack_.end(), vc) != stack_.end()) continue;
        vc->navController_ = this;
        vc->parent_ = this;
        stack_.push_back(vc);
    }
    for (auto& vc : old)
        if (vc != shown_) release(vc);
    // A top that was on the stack before comes back as a pop does.
    const bool forward =
        stack_.empty() || std::find(old.begin(), old.end(), stack_.back()) == old.end();
    showTop(animated, forward);
}

}  // namespace ui
