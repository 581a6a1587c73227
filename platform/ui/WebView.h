#pragma once
// A web view. With the web engine on (the program's default) pages are laid
// out, run and painted by the real engine off screen and drawn into the view
// tree; touches reach the page, scripts answer with the page's results, and
// the decision hook sees every navigation the page makes. With it off (tests
// that only follow the load sequence) the view runs the load sequence
// (decision hook, start, finish or fail) on the main run loop itself, keeps
// the page text it got and answers scripts from a handler. Either way every
// script is recorded. Pages come from files (file:// and plain paths),
// "about:blank", inline HTML, the network (engine), or a content provider
// the program installs for other addresses (without the engine).

#include <cstdint>
#include <deque>
#include <optional>

#include "platform/ui/ScrollView.h"

namespace ui {

class WebView;
class WebEnginePage;

enum class WebNavigationType {
    LinkClicked = 0,
    FormSubmitted = 1,
    BackForward = 2,
    Reload = 3,
    FormResubmitted = 4,
    Other = 5
};

class WebViewDelegate {
  public:
    virtual ~WebViewDelegate() = default;
    virtual std::optional<bool> webViewShouldStartLoadWithRequest(WebView*,
                                                                  const std::string& /*url*/,
                                                                  WebNavigationType) {
        return std::nullopt;
    }
    virtual void webViewDidStartLoad(WebView*) {}
    virtual void webViewDidFinishLoad(WebView*) {}
    virtual void webViewDidFailLoadWithError(WebView*, int /*code*/,
                                             const std::string& /*message*/) {}
};

// Error codes of failed loads.
inline constexpr int kWebErrorCannotConnect = -1004;
inline constexpr int kWebErrorFileDoesNotExist = -1100;
inline constexpr int kWebErrorCancelled = -999;

class WebView : public View {
  public:
    WebView();
    explicit WebView(const Rect& frame);
    ~WebView() override;

    WebViewDelegate* delegate = nullptr;  // not owned
    bool scalesPageToFit = false;
    bool allowsInlineMediaPlayback = false;
    bool mediaPlaybackRequiresUserAction = true;
    ScrollView* scrollView() const { return scroll_.get(); }

    void loadRequest(const std::string& url);
    void loadHTMLString(const std::string& html, const std::string& baseURL);
    void reload();
    void stopLoading();
    bool isLoading() const { return loading_; }
    bool canGoBack() const { return history_.size() > 1; }
    void goBack();

    const std::string& currentURL() const { return url_; }
    const std::string& pageContent() const { return content_; }

    // Recorded; waits for the page's answer (with the engine off it comes
    // from the script handler, empty without one). Scripts still waiting to
    // be sent go first.
    std::string stringByEvaluatingJavaScriptFromString(const std::string& script);
    // Recorded; runs without waiting for the page. The scripts given while the
    // page is busy with the previous ones go to it together, as one
    // evaluation; the page's height is read with them. Each runs as if given
    // alone, except that its top-level let and const stay within it.
    void evaluateJavaScript(const std::string& script);
    // Runs the script in the page at once, apart from the recorded ones, and
    // hands its answer to `done` (nullopt without the engine or on failure);
    // nothing is recorded and nothing waits. For diagnostics.
    void probeJavaScript(const std::string& script,
                         std::function<void(std::optional<std::string>)> done);
    // When more scripts wait than this, the oldest are dropped (pages that
    // keep only their newest lines need no more). 0: no limit.
    void setMaxWaitingScripts(size_t count) { maxWaiting_ = count; }
    size_t waitingScriptCount() const { return waiting_.size(); }
    // Scripts given without waiting that the page has not yet answered: the
    // page's height read back so far may not count what they added.
    bool hasUnansweredScripts() const { return answered_ < given_; }
    // Runs `done` on the main run loop's thread once the page has answered
    // every script given without waiting so far (at once when it has); later
    // scripts are not waited for. Dropped with the view.
    void whenScriptsAnswered(std::function<void()> done);
    // Scrolls to the end of the page as it is when the scroll runs, so that
    // a page grown since its height was last read (by pictures that came
    // later) still shows its end; the scroll view follows the page. Without
    // the engine: to the end of the scroll view's content.
    void scrollToEnd();
    // The newest scripts evaluated (a bounded window, oldest first) and how
    // many there were in all.
    const std::vector<std::string>& evaluatedScripts() const { return scripts_; }
    uint64_t evaluatedScriptCount() const { return scriptCount_; }
    // Evaluations the page was given, and how many of them the caller waited
    // for.
    uint64_t pageEvaluationCount() const { return pageEvaluations_; }
    uint64_t waitedEvaluationCount() const { return waitedEvaluations_; }
    void setScriptHandler(std::function<std::string(const std::string&)> handler) {
        scriptHandler_ = std::move(handler);
    }

