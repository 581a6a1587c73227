// A chat page in the real web engine under a steady stream of lines, on the
// real clock: the page follows the lines while they keep coming, and the
// newest of a flood shows soon after the page has taken it in. It times
// itself, so it runs alone.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"
#include "room/ChatMessage.h"
#include "room/ChatWebViewManager.h"
#include "tests/room/LoadedChatPage.h"
#include "tests/support/hostile/RawHttpServer.h"

namespace {

using chatpagetest::RunUntil;

// The page's answer to the script, read aside, as the program's own probe
// does: unlike a script waited for, it leaves the page's height the view
// knows as it was.
std::string Look(ui::WebView& web, const std::string& script) {
    auto answer = std::make_shared<std::optional<std::string>>();
    auto done = std::make_shared<bool>(false);
    web.probeJavaScript(script, [answer, done](std::optional<std::string> a) {
        *answer = std::move(a);
        *done = true;
    });
    RunUntil([&] { return *done; });
    return answer->value_or("");
}

// The chat page, loaded.
struct ChatPage : chatpagetest::LoadedChatPage {
    bool Open() {
        return RunUntil([&] { return delegate.loaded == 1; }) && web->usesEngine();
    }
};

}  // namespace

// Lines faster than the scroll's half-second delay: the page follows them
// while they keep coming, not only once they stop.
TEST(ChatPageFollowTest, PageFollowsASteadyStream) {
    ChatPage page;
    ASSERT_TRUE(page.Open());
    auto& web = page.web;
    auto& mgr = *page.mgr;

    // Line n (from 0) lies wholly within the scrolled view.
    auto shown = [&](int n) {
        return web->stringByEvaluatingJavaScriptFromString(
                   "(function(){var l=document.getElementById('list').children[" +
                   std::to_string(n) +
                   "];return !!l&&l.getBoundingClientRect().bottom<=window.innerHeight+1&&"
                   "window.scrollY>0;})()") == "true";
    };
    service::UserInfo from, to;
    from.userId = 5;
    from.nickname = "fan";
    to.userId = -1;
    // Ten lines fill the view; from the fifteenth on, each check looks at the
    // line said a second earlier.
    constexpr int kLines = 25, kFirstCheck = 15, kBehind = 5;
    int said = 0, checks = 0, followed = 0;
    auto& loop = plat::RunLoop::Main();
    const auto timer = loop.AddTimer(0.2, true, [&] {
        if (said >= kLines) return;
        if (said >= kFirstCheck) ++checks, followed += shown(said - kBehind);
        mgr.addChatMessageFromIsNO1ToWithIsPrivate(from, false, to,
                                                   "stream " + std::to_string(said++), false);
    });
    ASSERT_TRUE(RunUntil([&] { return said == kLines; }));
    loop.CancelTimer(timer);
    EXPECT_GE(followed * 2, checks) << followed << " of " << checks;
    // And the last one shortly after the stream.
    EXPECT_TRUE(RunUntil([&] { return shown(kLines - 1); }));
}

