#include "client/DesktopWindow.h"

#include <malloc.h>

#include "app/DialogNavigationController.h"
#include "app/RUXOAppDelegate.h"
#include "client/RoomScreenAdapter.h"
#include "platform/audio/DeviceAudioSink.h"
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

bool GoBack(RUXOAppDelegate& app) {
    if (auto* dialog = DialogNavigationController::currentShowingDialog()) {
        if (dialog->viewControllers().size() > 1) {
            dialog->onBack(nullptr);
        } else {
            dialog->onCloseDialog(nullptr);
        }
        return true;
    }
    return LeaveRoom(app);
}

bool LeaveRoom(RUXOAppDelegate& app) {
    auto* root = app.viewController.get();
    auto* adapter = root ? dynamic_cast<RoomScreenAdapter*>(root->videoChatVC.get()) : nullptr;
    if (!adapter || !adapter->room()) return false;
    adapter->room()->onBack(nullptr);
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
