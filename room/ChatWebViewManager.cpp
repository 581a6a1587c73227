/*
 * Turns room events into HTML lines and hands them to a chat page as script calls. The add methods
 * build a fragment from escaped names and page-ready texts and pass it to append, which bounds it,
 * escapes it for JavaScript and asks for a scroll. Scrolling goes through a half-second timer and,
 * while the page still owes answers, through one deferred callback; a timer id, a token and two
 * flags hold that state. In the other direction, navigation requests from the page are read as
 * clicks and reported to the delegate.
 */
#include "room/ChatWebViewManager.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <utility>
#include <vector>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Config.h"
#include "platform/foundation/Log.h"
#include "room/ChatMessage.h"
#include "room/RoomServices.h"

namespace room {

namespace {

// The line builders start with one of these opening tags and finish with kEnd. BoundLine relies on
// the same kEnd to close a line it has cut.
const char* kBlackStart = "<div class='android_item_div' style='font-size:15px;color:#000000'>";
const char* kGreenStart = "<div class='android_item_div' style='font-size:15px;color:#449101'>";
const char* kEnd = "</div>";

// The nickname is escaped as the link's text; a user without one gets a link that is there but
// empty.
std::string Name(const char* cls, const service::UserInfo& u) {
    return std::string("<a href='javascript:' class='") + cls + " person' android_user_id='" +
           std::to_string(u.userId) + "'>" + HtmlEscapeText(u.nickname.value_or("")) + "</a>";
}
std::string From(const service::UserInfo& u) {
    return Name("android_from", u);
}
std::string To(const service::UserInfo& u) {
    return Name("android_to", u);
}
std::string Text(const std::string& html) {
    return "<span class='android_content'>" + html + "</span>";
}
std::string RedText(const std::string& html) {
    return "<span class='android_content' style='color:#FF0000'>" + html + "</span>";
}
std::string Badge(const char* image) {
    return std::string("<img src='") + image + "' width='30' height='14'/>";
}

// A user's entry line: badge, name, then the page-ready text.
std::string UserInLine(const service::AudienceInfo& user, const std::string& html) {
    std::string f = kBlackStart;
    // Only the first match counts: a gift star who is also a super VIP gets the star and its
    // caption, not vip-1.png.
    if (user.isGiftStar())
        f += "<img src='STAR.png' width='25' height='25'/><span "
             "style='font-size:15px;color:#ffae00'>礼物之星</span>";
    else if (user.isSuperVip())
        f += Badge("vip-1.png");
    else if (user.isVip())
        f += Badge("vip-2.png");
    f += Name("android_who", user);
    f += Text(html);
    f += kEnd;
    return f;
}

// Works byte by byte, so a UTF-8 character sent as three escapes comes out as its three bytes. A
// percent sign without two hex digits after it stays as it is: "%41%4" gives "A%4".
std::string PercentDecode(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && std::isxdigit((unsigned char)s[i + 1]) &&
            std::isxdigit((unsigned char)s[i + 2])) {
            out += char(std::strtol(s.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Empty parts are kept and the result has at least one element: "a::b" gives three parts and ""
// gives one. For the last part at is npos, and substr clamps the huge count to the end of the
// text.
std::vector<std::string> Split(const std::string& s, char sep) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t at = s.find(sep, start);
        parts.push_back(s.substr(start, at - start));
        if (at == std::string::npos) break;
        start = at + 1;
    }
    return parts;
}

std::string LastPathComponent(const std::string& url) {
    std::string path = url.substr(0, url.find_first_of("?#"));
    while (!path.empty() && path.back() == '/') path.pop_back();
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

ChatWebViewManager::ChatWebViewManager(ui::WebView* webView) : webView_(webView) {
    // Set before loadRequest below, so the end of the first load is already reported to this
    // object.
    webView_->delegate = this;
    webView_->setBackgroundColor(ui::Color::Clear());
    webView_->setOpaque(false);
    // Lines the page would drop at once are not worth sending while it is busy.
    webView_->setMaxWaitingScripts(kMaxPageLines);
    webView_->loadRequest(plat::Bundle::Main().PathForResource("images/index.html"));
}

ChatWebViewManager::~ChatWebViewManager() {
    // The timer's closure holds a bare this and must not outlive the object. A deferred scroll
    // needs no call here: its weak token expires with scrollToken_.
    cancelScroll();
    // Another object may have become the web view's delegate meanwhile; its registration is left
    // in place.
    if (webView_ && webView_->delegate == this) webView_->delegate = nullptr;
}

std::string ChatWebViewManager::RoomLinkAddress(const std::string& path) {
    return plat::Config::Get(plat::config_keys::kWebHost) + path;
}

// Single quotes are not escaped, so the result fits only between double quotes, as append writes
// it. Other UTF-8 sequences than the two separators below pass through unchanged.
std::string ChatWebViewManager::JsStringEscape(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 8);
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = text[i];
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    // \x takes exactly two digits, so a digit that follows is not swallowed: a tab
                    // and then "1" becomes \x091 and still reads as a tab and a 1.
                    std::snprintf(buf, sizeof buf, "\\x%02X", c);
                    out += buf;
                } else if (c == 0xE2 && i + 2 < text.size() && (unsigned char)text[i + 1] == 0x80 &&
                           ((unsigned char)text[i + 2] == 0xA8 ||
                            (unsigned char)text[i + 2] == 0xA9)) {
                    // Line and paragraph separators end a JavaScript string.
                    out += (unsigned char)text[i + 2] == 0xA8 ? "\\u2028" : "\\u2029";
                    // The separator takes three bytes: two are skipped here and the loop's own
                    // step does the rest.
                    i += 2;
                } else {
                    out += char(c);
                }
        }
    }
    return out;
}

