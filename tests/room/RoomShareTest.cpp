// The room's share button and panel: who may share, the screenshot held while
// the panel is open, and what a target button hands to the share targets.
#include "platform/ui/Render.h"
#include "tests/room/RoomScreenSupport.h"
#include "tests/room/ShownText.h"

namespace {

struct Shared {
    int tag, roomId;
    std::string nickName;
    gfx::ImagePtr screenshot;
};

struct RecordingSharer : room::RoomSharer {
    std::vector<Shared>* log;
    explicit RecordingSharer(std::vector<Shared>* l) : log(l) {}
    void shareToTarget(int tag, int roomId, const std::string& nickName,
                       const gfx::ImagePtr& screenshot) override {
        log->push_back({tag, roomId, nickName, screenshot});
    }
};

class RoomShareTest : public roomtest::RoomScreenTest {
  protected:
    void SetUp() override {
        RoomScreenTest::SetUp();
        auto& rs = room::RoomServices::shared();
        rs.makeSharer = [this](RUXOBaseViewController*, std::function<void()> close) {
            closePanel = std::move(close);
            return std::make_shared<RecordingSharer>(&shared);
        };
    }
    // Opens the share panel and waits for it.
    void OpenPanel() {
        screen->shareBtn->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
        ASSERT_TRUE(Pump([&] { return screen->noticeView != nullptr; }));
    }
    ui::Control* Target(int tag) {
        for (auto& b : screen->shareView->subviews())
            if (b->tag() == tag) return dynamic_cast<ui::Control*>(b.get());
        return nullptr;
    }
    std::vector<Shared> shared;
    std::function<void()> closePanel;
};

TEST_F(RoomShareTest, AGuestGetsTheLoginPromptInstead) {
    MakeScreen();
    screen->shareBtn->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    EXPECT_EQ(prompts, std::vector<std::string>{"prompt"});
    EXPECT_FALSE(screen->noticeView);
    EXPECT_FALSE(screen->screenShotImage);
}

TEST_F(RoomShareTest, ThePanelHoldsAScreenshotUntilItCloses) {
    LogIn(5, "t5");
    MakeScreen();
    screen->shareBtn->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    EXPECT_FALSE(screen->shareBtn->isEnabled());
    EXPECT_TRUE(screen->isLoadingShown());
    ASSERT_TRUE(Pump([&] { return screen->noticeView != nullptr; }));
    EXPECT_TRUE(screen->shareBtn->isEnabled());
    EXPECT_FALSE(screen->isLoadingShown());
    EXPECT_EQ(screen->noticeView->noticeMode, 8);
    EXPECT_EQ(screen->noticeView->titleLabel->text(), "分享给好友");
    ASSERT_TRUE(screen->screenShotImage);
    EXPECT_EQ(screen->screenShotImage->PixelWidth(), 800);
    EXPECT_EQ(screen->screenShotImage->PixelHeight(), 600);
    // What the user sees: the panel's title over the room.
    EXPECT_FALSE(ui::WritePicture(screen->view(), "room-share-panel").empty());
    EXPECT_TRUE(roomtest::ShowsText(screen->view(), "分享给好友"));

    // A target gets the room, the performer and the picture; its end closes
    // the panel and lets the picture go.
    auto shot = screen->screenShotImage;
    Target(1)->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    ASSERT_EQ(shared.size(), 1u);
    EXPECT_EQ(shared[0].tag, 1);
    EXPECT_EQ(shared[0].roomId, 88);
    EXPECT_EQ(shared[0].nickName, "Lan");
    EXPECT_EQ(shared[0].screenshot, shot);
    ASSERT_TRUE(closePanel);
    closePanel();
    EXPECT_FALSE(screen->noticeView);
    EXPECT_FALSE(screen->screenShotImage);

    // Cancel and a tap outside the panel release it too.
    OpenPanel();
    screen->clickedCancelButton(screen->noticeView.get());
    EXPECT_FALSE(screen->screenShotImage);
    OpenPanel();
    screen->clickedCancelButtonByOutContentView(screen->noticeView.get());
    EXPECT_FALSE(screen->screenShotImage);
}

}  // namespace
