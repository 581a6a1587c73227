// Web views over the real web engine, drawn off screen: pages paint into the
// view tree, scripts answer with the page's results, the decision hook sees
// the page's own navigations, and a tap in the drawn page reaches it.

#include <gtest/gtest.h>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Render.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"

using namespace ui;

namespace {

struct Recorder : WebViewDelegate {
    std::vector<std::pair<std::string, WebNavigationType>> asked;
    int finished = 0, failed = 0;
    std::string refuse;  // a text in addresses to refuse
    std::optional<bool> webViewShouldStartLoadWithRequest(WebView*, const std::string& url,
                                                          WebNavigationType type) override {
        asked.emplace_back(url, type);
        return refuse.empty() || url.find(refuse) == std::string::npos;
    }
    void webViewDidFinishLoad(WebView*) override { ++finished; }
    void webViewDidFailLoadWithError(WebView*, int, const std::string&) override { ++failed; }
};

class WebEngineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        plat::RunLoop::Main().BindToCurrentThread();
        WebView::setEngineEnabled(true);
        window = std::make_shared<Window>();
        window->makeKeyAndVisible();
        web = std::make_shared<WebView>(Rect(0, 0, 300, 200));
        web->delegate = &recorder;
        window->addSubview(web);
    }
    void TearDown() override {
        web->delegate = nullptr;
        web.reset();
        window.reset();
        WebView::setEngineEnabled(false);
    }
    bool RunUntil(const std::function<bool()>& c, double t = 60) {
        return plat::RunLoop::Main().RunUntil(c, t);
    }
    // Loads the page and waits for it and for a picture painted after it.
    void Load(const std::string& html) {
        web->loadHTMLString(html, "http://127.0.0.1/page.html");
        ASSERT_TRUE(RunUntil([&] { return recorder.finished > 0; }));
        ASSERT_TRUE(web->usesEngine());
        ASSERT_TRUE(RunUntil([&] { return Painted(0, 0, 0xFF0000FFu); }));
    }
    // Whether the view tree, drawn, shows the colour at the point.
    bool Painted(int x, int y, uint32_t rgba) {
        ImagePtr img = RenderView(window.get());
        return img && img->PixelAt(x + 1, y + 1) == rgba;
    }

    Recorder recorder;
    std::shared_ptr<Window> window;
    std::shared_ptr<WebView> web;
};

const char* kPage = R"HTML(<html><body style="margin:0">
<div id="mark" style="position:absolute;left:0;top:0;width:40px;height:40px;background:#f00"></div>
<div id="link" style="position:absolute;left:100px;top:100px;width:80px;height:40px;background:#00f"
 onclick="location.href='app://clicked/' + (1 + 2)"></div>
<script>function paint(c) { document.getElementById('mark').style.background = c; return 'ok:' + c; }</script>
</body></html>)HTML";

}  // namespace

TEST_F(WebEngineTest, PageIsDrawnAndScriptsAnswerAndRepaint) {
    Load(kPage);
    EXPECT_TRUE(Painted(60, 60, 0xFFFFFFFFu) || Painted(60, 60, 0));  // page background
    EXPECT_TRUE(Painted(110, 110, 0x0000FFFFu));
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("paint('#0f0')"), "ok:#0f0");
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("6 * 7"), "42");
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("undefined"), "");
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("no_such_function()"), "");
    EXPECT_TRUE(RunUntil([&] { return Painted(10, 10, 0x00FF00FFu); }));
    EXPECT_EQ(web->evaluatedScripts().size(), 4u);
}

TEST_F(WebEngineTest, TapInTheDrawnPageNavigatesThroughTheHook) {
    recorder.refuse = "app://clicked";
    Load(kPage);
    recorder.asked.clear();
    TapAt(window.get(), {140, 120});
    ASSERT_TRUE(RunUntil([&] { return !recorder.asked.empty(); }));
    EXPECT_EQ(recorder.asked.back().first, "app://clicked/3");
    EXPECT_EQ(recorder.asked.back().second, WebNavigationType::Other);  // a script's navigation
    // Refused: the page stays.
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("typeof paint"), "function");
    EXPECT_EQ(recorder.failed, 0);
}

TEST_F(WebEngineTest, LinkClicksAndResizesReachThePage) {
    recorder.refuse = "/next";
    Load(std::string(kPage) + R"HTML(<a id="a" href="http://127.0.0.1/next"
        style="position:absolute;left:0;top:150px;width:100px;height:30px;display:block;background:#ff0">x</a>)HTML");
    TapAt(window.get(), {20, 160});
    ASSERT_TRUE(RunUntil([&] {
        return !recorder.asked.empty() &&
               recorder.asked.back().first.find("/next") != std::string::npos;
    }));
    EXPECT_EQ(recorder.asked.back().second, WebNavigationType::LinkClicked);
    web->setFrame(Rect(0, 0, 500, 300));
    web->layoutIfNeeded();
    EXPECT_TRUE(RunUntil(
        [&] { return web->stringByEvaluatingJavaScriptFromString("innerWidth") == "500"; }));
}