std::string ChatWebViewManager::SanitizeSystemHtml(const std::string& raw) {
    // System lines show double quotes as single ones; that is done before the
    // escaping, which would otherwise hide the quotes from the line's own rule.
    std::string text = raw;
    for (char& c : text)
        if (c == '"') c = '\'';
    // Whole anchors of the plain form stay; everything else is escaped.
    std::string out;
    // Marks the first byte not yet written to out; both branches below move it past what they have
    // written, so no byte is lost or doubled.
    size_t i = 0;
    while (i < text.size()) {
        size_t open = text.find("<a href=", i);
        if (open == std::string::npos) break;
        // The 8 is the length of "<a href=", so q stands where the opening quote must be.
        size_t q = open + 8;
        bool ok = q < text.size() && (text[q] == '\'' || text[q] == '"');
        size_t hrefEnd = ok ? text.find(text[q], q + 1) : std::string::npos;
        size_t tagEnd = hrefEnd == std::string::npos ? hrefEnd : hrefEnd + 1;
        size_t close = std::string::npos;
        if (tagEnd != std::string::npos && tagEnd < text.size() && text[tagEnd] == '>')
            close = text.find("</a>", tagEnd + 1);
        std::string href;
        if (close != std::string::npos) {
            href = text.substr(q + 1, hrefEnd - q - 1);
            bool plain = href.rfind("http://", 0) == 0 || href.rfind("https://", 0) == 0;
            for (char c : href)
                if (c == '<' || c == '>' || c == '"' || c == '\'' || c == ' ' || c == '\\' ||
                    c == '&')
                    plain = false;
            if (!plain) close = std::string::npos;
        }
        if (close == std::string::npos) {
            // Escapes only up to and including this "<" and looks again from the next byte, so a
            // plain anchor further along is still found.
            out += HtmlEscapeText(text.substr(i, open + 1 - i));
            i = open + 1;
            continue;
        }
        out += HtmlEscapeText(text.substr(i, open - i));
        // The link's own text is escaped too: markup nested inside the anchor shows as characters.
        out += "<a href='" + href + "'>" +
               HtmlEscapeText(text.substr(tagEnd + 1, close - tagEnd - 1)) + "</a>";
        i = close + 4;
    }
    out += HtmlEscapeText(text.substr(i));
    return out;
}

