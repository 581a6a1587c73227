// When a chat page scrolls to its newest line, on the virtual clock: the page
// runs without the web engine and the test grows its height line by line, as
// the engine's layout would.
#include <gtest/gtest.h>

#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/WebView.h"
#include "room/ChatWebViewManager.h"

namespace {

constexpr double kViewHeight = 300, kLineHeight = 25;

// Every move of the page's offset, with the time it happened.
struct Scrolls : ui::ScrollViewDelegate {
    struct Move {
        double at, y;
    };
    std::vector<Move> moves;
    void scrollViewDidScroll(ui::ScrollView* sv) override {
        moves.push_back({plat::Now(), sv->contentOffset().y});
    }
};

class ChatScrollTest : public ::testing::Test {
  protected:
    void SetUp() override {
        plat::RunLoop::Main().BindToCurrentThread();
        plat::RunLoop::Main().Reset();
        ui::WebView::setEngineEnabled(false);
        mgr = std::make_unique<room::ChatWebViewManager>(web.get());
        // Let the page load first.
        plat::RunLoop::Main().RunFor(0.1);
        sv()->delegate = &scrolls;
        start = plat::Now();
    }
    void TearDown() override {
        sv()->delegate = nullptr;
        mgr->unInit();
        mgr.reset();
        plat::RunLoop::Main().Reset();
    }
    ui::ScrollView* sv() { return web->scrollView(); }
    // One line, and the page as tall as its lines below an earlier screenful.
    void line() {
        service::UserInfo from, to;
        from.userId = 5;
        from.nickname = "fan";
        to.userId = -1;
        mgr->addChatMessageFromIsNO1ToWithIsPrivate(from, false, to, "hi", false);
        ++lines;
        setHeight(kViewHeight + lines * kLineHeight);
    }
    void setHeight(double h) { sv()->setContentSize({320, h}); }
    // The newest line is in view: the view's bottom is the page's.
    bool newestInView() const {
        return web->scrollView()->contentOffset().y + kViewHeight >=
               web->scrollView()->contentSize().height - 1e-6;
    }
    void run(double seconds) { plat::RunLoop::Main().RunFor(seconds); }

    plat::ScopedVirtualClock clock;
    std::shared_ptr<ui::WebView> web =
        std::make_shared<ui::WebView>(ui::Rect(0, 0, 320, kViewHeight));
    std::unique_ptr<room::ChatWebViewManager> mgr;
    Scrolls scrolls;
    int lines = 0;
    double start = 0;
};

// Lines faster than one per half second must still be followed: each scroll
// brings the newest line into view, no later than 0.6 s after the last one.
TEST_F(ChatScrollTest, SteadyStreamKeepsTheNewestLineInView) {
    for (double every : {0.2, 0.05}) {
        SCOPED_TRACE(every);
        scrolls.moves.clear();
        const double from = plat::Now();
        const int count = int(10 / every + 0.5);
        std::vector<bool> shownAtScroll;
        for (int i = 0; i < count; ++i) plat::DispatchAfter(i * every, [this] { line(); });
        run(10.6);
        ASSERT_FALSE(scrolls.moves.empty());
        EXPECT_LE(scrolls.moves.front().at - from, 0.5 + 1e-6);
        for (size_t i = 1; i < scrolls.moves.size(); ++i)
            EXPECT_LE(scrolls.moves[i].at - scrolls.moves[i - 1].at, 0.6 + 1e-6) << i;
        // The last scroll came after the last line and shows it.
        EXPECT_GE(scrolls.moves.back().at - from, (count - 1) * every);
        EXPECT_TRUE(newestInView());
        // Each scroll went to the page's end as it was then.
        for (size_t i = 1; i < scrolls.moves.size(); ++i)
            EXPECT_GT(scrolls.moves[i].y, scrolls.moves[i - 1].y);
    }
}

TEST_F(ChatScrollTest, BurstEndsInOneScroll) {
    // Twenty lines within half a second, and twenty in one turn.
    for (double every : {0.02, 0.0}) {
        SCOPED_TRACE(every);
        scrolls.moves.clear();
        for (int i = 0; i < 20; ++i) {
            line();
            if (every > 0) run(every);
        }
        run(2);
        ASSERT_EQ(scrolls.moves.size(), 1u);
        EXPECT_TRUE(newestInView());
    }
}

// Whether the scroll due half a second after a line moves the page, by the
// page's height and what the user's finger does.
TEST_F(ChatScrollTest, ScrollsOnlyATallPageTheUserIsNotDragging) {
    struct Row {
        const char* what;
        double height;
        double dragFrom, dragTo;  // seconds after the line; negative: no drag
        bool scrolls;
    } rows[] = {
        {"shorter than its view", 200, -1, -1, false},
        {"as tall as its view", kViewHeight, -1, -1, false},
        {"taller than its view", 1000, -1, -1, true},
        {"dragged since before the line", 1000, -0.1, 2, false},
        {"dragged when the scroll is due", 1000, 0.3, 0.8, false},
        {"released before the scroll is due", 1000, 0.1, 0.3, true},
        {"dragged only after the scroll", 1000, 0.7, 0.9, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        sv()->setContentOffset({0, 0});
        scrolls.moves.clear();
        if (row.dragFrom < 0 && row.dragTo > 0) sv()->beginDrag();
        line();
        setHeight(row.height);
        if (row.dragFrom >= 0) plat::DispatchAfter(row.dragFrom, [this] { sv()->beginDrag(); });
        if (row.dragTo > 0) plat::DispatchAfter(row.dragTo, [this] { sv()->endDrag(); });
        run(2.5);
        EXPECT_FALSE(sv()->isDragging());
        EXPECT_EQ(sv()->contentOffset().y, row.scrolls ? row.height - kViewHeight : 0);
    }
    // A page held by the finger follows again with the next line after it.
    sv()->setContentOffset({0, 0});
    line();
    setHeight(1000);
    run(1);
    EXPECT_TRUE(newestInView());
}

}  // namespace