TEST_F(WebEngineTest, ScriptsThatNeedNoAnswerGoTogetherWithoutWaiting) {
    Load(kPage);
    web->stringByEvaluatingJavaScriptFromString(
        "var seen = []; document.body.style.height = '20px'");
    const uint64_t sent = web->pageEvaluationCount(), waited = web->waitedEvaluationCount();
    // A failing script and one that does not parse leave the others be; a
    // quote, a backslash and a line break reach the page unchanged.
    web->evaluateJavaScript("seen.push(1);");
    web->evaluateJavaScript("no_such_function();");
    web->evaluateJavaScript("seen.push(2");
    web->evaluateJavaScript("seen.push('a\"b\\\\c');\nvar later = 3;");
    web->evaluateJavaScript("seen.push(later); document.body.style.height = '900px';");
    EXPECT_EQ(web->pageEvaluationCount(), sent);  // nothing sent within the turn
    ASSERT_TRUE(RunUntil([&] { return web->scrollView()->contentSize().height >= 900; }));
    EXPECT_EQ(web->pageEvaluationCount(), sent + 1);
    EXPECT_EQ(web->waitedEvaluationCount(), waited);
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("JSON.stringify(seen)"),
              "[1,\"a\\\"b\\\\c\",3]");

    // A script waited for goes after those still waiting, and the bound keeps
    // only the newest.
    web->setMaxWaitingScripts(2);
    for (int i = 0; i < 5; ++i)
        web->evaluateJavaScript("seen.push(" + std::to_string(10 + i) + ");");
    EXPECT_EQ(web->waitingScriptCount(), 2u);
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("JSON.stringify(seen)"),
              "[1,\"a\\\"b\\\\c\",3,13,14]");
    EXPECT_EQ(web->evaluatedScriptCount(), 13u);
}

TEST_F(WebEngineTest, APageSlowOverItsScriptsRestsBeforeTheNext) {
    Load(kPage);
    web->stringByEvaluatingJavaScriptFromString("var ends = [], starts = [];");
    const uint64_t sent = web->pageEvaluationCount();
    // 80 ms of work in the page; the next script comes while it runs.
    web->evaluateJavaScript(
        "var t = Date.now(); while (Date.now() - t < 80); ends.push(Date.now());");
    ASSERT_TRUE(RunUntil([&] { return web->pageEvaluationCount() == sent + 1; }));
    web->evaluateJavaScript("starts.push(Date.now()); document.body.style.height = '900px';");
    ASSERT_TRUE(RunUntil([&] { return web->scrollView()->contentSize().height >= 900; }));
    EXPECT_EQ(web->pageEvaluationCount(), sent + 2);
    // The page had at least as long to itself as the scripts kept it busy.
    EXPECT_GE(std::atof(web->stringByEvaluatingJavaScriptFromString("starts[0] - ends[0]").c_str()),
              79);
}

// Scripts given without waiting are answered together; a caller told when
// the page has answered them finds the page's height as they left it, and a
// scroll to the end goes to the page's end as it is then, though the page
// grew after its height was last read.
TEST_F(WebEngineTest, AnsweredScriptsAndTheScrollToThePagesOwnEnd) {
    Load(kPage);
    bool told = false;
    web->whenScriptsAnswered([&] { told = true; });
    EXPECT_TRUE(told);  // nothing unanswered: at once

    told = false;
    double heightWhenTold = 0;
    web->evaluateJavaScript("var t = Date.now(); while (Date.now() - t < 100);");
    web->evaluateJavaScript("document.body.style.height = '900px';");
    EXPECT_TRUE(web->hasUnansweredScripts());
    web->whenScriptsAnswered([&] {
        told = true;
        heightWhenTold = web->scrollView()->contentSize().height;
    });
    EXPECT_FALSE(told);
    ASSERT_TRUE(RunUntil([&] { return told; }));
    EXPECT_FALSE(web->hasUnansweredScripts());
    EXPECT_EQ(heightWhenTold, 900);

    // Grown behind the view's back: it still knows the old height.
    bool grown = false;
    web->probeJavaScript("document.body.style.height = '2000px'; 1",
                         [&](std::optional<std::string>) { grown = true; });
    ASSERT_TRUE(RunUntil([&] { return grown; }));
    EXPECT_EQ(web->scrollView()->contentSize().height, 900);
    web->scrollToEnd();
    ASSERT_TRUE(RunUntil([&] { return web->scrollView()->contentOffset().y == 1800; }));
    EXPECT_EQ(web->scrollView()->contentSize().height, 2000);
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString("window.scrollY"), "1800");
}
