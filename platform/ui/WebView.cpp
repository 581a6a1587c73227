/*
 * Shows a web page in the view tree, either by driving an off-screen engine page or by stepping
 * through the load sequence itself on the main run loop. Loads meet in startLoad, which tries to
 * start the engine while the view has no page; engine callbacks come back through EngineClient,
 * which posts those that can run the owner's hooks. A generation count lets a newer load or a stop
 * cancel a posted one. Scripts given without waiting gather in a queue and go out joined; running
 * counts of scripts given and answered decide when completion callbacks run. The scroll view and
 * the page are kept in step in both directions, with a flag to break the loop.
 */
#include "platform/ui/WebView.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "platform/foundation/RunLoop.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/Image.h"
#include "platform/ui/WebEngine.h"

namespace ui {

namespace {

// One provider shared by every view. As a function-local static it is built on first use, so it
// may be installed at any point of start-up; it is empty until then.
WebView::ContentProvider& Provider() {
    static WebView::ContentProvider p;
    return p;
}

constexpr size_t kMaxPageBytes = 8u * 1024 * 1024;
// Half the length at which record() trims. At 512 entries the oldest 256 go and the new one makes
// 257, so the newest 256 are kept at least, once that many were recorded.
constexpr size_t kScriptWindow = 256;

// The text as the inside of a double-quoted JavaScript string.
std::string JsQuote(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 16);
    for (size_t i = 0; i < text.size(); ++i) {
        // Unsigned on purpose: where char is signed, UTF-8 bytes would be negative, count as
        // control characters below 0x20 and never equal 0xE2.
        const unsigned char c = text[i];
        if (c == '\\' || c == '"') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            char buf[8];
            // A newline becomes \x0A. The escape has exactly two hex digits, so a digit following
            // it in the text is not read as part of it.
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        } else if (c == 0xE2 && i + 2 < text.size() && (unsigned char)text[i + 1] == 0x80 &&
                   ((unsigned char)text[i + 2] == 0xA8 || (unsigned char)text[i + 2] == 0xA9)) {
            // Line and paragraph separators end a JavaScript string.
            out += (unsigned char)text[i + 2] == 0xA8 ? "\\u2028" : "\\u2029";
            // With the loop's own step this passes all three bytes of the separator.
            i += 2;
        } else {
            out += char(c);
        }
    }
    return out;
}

// Built-in sources: files and the blank page. nullopt: not found.
std::optional<std::string> BuiltInContent(const std::string& url, bool* isFile) {
    *isFile = false;
    // An empty page is a result, not a failure: the caller must tell an empty string from nullopt,
    // which ends the load with an error.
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

// Returns a reference so that setEngineEnabled can write through it. The environment is read once,
// at the first call, and only the exact value "0" turns the engine off.
bool& EngineFlag() {
    static bool on = [] {
        const char* e = std::getenv("SHOWROOM_WEB_ENGINE");
        return !(e && std::string(e) == "0");
    }();
    return on;
}

// The engine wants absolute addresses; the view also takes plain paths.
std::string EngineURL(const std::string& url) {
    if (url.empty()) return "about:blank";
    if (url[0] == '/') return "file://" + url;
    return url;
}

bool IsFileURL(const std::string& url) {
    return url.rfind("file://", 0) == 0 || (!url.empty() && url[0] == '/');
}

// The page scrolls itself; the view's scroll view mirrors it, so callers that
// scroll it move the page.
class WebScrollView : public ScrollView {
  public:
    // Empty until startEngine sets it, so without the engine scrolling stays in the view.
    std::function<void(Point)> onOffset;

  protected:
    void contentOffsetChanged() override {
        if (onOffset) onOffset(contentOffset());
    }
};

}  // namespace

// Holds the view weakly, so a callback that arrives after the view has gone does nothing.
struct WebView::EngineClient : WebEnginePage::Client {
    std::weak_ptr<View> weak;

