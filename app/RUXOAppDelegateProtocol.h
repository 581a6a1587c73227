#pragma once
// The application delegate's answers the base screen and the utilities ask
// for. The delegate implements it next to ui::ApplicationDelegate; screens
// find it through the application object.

#include <memory>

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
};

// The application object's delegate under that protocol, or nullptr.
RUXOAppDelegateProtocol* CurrentAppDelegateProtocol();
