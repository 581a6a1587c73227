/*
 * Keeps a set of child screens and shows one at a time in a container view, sending appearance
 * events itself where the system needs it. The base class attaches and detaches a given child, the
 * single-selection layer swaps children and tracks curSelectedVC, and RUXOViewContollerManager
 * maps four tab titles to indexes and builds the tabs through tabFactory. curSelectedVC is a raw
 * pointer to a screen that arrChildViewCtrls owns, so replacing the current tab must also update
 * it, as releaseView does.
 */
#include "app/ViewContollerManager.h"

#include <cassert>
#include <sstream>

#include "app/DialogNavigationController.h"
#include "app/RUXOBaseViewController.h"
#include "app/RUXOMyFocusViewController.h"
#include "app/RUXORanksViewController.h"
#include "app/RUXORoomsViewController.h"
#include "platform/ui/Window.h"

// Compares dot-separated parts as numbers, a missing part counting as 0: 5 equals 5.0, and 4.10 is
// above 4.9 because 10 exceeds 9. Text that does not start with a number also counts as 0.
int ViewContollerManager::compareVersions(const std::string& a, const std::string& b) {
    std::istringstream sa(a), sb(b);
    std::string pa, pb;
    while (true) {
        // Both streams are read in each round even after one has run out, so 5.0.1 is still found
        // to be above 5.
        bool ha = bool(std::getline(sa, pa, '.'));
        bool hb = bool(std::getline(sb, pb, '.'));
        if (!ha && !hb) return 0;
        long va = ha ? std::strtol(pa.c_str(), nullptr, 10) : 0;
        long vb = hb ? std::strtol(pb.c_str(), nullptr, 10) : 0;
        if (va != vb) return va < vb ? -1 : 1;
    }
}

bool ViewContollerManager::systemNeedsViewAppearEvents() {
    const auto& device = ui::Device::currentDevice();
    // Older systems do not forward appearance events to child screens.
    return compareVersions(device.systemVersion, "5.0") < 0 || !device.forwardsAppearanceToChildren;
}

ViewContollerManager::ViewContollerManager(std::vector<ControllerPtr> controllers)
    : arrChildViewCtrls(std::move(controllers)) {
    needViewAppearFlag = systemNeedsViewAppearEvents();
}

ViewContollerManager::~ViewContollerManager() {
    for (auto& vc : arrChildViewCtrls) {
        // Asking an unloaded screen for its view would load it only to remove it, so such children
        // are skipped.
        if (!vc || !vc->isViewLoaded()) continue;
        if (needViewAppearFlag) vc->beginAppearanceTransition(false, false);
        vc->view()->removeFromSuperview();
        if (needViewAppearFlag) vc->endAppearanceTransition();
        // Children are shared and may outlive the manager, so their views are let go here instead
        // of with the screens.
        vc->setView(nullptr);
    }
}

// Swaps the pointer only. Detaching the old view and correcting curSelectedVC are left to the
// caller.
bool ViewContollerManager::replaceViewControllerAtIndexWithNewViewCtrl(int index,
                                                                       ControllerPtr controller) {
    if (index < 0 || index >= int(arrChildViewCtrls.size())) return false;
    arrChildViewCtrls[index] = std::move(controller);
    return true;
}

bool ViewContollerManager::showViewControllerWithin(ui::ViewController* vc, ui::View* container) {
    if (!vc) return false;
    ui::View* v = vc->view();
    if (!v) return false;
    // The child is ready to show; with nowhere to show it, it appears nowhere
    // and hears nothing.
    if (!container) return true;
    // The events go through the toolkit's own sending, so a system that
    // also forwards them does not send them twice.
    bool events = bManualFireVCEvent || needViewAppearFlag;
    if (events) vc->beginAppearanceTransition(true, false);
    container->addSubview(v->ptr());
    // A subview is placed in its parent's own coordinates, hence the container's bounds and not
    // its frame.
    v->setFrame(container->bounds());
    if (events) vc->endAppearanceTransition();
    return true;
}

bool ViewContollerManager::hideViewControllerFrom(ui::ViewController* vc, ui::View*) {
    if (vc && vc->isViewLoaded()) {
        if (needViewAppearFlag) vc->beginAppearanceTransition(false, false);
        vc->view()->removeFromSuperview();
        if (needViewAppearFlag) vc->endAppearanceTransition();
    }
    return true;
}

void ViewContollerManager::didReceiveMemoryWarning() {
    for (auto& vc : arrChildViewCtrls) vc->didReceiveMemoryWarning();
}

void ViewContollerManager::willRemove() {
    // The cast gives null for a child that does not implement DialogWillRemove, and for an empty
    // slot, so both are passed over.
    for (auto& vc : arrChildViewCtrls)
        if (auto* r = dynamic_cast<DialogWillRemove*>(vc.get())) r->willRemove();
}

ui::ViewController* SingleSelectionViewControllerManager::setSelectionWithin(int index,
                                                                             ui::View* container) {
    if (index < 0 || index >= int(arrChildViewCtrls.size())) return nullptr;
    ui::ViewController* vc = arrChildViewCtrls[index].get();
    // Choosing the current tab again sends no events and resets nothing. It does not bring back a
    // view taken away by hideCurSelection either; showCurSelection does that.
    if (vc == curSelectedVC) return vc;
    if (curSelectedVC) hideViewControllerFrom(curSelectedVC, container);
    // Cleared for the length of the switch, so code called back while the new screen appears does
    // not take the old one for the current selection.
    curSelectedVC = nullptr;
    showViewControllerWithin(vc, container);
    curSelectedVC = vc;
    // Runs at each real change to the rooms tab, after showViewControllerWithin has asked for its
    // view, so the tab opens on its default catalogue and not where it was left.
    if (auto* rooms = dynamic_cast<RUXORoomsViewController*>(vc)) {
        rooms->setDefaultCatalog();
        rooms->updateUserCount();
    }
    return vc;
}