    // Every answer to the page is posted to the run loop, so the owner's
    // hooks never run inside a script call that waits for the page.
    template <typename Fn>
    void onView(Fn fn) {
        // The task gets its own copy of the weak pointer and not `this`, since the client may be
        // destroyed before the task runs. The shared pointer locked there keeps the view alive
        // while its hook runs.
        std::weak_ptr<View> w = weak;
        plat::RunLoop::Main().Post([w, fn = std::move(fn)]() mutable {
            if (auto self = std::static_pointer_cast<WebView>(w.lock())) fn(*self);
        });
    }

    void enginePolicy(const std::string& url, WebNavigationType type,
                      std::function<void(bool)> answer) override {
        onView([url, type, answer](WebView& v) {
            bool allow = true;
            // An address already decided passes once without asking. Clearing it means that a
            // later navigation to the same address goes to the delegate again.
            if (!v.decidedURL_.empty() && v.decidedURL_ == url) {
                v.decidedURL_.clear();
            } else if (v.delegate) {
                auto ok = v.delegate->webViewShouldStartLoadWithRequest(&v, url, type);
                // A delegate that answers nullopt has no opinion, which allows the load, as does
                // having no delegate.
                allow = !ok || *ok;
            }
            // A refused load of the view's own address ends its loading.
            if (!allow && url == EngineURL(v.url_)) v.loading_ = false;
            answer(allow);
        });
    }
    void engineLoadStarted() override {
        onView([](WebView& v) {
            v.loading_ = true;
            if (v.delegate) v.delegate->webViewDidStartLoad(&v);
        });
    }
    void engineLoadFinished() override {
        onView([](WebView& v) {
            v.loading_ = false;
            bool isFile = false;
            // The client gets no page text from the engine, so for file pages the view reads the
            // file itself; one that cannot be read gives an empty text.
            if (IsFileURL(v.url_)) v.content_ = BuiltInContent(v.url_, &isFile).value_or("");
            v.mirrorPageHeight();
            if (v.delegate) v.delegate->webViewDidFinishLoad(&v);
        });
    }
    void engineLoadFailed(int code, const std::string& message) override {
        onView([code, message](WebView& v) {
            v.loading_ = false;
            if (v.delegate) v.delegate->webViewDidFailLoadWithError(&v, code, message);
        });
    }
    void engineFrame() override {
        // Not posted like the others: it only marks the view for drawing and calls no hook of the
        // owner.
        if (auto v = weak.lock()) v->setNeedsDisplay();
    }
};

void WebView::setEngineEnabled(bool on) {
    EngineFlag() = on;
}

bool WebView::engineEnabled() {
    return EngineFlag();
}

ImagePtr WebView::enginePicture() const {
    return page_ ? page_->frame() : nullptr;
}

int WebView::enginePictureCount() const {
    return page_ ? page_->framesReceived() : 0;
}

// False leaves the view without a page, and startLoad then runs its own sequence; the next load
// tries again. The view must be owned by a shared_ptr, or the weak pointer taken here is empty and
// the posted callbacks are dropped.
bool WebView::startEngine() {
    if (!EngineFlag()) return false;
    // The client must outlive the page that calls it. The header declares engineClient_ before
    // page_, so the page is destroyed first; keep that order.
    engineClient_ = std::make_unique<EngineClient>();
    engineClient_->weak = weak_from_this();
    const Size sz = bounds().size;
    page_ = WebEnginePage::Create(engineClient_.get(), static_cast<int>(sz.width),
                                  static_cast<int>(sz.height));
    if (!page_) {
        engineClient_.reset();
        return false;
    }
    // Touches go to the page, which scrolls itself.
    scroll_->setUserInteractionEnabled(false);
    if (auto* sv = dynamic_cast<WebScrollView*>(scroll_.get())) {
        sv->onOffset = [this](Point p) {
            // While scrollToEnd copies the page's position into the scroll view, the change must
            // not go back to the page as a new scroll.
            if (!page_ || mirroringScroll_) return;
            char js[96];
            // Two ints of up to 11 characters make at most 41 characters, well within the buffer.
            std::snprintf(js, sizeof js, "window.scrollTo(%d,%d);", static_cast<int>(p.x),
                          static_cast<int>(p.y));
            page_->evaluateAsync(js, {});
        };
    }
    return true;
}

