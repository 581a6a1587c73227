#include "platform/ui/WebView.h"

#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Image.h"

namespace ui {

namespace {

WebView::ContentProvider& Provider() {
    static WebView::ContentProvider p;
    return p;
}

constexpr size_t kMaxPageBytes = 8u * 1024 * 1024;

// Built-in sources: files and the blank page. nullopt: not found.
std::optional<std::string> BuiltInContent(const std::string& url, bool* isFile) {
    *isFile = false;
    if (url == "about:blank" || url.empty()) return std::string();
    std::string path;
    if (url.rfind("file://", 0) == 0)
        path = url.substr(7);
    else if (!url.empty() && url[0] == '/')
        path = url;
    else
        return std::nullopt;
    *isFile = true;
    if (auto q = path.find_first_of("?#"); q != std::string::npos) path.resize(q);
    std::vector<uint8_t> bytes;
    if (!gfx::ReadFileBytes(path, bytes, kMaxPageBytes)) return std::nullopt;
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

void WebView::setContentProvider(ContentProvider provider) {
    Provider() = std::move(provider);
}

WebView::WebView() {
    scroll_ = std::make_shared<ScrollView>();
    addSubview(scroll_);
    setBackgroundColor(Color::White());
}

WebView::WebView(const Rect& frame) : WebView() {
    setFrame(frame);
}
WebView::~WebView() = default;

void WebView::layoutSubviews() {
    scroll_->setFrame(Rect(Point{}, bounds().size));
}

void WebView::loadRequest(const std::string& url) {
    startLoad(url, std::nullopt, WebNavigationType::Other, true, true);
}

void WebView::loadHTMLString(const std::string& html, const std::string& baseURL) {
    startLoad(baseURL.empty() ? "about:blank" : baseURL, html, WebNavigationType::Other, true,
              true);
}

void WebView::reload() {
    if (!url_.empty()) startLoad(url_, std::nullopt, WebNavigationType::Reload, false, true);
}

void WebView::goBack() {
    if (history_.size() < 2) return;
    history_.pop_back();
    startLoad(history_.back(), std::nullopt, WebNavigationType::BackForward, false, true);
}

void WebView::stopLoading() {
    ++generation_;
    loading_ = false;
}

bool WebView::simulateNavigation(const std::string& url, WebNavigationType type) {
    if (delegate) {
        auto ok = delegate->webViewShouldStartLoadWithRequest(this, url, type);
        if (ok && !*ok) return false;
    }
    // The decision was taken: load without asking again.
    startLoad(url, std::nullopt, type, true, false);
    return true;
}

void WebView::startLoad(const std::string& url, std::optional<std::string> inlineHtml,
                        WebNavigationType type, bool record, bool ask) {
    unsigned gen = ++generation_;
    loading_ = true;
    std::weak_ptr<View> weak = weak_from_this();
    plat::RunLoop::Main().Post([weak, gen, url, html = std::move(inlineHtml), type, record, ask] {
        auto self = std::static_pointer_cast<WebView>(weak.lock());
        if (!self || self->generation_ != gen) return;
        if (ask && self->delegate) {
            auto ok = self->delegate->webViewShouldStartLoadWithRequest(self.get(), url, type);
            if (ok && !*ok) {
                self->loading_ = false;
                return;
            }
        }
        self->url_ = url;
        if (record && (self->history_.empty() || self->history_.back() != url))
            self->history_.push_back(url);
        if (self->delegate) self->delegate->webViewDidStartLoad(self.get());
        if (!self || self->generation_ != gen) return;
        bool isFile = false;
        std::optional<std::string> content = html;
        if (!content) content = BuiltInContent(url, &isFile);
        if (!content && !isFile && Provider()) content = Provider()(url);
        self->loading_ = false;
        if (!content) {
            self->content_.clear();
            int code = isFile ? kWebErrorFileDoesNotExist : kWebErrorCannotConnect;
            if (self->delegate)
                self->delegate->webViewDidFailLoadWithError(self.get(), code,
                                                            "could not load " + url);
            return;
        }
        self->content_ = *content;
        if (self->delegate) self->delegate->webViewDidFinishLoad(self.get());
    });
}

std::string WebView::stringByEvaluatingJavaScriptFromString(const std::string& script) {
    scripts_.push_back(script);
    return scriptHandler_ ? scriptHandler_(script) : std::string();
}

}  // namespace ui
