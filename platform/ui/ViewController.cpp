#include "platform/ui/ViewController.h"

#include <algorithm>
#include <set>

#include "platform/foundation/Log.h"
#include "platform/ui/Window.h"

namespace ui {

namespace {
std::set<ViewController*>& LiveControllers() {
    static std::set<ViewController*> s;
    return s;
}
}  // namespace

void SendMemoryWarningToControllers() {
    std::vector<ViewController*> all(LiveControllers().begin(), LiveControllers().end());
    for (ViewController* vc : all)
        if (LiveControllers().count(vc)) vc->didReceiveMemoryWarning();
}

ViewController::ViewController() {
    LiveControllers().insert(this);
}
ViewController::ViewController(std::string nibName) : nibName_(std::move(nibName)) {
    LiveControllers().insert(this);
}

ViewController::~ViewController() {
    LiveControllers().erase(this);
    if (view_ && view_->controller_ == this) view_->controller_ = nullptr;
    // A presented screen outliving its presenter must not stay in the window:
    // its controls would call into controllers that are gone.
    for (ViewController* vc = presented_.get(); vc; vc = vc->presented_.get())
        if (vc->presentationRoot_) vc->presentationRoot_->removeFromSuperview();
    if (presented_) {
        presented_->presenting_ = nullptr;
        // Its transition's completions belong to callers that are going too.
        presented_->abandonTransition();
    }
    for (auto& c : children_) c->parent_ = nullptr;
    // A screen let go of mid-transition (its presenter went) ends it.
    countTransition(false);
}

View* ViewController::view() {
    return viewPtr().get();
}

ViewPtr ViewController::viewPtr() {
    if (!view_) {
        loadView();
        if (!view_) setView(std::make_shared<View>(Screen::mainScreen().applicationFrame()));
        viewDidLoad();
    }
    return view_;
}

void ViewController::setView(ViewPtr v) {
    if (view_ && view_->controller_ == this) view_->controller_ = nullptr;
    view_ = std::move(v);
    if (view_) view_->controller_ = this;
}

void ViewController::loadView() {
    auto v = std::make_shared<View>(Screen::mainScreen().applicationFrame());
    v->setBackgroundColor(Color::White());
    setView(v);
}

void ViewController::didReceiveMemoryWarning() {
    if (view_ && !view_->window()) {
        viewWillUnload();
        setView(nullptr);
        viewDidUnload();
    }
}

void ViewController::setTitle(const std::string& t) {
    title_ = t;
    navigationItem_.title = t;
    if (navController_ && navController_->topViewController() == this &&
        navController_->isViewLoaded())
        navController_->navigationBar()->showItem(&navigationItem_);
}

NavigationController* ViewController::navigationController() const {
    for (const ViewController* vc = this; vc; vc = vc->parent_)
        if (vc->navController_) return vc->navController_;
    return nullptr;
}

void ViewController::addChildViewController(const std::shared_ptr<ViewController>& child) {
    if (!child || child.get() == this || child->parent_ == this) return;
    child->removeFromParentViewController();
    child->parent_ = this;
    children_.push_back(child);
}

void ViewController::removeFromParentViewController() {
    if (!parent_) return;
    auto& l = parent_->children_;
    auto keep = shared_from_this();
    l.erase(std::remove_if(l.begin(), l.end(), [this](auto& c) { return c.get() == this; }),
            l.end());
    parent_ = nullptr;
}

ViewController* ViewController::presentingViewController() const {
    if (presenting_) return presenting_;
    if (navController_) return navController_->presentingViewController();
    if (parent_) return parent_->presentingViewController();
    return nullptr;
}

Responder* ViewController::nextResponder() const {
    if (view_ && view_->superview()) return view_->superview();
    return nullptr;
}

void ViewController::beginAppearanceTransition(bool appearing, bool animated) {
    appearing_ = appearing;
    appearanceAnimated_ = animated;
    if (appearing)
        viewWillAppear(animated);
    else
        viewWillDisappear(animated);
}

void ViewController::endAppearanceTransition() {
    if (appearing_)
        viewDidAppear(appearanceAnimated_);
    else
        viewDidDisappear(appearanceAnimated_);
}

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

void NavigationBar::showItem(const NavigationItem* item) {
    for (ViewPtr* v : {&left_, &right_, &titleView_})
        if (*v) (*v)->removeFromSuperview(), v->reset();
    titleLabel_->setText(item ? item->title : "");
    if (item) {
        left_ = viewFor(item->leftBarButtonItem);
        right_ = viewFor(item->rightBarButtonItem);
        titleView_ = item->titleView;
        for (ViewPtr* v : {&left_, &right_, &titleView_})
            if (*v) addSubview(*v);
    }
    layoutSubviews();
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

NavigationController::NavigationController() = default;

NavigationController::NavigationController(const std::shared_ptr<ViewController>& root) {
    if (root) {
        root->navController_ = this;
        root->parent_ = this;
        stack_.push_back(root);
    }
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

void NavigationController::install(ViewController* previous, bool animated, bool events) {
    ViewController* top = topViewController();
    if (!isViewLoaded()) view();
    if (top && delegate) delegate->navigationControllerWillShowViewController(this, top, animated);
    if (previous && previous != top && previous->isViewLoaded()) {
        if (events) previous->viewWillDisappear(animated);
        previous->view()->removeFromSuperview();
        if (events) previous->viewDidDisappear(animated);
    }
    shown_ = top;
    if (top) {
        ViewPtr v = top->viewPtr();
        v->setFrame(content_->bounds());
        v->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
        if (events) top->viewWillAppear(animated);
        content_->addSubview(v);
        if (events) top->viewDidAppear(animated);
    }
    bar_->showItem(top ? &top->navigationItem() : nullptr);
    if (top && delegate) delegate->navigationControllerDidShowViewController(this, top, animated);
}

void NavigationController::viewWillAppear(bool animated) {
    if (shown_ != topViewController()) install(shown_, animated, false);
    appearing_ = true;
    if (auto* top = topViewController()) top->viewWillAppear(animated);
}

void NavigationController::viewDidAppear(bool animated) {
    if (auto* top = topViewController()) top->viewDidAppear(animated);
}

void NavigationController::viewWillDisappear(bool animated) {
    if (auto* top = topViewController()) top->viewWillDisappear(animated);
}

void NavigationController::viewDidDisappear(bool animated) {
    appearing_ = false;
    if (auto* top = topViewController()) top->viewDidDisappear(animated);
}

void NavigationController::didReceiveMemoryWarning() {
    ViewController::didReceiveMemoryWarning();
    if (!isViewLoaded()) shown_ = nullptr, content_.reset();
}

void NavigationController::pushViewController(const std::shared_ptr<ViewController>& vc,
                                              bool animated) {
    if (!vc || std::find(stack_.begin(), stack_.end(), vc) != stack_.end()) return;
    ViewController* previous = topViewController();
    vc->navController_ = this;
    vc->parent_ = this;
    stack_.push_back(vc);
    if (isViewLoaded() && content_) install(previous, animated, appearing_);
}

std::shared_ptr<ViewController> NavigationController::popViewControllerAnimated(bool animated) {
    if (stack_.size() <= 1) return nullptr;
    auto popped = stack_.back();
    stack_.pop_back();
    if (isViewLoaded() && content_) install(popped.get(), animated, appearing_);
    popped->navController_ = nullptr;
    popped->parent_ = nullptr;
    return popped;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToRootViewControllerAnimated(
    bool animated) {
    std::vector<std::shared_ptr<ViewController>> out;
    while (stack_.size() > 1) {
        if (stack_.size() == 2) {
            out.insert(out.begin(), popViewControllerAnimated(animated));
        } else {
            auto vc = stack_.back();
            stack_.pop_back();
            vc->navController_ = nullptr;
            vc->parent_ = nullptr;
            out.insert(out.begin(), vc);
        }
    }
    return out;
}

void NavigationController::setViewControllers(std::vector<std::shared_ptr<ViewController>> vcs,
                                              bool animated) {
    ViewController* previous = shown_;
    std::vector<std::shared_ptr<ViewController>> old = std::move(stack_);
    stack_.clear();
    for (auto& vc : vcs) {
        vc->navController_ = this;
        vc->parent_ = this;
        stack_.push_back(vc);
    }
    if (isViewLoaded() && content_) install(previous, animated, appearing_);
    for (auto& vc : old)
        if (std::find(stack_.begin(), stack_.end(), vc) == stack_.end())
            vc->navController_ = nullptr, vc->parent_ = nullptr;
}

}  // namespace ui