void WebView::engineLoad(const std::string& url, const std::optional<std::string>& html,
                         WebNavigationType type, bool record, bool ask) {
    // Drops a load still posted by startLoad from before this view had a page.
    ++generation_;
    loading_ = true;
    if (!ask) decidedURL_ = EngineURL(url);
    url_ = url;
    // Loading the same address twice in a row makes one history entry, so goBack does not return
    // to the same page.
    if (record && (history_.empty() || history_.back() != url)) history_.push_back(url);
    if (type == WebNavigationType::Reload) return page_->reload();
    if (html) return page_->loadHTML(*html, url == "about:blank" ? "" : EngineURL(url));
    // The provider comes before the network for addresses that are neither files nor the blank
    // page; when it answers nullopt the engine loads the address itself.
    if (!IsFileURL(url) && url != "about:blank" && Provider()) {
        if (auto content = Provider()(url)) return page_->loadHTML(*content, url);
    }
    page_->loadURL(EngineURL(url));
}

// Waits for the page while the engine's events run, so other callbacks may arrive before it
// returns.
std::optional<Rect> WebView::elementFrame(const std::string& elementId) {
    if (!page_) return std::nullopt;
    std::string id;
    // Only letters, digits, '-' and '_' are kept, so that nothing in the id can end the quoted
    // string in the script below.
    for (char c : elementId)
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') id += c;
    const auto answer = page_->evaluate("(function(){var e=document.getElementById('" + id +
                                        "');if(!e)return '';var r=e.getBoundingClientRect();"
                                        "return r.left+' '+r.top+' '+r.width+' '+r.height;})()");
    double x = 0, y = 0, w = 0, h = 0;
    // A missing element answers "", from which no number is read, so it ends here as nullopt just
    // like a failed script.
    if (!answer || std::sscanf(answer->c_str(), "%lf %lf %lf %lf", &x, &y, &w, &h) != 4)
        return std::nullopt;
    return Rect(x, y, w, h);
}

// Needs page_. The height arrives later through the callback, so contentSize still has the old
// value when this returns; a failed evaluation leaves it unchanged.
void WebView::mirrorPageHeight() {
    page_->evaluateAsync(
        "document.documentElement.scrollHeight",
        [w = weak_from_this()](std::optional<std::string> h) {
            auto self = std::static_pointer_cast<WebView>(w.lock());
            if (self && h)
                self->scroll_->setContentSize({self->bounds().Width(), std::atof(h->c_str())});
        });
}

namespace {
// Only its address matters, as a mark that the last drawing was made by drawRect below.
const char kWebViewDrawing = 0;
}  // namespace

std::uint64_t WebView::contentSignature() const {
    // The picture stands for what the view shows only if this class drew it last; a drawing noted
    // with another mark may show something else.
    if (lastDrawnBy() != &kWebViewDrawing) return kUnknownContent;
    LookSignature s;
    s << enginePicture();
    return s.value();
}

void WebView::drawRect(gfx::BitmapContext& ctx, const Rect& rect) {
    noteDrawnBy(&kWebViewDrawing);
    // Before the first picture nothing is drawn here, and the background shows.
    if (ImagePtr pic = enginePicture()) ctx.DrawImage(*pic, Rect(Point{}, rect.size));
}

// Only the first touch is passed on. Subtracting the bounds' origin gives page coordinates: with
// bounds starting at y 40, a touch at 50 becomes 10. `kind` is an int because the header only
// forward-declares WebEnginePage and cannot name its Pointer type.
void WebView::sendPointer(const TouchSet& touches, int kind) {
    if (!page_ || touches.empty()) return;
    const Point p = touches.front()->locationInView(this);
    page_->pointer(static_cast<WebEnginePage::Pointer>(kind), p.x - bounds().X(),
                   p.y - bounds().Y());
}