    // The page navigating by itself (a link, or a script setting the
    // location): asks the decision hook; loads the address when allowed.
    bool simulateNavigation(const std::string& url,
                            WebNavigationType type = WebNavigationType::LinkClicked);

    using ContentProvider = std::function<std::optional<std::string>(const std::string& url)>;
    static void setContentProvider(ContentProvider provider);

    // The engine is on unless SHOWROOM_WEB_ENGINE=0 or a call turns it off;
    // it applies to views that load after the change.
    static void setEngineEnabled(bool on);
    static bool engineEnabled();
    // Whether this view's page runs in the engine, and its last picture.
    bool usesEngine() const { return page_ != nullptr; }
    // Where the page's element with this id shows, in the view's coordinates
    // (engine only; nothing when the page has no such element).
    std::optional<Rect> elementFrame(const std::string& elementId);
    ImagePtr enginePicture() const;
    int enginePictureCount() const;

    void layoutSubviews() override;
    void drawRect(gfx::BitmapContext& ctx, const Rect& rect) override;
    std::uint64_t contentSignature() const override;
    void touchesBegan(const TouchSet& touches) override;
    void touchesMoved(const TouchSet& touches) override;
    void touchesEnded(const TouchSet& touches) override;
    void touchesCancelled(const TouchSet& touches) override;

  private:
    struct EngineClient;
    bool startEngine();
    void engineLoad(const std::string& url, const std::optional<std::string>& html,
                    WebNavigationType type, bool record, bool ask);
    void sendPointer(const TouchSet& touches, int kind);
    void mirrorPageHeight();
    std::unique_ptr<EngineClient> engineClient_;
    std::unique_ptr<WebEnginePage> page_;
    std::string decidedURL_;  // already allowed by the hook: not asked again
    void startLoad(const std::string& url, std::optional<std::string> inlineHtml,
                   WebNavigationType type, bool record, bool ask);
    std::shared_ptr<ScrollView> scroll_;
    std::string url_, content_;
    void record(const std::string& script);
    void sendWaiting();
    void pageRested();
    // An evaluation that kept the page this long is followed by as long a
    // rest, up to the longest.
    static constexpr double kPageRestAfterSeconds = 0.02, kLongestPageRestSeconds = 0.25;
    std::vector<std::string> history_, scripts_;
    std::deque<std::string> waiting_;
    size_t maxWaiting_ = 0;
    bool sendPosted_ = false, inFlight_ = false;
    // The page's own scroll being copied into the scroll view: not sent back.
    bool mirroringScroll_ = false;
    // Scripts given without waiting, and how many of them the page answered.
    uint64_t given_ = 0, answered_ = 0;
    void noteAnswered(uint64_t upTo);
    std::vector<std::pair<uint64_t, std::function<void()>>> onAnswered_;
    uint64_t scriptCount_ = 0, pageEvaluations_ = 0, waitedEvaluations_ = 0;
    std::function<std::string(const std::string&)> scriptHandler_;
    bool loading_ = false;
    unsigned generation_ = 0;
};

}  // namespace ui
