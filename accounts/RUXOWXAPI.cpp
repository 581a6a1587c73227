/*
 * Builds web page messages for WeChat and passes its responses on to a delegate. A return address
 * given to handleOpenURL comes back through onResp.
 */
#include "accounts/RUXOWXAPI.h"

#include "accounts/PartnerSettings.h"
#include "app/RUXOIconManager.h"

RUXOWXAPI::RUXOWXAPI() {
    partners::WXApi::registerApp(partner_settings::Get(partner_settings::kWeChatAppId));
}

void RUXOWXAPI::setDelegate(service::WeiXinAPIDelegate* d) {
    // A delegate of another type becomes null here, and onResp then drops the responses silently.
    delegate = dynamic_cast<RUXOWXAPIDelegate*>(d);
}

bool RUXOWXAPI::handleOpenURL(const std::string& url) {
    return partners::WXApi::handleOpenURL(url, this);
}

partners::SendMessageToWXReq RUXOWXAPI::makeRequest(const std::string& text, const std::string& url,
                                                    const gfx::ImagePtr& image, int scene) {
    partners::SendMessageToWXReq req;
    // Marks the request as a media message, so the page, title and thumbnail in message are used
    // instead of plain text.
    req.bText = false;
    req.scene = scene;
    req.message.webpageUrl = url;
    // A timeline post carries the share text as its title; other scenes get a fixed title with the
    // text as description.
    req.message.title = scene == kSceneTimeline ? text : "Cantavo";
    req.message.description = text;
    if (image)
        if (auto thumb = RUXOIconManager::scaleImageProportionallyToMinimumSize(
                image, {kThumbSize, kThumbSize})) {
            auto png = thumb->EncodePNG();
            req.message.thumbData = std::string(png.begin(), png.end());
        }
    return req;
}

void RUXOWXAPI::sendMessageToWXWithText(const std::string& text, const std::string& url,
                                        const gfx::ImagePtr& image, int scene) {
    partners::WXApi::sendReq(makeRequest(text, url, image, scene));
}

void RUXOWXAPI::onResp(const partners::BaseResp& resp) {
    if (delegate) delegate->didWXSendMessageCompleted(resp);
}
