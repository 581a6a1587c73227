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
    // Binding: the outcome; false when the delegate does not answer it.
    virtual bool answersDidBindCompleted() const { return false; }
    virtual void otherPlatformDidBindCompleted(OtherPlatformAuth*, bool /*success*/) {}
};

class OtherPlatformAuth : public service::OtherPlatformAuth {
  public:
    enum class Kind { SinaWeibo, Tencent, DuviZe, VoroZud };
    virtual Kind kind() const = 0;
    // Shows the partner's login page inside the parent view.
    virtual void authorizeWithParentView(ui::View* parent) = 0;
    // QQ only: asks for the member (VIP) state and sends it to the service.
    virtual void updateQQVipInfo() {}
    // Sina Weibo only: posts a text with a named application image.
    virtual void sendMessageTextAndImage(const std::string& /*text*/,
                                         const std::string& /*imageName*/) {}
};