void WebView::touchesBegan(const TouchSet& touches) {
    if (!page_) return View::touchesBegan(touches);
    // Moves the pointer to the spot first, so that the page has it there when the press arrives.
    sendPointer(touches, static_cast<int>(WebEnginePage::Pointer::Move));
    sendPointer(touches, static_cast<int>(WebEnginePage::Pointer::Down));
}

void WebView::touchesMoved(const TouchSet& touches) {
    if (!page_) return View::touchesMoved(touches);
    sendPointer(touches, static_cast<int>(WebEnginePage::Pointer::Move));
}

void WebView::touchesEnded(const TouchSet& touches) {
    if (!page_) return View::touchesEnded(touches);
    sendPointer(touches, static_cast<int>(WebEnginePage::Pointer::Up));
}

void WebView::touchesCancelled(const TouchSet& touches) {
    if (!page_) return View::touchesCancelled(touches);
    // Pointer has no cancel kind; the release keeps the page from being left with the pointer held
    // down.
    sendPointer(touches, static_cast<int>(WebEnginePage::Pointer::Up));
}

void WebView::setContentProvider(ContentProvider provider) {
    Provider() = std::move(provider);
}

WebView::WebView() {
    scroll_ = std::make_shared<WebScrollView>();
    addSubview(scroll_);
    setBackgroundColor(Color::White());
}

WebView::WebView(const Rect& frame) : WebView() {
    setFrame(frame);
}
// Defined here, where EngineClient and WebEnginePage are complete types, as their unique_ptr
// members need for deletion.
WebView::~WebView() = default;

void WebView::layoutSubviews() {
    scroll_->setFrame(Rect(Point{}, bounds().size));
    if (page_)
        page_->resize(static_cast<int>(bounds().Width()), static_cast<int>(bounds().Height()));
}

void WebView::loadRequest(const std::string& url) {
    startLoad(url, std::nullopt, WebNavigationType::Other, true, true);
}

void WebView::loadHTMLString(const std::string& html, const std::string& baseURL) {
    startLoad(baseURL.empty() ? "about:blank" : baseURL, html, WebNavigationType::Other, true,
              true);
}

void WebView::reload() {
    // Not recorded, as the address is already the newest history entry.
    if (!url_.empty()) startLoad(url_, std::nullopt, WebNavigationType::Reload, false, true);
}

void WebView::goBack() {
    // The last entry is the current page, so going back takes two. From [A, B], B is removed and A
    // is loaded without being recorded, since it is already there.
    if (history_.size() < 2) return;
    history_.pop_back();
    if (page_) {
        // The engine goes back through its own history and engineLoad is not called, so the
        // address is set here.
        url_ = history_.back();
        return page_->goBack();
    }
    startLoad(history_.back(), std::nullopt, WebNavigationType::BackForward, false, true);
}

void WebView::stopLoading() {
    if (page_) page_->stop();
    // A posted load finds its generation outdated and returns before calling any hook, so the
    // delegate hears nothing of a load stopped this early.
    ++generation_;
    loading_ = false;
}

bool WebView::simulateNavigation(const std::string& url, WebNavigationType type) {
    if (delegate) {
        // Asked at once, since the caller needs the answer as the return value; a refusal leaves
        // the address and history untouched.
        auto ok = delegate->webViewShouldStartLoadWithRequest(this, url, type);
        if (ok && !*ok) return false;
    }
    // The decision was taken: load without asking again.
    startLoad(url, std::nullopt, type, true, false);
    return true;
}

