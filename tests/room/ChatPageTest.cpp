// The chat page in the real web engine: a line appended through the page's
// script is drawn where the page lays it out, and a tap on the sender's name
// in the drawn page reaches the manager's delegate.

#include <gtest/gtest.h>

#include <chrono>

#include <nlohmann/json.hpp>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Render.h"
#include "platform/ui/Window.h"
#include "room/ChatMessage.h"
#include "room/ChatWebViewManager.h"
#include "tests/room/LoadedChatPage.h"
#include "tests/room/PixelCount.h"

namespace {

using chatpagetest::Delegate;
using chatpagetest::RunUntil;
using roomtest::CountNear;

}  // namespace

TEST(ChatPageTest, AppendedLineIsDrawnAndItsNameIsClickable) {
    plat::RunLoop::Main().BindToCurrentThread();
    ui::WebView::setEngineEnabled(true);
    auto window = std::make_shared<ui::Window>();
    window->makeKeyAndVisible();
    auto root = std::make_shared<ui::View>(ui::Rect(0, 0, 320, 300));
    root->setBackgroundColor(ui::Color::White());
    window->addSubview(root);
    auto web = std::make_shared<ui::WebView>(ui::Rect(0, 0, 320, 300));
    root->addSubview(web);
    Delegate delegate;
    room::ChatWebViewManager mgr(web.get());
    mgr.delegate = &delegate;
    ASSERT_TRUE(RunUntil([&] { return delegate.loaded == 1; }));
    ASSERT_TRUE(web->usesEngine());

    service::UserInfo from, to;
    from.userId = 77;
    from.nickname = "我";
    to.userId = -1;
    mgr.addChatMessageFromIsNO1ToWithIsPrivate(from, false, to, "hello there", false);
    // Where the page put the sender's name, in the view's points.
    std::string rect = web->stringByEvaluatingJavaScriptFromString(
        "JSON.stringify(document.querySelector('.android_from').getBoundingClientRect())");
    auto j = nlohmann::json::parse(rect, nullptr, false);
    ASSERT_TRUE(j.is_object()) << rect;
    const ui::Rect name(j["left"].get<double>(), j["top"].get<double>(), j["width"].get<double>(),
                        j["height"].get<double>());
    ASSERT_GT(name.Width(), 5);
    const ui::Rect line(0, name.Y(), 320, name.Height());
    const ui::Rect below(0, name.Y() + name.Height() + 20, 320, 60);
    // The name in the page's link colour, the text after it in black.
    ASSERT_TRUE(RunUntil([&] {
        ui::ImagePtr img = ui::RenderView(root.get());
        return CountNear(*img, name, 0x2a6fc9) > 5 && CountNear(*img, line, 0x000000) > 20;
    }));
    ui::ImagePtr img = ui::RenderView(root.get());
    EXPECT_EQ(CountNear(*img, below, 0x000000), 0);  // one line only

    ASSERT_TRUE(ui::TapAt(root.get(), name.Center()));
    ASSERT_TRUE(RunUntil([&] { return !delegate.clicked.empty(); }));
    EXPECT_EQ(delegate.clicked[0], (std::pair<int, std::string>{77, "我"}));
    // The page was not replaced by the click.
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString(
                  "document.querySelectorAll('.android_item_div').length"),
              "1");
    mgr.unInit();
    ui::WebView::setEngineEnabled(false);
}

namespace {

// The chat page with a script runner and a sender.
struct LoadedPage : chatpagetest::LoadedChatPage {
    std::string eval(const std::string& js) {
        return web->stringByEvaluatingJavaScriptFromString(js);
    }
    void say(const std::string& text) {
        service::UserInfo from, to;
        from.userId = 5;
        from.nickname = "fan";
        to.userId = -1;
        mgr->addChatMessageFromIsNO1ToWithIsPrivate(from, false, to, text, false);
    }
};

}  // namespace

