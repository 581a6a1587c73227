// A chat page in the real web engine under a steady stream of lines, on the
// real clock: the page follows the lines while they keep coming. It times
// itself, so it runs alone.

#include <gtest/gtest.h>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"
#include "room/ChatWebViewManager.h"

namespace {

struct Loaded : room::ChatWebViewManagerDelegate {
    int loaded = 0;
    bool onInitWebViewCompleted(ui::WebView*) override { return ++loaded, true; }
};

bool RunUntil(const std::function<bool()>& c) {
    return plat::RunLoop::Main().RunUntil(c, 60);
}

}  // namespace

// Lines faster than the scroll's half-second delay: the page follows them
// while they keep coming, not only once they stop.
TEST(ChatPageFollowTest, PageFollowsASteadyStream) {
    plat::RunLoop::Main().BindToCurrentThread();
    ui::WebView::setEngineEnabled(true);
    auto window = std::make_shared<ui::Window>();
    window->makeKeyAndVisible();
    auto web = std::make_shared<ui::WebView>(ui::Rect(0, 0, 320, 300));
    window->addSubview(web);
    Loaded delegate;
    room::ChatWebViewManager mgr(web.get());
    mgr.delegate = &delegate;
    ASSERT_TRUE(RunUntil([&] { return delegate.loaded == 1; }));
    ASSERT_TRUE(web->usesEngine());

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
    mgr.unInit();
    ui::WebView::setEngineEnabled(false);
}
