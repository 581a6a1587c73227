#pragma once
// Driver of one chat page: loads the page into its web view, writes every
// kind of chat line as an HTML fragment appended through the page's script,
// keeps the list scrolled to its end and turns clicks on names and event
// links into delegate calls. Main thread only.
//
// Names and texts from outside are escaped here; the chat text of a received
// message arrives already rendered and escaped by the socket client.

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/WebView.h"
#include "service/GiftInfo.h"
#include "service/UserInfo.h"

namespace room {

class ChatWebViewManagerDelegate {
  public:
    virtual ~ChatWebViewManagerDelegate() = default;
    // Each answers whether the delegate handles it (false: skipped).
    virtual bool onInitWebViewCompleted(ui::WebView*) { return false; }
    virtual bool onUserClickedAndName(int /*userId*/, const std::string& /*name*/) { return false; }
    virtual bool onEventClicked(int /*code*/) { return false; }
};

class ChatWebViewManager : public ui::WebViewDelegate {
  public:
    // Event codes of the page's room links.
    static constexpr int kEventPay = 0;
    static constexpr int kEventRegister = 1;
    static constexpr int kEventLogin = 2;
    static constexpr int kEventBuyProp = 3;
    // Lines the page keeps; older ones leave the page (its MAX_LINES).
    static constexpr size_t kMaxPageLines = 500;
    // One line shows at most this many emoticon pictures (later codes stay
    // as their text) and its fragment holds at most this many bytes: a line
    // of thousands of pictures kept the web engine busy for many seconds.
    static constexpr int kMaxLineEmoticons = 32;
    static constexpr size_t kMaxLineBytes = 4096;

    explicit ChatWebViewManager(ui::WebView* webView);
    ~ChatWebViewManager() override;
    ChatWebViewManager(const ChatWebViewManager&) = delete;
    ChatWebViewManager& operator=(const ChatWebViewManager&) = delete;

    ChatWebViewManagerDelegate* delegate = nullptr;  // not owned

    // `text` is page-ready HTML (a rendered chat text, escaped).
    void addChatMessageFromIsNO1ToWithIsPrivate(const service::UserInfo& from, bool isNO1,
                                                const service::UserInfo& to,
                                                const std::string& text, bool isPrivate);
    // `text` is page-ready HTML built by the room.
    void addGiftMessageFromToWith(const service::UserInfo& from, const service::UserInfo& to,
                                  const std::string& text);
    void addSilenceMessageBy(const service::UserInfo& affected, const service::UserInfo& acting);
    void addKickMessageBy(const service::UserInfo& affected, const service::UserInfo& acting);
    void addUserInMessageWith(const service::AudienceInfo& user,
                              const std::optional<std::string>& text);
    // The entry line of a user who drives in: "开着<car><picture>进入房间"; the
    // car's name is escaped and only a plain http(s) picture address is shown.
    void addUserInMessageWithCar(const service::AudienceInfo& user, const std::string& carName,
                                 const std::string& carPhotoUrl);
    void addAwardMessage(const service::AwardInfo& award);
    // `html` is page-ready: the room's own lines, or a server text passed
    // through SanitizeSystemHtml.
    void addSystemMessageAndAddition(const std::string& html,
                                     const std::optional<std::string>& addition);
    void clear();
    void scrollToBottom();
    void unInit();

    // Double quotes become single ones, then everything is escaped except
    // plain links (<a href='http://...'>text</a>), which the server's system
    // texts carry.
    static std::string SanitizeSystemHtml(const std::string& text);
    // The fragment as the page gets it: emoticon pictures past the first
    // kMaxLineEmoticons back to their codes, then cut (at a character
    // outside markup, marked with an ellipsis) to kMaxLineBytes.
    static std::string BoundLine(const std::string& fragment);
    // The text as the inside of a double-quoted JavaScript string.
    static std::string JsStringEscape(const std::string& text);

    // The page's link addresses on the web host ("/payFromRoom", ...).
    static std::string RoomLinkAddress(const std::string& path);

    std::optional<bool> webViewShouldStartLoadWithRequest(ui::WebView*, const std::string& url,
                                                          ui::WebNavigationType type) override;
    void webViewDidFinishLoad(ui::WebView*) override;

  private:
    void append(const std::string& line, bool notice);
    // A scroll half a second from now, unless one is already asked for.
    void askForScroll();
    void cancelScroll();
    // A scroll once the page has answered the lines it has now.
    void deferScroll();
    // The scroll itself, with the page's lines answered.
    void scrollNow();

    ui::WebView* webView_;  // not owned
    plat::RunLoop::TimerId scrollTimer_ = 0;
    // Scrolls waiting for the page's answer hold this weakly; a new token
    // (unInit) drops them.
    std::shared_ptr<char> scrollToken_ = std::make_shared<char>();
    // A scroll waits for the page's answer; another fell due meanwhile.
    bool scrollDeferred_ = false, scrollWanted_ = false;
};

}  // namespace room
