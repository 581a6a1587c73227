#pragma once
// The application delegate's answers the base screen and the utilities ask
// for. The delegate implements it next to ui::ApplicationDelegate; screens
// find it through the application object.

#include <memory>
#include <string>

namespace ui {
class ViewController;
}
namespace service {
class UserRoomInfo;
}

class RUXOAppDelegateProtocol {
  public:
    virtual ~RUXOAppDelegateProtocol() = default;
    virtual int getAppType() = 0;
    virtual ui::ViewController* getRootViewController() = 0;
    // Optional: answers false when the delegate does not answer it.
    virtual bool showRechargeView() { return false; }
    virtual bool updateMyFocusView() { return false; }
    virtual bool registerRemoteNotification() { return false; }
    virtual bool showVideoChatViewController(const service::UserRoomInfo&) { return false; }
    // The root screen runs a UnionPay payment and shows its result.
    virtual bool showUPPayDialogWithTraceNumber(const std::string& /*orderId*/,
                                                const std::string& /*tradeNumber*/) {
        return false;
    }
    // The screen a payment partner's return reports to while it exists.
    virtual bool setModalViewController(std::weak_ptr<ui::ViewController>) { return false; }
};

// The application object's delegate under that protocol, or nullptr.
RUXOAppDelegateProtocol* CurrentAppDelegateProtocol();