// A flood's last lines reach a page still busy with earlier ones; each
// carries an emoticon the page has not shown before, whose picture comes
// after the line was laid out. The newest line must show whole within a
// second of the page's answer, and stay in view once the pictures are in.
TEST(ChatPageFollowTest, NewestLineOfAFloodShowsSoonAfterThePageAnswers) {
    ChatPage page;
    ASSERT_TRUE(page.Open());
    auto& web = page.web;
    auto& mgr = *page.mgr;

    service::UserInfo from, to;
    from.userId = 5;
    from.nickname = "fan";
    to.userId = -1;
    auto say = [&](const std::string& text) {
        mgr.addChatMessageFromIsNO1ToWithIsPrivate(from, false, to,
                                                   room::RenderChatText(1, text).value(), false);
    };
    // A page already scrolled to its end, as during a flood.
    for (int i = 0; i < 30; ++i) say("early " + std::to_string(i));
    ASSERT_TRUE(RunUntil(
        [&] { return !web->hasUnansweredScripts() && Look(*web, "window.scrollY") != "0"; }));
    // The page busy for most of a second; the last lines come meanwhile.
    web->evaluateJavaScript("(function(){var t=Date.now();while(Date.now()-t<800){}})();");
    static const char* const kEmoticons[] = {
        "01good",    "02up",       "03kiss",    "04fil",   "05trick", "06revel",   "07excited",
        "08laugh",   "09indecent", "10badluck", "11drop",  "12grief", "13grimace", "14laughing",
        "15lovely",  "16rage",     "17scare",   "18sleep", "19bye",   "20moving",  "21dizzy",
        "22awesome", "23jiong",    "24snicker", "25doubt", "26guise", "27sorry",   "28nosebleed"};
    const int late = int(std::size(kEmoticons));
    for (int i = 0; i < late; ++i) say("late " + std::to_string(i) + " [x_" + kEmoticons[i] + "]");
    ASSERT_TRUE(RunUntil([&] { return !web->hasUnansweredScripts(); }));
    const auto answered = std::chrono::steady_clock::now();

    const std::string newestShown =
        "(function(){var l=document.getElementById('list').lastElementChild;"
        "var r=l.getBoundingClientRect();return l.textContent==='fan说:late " +
        std::to_string(late - 1) + " '&&r.top>=-1&&r.bottom<=window.innerHeight+1;})()";
    const bool shown =
        plat::RunLoop::Main().RunUntil([&] { return Look(*web, newestShown) == "true"; }, 3);
    const double after =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - answered).count();
    EXPECT_TRUE(shown);
    EXPECT_LE(after, 1.0);
    // Every picture in, the line is still whole in view.
    ASSERT_TRUE(RunUntil([&] {
        return Look(*web,
                    "Array.prototype.every.call(document.images,function(i){return "
                    "i.complete})") == "true";
    }));
    EXPECT_EQ(Look(*web, newestShown), "true");
}

// A gift line whose picture comes from the network after the page took the
// line in (and answered its height): the scroll due after the line goes to
// the page's end as the picture made it, so the whole line shows.
TEST(ChatPageFollowTest, LineWhosePictureComesLateShowsWhole) {
    plat::RunLoop::Main().BindToCurrentThread();
    std::ifstream file(plat::Bundle::Main().PathForResource("images/xr-bg@2x.png"),
                       std::ios::binary);
    const std::string picture{std::istreambuf_iterator<char>(file), {}};
    ASSERT_FALSE(picture.empty());
    testsupport::RawHttpServer server([&](const std::string&, const std::string&) {
        auto answer = testsupport::RawAnswer::Plain(200, picture, "image/png");
        answer.secondsPerPiece = 0.1;
        return answer;
    });
    ASSERT_TRUE(server.Start());
    ChatPage page;
    ASSERT_TRUE(page.Open());
    auto& web = page.web;
    auto& mgr = *page.mgr;

    service::UserInfo from, to;
    from.userId = 5;
    from.nickname = "fan";
    to.userId = 6;
    to.nickname = "star";
    for (int i = 0; i < 30; ++i)
        mgr.addChatMessageFromIsNO1ToWithIsPrivate(from, false, to, "early " + std::to_string(i),
                                                   false);
    ASSERT_TRUE(RunUntil(
        [&] { return !web->hasUnansweredScripts() && Look(*web, "window.scrollY") != "0"; }));
    mgr.addGiftMessageFromToWith(from, to, "1个<img src='" + server.BaseUrl() + "/gift.png'/>");
    ASSERT_TRUE(RunUntil([&] { return !web->hasUnansweredScripts(); }));
    const auto answered = std::chrono::steady_clock::now();
    const std::string wholeInView =
        "(function(){var l=document.getElementById('list').lastElementChild;"
        "var i=l.querySelector('img');var r=l.getBoundingClientRect();"
        "return i.naturalHeight===80&&r.top>=-1&&r.bottom<=window.innerHeight+1;})()";
    EXPECT_TRUE(
        plat::RunLoop::Main().RunUntil([&] { return Look(*web, wholeInView) == "true"; }, 3));
    EXPECT_LE(std::chrono::duration<double>(std::chrono::steady_clock::now() - answered).count(),
              1.0);
}