// Works in two passes: the first copies the fragment and turns surplus pictures back into codes,
// the second cuts what is still too long. The length is measured after the first pass, so a line
// may fit again once its pictures have become short codes.
std::string ChatWebViewManager::BoundLine(const std::string& fragment) {
    // Emoticon pictures as the chat text's renderer writes them.
    static const std::string kOpen = "<img src='", kClose = ".gif'/>";
    std::string out;
    out.reserve(std::min(fragment.size(), kMaxLineBytes));
    int pictures = 0;
    size_t i = 0;
    while (i < fragment.size()) {
        const size_t at = fragment.find(kOpen, i);
        if (at == std::string::npos) break;
        const size_t name = at + kOpen.size();
        size_t end = name;
        while (end < fragment.size() && end - name < 32 &&
               (std::isalnum(static_cast<unsigned char>(fragment[end])) || fragment[end] == '_'))
            ++end;
        // A name counts with 4 to 32 letters, digits or underscores directly before ".gif'/>".
        // Badges fail this test, vip-1.png at its hyphen and STAR.png at its extension, so they
        // use up no picture.
        const bool emoticon = end - name >= 4 && fragment.compare(end, kClose.size(), kClose) == 0;
        // Copies through the opening of the tag. For a picture past the limit that opening is
        // taken back below and the code written instead: a 33rd picture named 12ab comes out as
        // [x_12ab].
        out.append(fragment, i, name - i);
        if (emoticon && ++pictures > kMaxLineEmoticons) {
            out.resize(out.size() - kOpen.size());
            out += "[x_" + fragment.substr(name, end - name) + "]";
            i = end + kClose.size();
        } else {
            i = name;
        }
        // Past the size bound the rest is cut anyway.
        if (out.size() > kMaxLineBytes) break;
    }
    if (out.size() <= kMaxLineBytes) out.append(fragment, i, std::string::npos);
    if (out.size() <= kMaxLineBytes) return out;

    // Cut where no tag, character reference or UTF-8 sequence is open; the
    // page closes the elements left open, and the line's end closes it.
    static const std::string kCut = "…", kLineEnd = kEnd;
    // The ellipsis takes 3 bytes in UTF-8 and the closing tag 6, so the cut falls within the first
    // 4096 - 9 = 4087 bytes and the finished line stays in bounds.
    const size_t room = kMaxLineBytes - kCut.size() - kLineEnd.size();
    size_t safe = 0;
    bool inTag = false, inRef = false;
    for (size_t k = 0; k < room; ++k) {
        const unsigned char c = out[k];
        // Byte k may become the first one dropped only if it starts a character and nothing is
        // open before it. The test comes before the state changes, so a cut right before a "<" or
        // "&" is allowed.
        if (!inTag && !inRef && (c & 0xC0) != 0x80) safe = k;
        if (c == '<') {
            inTag = true;
            inRef = false;
        } else if (c == '>') {
            inTag = false;
        } else if (c == '&' && !inTag) {
            inRef = true;
        } else if (c == ';' || c == ' ') {
            // A space also ends a reference, so a bare "&" in the text does not block the cut for
            // the rest of the line.
            inRef = false;
        }
    }
    out.resize(safe);
    return out + kCut + kLineEnd;
}

// The size bound applies to the HTML; the JavaScript escaping comes after it and may make the
// script longer. The flag only picks the page function that takes the line.
void ChatWebViewManager::append(const std::string& line, bool notice) {
    if (!webView_) return;
    const std::string fragment = BoundLine(line);
    // Nothing here needs the page's answer: the line goes without waiting.
    webView_->evaluateJavaScript(std::string(notice ? "appendNotice(\"" : "appendItem(\"") +
                                 JsStringEscape(fragment) + "\");");
    // Every line asks for a scroll half a second later, and the scroll
    // cancels the asks still pending: the earliest pending ask is the one
    // that runs, so it is the only one kept. A burst thus ends in one scroll,
    // and a steady stream still scrolls every half second.
    askForScroll();
}

void ChatWebViewManager::askForScroll() {
    if (scrollTimer_) return;
    scrollTimer_ = plat::DispatchAfter(0.5, [this] {
        // Cleared first: this timer has fired, and scrollToBottom would otherwise cancel an id
        // that is no longer pending.
        scrollTimer_ = 0;
        scrollToBottom();
    });
}

void ChatWebViewManager::cancelScroll() {
    if (scrollTimer_) plat::RunLoop::Main().CancelTimer(scrollTimer_);
    scrollTimer_ = 0;
}

