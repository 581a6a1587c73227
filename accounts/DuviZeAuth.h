#pragma once
// The two partner platforms reached through the service's own adapter login
// page (client types 2 and 1): login and profile only, no session kept.

#include <memory>

#include "accounts/PartnerAuth.h"
#include "accounts/WebAuthorizeView.h"

class DuviZeAuth : public OtherPlatformAuth, public WebAuthorizeViewDelegate {
  public:
    DuviZeAuth() = default;
    ~DuviZeAuth() override;

    OtherPlatformAuthDelegate* delegate = nullptr;  // not owned
    std::shared_ptr<DuviZeAuthorizeView> authView;

    Kind kind() const override { return Kind::DuviZe; }
    OtherPlatformAuthDelegate* currentDelegate() const override { return delegate; }
    void setDelegate(service::OtherPlatformAuthDelegate* d) override;
    void unAuthorize() override {}
    void authorize() override { authorizeWithParentView(nullptr); }
    void authorizeWithParentView(ui::View* parent) override;

    void webAuthorizeViewDidRecieveAuthorizationCode(const std::string& token) override;
    void webAuthorizeViewDidFailed() override {}
    void webAuthorizeViewDidCancel() override;

    // The profile handed to the delegate, built from the adapter's "data".
    static nlohmann::json profileFromData(const nlohmann::json& data);
    // The adapter's profile answer: "data" when "ok" is 1, else nothing.
    static std::optional<nlohmann::json> profileAnswer(const std::optional<std::string>& answer);

  protected:
    virtual std::shared_ptr<DuviZeAuthorizeView> makeView() const {
        return std::make_shared<DuviZeAuthorizeView>();
    }

  private:
    // Answers that arrive after this object is gone are dropped.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

class VoroZudAuth : public DuviZeAuth {
  public:
    Kind kind() const override { return Kind::VoroZud; }

  protected:
    std::shared_ptr<DuviZeAuthorizeView> makeView() const override {
        return std::make_shared<VoroZudAuthorizeView>();
    }
};
