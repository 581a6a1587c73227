// The room against a chat server that misbehaves in every way a server can:
// messages far over any sane size, floods of frames a microsecond apart,
// texts that are not JSON or not the protocol's, binary frames and ping
// storms, frames cut in the middle or claiming absurd lengths. The room must
// not crash or bloat, must handle the good messages among them in order, and
// must connect again when asked.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "room/views/LineViews.h"
#include "room/views/MarqueeView.h"
#include "room/views/XiaoLaBaView.h"
#include "tests/room/RoomScreenSupport.h"
#include "tests/support/ResidentMemory.h"
#include "tests/support/hostile/HostileChat.h"

namespace {

using roomtest::RoomScreenTest;
using testsupport::HostileChat;

class RoomHostileChatTest : public RoomScreenTest {
  protected:
    // Pumps the main loop until `cond` holds, noting the largest resident set
    // seen meanwhile.
    bool Until(const std::function<bool()>& cond, double timeout = 30) {
        return Pump(
            [&] {
                peak = std::max(peak, testsupport::ResidentBytes());
                return cond();
            },
            timeout);
    }
    // The scripts the public chat page got that carry `text`, in order.
    std::vector<std::string> PageLinesWith(const std::string& text) {
        std::vector<std::string> out;
        for (const auto& s : screen->chatWebView->evaluatedScripts())
            if (s.find(text) != std::string::npos) out.push_back(s);
        return out;
    }
    // A good chat line after whatever came before it: once it is on the
    // page, everything before it was handled.
    bool Marker(const std::string& name) {
        chat.Push(HostileChat::ChatLine(name));
        return Until([&] { return !PageLinesWith(">" + name + "<").empty(); });
    }
    size_t peak = 0;
};

// A view and every view under it.
std::vector<const ui::View*> AllViews(const ui::View* v) {
    std::vector<const ui::View*> out{v};
    for (const auto& sub : v->subviews())
        for (const ui::View* d : AllViews(sub.get())) out.push_back(d);
    return out;
}

}  // namespace