// A receiver id of -1 stands for everybody and leaves out the receiver part. The names are escaped
// on the way in, the text is not, so it must come already rendered.
void ChatWebViewManager::addChatMessageFromIsNO1ToWithIsPrivate(const service::UserInfo& from,
                                                                bool isNO1,
                                                                const service::UserInfo& to,
                                                                const std::string& text,
                                                                bool isPrivate) {
    std::string f = kBlackStart;
    if (isNO1) f += "<img src='phb-1@2x.png' height='25'/>";
    f += From(from);
    if (to.userId != -1) f += "对" + To(to);
    f += isPrivate ? "悄悄说:" : "说:";
    f += isNO1 ? RedText(text) : Text(text);
    f += kEnd;
    append(f, false);
}

void ChatWebViewManager::addGiftMessageFromToWith(const service::UserInfo& from,
                                                  const service::UserInfo& to,
                                                  const std::string& text) {
    append(kBlackStart + From(from) + "送给" + To(to) + Text(text) + kEnd, false);
}

// The affected user takes the sender's class and the acting one the receiver's, which reads
// "A被B禁言了"; addKickMessageBy follows the same pattern.
void ChatWebViewManager::addSilenceMessageBy(const service::UserInfo& affected,
                                             const service::UserInfo& acting) {
    append(kBlackStart + From(affected) + "被" + To(acting) + Text("禁言了") + kEnd, false);
}

void ChatWebViewManager::addKickMessageBy(const service::UserInfo& affected,
                                          const service::UserInfo& acting) {
    append(kBlackStart + From(affected) + "被" + To(acting) + Text("踢出房间了") + kEnd, false);
}

void ChatWebViewManager::addUserInMessageWith(const service::AudienceInfo& user,
                                              const std::optional<std::string>& text) {
    append(UserInLine(user, text ? HtmlEscapeText(*text) : "进入房间"), false);
}

void ChatWebViewManager::addUserInMessageWithCar(const service::AudienceInfo& user,
                                                 const std::string& carName,
                                                 const std::string& carPhotoUrl) {
    std::string html = "开着" + HtmlEscapeText(carName);
    // The address is placed raw inside a single-quoted attribute, so one holding a quote, an angle
    // bracket or a space is dropped. The line itself is shown all the same, without the picture.
    const bool web = carPhotoUrl.rfind("http://", 0) == 0 || carPhotoUrl.rfind("https://", 0) == 0;
    if (web && carPhotoUrl.find_first_of("'\"<> ") == std::string::npos)
        html += "<img src='" + carPhotoUrl + "' height='50'/>";
    html += "进入房间";
    append(UserInLine(user, html), false);
}

void ChatWebViewManager::addAwardMessage(const service::AwardInfo& award) {
    std::string f = kBlackStart;
    f += "恭喜";
    const auto& who = award.audienceInfo;
    if (who && who->isSuperVip())
        f += Badge("vip-1.png");
    else if (who && who->isVip())
        f += Badge("vip-2.png");
    // An award without a user still gives a line, with an empty name and the default user's id.
    f += From(who ? *who : service::AudienceInfo{});
    f += "喜中";
    const auto& gift = award.giftInfo;
    f += "<span class='information'>“" +
         HtmlEscapeText(gift ? gift->catalogName.value_or("") : "") +
         HtmlEscapeText(gift ? gift->giftName.value_or("") : "") + "”" +
         std::to_string(award.winType) + "</span>";
    f += "倍大奖，获得";
    f += "<span class='information'>" + std::to_string(award.count) + "</span>";
    f += "秀币";
    f += kEnd;
    append(f, false);
}

void ChatWebViewManager::addSystemMessageAndAddition(const std::string& html,
                                                     const std::optional<std::string>& addition) {
    std::string shown = html;
    for (char& c : shown)
        if (c == '"') c = '\'';
    std::string f = kGreenStart + Text(shown);
    if (addition) {
        // The mask keeps 31 bits, so the code fits a non-negative int and can be written as
        // decimal digits. It is computed from html before its quotes are changed, so comparing a
        // code means hashing that same text.
        int code = int(std::hash<std::string>{}(html)&0x7fffffff);
        f += "<a class='android_notice notice' style='font-size:15px;color:#4496FC' "
             "android_notice_code='" +
             std::to_string(code) + "' href='javascript:'>&nbsp;" + HtmlEscapeText(*addition) +
             "</a>";
    }
    f += kEnd;
    append(f, true);
}

