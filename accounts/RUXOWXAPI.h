#pragma once
// WeChat sharing of a web page (a room or the application) to a chat or the
// timeline. It does no login; the application hands it WeChat's return
// addresses.

#include <optional>
#include <string>

#include "platform/graphics/Image.h"
#include "platform/partners/WXApi.h"
#include "service/OtherPlatformAuth.h"

class RUXOWXAPIDelegate : public service::WeiXinAPIDelegate {
  public:
    // The WeChat response: errCode 0 is success.
    virtual void didWXSendMessageCompleted(const partners::BaseResp&) {}
};

class RUXOWXAPI : public service::WeiXinAPI, public partners::WXApiDelegate {
  public:
    static constexpr int kSceneTimeline = 1;
    static constexpr double kThumbSize = 120;

    RUXOWXAPI();
    RUXOWXAPIDelegate* delegate = nullptr;  // not owned

    void setDelegate(service::WeiXinAPIDelegate* d) override;
    bool handleOpenURL(const std::string& url);
    // The message as it is handed over (tests read it back).
    static partners::SendMessageToWXReq makeRequest(const std::string& text, const std::string& url,
                                                    const gfx::ImagePtr& image, int scene);
    void sendMessageToWXWithText(const std::string& text, const std::string& url,
                                 const gfx::ImagePtr& image, int scene);
    void onResp(const partners::BaseResp& resp) override;
};
