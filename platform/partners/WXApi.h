#pragma once
// WeChat client stand-in: a share request is handed to the "WeChat
// application", which here is the partner's host (a setting) taking the
// message as JSON; its answer comes back the way the WeChat application
// returns to a program, as an address "wx<appid>://platformId=wechat?errcode=N"
// given to the installed return handler (the application's URL entry).

#include <functional>
#include <optional>
#include <string>

namespace partners {

struct WXMediaMessage {
    std::string title, description;
    std::optional<std::string> thumbData;  // PNG bytes
    std::string webpageUrl;                // the web page object's address
};

struct SendMessageToWXReq {
    bool bText = false;
    std::string text;  // for text requests
    WXMediaMessage message;
    int scene = 0;  // 0 chat, 1 timeline, others passed through
};

struct BaseResp {
    int errCode = 0;  // 0 success, -2 cancelled by the user, others failed
    std::string errStr;
};

class WXApiDelegate {
  public:
    virtual ~WXApiDelegate() = default;
    virtual void onResp(const BaseResp& resp) = 0;
};

class WXApi {
  public:
    static constexpr const char* kHostSetting = "WeChatHost";

    static bool registerApp(const std::string& appId);
    static std::string registeredAppId();
    // The WeChat application is there to take requests: a program is
    // registered with it.
    static bool isWXAppInstalled() { return !registeredAppId().empty(); }
    // Reads a return address of the WeChat application and reports it to the
    // handler; false when the address is not one.
    static bool handleOpenURL(const std::string& url, WXApiDelegate* handler);
    // Hands the request over; false when it cannot be (nothing registered).
    static bool sendReq(const SendMessageToWXReq& req);
    // Where the WeChat application's return address is opened.
    static void setReturnHandler(std::function<void(const std::string&)> handler);
};

}  // namespace partners
