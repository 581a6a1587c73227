/*
 * Loads and drops a screen controller's view, keeps the tree of child controllers and runs the
 * appearance calls. The view is made when first asked for, and a memory warning can drop it again,
 * so code that only wants to know whether it exists reads view_ directly. View and controller
 * point at each other, and window changes find their controllers through the view's side of that
 * link. An appearance change has two halves, begin and end, tracked in appearance_ and passed down
 * to the children shown. For a window change, windowWillChange begins it and returns the list that
 * windowDidChange needs to end it.
 */
#include "platform/ui/ViewController.h"

#include <algorithm>
#include <set>

#include "platform/foundation/Log.h"
#include "platform/ui/Window.h"

namespace ui {

namespace {
// Holds plain pointers and owns nothing: both constructors insert, the destructor erases. Being a
// function-local static, the set exists by the time the first controller registers.
std::set<ViewController*>& LiveControllers() {
    static std::set<ViewController*> s;
    return s;
}
}  // namespace

void SendMemoryWarningToControllers() {
    // Works on a copy because a handler may create or destroy controllers, which changes the set.
    // The lookup before each call skips a controller destroyed by an earlier one.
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
    // The view is shared and may outlive this controller. The link is cleared only if it still
    // points here, since another controller may have taken the view over.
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

// view_ is set before viewDidLoad runs, so viewDidLoad can call view() without loading again. An
// override of loadView must hand its view to setView and not read view() first, which would come
// back here with view_ still empty. One that sets nothing gets a plain view.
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
    // A view a full-screen screen took out of the window still shows once it leaves.
    if (view_ && !view_->window() && !takenOutByCover(view_.get())) {
        // viewWillUnload still finds the view in place, viewDidUnload finds it gone. The next call
        // to view() loads a new one and runs viewDidLoad again.
        viewWillUnload();
        setView(nullptr);
        viewDidUnload();
    }
}

void ViewController::setTitle(const std::string& t) {
    title_ = t;
    navigationItem_.title = t;
    if (navController_ && navController_->isViewLoaded())
        navController_->navigationBar()->titleChanged(&navigationItem_);
}

NavigationController* ViewController::navigationController() const {
    // The search starts at this controller and climbs, so a nested child gets the navigation
    // controller of its nearest ancestor that has one.
    for (const ViewController* vc = this; vc; vc = vc->parent_)
        if (vc->navController_) return vc->navController_;
    return nullptr;
}

void ViewController::addChildViewController(const std::shared_ptr<ViewController>& child) {
    // Null, the controller itself and a child already here change nothing. A child of another
    // parent leaves that one first, so it is never in two lists.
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
    // The parent's list may hold the last reference; without this one the erase could destroy the
    // controller before parent_ is cleared.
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

// Children whose view is loaded and lies inside this controller's view; asking loads no view. The
// shared pointers keep them alive while the calls made on them change the tree.
std::vector<std::shared_ptr<ViewController>> ViewController::childrenShown() const {
    std::vector<std::shared_ptr<ViewController>> out;
    if (!view_ || !Device::currentDevice().forwardsAppearance()) return out;
    for (auto& c : children_)
        if (c->view_ && c->view_->isDescendantOfView(view_.get())) out.push_back(c);
    return out;
}

void ViewController::beginAppearanceTransition(bool appearing, bool animated) {
    const Appearance going = appearing ? Appearance::Appearing : Appearance::Disappearing;
    const Appearance there = appearing ? Appearance::Appeared : Appearance::Disappeared;
    // Repeating a begin, or beginning towards a state already reached, does nothing, so a
    // will-call is not doubled.
    if (appearance_ == going || appearance_ == there) return;
    // Yields null for a controller no shared pointer owns, where shared_from_this would throw.
    auto keep = weak_from_this().lock();
    // One still going the other way ends first: its will-call gets its pair.
    if (appearance_ != Appearance::Appeared && appearance_ != Appearance::Disappeared)
        endAppearanceTransition();
    // Set before the will-call, so a nested begin or end made from it sees the transition under
    // way. For example, a begin(false) arriving while Appearing first runs viewDidAppear, then
    // sets Disappearing and calls viewWillDisappear.
    appearance_ = going;
    appearanceAnimated_ = animated;
    if (appearing)
        viewWillAppear(animated);
    else
        viewWillDisappear(animated);
    if (appearance_ != going) return;  // its own call moved it on
    for (auto& c : childrenShown()) c->beginAppearanceTransition(appearing, animated);
}

void ViewController::endAppearanceTransition() {
    const Appearance was = appearance_;
    if (was != Appearance::Appearing && was != Appearance::Disappearing) return;
    auto keep = weak_from_this().lock();
    const bool appeared = was == Appearance::Appearing;
    // The state settles before the did-call, which may therefore begin the next transition itself.
    appearance_ = appeared ? Appearance::Appeared : Appearance::Disappeared;
    if (appeared)
        viewDidAppear(appearanceAnimated_);
    else
        viewDidDisappear(appearanceAnimated_);
    // Only children in the same half-done transition are ended; one that was added meanwhile or is
    // going the other way keeps its state.
    for (auto& c : childrenShown())
        if (c->appearance_ == was) c->endAppearanceTransition();
}

// True when this controller or an ancestor is in a navigation controller, presented or in a
// popover. windowWillChange leaves such controllers out.
bool ViewController::appearanceFromContainer() const {
    for (const ViewController* vc = this; vc; vc = vc->parent_)
        if (vc->navController_ || vc->presenting_ || vc->inPopover_) return true;
    return false;
}

namespace {
void CollectControllers(View* v, std::vector<std::weak_ptr<ViewController>>& out) {
    if (ViewController* vc = v->owningController()) out.push_back(vc->weak_from_this());
    for (auto& s : v->subviews()) CollectControllers(s.get(), out);
}
}  // namespace

std::vector<std::shared_ptr<ViewController>> ViewController::windowWillChange(View* moving,
                                                                              bool entering) {
    std::vector<std::shared_ptr<ViewController>> heard;
    if (!moving || !Device::currentDevice().forwardsAppearance()) return heard;
    // Outer screens first; each call may change the tree, so the screens are
    // gathered before any hears.
    std::vector<std::weak_ptr<ViewController>> inside;
    CollectControllers(moving, inside);
    const Appearance from = entering ? Appearance::Disappeared : Appearance::Appeared;
    for (auto& weak : inside) {
        std::shared_ptr<ViewController> vc = weak.lock();
        // With a parent and its shown child both gathered, the parent's begin already moves the
        // child to Appearing, so the child fails the state test here and hears viewWillAppear
        // once.
        if (!vc || vc->appearance_ != from || vc->appearanceFromContainer()) continue;
        vc->beginAppearanceTransition(entering, false);
        heard.push_back(std::move(vc));
    }
    return heard;
}

// Takes the list windowWillChange returned, with the same `entering`. A controller whose
// transition has ended or turned round since then is skipped.
void ViewController::windowDidChange(const std::vector<std::shared_ptr<ViewController>>& heard,
                                     bool entering) {
    const Appearance going = entering ? Appearance::Appearing : Appearance::Disappearing;
    for (auto& vc : heard)
        if (vc->appearance_ == going) vc->endAppearanceTransition();
}

}  // namespace ui
