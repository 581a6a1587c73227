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
        presented_->dropCover();
    }
    for (auto& c : children_) c->parent_ = nullptr;
    // A screen let go of mid-transition (its presenter went) ends it.
    releaseTransition();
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

void ViewController::appendContainedControllers(std::vector<ViewController*>& out) const {
    for (auto& c : children_) out.push_back(c.get());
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

}  // namespace ui
