#pragma once
// Seams to the services the base screen calls in other libraries. By default
// they reach the session manager and the blocking transport; the first-deposit
// manager installs its two at start-up (until then the base reads "isCharged"
// itself and shows no offer). Tests replace any of them.

#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace ui {
class View;
class ViewController;
}  // namespace ui

struct AppServices {
    // LoginUserInfoMgr::onUserLogout.
    std::function<void()> onUserLogout;
    // The logged-in user's userId and token; 0 and nothing while nobody is.
    std::function<std::pair<int, std::optional<std::string>>()> loggedInUser;
    // Logs the saved login in again (what the login dialog's autoLogin does);
    // the completion runs on the main loop with the outcome.
    std::function<void(std::function<void(bool)>)> autoLogin;
    // FirstRechargeManager::isFirstRecharge and
    // showFirstRechargeView:isNotEnoughMoney:dismissModalVC:.
    std::function<bool()> isFirstRecharge;
    std::function<void(ui::View*, bool, ui::ViewController*)> showFirstRechargeView;
    // Sends HttpRequestReportParam with the blocking transport (without a
    // token, no "token" key); the answer's TagCode, or nothing when there was
    // no answer. Called off the main thread.
    std::function<std::optional<int>(int userId, const std::optional<std::string>& token,
                                     int reportId, int roomId)>
        sendReport;

    static AppServices& shared();
    // The seams as a fresh start has them.
    static AppServices defaults();
};
