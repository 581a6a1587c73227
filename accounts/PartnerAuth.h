#pragma once
// The account screens' view of a partner-platform account (QQ, Sina Weibo and
// the two adapter platforms): authorisation inside a parent view, the profile
// it reports, and the extras some partners offer. The session manager keeps
// them as service::OtherPlatformAuth.

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "service/OtherPlatformAuth.h"

namespace ui {
class View;
}

class OtherPlatformAuth;

// Callbacks of a partner account. Optional ones answer "not answered" by
// default so a partner can tell whether to go on (binding, for one).
class OtherPlatformAuthDelegate : public service::OtherPlatformAuthDelegate {
  public:
    virtual void otherPlatformDidAutherized(OtherPlatformAuth*) {}
    // The partner profile ("uuid", "name", "photo", "gender", "type"), or
    // nothing when the login failed.
    virtual void otherPlatformDidAutherizedWithUserInfo(OtherPlatformAuth*,
                                                        const std::optional<nlohmann::json>&) {}
    virtual void otherPlatformDidAuthCancelled(OtherPlatformAuth*) {}
    // Binding after a partner login happens only for a delegate that answers
    // this; the outcome is an error text, or nothing when bound.
    virtual bool answersDidBindCompleted() const { return false; }
    virtual void otherPlatformDidBindCompleted(OtherPlatformAuth*,
                                               const std::optional<std::string>& /*error*/) {}
    virtual void otherPlatformDidUnauthorized(OtherPlatformAuth*) {}
    virtual void otherPlatformDidSendMsgCompleted(OtherPlatformAuth*, bool /*sent*/) {}
    virtual void otherPlatformDidUpdateQQVipInfo(OtherPlatformAuth*, bool /*updated*/) {}
};

class OtherPlatformAuth : public service::OtherPlatformAuth {
  public:
    enum class Kind { SinaWeibo, Tencent, DuviZe, VoroZud };
    virtual Kind kind() const = 0;
    // Shows the partner's login page inside the parent view.
    virtual void authorizeWithParentView(ui::View* parent) = 0;
    virtual void authorize() { authorizeWithParentView(nullptr); }
    // The partner session: authorised (id, token and expiry held) and still
    // valid; the partner nickname. Adapter accounts keep no session.
    virtual bool isAuthorized() const { return false; }
    virtual bool isAuthExpired() const { return false; }
    virtual bool isAuthValid() const { return false; }
    // Valid: true. Otherwise asks the user whether to bind (a "绑定" answer
    // starts the login, "Cancel" reports a cancelled login) and answers false.
    bool checkAuthStatus();
    virtual std::string getNickName() const { return {}; }
    // QQ only: asks for the member (VIP) state and sends it to the service.
    virtual void updateQQVipInfo() {}
    // Sina Weibo only: posts a text with a named application image.
    virtual void sendMessageTextAndImage(const std::string& /*text*/,
                                         const std::string& /*imageName*/) {}

  protected:
    // The partner's name in the bind question ("新浪微博账号", "QQ账号").
    virtual std::string accountName() const { return {}; }
    virtual OtherPlatformAuthDelegate* currentDelegate() const { return nullptr; }

  private:
    struct BindQuestion;
    std::shared_ptr<BindQuestion> bindQuestion_;
};

// Installs the partner objects into the session manager, and hands the
// application's return addresses of Sina Weibo and WeChat to them.
void InstallPartnerFactories();