TEST(ChatPageTest, PageKeepsOnlyTheNewestLines) {
    LoadedPage page;
    ASSERT_TRUE(RunUntil([&] { return page.delegate.loaded == 1; }));
    ASSERT_TRUE(page.web->usesEngine());
    // In two turns, so that the page itself sees more than it keeps.
    for (int i = 0; i < 300; ++i) page.say("line " + std::to_string(i));
    ASSERT_TRUE(RunUntil([&] { return page.web->waitingScriptCount() == 0; }));
    for (int i = 300; i < 700; ++i) page.say("line " + std::to_string(i));
    page.mgr->addSystemMessageAndAddition("notice last", std::nullopt);
    EXPECT_EQ(page.eval("document.getElementById('list').childElementCount"),
              std::to_string(room::ChatWebViewManager::kMaxPageLines));
    EXPECT_EQ(page.eval("document.querySelector('#list > div').textContent"), "fan说:line 201");
    EXPECT_EQ(page.eval("document.getElementById('list').lastElementChild.textContent"),
              "notice last");
    page.mgr->clear();
    EXPECT_EQ(page.eval("document.getElementById('list').childElementCount"), "0");
}

TEST(ChatPageTest, AnimatedEmoticonsHoldStill) {
    LoadedPage page;
    ASSERT_TRUE(RunUntil([&] { return page.delegate.loaded == 1; }));
    const std::string moving = "document.querySelectorAll('#list img[src$=\".gif\"]').length";
    // Still pictures that have loaded.
    const std::string still =
        "Array.prototype.filter.call(document.querySelectorAll('#list img'), function (i) {"
        " return /-still\\.png$/.test(i.src) && i.complete && i.naturalWidth > 0; }).length";

    // After a few loops.
    page.say("hi <img src='01good.gif'/>");
    EXPECT_EQ(page.eval(moving), "1");
    ASSERT_TRUE(RunUntil([&] { return page.eval(still) == "1"; }));
    EXPECT_EQ(page.eval(moving), "0");

    // At once when scrolled out of sight, long before its loops are over.
    page.eval("STILL_AFTER_MS = 1e9;");
    page.say("again <img src='02up.gif'/>");
    ASSERT_TRUE(RunUntil([&] {
        return page.eval(
                   "(function(){var i=document.querySelectorAll('#list img')[1];"
                   "return !!(i && i.complete && i.seen);})()") == "true";
    }));
    for (int i = 0; i < 60; ++i) page.say("filler " + std::to_string(i));
    page.eval("window.scrollTo(0, document.documentElement.scrollHeight);");
    ASSERT_TRUE(RunUntil([&] { return page.eval(still) == "2"; }));
    EXPECT_EQ(page.eval(moving), "0");
}

TEST(ChatPageTest, AThousandAppendsInOneTurnDoNotWaitForThePage) {
    LoadedPage page;
    ASSERT_TRUE(RunUntil([&] { return page.delegate.loaded == 1; }));
    page.say("first");
    const uint64_t sent = page.web->pageEvaluationCount();
    const uint64_t waited = page.web->waitedEvaluationCount();
    for (int i = 0; i < 1000; ++i) page.say("burst " + std::to_string(i));
    EXPECT_EQ(page.web->waitedEvaluationCount(), waited);
    EXPECT_LE(page.web->pageEvaluationCount(), sent + 1);
    EXPECT_EQ(page.web->evaluatedScriptCount(), 1001u);
    EXPECT_LE(page.web->evaluatedScripts().size(), 512u);
    // The next turn hands the page all of them (the newest it keeps) at once.
    ASSERT_TRUE(RunUntil([&] { return page.web->waitingScriptCount() == 0; }));
    EXPECT_EQ(page.web->pageEvaluationCount(), sent + 1);
    EXPECT_EQ(page.eval("document.getElementById('list').lastElementChild.textContent"),
              "fan说:burst 999");
    EXPECT_EQ(page.eval("document.getElementById('list').childElementCount"),
              std::to_string(room::ChatWebViewManager::kMaxPageLines));
}

// A quiet page scrolled to its newest line draws nothing more: the page shows
// no scroll bar of its own (the engine kept animating one, sending a new
// picture every frame for as long as the room stayed open).
TEST(ChatPageTest, AScrolledPageGoesQuiet) {
    LoadedPage page;
    ASSERT_TRUE(RunUntil([&] { return page.delegate.loaded == 1; }));
    for (int i = 0; i < 40; ++i) page.say("line " + std::to_string(i) + " [x_01good]");
    ASSERT_TRUE(RunUntil([&] { return page.web->waitingScriptCount() == 0; }));
    // The manager scrolls to the newest line half a second after a burst.
    ASSERT_TRUE(RunUntil([&] { return page.eval("window.scrollY") != "0"; }));
    // No new picture for a second, within the usual wait.
    auto& loop = plat::RunLoop::Main();
    int seen = page.web->enginePictureCount();
    auto since = std::chrono::steady_clock::now();
    const bool quiet = loop.RunUntil(
        [&] {
            const auto now = std::chrono::steady_clock::now();
            if (page.web->enginePictureCount() != seen) {
                seen = page.web->enginePictureCount();
                since = now;
            }
            return now - since > std::chrono::seconds(1);
        },
        60);
    EXPECT_TRUE(quiet) << page.web->enginePictureCount() << " pictures";
}