// A replaced factory affects tabs built from then on; existing ones stay until makeTab runs for
// them again.
RUXOViewContollerManager::TabFactory& RUXOViewContollerManager::tabFactory() {
    static TabFactory factory = defaultTabFactory();
    return factory;
}

RUXOViewContollerManager::TabFactory RUXOViewContollerManager::defaultTabFactory() {
    return [](int index, RUXOViewContollerManager* mgr) -> ControllerPtr {
        switch (index) {
            case 0: {
                auto vc = std::make_shared<RUXORoomsViewController>();
                vc->vcMgr = mgr;
                return vc;
            }
            case 1:
                return std::make_shared<RUXORanksViewController>();
            case 2:
                return std::make_shared<RUXOMyFocusViewController>();
            default:
                // Screens of other libraries (the store) are installed by the
                // application; until then the tab is an empty screen.
                return std::make_shared<RUXOBaseViewController>();
        }
    };
}

int RUXOViewContollerManager::indexOfTitle(const std::string& title) {
    // Titles must match exactly. Callers test for -1 before they index the array.
    for (int i = 0; i < 4; ++i)
        if (title == kTitles[i]) return i;
    return -1;
}

RUXOViewContollerManager::RUXOViewContollerManager()
    : SingleSelectionViewControllerManager(std::vector<ControllerPtr>{}) {
    // Filled here and not through the base constructor, because makeTab hands `this` to the
    // factory and the base classes must be complete by then. During the loop the factory sees a
    // manager with only the earlier tabs in it.
    for (int i = 0; i < 4; ++i) arrChildViewCtrls.push_back(makeTab(i));
}

RUXOViewContollerManager::ControllerPtr RUXOViewContollerManager::makeTab(int index) {
    auto vc = tabFactory()(index, this);
    // A factory that returns nothing still yields a screen, so code that uses the tabs without a
    // null test can rely on them.
    if (!vc) vc = std::make_shared<RUXOBaseViewController>();
    vc->setTitle(kTitles[index]);
    return vc;
}

void RUXOViewContollerManager::setSelection(const std::string& title) {
    int index = indexOfTitle(title);
    // Without a container the choice is not remembered; it has to be made again once contentView
    // is set.
    if (!contentView || index < 0) return;
    setSelectionWithin(index, contentView);
}

void RUXOViewContollerManager::hideCurSelection() {
    // curSelectedVC stays set, which is how showCurSelection knows what to put back.
    if (curSelectedVC) hideViewControllerFrom(curSelectedVC, contentView);
}

void RUXOViewContollerManager::showCurSelection() {
    if (curSelectedVC && contentView) showViewControllerWithin(curSelectedVC, contentView);
}

void RUXOViewContollerManager::updateMyFocusView() {
    // Appearing again is what makes the followed-performers tab reload.
    if (curSelectedVC && curSelectedVC == arrChildViewCtrls[2].get())
        curSelectedVC->viewDidAppear(false);
}

ui::ViewController* RUXOViewContollerManager::getSubViewController(const std::string& title) const {
    int index = indexOfTitle(title);
    return index < 0 ? nullptr : arrChildViewCtrls[index].get();
}

void RUXOViewContollerManager::releaseView(const std::string& title) {
    int index = indexOfTitle(title);
    if (index < 0) return;
    // This copy keeps the old screen alive after the array has dropped it.
    const ControllerPtr old = arrChildViewCtrls[index];
    const bool wasCurrent = old.get() == curSelectedVC;
    // A current tab on show leaves the container to its replacement; one
    // hidden under a room is shown again when the room goes.
    const bool shown =
        wasCurrent && contentView && old->isViewLoaded() && old->view()->superview() == contentView;
    if (shown) hideViewControllerFrom(old.get(), contentView);
    // The old view has left the container by now, so the new screen does not end up stacked on it.
    replaceViewControllerAtIndexWithNewViewCtrl(index, makeTab(index));
    if (!wasCurrent) return;
    // The replacement becomes the current child so that it, and not the
    // released screen, is shown again.
    curSelectedVC = arrChildViewCtrls[index].get();
    if (shown) showViewControllerWithin(curSelectedVC, contentView);
}

void RUXOViewContollerManager::releaseViewIfNotVisible(const std::string& title) {
    int index = indexOfTitle(title);
    // The current tab counts as visible even while it is hidden under a room.
    if (index < 0 || arrChildViewCtrls[index].get() == curSelectedVC) return;
    releaseView(title);
}

void RUXOViewContollerManager::releaseAllViewIfNotVisible() {
    for (int i = 0; i < int(arrChildViewCtrls.size()); ++i)
        if (arrChildViewCtrls[i].get() != curSelectedVC)
            replaceViewControllerAtIndexWithNewViewCtrl(i, makeTab(i));
}

void RUXOViewContollerManager::didReceiveMemoryWarning() {
    // Replacing the other tabs first frees their screens, unless something else holds them; the
    // warning then reaches the current screen and the newly built ones.
    releaseAllViewIfNotVisible();
    ViewContollerManager::didReceiveMemoryWarning();
}
