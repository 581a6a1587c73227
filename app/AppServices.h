#pragma once
// Seams to the services the base screen and the utilities call but that live
// in other libraries (session manager, login dialog, first-deposit manager,
// report request). Their owners install them at start-up; an unset seam does
// nothing and answers "nothing".

#include <functional>
#include <optional>
#include <string>

namespace ui {
class View;
class ViewController;
}  // namespace ui

class AutoLoginDelegate;

struct AppServices {
    // LoginUserInfoMgr::onUserLogout.
    std::function<void()> onUserLogout;
    // The logged-in user's userId and token.
    std::function<std::pair<int, std::string>()> loggedInUser;
    // A new RUXOLoginViewController, not shown, with the delegate, sent autoLogin.
    std::function<void(AutoLoginDelegate*)> autoLogin;
    // FirstRechargeManager::isFirstRecharge and
    // showFirstRechargeView:isNotEnoughMoney:dismissModalVC:.
    std::function<bool()> isFirstRecharge;
    std::function<void(ui::View*, bool, ui::ViewController*)> showFirstRechargeView;
    // Sends HttpRequestReportParam with the blocking transport; the answer's
    // TagCode, or nothing when there was no answer. Called off the main thread.
    std::function<std::optional<int>(int userId, const std::string& token, int reportId,
                                     int roomId)>
        sendReport;

    static AppServices& shared();
};