// The page takes a while over the newest line: the scroll due half a second
// after it still finds the page's old height, and the line comes into view
// once the page has answered.
TEST(ChatPageTest, NewestLineOfABusyPageComesIntoView) {
    LoadedPage page;
    ASSERT_TRUE(RunUntil([&] { return page.delegate.loaded == 1; }));
    for (int i = 0; i < 20; ++i) page.say("line " + std::to_string(i));
    ASSERT_TRUE(RunUntil(
        [&] { return !page.web->hasUnansweredScripts() && page.eval("window.scrollY") != "0"; }));
    page.say("newest");
    page.web->evaluateJavaScript("(function(){var t=Date.now();while(Date.now()-t<1500){}})();");
    // Nothing here may wait for the page while it is busy.
    ASSERT_TRUE(RunUntil([&] { return !page.web->hasUnansweredScripts(); }));
    // Within the half seconds of a few more looks.
    EXPECT_TRUE(plat::RunLoop::Main().RunUntil(
        [&] {
            return page.eval(
                       "(function(){var l=document.getElementById('list').lastElementChild;"
                       "return l.textContent==='fan说:newest'&&"
                       "l.getBoundingClientRect().bottom<=window.innerHeight+1;})()") == "true";
        },
        5));
}

// An emoticon takes its place before its picture comes: a line laid out
// while the picture is still on its way (here one that never comes) is as
// tall as one whose picture is in, so the end the page was scrolled to stays
// its end when the pictures arrive.
TEST(ChatPageTest, AnEmoticonLineIsAsTallBeforeItsPictureComes) {
    LoadedPage page;
    ASSERT_TRUE(RunUntil([&] { return page.delegate.loaded == 1; }));
    page.say(room::RenderChatText(1, "in [x_01good]").value());
    page.say(room::RenderChatText(1, "missing [x_99missing]").value());
    ASSERT_TRUE(RunUntil([&] { return page.web->waitingScriptCount() == 0; }));
    ASSERT_TRUE(RunUntil([&] {
        return page.eval("document.querySelector('img[src=\"01good.gif\"]').naturalWidth") == "24";
    }));
    const std::string lines = "document.getElementById('list').children";
    EXPECT_EQ(page.eval(lines + "[1].querySelector('img').naturalWidth"), "0");
    EXPECT_EQ(page.eval(lines + "[0].getBoundingClientRect().height"),
              page.eval(lines + "[1].getBoundingClientRect().height"));
}

// A line of 5,000 emoticon codes reaches the page with the bounded number of
// pictures; the rest of it shows as text, cut short.
TEST(ChatPageTest, ThousandsOfEmoticonsShowAsFewPictures) {
    LoadedPage page;
    ASSERT_TRUE(RunUntil([&] { return page.delegate.loaded == 1; }));
    std::string codes;
    for (int i = 0; i < 5000; ++i) codes += "[x_01good]";
    page.say(room::RenderChatText(1, codes).value());
    page.say("after");
    ASSERT_TRUE(RunUntil([&] { return page.web->waitingScriptCount() == 0; }));
    const std::string line = "document.getElementById('list').children[0]";
    EXPECT_EQ(page.eval(line + ".querySelectorAll('img').length"),
              std::to_string(room::ChatWebViewManager::kMaxLineEmoticons));
    const std::string text = page.eval(line + ".textContent");
    EXPECT_NE(text.find("[x_01good][x_01good]"), std::string::npos);
    EXPECT_LT(text.size(), room::ChatWebViewManager::kMaxLineBytes);
    EXPECT_EQ(text.substr(text.size() - 3), "…");
    EXPECT_EQ(page.eval("document.getElementById('list').lastElementChild.textContent"),
              "fan说:after");
}