void WebView::startLoad(const std::string& url, std::optional<std::string> inlineHtml,
                        WebNavigationType type, bool record, bool ask) {
    // An existing page is tested first, so a view that has one keeps using the engine even after
    // setEngineEnabled(false).
    if (page_ || startEngine()) return engineLoad(url, inlineHtml, type, record, ask);
    unsigned gen = ++generation_;
    loading_ = true;
    std::weak_ptr<View> weak = weak_from_this();
    // Posted so that the caller returns before any hook runs. Of two loads given in one turn, with
    // generations 1 and 2, the first finds 2 when its task runs and gives up.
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
        // The start hook may itself have loaded something else or stopped the load; this one then
        // ends without a finish or fail call.
        if (!self || self->generation_ != gen) return;
        bool isFile = false;
        std::optional<std::string> content = html;
        if (!content) content = BuiltInContent(url, &isFile);
        // A missing file is not offered to the provider; only other addresses are.
        if (!content && !isFile && Provider()) content = Provider()(url);
        // Cleared before the finish and fail hooks, so that a load started inside one of them can
        // set it again without losing it.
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

void WebView::record(const std::string& script) {
    // Counts every script, including those the window has since dropped.
    ++scriptCount_;
    // The window is trimmed by half at a time, so recording stays cheap.
    if (scripts_.size() >= 2 * kScriptWindow)
        scripts_.erase(scripts_.begin(), scripts_.begin() + kScriptWindow);
    scripts_.push_back(script);
}

void WebView::probeJavaScript(const std::string& script,
                              std::function<void(std::optional<std::string>)> done) {
    if (!page_) {
        if (done) done(std::nullopt);
        return;
    }
    page_->evaluateAsync(script, std::move(done));
}

std::string WebView::stringByEvaluatingJavaScriptFromString(const std::string& script) {
    record(script);
    // Sent even if an evaluation is still in flight, so that the page is given earlier scripts
    // before this one.
    if (!waiting_.empty()) sendWaiting();
    ++pageEvaluations_;
    ++waitedEvaluations_;
    if (page_) {
        std::string answer = page_->evaluate(script).value_or("");
        mirrorPageHeight();  // the page may have grown
        return answer;
    }
    return scriptHandler_ ? scriptHandler_(script) : std::string();
}

void WebView::evaluateJavaScript(const std::string& script) {
    record(script);
    ++given_;
    waiting_.push_back(script);
    // With a limit of 3, the fourth waiting script pushes out the first. The dropped one stays
    // counted in given_.
    if (maxWaiting_ && waiting_.size() > maxWaiting_) waiting_.pop_front();
    // One pending send is enough: the posted task or, after an evaluation, pageRested takes
    // whatever is in the queue by then.
    if (sendPosted_ || inFlight_) return;
    // Everything given in this turn of the run loop goes together.
    sendPosted_ = true;
    plat::RunLoop::Main().Post([w = weak_from_this()] {
        if (auto self = std::static_pointer_cast<WebView>(w.lock())) {
            // If an evaluation was started in the meantime, the queue is left for pageRested.
            self->sendPosted_ = false;
            if (!self->inFlight_) self->sendWaiting();
        }
    });
}

void WebView::sendWaiting() {
    if (waiting_.empty()) return;
    std::deque<std::string> scripts;
    // The queue is emptied before any script runs, so a handler that gives new scripts adds to a
    // fresh queue and not to the one being walked.
    scripts.swap(waiting_);
    ++pageEvaluations_;
    // Those dropped while waiting count as answered with the ones after them.
    const uint64_t upTo = given_;
    if (!page_) {
        if (scriptHandler_)
            for (const auto& s : scripts) scriptHandler_(s);
        noteAnswered(upTo);
        return;
    }
    // Each script is parsed and run on its own, as if given alone, so one
    // that fails leaves the others be; the last value is the page's height.
    std::string joined;
    // The script x="a" is sent as try{(0,eval)("x=\"a\"")}catch(e){}. Being a string, a script
    // with a syntax error fails inside its own try and does not stop the whole text from parsing.
    // Calling eval indirectly runs it in the global scope, so its var and function declarations
    // remain for later scripts.
    for (const auto& s : scripts) joined += "try{(0,eval)(\"" + JsQuote(s) + "\")}catch(e){}\n";
    joined += "document.documentElement.scrollHeight";
    inFlight_ = true;
    const auto sent = std::chrono::steady_clock::now();
    page_->evaluateAsync(joined, [w = weak_from_this(), sent, upTo](std::optional<std::string> h) {
        auto self = std::static_pointer_cast<WebView>(w.lock());
        if (!self) return;
        if (h && !h->empty())
            self->scroll_->setContentSize({self->bounds().Width(), std::atof(h->c_str())});
        // Done even when the evaluation failed, or callbacks from whenScriptsAnswered would wait
        // for an answer that never comes.
        self->noteAnswered(upTo);
        // A page that took long over its scripts gets as long again to itself
        // before the next ones, so that under a flood it still paints and its
        // collector keeps up, instead of running scripts without a pause
        // while the garbage piles up.
        const double busy =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
        // An evaluation of 0.01 s gets no rest, one of 0.1 s rests 0.1 s and one of 1 s rests 0.25
        // s. inFlight_ stays set meanwhile, so new scripts only queue.
        if (busy >= kPageRestAfterSeconds) {
            plat::RunLoop::Main().AddTimer(std::min(busy, kLongestPageRestSeconds), false, [w] {
                if (auto self = std::static_pointer_cast<WebView>(w.lock())) self->pageRested();
            });
            return;
        }
        self->pageRested();
    });
}

void WebView::pageRested() {
    inFlight_ = false;
    // What came while the page was busy goes now, in one evaluation.
    if (!sendPosted_) sendWaiting();
}

void WebView::noteAnswered(uint64_t upTo) {
    // The maximum keeps the count from going backwards if a smaller one is reported late.
    answered_ = std::max(answered_, upTo);
    if (onAnswered_.empty()) return;
    // Those called may give scripts and ask again: the due ones are taken out first.
    std::vector<std::function<void()>> due;
    for (auto it = onAnswered_.begin(); it != onAnswered_.end();) {
        // Each callback is filed under the number of scripts given when it was added. With 5
        // answered, those filed under 3 and 5 run, in the order added, and one under 7 stays.
        if (it->first <= answered_) {
            due.push_back(std::move(it->second));
            it = onAnswered_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& done : due) done();
}

void WebView::whenScriptsAnswered(std::function<void()> done) {
    if (!done) return;
    // With nothing outstanding `done` runs inside this call, so callers must be ready for it
    // before the call returns.
    if (!hasUnansweredScripts()) return done();
    onAnswered_.emplace_back(given_, std::move(done));
}

void WebView::scrollToEnd() {
    const Size view = bounds().size;
    if (!page_) {
        const double h = scroll_->contentSize().height;
        // With content 1000 high and a view of 300, the rectangle made visible runs from 700 to
        // 1000.
        scroll_->scrollRectToVisible(Rect(0, h - view.height, view.width, view.height), false);
        return;
    }
    // The page reads its height when the scroll runs, after the scripts
    // before it, and answers where it went.
    page_->evaluateAsync(
        "(function(){var d=document.documentElement;window.scrollTo(window.scrollX,d.scrollHeight);"
        "return d.scrollHeight+' '+window.scrollX+' '+window.scrollY})()",
        [w = weak_from_this()](std::optional<std::string> answer) {
            auto self = std::static_pointer_cast<WebView>(w.lock());
            double h = 0, x = 0, y = 0;
            if (!self || !answer || std::sscanf(answer->c_str(), "%lf %lf %lf", &h, &x, &y) != 3)
                return;
            // The size is set before the offset, so that the new position lies within the content
            // the scroll view knows of.
            self->scroll_->setContentSize({self->bounds().Width(), h});
            self->mirroringScroll_ = true;
            self->scroll_->setContentOffset({x, y});
            self->mirroringScroll_ = false;
        });
}

}  // namespace ui