void ChatWebViewManager::clear() {
    if (webView_) webView_->evaluateJavaScript("clear();");
}

void ChatWebViewManager::scrollToBottom() {
    // A direct call takes the place of the timed scroll still pending.
    cancelScroll();
    if (!webView_) return;
    // The page reports its height when it has taken lines in: a scroll due
    // while lines wait for the page follows as soon as the page has answered
    // them. Lines given later are not waited for, so a stream that keeps the
    // page busy still scrolls; a scroll due meanwhile waits for its own
    // lines after that one (one waits at a time, even for a page that never
    // answers).
    if (!webView_->hasUnansweredScripts()) return scrollNow();
    if (scrollDeferred_) {
        scrollWanted_ = true;
        return;
    }
    deferScroll();
}

void ChatWebViewManager::deferScroll() {
    scrollDeferred_ = true;
    // The token is tested before any member is touched: it is gone once unInit has replaced it or
    // the object has been destroyed.
    webView_->whenScriptsAnswered([this, token = std::weak_ptr<char>(scrollToken_)] {
        if (!token.lock()) return;
        scrollDeferred_ = false;
        scrollNow();
        // A scroll that fell due meanwhile needs another wait only if lines are still unanswered;
        // otherwise the scroll just made has covered it.
        if (std::exchange(scrollWanted_, false) && webView_ && webView_->hasUnansweredScripts())
            deferScroll();
    });
}

void ChatWebViewManager::scrollNow() {
    if (!webView_) return;
    ui::ScrollView* sv = webView_->scrollView();
    const double contentH = sv->contentSize().height;
    const double viewH = webView_->bounds().size.height;
    // Leaves the list alone when the content fits the view, and while a finger or its momentum
    // moves it, so a reader looking back is not pulled away.
    if (contentH <= viewH || sv->isDragging() || sv->isTracking() || sv->isDecelerating()) return;
    // To the page's end as it is then: pictures that came after its height
    // was read may have grown it.
    webView_->scrollToEnd();
}

// The web view stays connected, so lines can still be appended. What ends is the timed scroll, the
// deferred one (its token is replaced) and the reports to the delegate.
void ChatWebViewManager::unInit() {
    cancelScroll();
    scrollToken_ = std::make_shared<char>();
    scrollDeferred_ = scrollWanted_ = false;
    delegate = nullptr;
}

// Answering false stops the navigation, so a clicked link is not loaded into the chat page: it
// becomes an event code or goes to openURL. Other navigation types may carry a signal in the last
// part of the address; those that do not are let through.
std::optional<bool> ChatWebViewManager::webViewShouldStartLoadWithRequest(
    ui::WebView*, const std::string& url, ui::WebNavigationType type) {
    if (type == ui::WebNavigationType::LinkClicked) {
        static const std::pair<const char*, int> links[] = {{"/payFromRoom", kEventPay},
                                                            {"/buyPropFromRoom", kEventBuyProp},
                                                            {"/registerFromRoom", kEventRegister},
                                                            {"/loginFromRoom", kEventLogin}};
        for (const auto& [path, code] : links) {
            if (url == RoomLinkAddress(path)) {
                if (delegate) delegate->onEventClicked(code);
                return false;
            }
        }
        if (auto& open = RoomServices::shared().openURL) open(url);
        return false;
    }
    // An address ending in "RUXO_Chat_appendItem:42:%41" splits into three parts and reports user
    // 42 with the name "A". The split comes before the decoding, so a colon inside a name must
    // arrive as %3A.
    const std::vector<std::string> parts = Split(LastPathComponent(url), ':');
    if (parts.size() == 3 && parts[0] == "RUXO_Chat_appendItem") {
        if (delegate)
            delegate->onUserClickedAndName(std::atoi(parts[1].c_str()), PercentDecode(parts[2]));
        return false;
    }
    if (parts.size() == 2 && parts[0] == "RUXO_Chat_appendNotice") {
        if (delegate) delegate->onEventClicked(std::atoi(parts[1].c_str()));
        return false;
    }
    return true;
}

void ChatWebViewManager::webViewDidFinishLoad(ui::WebView* webView) {
    if (delegate) delegate->onInitWebViewCompleted(webView);
}

}  // namespace room
