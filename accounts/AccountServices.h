#pragma once
// Seams to what the account screens call in libraries built beside them: the
// application delegate's entries and the first-deposit manager of the store.
// Empty by default; the shell and the store install theirs at start-up and
// tests replace them.

#include <functional>
#include <memory>
#include "app/ShellSeams.h"

namespace service {
class UserRoomInfo;
}
namespace ui {
class ViewController;
}

struct AccountServices {
    // FirstRechargeManager::checkFirstRecharge.
    std::function<void()> checkFirstRecharge;
    // RUXOAppDelegate::showVideoChatViewController: (the room of that user).
    std::function<void(std::shared_ptr<service::UserRoomInfo>)> showVideoChatViewController;
    // RUXOAppDelegate::updateMyFocusView (the followed-performers tab reloads).
    std::function<void()> updateMyFocusView;
    // RUXOAppDelegate::checkUpdate: (a manual check reported on that screen).
    std::function<void(ui::ViewController*)> checkUpdate;

    static AccountServices& shared();
};