TEST_F(RoomHostileChatTest, AHostileServerNeitherCrashesNorBloatsTheRoomWhichStaysUsable) {
    LogIn(1001, "tok");
    Enter();
    Stream();
    HostileChat hostile(chat);
    const size_t before = testsupport::ResidentBytes();
    peak = before;

    // Messages over the room's size limit are dropped whole; the connection
    // stays and the next message is handled.
    hostile.SendOversized(2u << 20);
    hostile.SendOversized(12u << 20);
    ASSERT_TRUE(Marker("after-oversized"));
    for (const auto& s : screen->chatWebView->evaluatedScripts()) EXPECT_LT(s.size(), 1u << 20);

    // Not JSON, not objects, nested past any depth, not UTF-8.
    hostile.SendAll(HostileChat::MalformedTexts());
    ASSERT_TRUE(Marker("after-malformed"));

    // Binary messages and a storm of pings.
    hostile.SendBinaryAndPings(20000);
    ASSERT_TRUE(Marker("after-pings"));

    // A flood a microsecond apart of chat lines (40 MB of them), gifts,
    // flying words, loudspeaker lists and important messages, one in 250 of
    // the last two with a text of 600 KB; the good lines after it arrive in
    // order.
    std::atomic<bool> flooded{false};
    std::thread flooder([&] {
        const std::string text(2000, 'w'), longText(600000, 'h');
        hostile.Flood(80000, [&text, &longText](size_t i) {
            const std::string said = i / 4 % 500 < 2 ? longText : "horn" + std::to_string(i);
            switch (i % 4) {
                case 0:
                    return HostileChat::ChatLine(text + std::to_string(i), 7 + int(i % 50));
                case 1:
                    return std::string(
                        R"({"MsgTag":10010208,"roomId":88,"giftId":1,"giftCount":1,"sUserId":7,)"
                        R"("sNickname":"a","dUserId":88,"dNickname":"Lan","unit":"x"})");
                case 2:
                    return std::string(R"({"MsgTag":10010214,"sNickname":"a","content":"fly"})");
                default:
                    if (i / 4 % 2 == 0)
                        return nlohmann::json{
                            {"MsgTag", 50010101},
                            {"MsgList",
                             {{{"content", said}, {"nickname", "a"}, {"userId", 7}},
                              {{"content", "horn"}, {"nickname", "b"}, {"userId", 8}}}}}
                            .dump();
                    return nlohmann::json{
                        {"MsgTag", 50010102},
                        {"MsgList", {{{"type", 3}, {"message", said}, {"time", 0}}}}}
                        .dump();
            }
        });
        flooded = true;
    });
    // The flood is paced in real time, and the strips' timers (page turns,
    // sliding lines) would let an idle loop run the virtual clock far ahead
    // of it on a loaded machine: the wait is bounded in real time, and the
    // loop is let on at most a couple of virtual milliseconds a real one.
    const auto floodEnd = std::chrono::steady_clock::now() + std::chrono::seconds(240);
    while (!flooded.load() && std::chrono::steady_clock::now() < floodEnd) {
        Until([&] { return flooded.load(); }, 0.002);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(flooded.load());
    flooder.join();
    for (int i = 1; i <= 5; ++i) chat.Push(HostileChat::ChatLine("order-" + std::to_string(i)));
    ASSERT_TRUE(Until([&] { return !PageLinesWith(">order-5<").empty(); }, 120));
    std::vector<std::string> order;
    for (const auto& s : screen->chatWebView->evaluatedScripts())
        for (int i = 1; i <= 5; ++i)
            if (s.find(">order-" + std::to_string(i) + "<") != std::string::npos)
                order.push_back("order-" + std::to_string(i));
    EXPECT_EQ(order,
              (std::vector<std::string>{"order-1", "order-2", "order-3", "order-4", "order-5"}));
    // The loudspeaker shows the last list sent, the marquee the last group
    // queued; the long texts among them cut to a line.
    ASSERT_EQ(screen->labaView->msgArray().size(), 2u);
    EXPECT_EQ(screen->labaView->msgArray()[0]->content.value_or(""), "horn79995");
    ASSERT_FALSE(screen->marqueeView->msgArray.empty());
    EXPECT_EQ(screen->marqueeView->msgArray.back()[0]->message, "horn79999");
    for (const auto* strip :
         {static_cast<const ui::View*>(screen->labaView.get()),
          static_cast<const ui::View*>(screen->marqueeView->marqueeView().get())})
        for (const auto& line : AllViews(strip))
            if (auto* text = dynamic_cast<const room::TextLineView*>(line)) {
                EXPECT_LE(text->text.size(), 4 * room::kMaxLineCodePoints);
            }

    // Tags nobody knows, and the room's messages with fields of the wrong
    // kinds: the room keeps handling messages.
    hostile.SendAll(HostileChat::UnknownTags());
    hostile.SendAll(HostileChat::WrongTypes(
        {2,        5,        11,       10010202, 10010204, 10010205, 10010206, 10010207,
         10010208, 10010209, 10010213, 10010214, 10010216, 10010219, 10010221, 10010223,
         10010224, 10010229, 10010232, 10010233, 10010238, 10010239, 10010243, 10010244,
         10010245, 10010248, 20020102, 20020111, 20020112, 20020113, 20020120, 20020122,
         20020123, 20020132, 30000001, 50010101, 50010102, 50010201, 50010203}));
    ASSERT_TRUE(Marker("after-wrong-types"));
    ui::AlertView::dismissAllForTesting();

    EXPECT_LT(peak - before, size_t(64) << 20)
        << "resident set grew by " << ((peak - before) >> 20) << " MiB";

    // Frames that end the connection: cut in the middle of their bytes,
    // claiming an absurd length, text that is not UTF-8. Each time the room
    // says the connection failed and offers to connect again, which works.
    // The flood's flying lines cross first: a room reconnecting is timed
    // on the process clock, which runs on with every frame they draw.
    ASSERT_TRUE(Until(
        [&] {
            auto* lines = screen->crossingLines();
            return !lines || (lines->inFlight() == 0 && lines->waiting() == 0);
        },
        600));
    const std::pair<const char*, std::function<void()>> enders[] = {
        {"cut mid-frame", [&] { hostile.CloseMidFrame(); }},
        {"huge claim", [&] { hostile.ClaimHugeFrame(); }},
        {"not utf-8", [&] { hostile.SendNotUtf8(); }},
    };
    for (const auto& [name, end] : enders) {
        SCOPED_TRACE(name);
        ui::AlertView::dismissAllForTesting();
        const size_t accepted = chat.AcceptedCount();
        const size_t logins = LoginCount();
        end();
        ASSERT_TRUE(Until([] { return ui::AlertView::topAlert() != nullptr; }));
        auto alert = ui::AlertView::topAlert();
        EXPECT_EQ(alert->title, "服务器连接异常");
        alert->pressButtonAtIndex(1);
        // Within the room's own loading time-out, so the wait never moves the
        // process clock on to it while the connection is made in real time.
        ASSERT_TRUE(
            Until([&] { return chat.AcceptedCount() > accepted && LoginCount() > logins; }, 10));
        Stream();
        ASSERT_TRUE(Marker(std::string("after ") + name));
    }

    // Messages that end the show or the visit, with fields of the wrong
    // kinds: whatever the room makes of them, nothing breaks.
    ui::AlertView::dismissAllForTesting();
    hostile.SendAll(HostileChat::WrongTypes({10010211, 10010401, 20020107, 20020130, 30000003}));
    plat::RunLoop::Main().RunFor(1);
    EXPECT_LT(peak - before, size_t(64) << 20);
    std::printf("resident set grew by at most %zu MiB\n", (peak - before) >> 20);
}
