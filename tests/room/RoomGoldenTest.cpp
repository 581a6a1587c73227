// The room as a viewer sees it: the performer's picture in the video area and
// chat lines on the public page drawn by the web engine, compared with the
// golden picture of the room.

#include "platform/ui/Render.h"
#include "player/VideoView.h"
#include "tests/room/RoomScreenSupport.h"
#include "tests/support/golden/Golden.h"

namespace {

using roomtest::RoomScreenTest;

// Eight vertical colour bars: a fixed picture in place of decoded video.
std::shared_ptr<const VideoImage> ColourBars(int w, int h) {
    static const uint8_t kBars[8][3] = {{235, 235, 235}, {235, 235, 16}, {16, 235, 235},
                                        {16, 235, 16},   {235, 16, 235}, {235, 16, 16},
                                        {16, 16, 235},   {16, 16, 16}};
    auto img = std::make_shared<VideoImage>();
    img->width = w;
    img->height = h;
    img->pixels.resize(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t* c = kBars[x * 8 / w];
            uint8_t* p = &img->pixels[(size_t(y) * w + x) * 4];
            p[0] = c[0], p[1] = c[1], p[2] = c[2], p[3] = 255;
        }
    return img;
}

struct PicturePlayer : room::RoomStreamPlayer {
    VideoView* view;
    explicit PicturePlayer(VideoView* v) : view(v) {}
    void playVideo(const std::string&) override {
        view->setImageForUpdate(ColourBars(320, 240));
        view->updateView();
    }
    void stopVideo() override {}
};

std::shared_ptr<service::UserInfo> User(int id, const std::string& name) {
    auto u = std::make_shared<service::UserInfo>();
    u->userId = id;
    u->nickname = name;
    return u;
}

// Dark pixels (text) inside a view, as drawn in the window's picture.
bool HasText(ui::Window* window, ui::View* view) {
    ui::ImagePtr img = ui::RenderView(window);
    const ui::Rect r = view->convertRectToView(view->bounds(), window);
    for (int y = int(r.Y()); y < int(r.MaxY()); ++y)
        for (int x = int(r.X()); x < int(r.MaxX()); ++x) {
            const uint32_t p = img->PixelAt(x, y);
            if (((p >> 24) & 255) < 80 && ((p >> 16) & 255) < 80 && ((p >> 8) & 255) < 80)
                return true;
        }
    return false;
}

class RoomGoldenTest : public RoomScreenTest {
  protected:
    RoomGoldenTest() : RoomScreenTest(false) {}
    void SetUp() override {
        ui::WebView::setEngineEnabled(true);
        RoomScreenTest::SetUp();
        room::RoomServices::shared().makePlayer = [](VideoView* v) {
            return std::make_unique<PicturePlayer>(v);
        };
    }
    void TearDown() override {
        RoomScreenTest::TearDown();
        ui::WebView::setEngineEnabled(false);
    }
    testsupport::GoldenScene scene;
};

}  // namespace

TEST_F(RoomGoldenTest, RoomWithChatAndVideo) {
    LogIn(1001, "tok");
    Enter();
    ASSERT_TRUE(screen->chatWebView->usesEngine());
    chat.Push(
        R"({"MsgTag":10010204,"roomOwner":{"userInfo":{"userId":88,"nickname":"Lan","actorLevel":5}}})");
    ASSERT_TRUE(Pump([&] { return screen->msgToArray.size() == 2; }));
    chat.Push(R"({"MsgTag":10010210,"mediaAddress":"rtmp://media.example/live/88"})");
    ASSERT_TRUE(Pump([&] { return screen->videoView->framesShown() > 0; }));
    const auto everyone = User(-1, "所有人");
    screen->onReceiveChatMsgFromRankToWithChatType(std::string("晚上好"), User(7, "晴天"), 0,
                                                   everyone, 0);
    screen->onReceiveChatMsgFromRankToWithChatType(std::string("再来一首吧"), User(9, "星星"), 0,
                                                   everyone, 0);
    ASSERT_TRUE(Pump([&] { return HasText(window.get(), screen->chatWebView.get()); }, 30));
    // The page draws its lines a frame or two after the first text appears.
    plat::RunLoop::Main().RunFor(0.5);
    EXPECT_FALSE(ui::WritePicture(window.get(), "room_chat_video").empty());
    EXPECT_TRUE(testsupport::MatchesGolden(window.get(), "room_chat_video"));
}
