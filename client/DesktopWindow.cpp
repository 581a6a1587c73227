#include "client/DesktopWindow.h"

#include <malloc.h>

#include <vector>

#include "app/DialogNavigationController.h"
#include "app/RUXOAppDelegate.h"
#include "app/RUXONoticeView.h"
#include "client/RoomScreenAdapter.h"
#include "platform/audio/DeviceAudioSink.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Transitions.h"
#include "platform/ui/UrlOpener.h"
#include "platform/ui/Window.h"

namespace client {

std::unique_ptr<ui::WindowDisplay> OpenDesktopWindow(RUXOAppDelegate& app,
                                                     std::function<void()> onClose) {
    auto display = ui::WindowDisplay::Open(app.window());
    if (!display) return nullptr;
    display->setCloseHandler(std::move(onClose));
    display->setBackHandler([&app] { return GoBack(app); });
    // With a window shown, links open in the user's browser.
    ui::Application::sharedApplication().setURLOpener(ui::OpenInDesktopBrowser);
    return display;
}

namespace {

// The screen whose presentation put `v` into the window: its own view (full
// screen), or a sheet's cover that holds it. Views of screens that are not
// presented (the root screen's, with everything in it) end the search.
ui::ViewController* PresentedThrough(ui::View* v) {
    if (ui::ViewController* vc = v->owningController()) {
        ui::ViewController* by = vc->presentingViewController();
        return by && by->presentedViewController() == vc ? vc : nullptr;
    }
    for (const auto& s : v->subviews())
        if (auto* vc = PresentedThrough(s.get())) return vc;
    return nullptr;
}

// The room the root screen shows, if any: a room sliding out is none.
room::RUXOVideoChatViewController* ShownRoom(RUXOAppDelegate& app) {
    auto* root = app.viewController.get();
    if (!root || root->roomLeaving()) return nullptr;
    auto* adapter = dynamic_cast<RoomScreenAdapter*>(root->videoChatVC.get());
    return adapter ? adapter->room() : nullptr;
}

// A finger on the room's back button when something lies over the button:
// a notice's dimmed area cancels the notice, a toast closes, another overlay
// (a loading one without a hole, a page over the whole window) swallows the
// touch. False when the touch reaches the room itself.
bool TouchOverTheBackButton(room::RUXOVideoChatViewController& room, ui::Window& window) {
    ui::View* button = room.backBtn.get();
    if (!button || button->window() != &window) return false;
    const ui::Rect b = button->bounds();
    const ui::Point at = button->convertPointToView(
        ui::Point{b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2}, &window);
    ui::View* hit = window.hitTest(at);
    if (!hit) return false;
    for (ui::View* v = hit; v; v = v->superview()) {
        if (v == room.view()) return false;
        if (auto* notice = dynamic_cast<RUXONoticeView*>(v)) {
            // Its delegate may let it go: held until the call returns.
            auto keep = notice->shared_from_this();
            notice->touchOutside();
            return true;
        }
        if (auto* hud = dynamic_cast<ui::ProgressHUD*>(v)) {
            auto keep = hud->shared_from_this();
            if (hud->bClickOutSideToClose) hud->hide(true);
            return true;
        }
    }
    return true;
}

}  // namespace

// The topmost screen presented in the window, whoever presented it (the root
// screen, the room, another dialog): the record of the dialog made last says
// nothing of a dialog under it or of one whose later presentation was refused.
bool GoBack(RUXOAppDelegate& app) {
    // The key is the back button as a finger would reach it: an alert holds
    // every touch until it is answered, a popover's or an action sheet's
    // backdrop takes the touch and closes it (a sheet as cancelled) once it
    // shows (still unseen or fading in, it holds the touch and does nothing),
    // and a notice or a toast over the room takes it as a touch on them. An
    // alert holds them from the moment it is asked until it has faded out:
    // only then does the key reach beneath it.
    if (ui::AlertView::anyOnScreen()) return true;
    ui::Window* window = app.window() ? app.window() : ui::Window::keyWindow();
    const std::vector<ui::ViewPtr> tops = window ? window->subviews() : std::vector<ui::ViewPtr>{};
    for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
        // A screen or popover on its way out takes no touches, and while it
        // moves nothing under it is reached either: the press is spent.
        if (!(*it)->isUserInteractionEnabled()) {
            if (ui::RunningTransitionCount() > 0) return false;
            continue;
        }
        if (auto sheet = ui::ActionSheet::withBackdrop(it->get())) {
            if (!sheet->answerable() || sheet->isHeldByMotion()) return false;
            sheet->touchOutside();
            return true;
        }
        if (auto popover = ui::PopoverController::withBackdrop(it->get())) {
            if (!popover->answerable()) return false;
            popover->touchOutside();
            return true;
        }
        ui::ViewController* shown = PresentedThrough(it->get());
        if (!shown) continue;
        if (auto* dialog = dynamic_cast<DialogNavigationController*>(shown)) {
            if (dialog->viewControllers().size() > 1)
                dialog->onBack(nullptr);
            else
                dialog->onCloseDialog(nullptr);
        } else if (ui::ViewController* by = shown->presentingViewController()) {
            by->dismissViewControllerAnimated(true);
        }
        return true;
    }
    room::RUXOVideoChatViewController* room = ShownRoom(app);
    if (!room) return false;
    // While a screen moves in the window no finger reaches the back button.
    if (window && window->holdsTouches()) return false;
    if (window && TouchOverTheBackButton(*room, *window)) return true;
    return LeaveRoom(app);
}

bool LeaveRoom(RUXOAppDelegate& app) {
    room::RUXOVideoChatViewController* room = ShownRoom(app);
    if (!room) return false;
    room->onBack(nullptr);
    return true;
}

void KeepFrameBuffersInTheHeap() {
    // Blocks up to 64 MB come from the heap; freed memory beyond 128 MB at
    // its top goes back to the system.
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 128 << 20);
}

void PlaySoundOnDevice() {
    plat::audio::SetAudioSinkFactory(plat::audio::MakeDeviceOrNullAudioSink);
}

}  // namespace client
