#pragma once
// The account screens' view of a partner-platform account (QQ, Sina Weibo and
// the two adapter platforms): authorisation inside a parent view, the profile
// it reports, and the extras some partners offer. The session manager keeps
// them as service::OtherPlatformAuth.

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
    virtual void otherPlatformDidNotAutherized(OtherPlatformAuth*, bool /*cancelled*/) {}
    // Binding after a partner login happens only for a delegate that answers
    // this; the outcome is an error text, or nothing when bound.
    virtual bool answersDidBindCompleted() const { return false; }
    virtual void otherPlatformDidBindCompleted(OtherPlatformAuth*,
                                               const std::optional<std::string>& /*error*/) {}
};

class OtherPlatformAuth : public service::OtherPlatformAuth {
  public:
    enum class Kind { SinaWeibo, Tencent, DuviZe, VoroZud };
    virtual Kind kind() const = 0;
    // Shows the partner's login page inside the parent view.
    virtual void authorizeWithParentView(ui::View* parent) = 0;
    // The partner session: authorised (id, token and expiry held) and still
    // valid; the partner nickname. Adapter accounts keep no session.
    virtual bool isAuthorized() const { return false; }
    virtual bool isAuthValid() const { return false; }
    virtual std::string getNickName() const { return {}; }
    // QQ only: asks for the member (VIP) state and sends it to the service.
    virtual void updateQQVipInfo() {}
    // Sina Weibo only: posts a text with a named application image.
    virtual void sendMessageTextAndImage(const std::string& /*text*/,
                                         const std::string& /*imageName*/) {}
};
