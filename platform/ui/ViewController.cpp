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
    if (presented_) presented_->presenting_ = nullptr;
    for (auto& c : children_) c->parent_ = nullptr;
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
    if (appearing)
        viewWillAppear(animated);
    else
        viewWillDisappear(animated);
}

void ViewController::endAppearanceTransition() {
    if (appearing_)
        viewDidAppear(false);
    else
        viewDidDisappear(false);
}

bool ViewController::presentViewController(const std::shared_ptr<ViewController>& vc, bool animated,
                                           std::function<void()> completion) {
    if (!vc || vc.get() == this || vc->presenting_) return false;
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
    if (vc->modalPresentationStyle == ModalPresentationStyle::FormSheet ||
        vc->modalPresentationStyle == ModalPresentationStyle::PageSheet) {
        // A dimmed cover and a centred container with the sheet's own frame image.
        auto dim = std::make_shared<View>(Rect(0, 0, ws.width, ws.height));
        dim->setBackgroundColor(Color::RGBA(0, 0, 0, 0.4));
        dim->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
        dim->debugName = "sheet-cover";
        Size cs = vc->modalPresentationStyle == ModalPresentationStyle::FormSheet
                      ? Size{540, 620}
                      : Size{768, ws.height};
        auto container = std::make_shared<View>(
            Rect((ws.width - cs.width) / 2, (ws.height - cs.height) / 2, cs.width, cs.height));
        container->debugName = "sheet-container";
        container->setAutoresizingMask(
            AutoresizingFlexibleLeftMargin | AutoresizingFlexibleRightMargin |
            AutoresizingFlexibleTopMargin | AutoresizingFlexibleBottomMargin);
        auto frameArt = std::make_shared<ImageView>(Rect(-8, -8, cs.width + 16, cs.height + 16));
        frameArt->debugName = "sheet-frame";
        container->addSubview(frameArt);
        v->setFrame(Rect(0, 0, cs.width, cs.height));
        v->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
        container->addSubview(v);
        dim->addSubview(container);
        root = dim;
    } else {
        v->setFrame(Rect(0, 0, ws.width, ws.height));
        root = v;
    }
    vc->presentationRoot_ = root;
    vc->beginAppearanceTransition(true, animated);
    if (w) w->addSubview(root);
    vc->endAppearanceTransition();
    if (completion) completion();
    return true;
}

void ViewController::removePresentation(bool animated) {
    if (presented_) presented_->removePresentation(false);
    beginAppearanceTransition(false, animated);
    if (presentationRoot_) {
        presentationRoot_->removeFromSuperview();
        // A sheet's container keeps the view: take it out so it can be shown again.
        if (presentationRoot_ != view_ && view_) view_->removeFromSuperview();
    }
    presentationRoot_.reset();
    endAppearanceTransition();
    if (presenting_) {
        auto keep = presenting_->presented_;
        presenting_->presented_.reset();
        presenting_ = nullptr;
    }
}

void ViewController::dismissViewControllerAnimated(bool animated,
                                                   std::function<void()> completion) {
    if (presented_) {
        auto vc = presented_;
        vc->removePresentation(animated);
        if (completion) completion();
        return;
    }
    if (ViewController* p = presentingViewController())
        p->dismissViewControllerAnimated(animated, std::move(completion));
}

}  // namespace ui
