// The demo service's rooms, entered by the room screen: each room's header,
// notice, gifts and show name that room's own performer, not another's.
#include "room/views/MarqueeLabel.h"
#include "tests/room/RoomScreenSupport.h"
#include "tools/demo-service/DemoChat.h"
#include "tools/demo-service/DemoData.h"

namespace {

using nlohmann::json;

// On the real clock: the demo pushes its frames when it likes, and a virtual
// clock would run past them.
class RoomDemoTest : public roomtest::RoomScreenTest {
  protected:
    RoomDemoTest() : RoomScreenTest(false) {}
};

// The hall's first three rooms, as the tiles and the live notice open them.
const struct DemoRoom {
    int roomId;
    const char* performer;
} kRooms[] = {{100100, "小鱼儿"}, {100101, "晴天"}, {100102, "糖糖"}, {100113, "晴天"}};

TEST_F(RoomDemoTest, EveryShowFrameNamesTheRoomsPerformer) {
    for (const auto& room : kRooms) {
        SCOPED_TRACE(room.roomId);
        EXPECT_EQ(demo::PerformerName(room.roomId), room.performer);
        int named = 0;
        for (int n = 0; n < 12; ++n) {
            const json frame = json::parse(demo::DemoChat::ShowFrame(n, room.roomId));
            if (frame.contains("dNickname") && frame.value("dUserId", 0) == room.roomId) {
                EXPECT_EQ(frame["dNickname"], room.performer) << frame.dump();
                ++named;
            }
        }
        EXPECT_GE(named, 5);
    }
}

TEST_F(RoomDemoTest, EnteredRoomShowsItsOwnPerformer) {
    for (const auto& room : {kRooms[1], kRooms[0]}) {
        SCOPED_TRACE(room.roomId);
        demo::DemoChat show(chat, "rtmp://127.0.0.1:1/live/demo", service.BaseUrl());
        Enter(room.roomId);
        ASSERT_TRUE(Pump([&] { return screen->nickNameLabel->text() == room.performer; }))
            << screen->nickNameLabel->text();
        EXPECT_EQ(screen->roomIDLabel->text(), "(" + std::to_string(room.roomId) + ")");
        // The room notice.
        auto notice = [&] {
            auto* label = screen->annoucementBgView->viewWithTagAs<room::MarqueeLabel>(
                room::RUXOVideoChatViewController::kRoomNoticeLabelTag);
            return label ? label->text() : std::string();
        };
        ASSERT_TRUE(Pump([&] { return !notice().empty(); }));
        EXPECT_EQ(notice(), std::string("欢迎来到") + room.performer + "的直播间！");
        // A gift of the show, to the performer, in the public page.
        const std::string to = "android_user_id='" + std::to_string(room.roomId) + "'>";
        auto giftLine = [&] {
            for (const auto& s : Scripts(screen->chatWebView))
                if (s.find("送给") != std::string::npos && s.find(to) != std::string::npos)
                    return s;
            return std::string();
        };
        ASSERT_TRUE(Pump([&] { return !screen->giftArray.empty(); }));
        chat.Push(demo::DemoChat::ShowFrame(0, room.roomId));
        ASSERT_TRUE(Pump([&] { return !giftLine().empty(); }));
        EXPECT_NE(giftLine().find(to + room.performer + "</a>"), std::string::npos) << giftLine();
        screen->onBack(nullptr);
        screen->view()->removeFromSuperview();
        screen.reset();
        plat::RunLoop::Main().RunFor(0.1);
        parent.calls.clear();
        // The show ends here; the server must not call into it.
        chat.SetScript(
            [](int, const std::string&, const std::function<void(const std::string&)>&) {});
    }
}

}  // namespace
