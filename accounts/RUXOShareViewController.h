#pragma once
// The room's share dialog: a screenshot thumbnail, the editable share text
// (bounded so text and address fit one post) and the Sina Weibo, QZone and
// Tencent Weibo toggles; an unbound account is bound before it can be chosen.

#include <memory>
#include <optional>
#include <string>

#include "accounts/PartnerAuth.h"
#include "app/RUXOBaseViewController.h"
#include "platform/graphics/Image.h"
#include "platform/ui/TextInput.h"

namespace service {
class LoginUserInfoMgr;
}

class RUXOShareViewController : public RUXOBaseViewController,
                                public ui::TextViewDelegate,
                                public OtherPlatformAuthDelegate {
  public:
    // Target tags, as the room's share panel numbers them.
    static constexpr int kQZone = 0, kSinaWeibo = 1, kWeChat = 2, kQQWeibo = 3, kMessage = 4;
    static constexpr int kPostLength = 140;
    static constexpr double kThumbSize = 120;

    RUXOShareViewController();
    ~RUXOShareViewController() override;

    std::shared_ptr<ui::ImageView> _bgImageView, _thumbImageView;
    std::shared_ptr<ui::TextView> _descriptionTextView;
    std::shared_ptr<ui::Button> _sinaWeiboButton, _qZoneButton, _qqWeiboButton;
    std::shared_ptr<ui::Label> _countLabel;
    std::shared_ptr<ui::Button> _sendButton;
    ui::Button* selBtn = nullptr;  // waiting for its account binding
    std::string msgText, roomUrl;
    int textLimitedLength = 0;
    service::LoginUserInfoMgr* loginUserInfoMgr = nullptr;
    int userId = 0;
    gfx::ImagePtr screenShotImage;
    int initSelBtnType = -1;
    std::string nickName;

    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    std::optional<bool> textViewShouldChangeTextInRange(ui::TextView*, size_t location,
                                                        size_t length,
                                                        const std::string& text) override;
    void textViewDidChange(ui::TextView*) override;

    void onSinaWeiboButtonClicked(ui::Control* sender);
    void onQZoneButtonClicked(ui::Control* sender);
    void onQQWeiboButtonClicked(ui::Control* sender);
    void onSendBtnClicked(ui::Control* sender);

    void otherPlatformDidAutherized(::OtherPlatformAuth*) override;
    bool answersDidBindCompleted() const override { return true; }
    void otherPlatformDidBindCompleted(::OtherPlatformAuth*,
                                       const std::optional<std::string>& error) override;
    void otherPlatformDidSendMsgCompleted(::OtherPlatformAuth*, bool sent) override;

  private:
    void toggleTarget(ui::Button* button, const std::shared_ptr<service::OtherPlatformAuth>& auth);
    void updateCount();
    int pendingPosts_ = 0;
    bool postFailed_ = false;
};
