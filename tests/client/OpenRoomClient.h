#pragma once
// The whole client launched as a guest with no network, on a virtual clock,
// with a room open on the root screen: the real room screen, and the real
// prompts, dialogs and store the program plugs into it.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "app/DialogNavigationController.h"
#include "app/RUXOAppDelegate.h"
#include "app/RUXOViewController.h"
#include "client/ClientInstall.h"
#include "client/DesktopWindow.h"
#include "client/RoomScreenAdapter.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/Reachability.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Transitions.h"
#include "service/LoginUserInfoMgr.h"
#include "service/UserInfo.h"
#include "tests/client/ClientLaunch.h"

namespace openroom {

class OpenRoomClient : public ::testing::Test {
  protected:
    static constexpr int kRoom = 88;

    void SetUp() override {
        clientlaunch::UseProgramResources();
        plat::RunLoop::Main().Reset();
        service::LoginUserInfoMgr::sharedInstance().onUserLogout();
        client::InstallClient();
        clientlaunch::Launch(app, false);
        launched_ = true;
        root = app.viewController.get();
        ASSERT_TRUE(root);
        Settle();
        ui::AlertView::dismissAllForTesting();
        if (root->presentedViewController()) root->dismissViewControllerAnimated(false);
        OpenRoom(kRoom);
    }

    void TearDown() override {
        ui::AlertView::dismissAllForTesting();
        if (launched_) {
            client::LeaveRoom(app);
            Settle();
            ui::Application::sharedApplication().terminate();
        }
        ui::Application::sharedApplication().setDelegate(nullptr);
        plat::RunLoop::Main().Reset();
    }

    // The root screen opens a room, as a tap on a room of the hall does.
    void OpenRoom(int roomId) {
        service::UserRoomInfo info;
        info.roomId = roomId;
        root->showVideoChatViewController(info);
        ASSERT_TRUE(Room());
        Settle();
        ui::AlertView::dismissAllForTesting();
    }

    // The room screen the root screen shows, or nullptr once it is gone.
    room::RUXOVideoChatViewController* Room() const {
        auto* adapter = root ? dynamic_cast<RoomScreenAdapter*>(root->videoChatVC.get()) : nullptr;
        return adapter ? adapter->room() : nullptr;
    }

    // Lets every running transition (dialogs, the room's slide) end.
    void Settle() {
        auto& loop = plat::RunLoop::Main();
        loop.RunFor(0.05);
        ASSERT_TRUE(loop.RunUntil([] { return ui::RunningTransitionCount() == 0; }, 10));
        loop.RunFor(0.5);
    }

    // The dialog frame `presenter` shows, if its first page is a T.
    template <class T>
    static T* FirstPageOf(ui::ViewController* presenter) {
        auto* frame =
            presenter
                ? dynamic_cast<DialogNavigationController*>(presenter->presentedViewController())
                : nullptr;
        if (!frame || frame->viewControllers().empty()) return nullptr;
        return dynamic_cast<T*>(frame->viewControllers().front().get());
    }

    // Every dialog frame shown in the window, whoever presented it, bottom first.
    std::vector<DialogNavigationController*> DialogsShown() const {
        std::vector<DialogNavigationController*> frames;
        for (const auto& v : app.window()->subviews()) CollectFrames(v.get(), frames);
        return frames;
    }
    // Whether the topmost dialog shown starts with a T.
    template <class T>
    bool TopDialogIs() const {
        auto frames = DialogsShown();
        return !frames.empty() && !frames.back()->viewControllers().empty() &&
               dynamic_cast<T*>(frames.back()->viewControllers().front().get());
    }

    // The prompt's "Login or Register" button somewhere under `v`.
    static ui::Button* PromptButton(ui::View* v) {
        if (!v) return nullptr;
        if (auto* b = dynamic_cast<ui::Button*>(v);
            b && b->titleForState(ui::ControlStateNormal).value_or("") ==
                     plat::Localized("Login or Register"))
            return b;
        for (const auto& s : v->subviews())
            if (auto* b = PromptButton(s.get())) return b;
        return nullptr;
    }

    plat::ScopedVirtualClock clock;
    plat::Reachability::ScopedOverride offline{plat::NetworkStatus::NotReachable};
    RUXOAppDelegate app;
    RUXOViewController* root = nullptr;

  private:
    static void CollectFrames(ui::View* v, std::vector<DialogNavigationController*>& out) {
        if (auto* frame = dynamic_cast<DialogNavigationController*>(v->owningController());
            frame && frame->view() == v)
            out.push_back(frame);
        for (const auto& s : v->subviews()) CollectFrames(s.get(), out);
    }
    bool launched_ = false;
};

}  // namespace openroom
