// The room against texts nested far past the JSON reader's bound, from the
// chat server and from the room lookup: nothing crashes, the message is
// dropped with a warning, and the room goes on with the next one. A flood of
// junk frames is counted in the log, not written line by line.
#include <cstdio>
#include <mutex>

#include "platform/foundation/Log.h"
#include "tests/room/RoomScreenSupport.h"
#include "tests/support/DeepJson.h"

namespace {

using roomtest::RoomScreenTest;

using testsupport::NestedArrays;
using testsupport::NestedObjects;

std::string ChatLine(const std::string& content) {
    return R"({"MsgTag":10010209,"chatType":0,"contentType":1,"dUserId":-1,"sUserId":7,)"
           R"("sNickname":"u7","content":")" +
           content + R"("})";
}

// Captures the lines written under one tag.
class LogLines {
  public:
    explicit LogLines(std::string tag) : tag_(std::move(tag)) {
        old_ = plat::SetLogSink([this](plat::LogLevel, std::string_view tag, std::string_view m) {
            std::lock_guard<std::mutex> l(mutex_);
            if (tag == tag_) lines_.emplace_back(m);
        });
    }
    ~LogLines() { plat::SetLogSink(old_); }
    std::vector<std::string> Get() {
        std::lock_guard<std::mutex> l(mutex_);
        return lines_;
    }
    size_t Containing(const std::string& text) {
        size_t n = 0;
        for (const auto& line : Get()) n += line.find(text) != std::string::npos;
        return n;
    }

  private:
    std::string tag_;
    std::mutex mutex_;
    std::vector<std::string> lines_;
    plat::LogSink old_;
};

class RoomNestedJsonTest : public RoomScreenTest {
  protected:
    bool OnPage(const std::string& text) {
        for (const auto& s : screen->chatWebView->evaluatedScripts())
            if (s.find(text) != std::string::npos) return true;
        return false;
    }
    // A good chat line after whatever came before it: once it is on the
    // page, everything before it was handled.
    bool Marker(const std::string& name) {
        chat.Push(ChatLine(name));
        return Pump([&] { return OnPage(">" + name + "<"); });
    }
};

}  // namespace

TEST_F(RoomNestedJsonTest, DeepChatMessagesAreDroppedWithAWarningAndTheRoomGoesOn) {
    LogIn(1001, "tok");
    Enter();
    Stream();
    LogLines log("chat");
    const std::string deep = NestedArrays(100000);
    const std::string deepObjects = NestedObjects(100000);
    const std::string frames[] = {
        // The performer's medals, an audience entry's medals, a gift of the
        // gift list, a seat's user, a chat line's sender: each one nested
        // 100,000 levels deep, in an 800 KB frame or less.
        R"({"MsgTag":10010204,"roomOwner":{"userInfo":{"userId":8,"medal":)" + deep + "}}}",
        R"({"MsgTag":10010206,"userCount":1,"userList":[{"userId":4,"medal":[{"type":1,"content":)" +
            deepObjects + "}]}]}",
        R"({"MsgTag":10010207,"giftVersion":3,"giftListResourceURL":{},"giftList":[{"giftId":1,"x":)" +
            deep + "}]}",
        R"({"MsgTag":10010213,"seatList":[{"userInfo":)" + deepObjects + "}]}",
        R"({"MsgTag":10010209,"chatType":0,"contentType":1,"dUserId":-1,"content":"deep","sNickname":)" +
            deep + "}",
        R"({"MsgTag":50010102,"MsgList":)" + deep + "}",
    };
    for (const auto& frame : frames) chat.Push(frame);
    ASSERT_TRUE(Marker("after-deep"));
    EXPECT_FALSE(OnPage(">deep<"));
    EXPECT_GE(log.Containing("nesting deeper than 512"), 1u);
    // The room still reads its messages: the performer's medals at a sane depth.
    chat.Push(
        R"({"MsgTag":10010204,"roomOwner":{"userInfo":{"userId":8,"nickname":"Lan","medal":[{"type":1,"content":{"gift":{"giftId":31}}}]}}})");
    ASSERT_TRUE(Marker("after-owner"));
    EXPECT_EQ(plat::UserDefaults::Standard().integerForKey("giftVersion"), 0);
}

TEST_F(RoomNestedJsonTest, ADeepLookupAnswerIsAFailedLookupAndRetryEnters) {
    LogLines log("service");
    SetLookup(200, R"({"permit":1,"ws":")" + chat.Url("/room") + R"(","x":)" +
                       NestedObjects(100000) + "}");
    MakeScreen();
    auto alert = WaitAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title, "获取房间信息失败");
    EXPECT_EQ(chat.AcceptedCount(), 0u);
    EXPECT_GE(log.Containing("nesting deeper than 512"), 1u);
    // The next answer is read as usual.
    SetLookup(200, nlohmann::json{{"permit", 1}, {"ws", chat.Url("/room")}}.dump());
    const size_t logins = LoginCount();
    alert->pressButtonAtIndex(1);
    ASSERT_TRUE(Pump([&] { return LoginCount() > logins; }));
}

TEST_F(RoomNestedJsonTest, AJunkFloodIsCountedNotLoggedFrameByFrame) {
    LogIn(1001, "tok");
    Enter();
    Stream();
    LogLines log("chat");
    const double start = plat::Now();
    constexpr size_t kJunk = 3000;
    for (size_t i = 0; i < kJunk; ++i) {
        switch (i % 4) {
            case 0:
                chat.Push("junk " + std::to_string(i));
                break;
            case 1:
                chat.Push("[1,2,3]");
                break;
            case 2:
                chat.Push(R"({"MsgTag":10010209,"content":)");
                break;
            default:
                chat.Push(R"({"MsgTag":10010204,"roomOwner":)" + NestedArrays(600) + "}");
                break;
        }
    }
    ASSERT_TRUE(Marker("after-junk"));
    // One line for the flood, the rest counted. The virtual clock may move on
    // to a pending timer while the loop waits for the next frame (an open
    // socket is not work in flight); each second it moves allows the quiet
    // count's line and the next burst's first line.
    const double elapsed = plat::Now() - start;
    const auto during = log.Get();
    EXPECT_LE(during.size(), 2u + 2u * size_t(elapsed));
    // Letting go of the connection writes what was counted.
    screen->closeWS();
    unsigned long long total = 0;
    for (const auto& line : log.Get()) {
        unsigned long long n = 0;
        if (std::sscanf(line.c_str(), "dropped chat frames: %llu in", &n) == 1) total += n;
    }
    EXPECT_EQ(total, kJunk);
    EXPECT_LE(log.Get().size(), during.size() + 1);
}
