/*
 * Checks a room's chat client from both ends. One half calls its send methods and compares the
 * frames that reach a local WebSocket server; the other half hands it raw frames and compares the
 * text of the callbacks they raise. Both rest on a recording delegate that turns each callback
 * into a line of text, so expected results are plain strings in order of arrival. Events from a
 * real connection arrive through the main run loop and have to be pumped, while frames handed in
 * directly raise their callbacks before the call returns. The run loop, the stored defaults, the
 * configuration and the log sink are shared by the whole process, so the tests reset or restore
 * them around their work.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Config.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/Reachability.h"
#include "room/ChatMessage.h"
#include "room/ChatWebViewManager.h"
#include "room/RUXOWebSocket.h"
#include "tests/room/RecordingChatDelegate.h"
#include "tests/support/DeepJson.h"
#include "tests/support/ws/WsTestServer.h"

namespace {

using roomtest::RecordingChatDelegate;

using testsupport::NestedArrays;
using testsupport::NestedObjects;

// Gives each test a socket wired to a recorder, an empty defaults store in its own temporary
// directory, and a network that reports itself as reachable.
class ChatTest : public ::testing::Test {
  protected:
    // The loop is bound to this thread and emptied first, so callbacks queued by an earlier test
    // cannot run in this one. Reopening the defaults in a new directory makes giftVersion start at
    // 0, which the gift list tests rely on.
    void SetUp() override {
        plat::RunLoop::Main().BindToCurrentThread();
        plat::RunLoop::Main().Reset();
        char tmpl[] = "/tmp/showroom-room-XXXXXX";
        dir_ = ::mkdtemp(tmpl);
        plat::UserDefaults::Standard().ReopenForTesting(dir_);
        socket_.setDelegate(&rec_);
    }
    // The delegate is detached before the socket is closed, so nothing that closing raises can
    // reach the recorder. The directory goes last, once the socket has stopped working.
    void TearDown() override {
        socket_.setDelegate(nullptr);
        socket_.closeWS();
        std::filesystem::remove_all(dir_);
    }
    // Feeds one frame and returns a copy of the callbacks it raised. Earlier calls are cleared
    // first, so the result belongs to this frame alone. The loop is not run in between: a callback
    // that was posted for later instead of raised directly would be missing here.
    std::vector<std::string> Receive(const std::string& frame) {
        rec_.calls.clear();
        socket_.didReceiveMessage(frame);
        return rec_.calls;
    }
    // Runs the main loop until the condition holds and reports whether it did within the limit of
    // 5.0. Anything that depends on the server needs this, because connection events are delivered
    // only while the loop runs.
    bool Pump(const std::function<bool()>& cond) {
        return plat::RunLoop::Main().RunUntil(cond, 5.0);
    }

    std::string dir_;
    // Declared before the socket because members are destroyed in reverse order: the recorder must
    // outlive the socket that was given its address.
    RecordingChatDelegate rec_;
    room::RUXOWebSocket socket_;
    // Sending is refused when the network is reported as unreachable, so the status is fixed here
    // rather than taken from the machine running the tests.
    plat::Reachability::ScopedOverride online_{plat::NetworkStatus::ReachableViaWiFi};
};

// One connection carries every row, so the comparison covers the order of the frames as well as
// their text.
TEST_F(ChatTest, SendersWriteTheirTemplatesExactly) {
    support::WsTestServer server;
    ASSERT_TRUE(server.Start());
    plat::Config::Set(plat::config_keys::kSecondWebHost, "www.example");
    // The gift request takes no argument and reads its version from the defaults; 37 is an
    // arbitrary value that has to turn up in that row's frame.
    plat::UserDefaults::Standard().setIntegerForKey(37, "giftVersion");
    socket_.openWS(server.Url());
    // Sends return false while the connection is still being made, so the rows have to wait for
    // the open event.
    ASSERT_TRUE(Pump([&] { return rec_.calls == std::vector<std::string>{"open"}; }));

    // Pairs a send with the exact text it must produce, key order and spacing included. The login
    // rows show that user id and token travel together: with an id of 0 or with no token, both
    // keys are left out. The audience row shows a page of ten, since a start of 20 asks for an end
    // of 30. In the chat rows the arguments are content type, text, receiver and chat type, which
    // is not the order of the keys in the frame.
    struct Row {
        std::function<bool()> send;
        std::string frame;
    } rows[] = {
        {[&] { return socket_.getRoomWSUrl(88); }, R"({"MsgTag":10010401,"roomId":88})"},
        {[&] { return socket_.loginRoomUserIdToken(88, 1001, std::string("tok")); },
         R"({"MsgTag":10010201,"roomId":88,"userId":1001,"token":"tok","platform":4,"softVersion":10000})"},
        {[&] { return socket_.loginRoomUserIdToken(88, 0, std::string("tok")); },
         R"({"MsgTag":10010201,"roomId":88,"platform":4,"softVersion":10000})"},
        {[&] { return socket_.loginRoomUserIdToken(88, 1001, std::nullopt); },
         R"({"MsgTag":10010201,"roomId":88,"platform":4,"softVersion":10000})"},
        {[&] { return socket_.sendChatMsgContentToPersonIsPrivate(1, "hi [x_01good]", -1, 0); },
         R"({"MsgTag":10010209,"dUserId":-1,"chatType":0,"contentType":1,"content":"hi [x_01good]"})"},
        // Whatever reaches the socket unprepared is escaped, so the frame stays JSON.
        {[&] { return socket_.sendChatMsgContentToPersonIsPrivate(1, "a\"b\\c\nd", 7, 2); },
         R"({"MsgTag":10010209,"dUserId":7,"chatType":2,"contentType":1,"content":"a\"b\\c\nd"})"},
        {[&] { return socket_.sendFlyMsgToPerson("飞", 9); },
         R"({"MsgTag":10010214,"dUserId":9,"content":"飞"})"},
        {[&] { return socket_.sendXiaoLaBaMsgWithMsg(88, "喇叭"); },
         R"({"MsgTag":10010225,"href":"http://www.example/user/index/id/88","content":"喇叭"})"},
        {[&] { return socket_.sendGiftToUserWithGiftCount(12, 55, 99); },
         R"({"MsgTag":10010208,"dUserId":55,"giftId":12,"giftCount":99})"},
        {[&] { return socket_.sendHearBeat(); }, R"({"MsgTag":10010299})"},
        {[&] { return socket_.getAudienceList(20); },
         R"({"MsgTag":10010206,"startIndex":20,"endIndex":30})"},
        {[&] { return socket_.getAdminList(); }, R"({"MsgTag":10010205})"},
        {[&] { return socket_.kickSomeone(5); }, R"({"MsgTag":10010223,"userId":5})"},
        {[&] { return socket_.silenceSomeone(6); }, R"({"MsgTag":10010224,"userId":6})"},
        {[&] { return socket_.sendVOD(); }, R"({"MsgTag":10010216})"},
        {[&] { return socket_.VODsendPre(3); }, R"({"MsgTag":10010219,"a":3})"},
        {[&] { return socket_.sendGetMaoXianMsg(); }, R"({"MsgTag":10010243})"},
        {[&] { return socket_.sendMaoXianMsg(4); }, R"({"MsgTag":10010244,"a":4})"},
        {[&] { return socket_.sendGetRankMsg(); }, R"({"MsgTag":10010233})"},
        {[&] { return socket_.sendGetGiftMsg(); }, R"({"MsgTag":10010207,"giftVersion":37})"},
        {[&] { return socket_.sendGetSeatMsgWithSpotCount(2, 5); },
         R"({"MsgTag":10010213,"seatIndex":2,"count":5})"},
        // The car id is the second argument, the price the third; the frame puts price first.
        {[&] { return socket_.sendGetParkMsgWithParkCarIdAndSpotCount(1, 777, 300); },
         R"({"MsgTag":10010227,"position":1,"price":300,"ucId":777})"},
        {[&] { return socket_.sendReflashMoneyMsg(); }, R"({"MsgTag":10010238})"},
    };
    // Filled in the order of the calls, so it can be compared with the server's list as a whole.
    std::vector<std::string> expected;
    for (auto& row : rows) {
        EXPECT_TRUE(row.send()) << row.frame;
        expected.push_back(row.frame);
    }
    // A send returns before the server has read the frame, so the count is awaited before the
    // lists are compared.
    ASSERT_TRUE(server.WaitForFrames(expected.size()));
    EXPECT_EQ(server.Received(), expected);
    // Parsing with exceptions turned off yields a discarded value for bad input. This catches a
    // template and its expected text that agree with each other but are not JSON.
    for (const auto& frame : server.Received())
        EXPECT_FALSE(nlohmann::json::parse(frame, nullptr, false).is_discarded());
    // The configuration outlives the fixture, so the host is taken out again for the tests that
    // follow.
    plat::Config::Clear(plat::config_keys::kSecondWebHost);
}

// A table of frames and the callbacks each must raise, all run through the same socket. A row
// therefore also shows that the frames before it, dropped ones included, left the client able to
// go on.
TEST_F(ChatTest, ReceivedFramesReachTheirCallbacks) {
    // Loudspeaker entries 0 to n - 1, and the call that shows entries from..to - 1.
    // A loudspeaker list of n messages, c0 the oldest, with junk between
    // them: newest first without times, as the service sends it, or oldest
    // first with a time on each.
    auto labaEntries = [](int n, bool timedOldestFirst) {
        std::string s;
        for (int k = 0; k < n; ++k) {
            // Maps the position in the list to the message number. With n = 60 the first entry is
            // c0 when timed and c59 when not.
            const int i = timedOldestFirst ? k : n - 1 - k;
            // The separator puts a bare 0 between entries, so 60 messages make an array of 119
            // elements. A limit that counted elements rather than messages would keep too few and
            // fail the rows.
            s += std::string(k ? ",0," : "") + "{\"content\":\"c" + std::to_string(i) + "\"";
            // Times lie 1000 apart and rise with the message number, so c59 carries 1700000059000
            // and is the newest although it stands last.
            if (timedOldestFirst) s += ",\"time\":" + std::to_string(1700000000000 + i * 1000L);
            s += "}";
        }
        return s;
    };
    // The end is exclusive and is tested with !=, so the step has to land on it exactly. (59, 9,
    // -1) lists c59 down to c10 and (10, 60, 1) lists c10 up to c59: the same 50 messages, each
    // time in the order the frame had them. The dash stands for the missing nickname.
    auto labaCall = [](int from, int to, int step) {
        std::string s = "xiaolaba";
        for (int i = from; i != to; i += step) s += " -:c" + std::to_string(i);
        return s;
    };
    // An empty list of calls means the frame must raise nothing. The rows also fix how loose
    // values are read: numbers may come as strings ("99" is 99), fractions are cut (1234.9 is
    // 1234), a missing number is 0 and a missing name prints as a dash. An emoticon code needs two
    // digits and then lower-case letters, so [x_3kiss] and [x_03KISS] stay text. For the depth
    // limit, the outer object, the adminList array and its entry make three levels: 509 more reach
    // 512 and are read, 510 make 513 and are not.
    struct Row {
        std::string frame;
        std::vector<std::string> calls;
    } rows[] = {
        {R"({"MsgTag":2})", {"maoXianFailed 该大冒险项目已被主播删除"}},
        {R"({"MsgTag":9})", {"exclusive 5"}},
        {R"({"MsgTag":5})", {"exclusive 1"}},
        {R"({"MsgTag":12,"desc":"d12"})", {"error d12"}},
        {R"({"MsgTag":4,"desc":"d4"})", {"error d4"}},
        {R"({"MsgTag":10010201,"desc":"login ok"})", {"error login ok"}},
        {R"({"MsgTag":10010201})", {}},
        {R"({"MsgTag":10010203,"desc":"x"})", {"error x"}},
        {R"({"MsgTag":10010212,"desc":"y"})", {"error y"}},
        {R"({"MsgTag":-10010211,"desc":"neg"})", {"error neg"}},
        {R"({"desc":"no tag"})", {"error no tag"}},
        {R"({"MsgTag":10010202,"self":{"leftMoney":1234.9}})", {"money 1234"}},
        {R"({"MsgTag":10010202})", {}},
        {R"({"MsgTag":10010204,"roomOwner":{"userInfo":{"userId":8,"medal":[{"type":1,"content":{"gift":{"giftId":31}}},{"type":2,"content":{"gift":{"giftId":32}}},{"type":"1","content":{"gift":{"giftId":33}}}]}}})",
         {"roomOwner 8 stars 31 33"}},
        {R"({"MsgTag":10010205,"adminList":[{"userId":1},{"userId":2}]})", {"adminList 1 2"}},
        {R"({"MsgTag":10010205})", {"adminList"}},
        {R"({"MsgTag":10010206,"userCount":"12","guestCount":3,"startIndex":10,"userList":[{"userId":4}]})",
         {"audienceList 4 count 12 guests 3 start 10"}},
        {R"({"MsgTag":10010208,"sUserId":1,"sNickname":"甲","dUserId":2,"dNickname":"乙","giftId":12,"unit":"个","giftCount":"99","roomId":88,"sendPrice":100,"rsvPrice":50})",
         {"gift room 88 gift 12 unit \"个\" x99 1/甲 -> 2/乙 100/50"}},
        {R"({"MsgTag":10010209,"sUserId":1,"sNickname":"甲","dUserId":-1,"content":"a[x_03kiss]b","chatType":0,"contentType":1,"fansListRank":2})",
         {"chat \"a<img src='03kiss.gif'/>b\" from 1/甲 rank 2 to -1/- type 0"}},
        {R"({"MsgTag":10010209,"sUserId":1,"content":"[x_3kiss][x_03KISS]","contentType":1})",
         {"chat \"[x_3kiss][x_03KISS]\" from 1/- rank 0 to 0/- type 0"}},
        {R"({"MsgTag":10010209,"sUserId":1,"content":"<script>&quot;","contentType":1})",
         {"chat \"&lt;script&gt;&quot;\" from 1/- rank 0 to 0/- type 0"}},
        {R"({"MsgTag":10010209,"content":"01good","contentType":2})",
         {"chat \"<img src='01good.gif'/>\" from 0/- rank 0 to 0/- type 0"}},
        {R"({"MsgTag":10010209,"content":"x' onerror='y","contentType":2})",
         {"chat none from 0/- rank 0 to 0/- type 0"}},
        {R"({"MsgTag":10010209,"content":"hi","contentType":3})",
         {"chat none from 0/- rank 0 to 0/- type 0"}},
        {R"({"MsgTag":10010210,"mediaAddress":"rtmp://h/live/1"})",
         {"rtmpUrl \"rtmp://h/live/1\""}},
        {R"({"MsgTag":10010210,"mediaAddress":null})", {"rtmpUrl none"}},
        {R"({"MsgTag":10010210,"mediaAddress":""})", {"rtmpUrl none"}},
        {R"({"MsgTag":10010211})", {"liveEnd"}},
        {R"({"MsgTag":10010213,"seatList":[{"count":3,"userInfo":{"userId":9}},{"seatIndex":7}]})",
         {"seatChange 0:3:9/- 7:0:0/-"}},
        {R"({"MsgTag":10010239,"seatList":[{}]})", {"seatList 0:0:0/-"}},
        {R"({"MsgTag":10010214,"sNickname":"甲","dUserId":-1,"dNickname":"乙","content":"你好"})",
         {"fly 甲说：你好"}},
        {R"({"MsgTag":10010214,"sNickname":"甲","dUserId":2,"dNickname":"乙","content":"你好"})",
         {"fly 甲对乙说：你好"}},
        {R"({"MsgTag":10010216,"songList":[{"songId":5}]})", {"vod 5"}},
        {R"({"MsgTag":10010219})", {"vodSend"}},
        {R"({"MsgTag":10010221,"c":"甲","b":{"s":1}})", {"acceptVod \"甲\" {\"s\":1}"}},
        {R"({"MsgTag":10010223,"sUserId":1,"sNickname":"管","dUserId":2,"dNickname":"客"})",
         {"kick 2/客 by 1/管"}},
        {R"({"MsgTag":10010224,"sUserId":1,"dUserId":2})", {"silence 2/- by 1/-"}},
        {R"({"MsgTag":10010229,"noticeContent":"公告"})", {"notice \"公告\""}},
        {R"({"MsgTag":10010229,"noticeContent":null})", {"notice none"}},
        {R"({"MsgTag":10010232,"startTime":1700000000000})", {"startTime 1700000000000"}},
        {R"({"MsgTag":10010232,"startTime":0})", {}},
        {R"({"MsgTag":10010233,"fansList":[{"totalConsume":99.7,"userId":3,"userInfo":{"richLevel":4,"nickname":"粉","gender":1,"actorLevel":9}}]})",
         {"rank 3:粉:99:4"}},
        {R"({"MsgTag":10010238,"leftMoney":"77.5"})", {"money 77"}},
        {R"({"MsgTag":10010243,"a":[{"a":1,"b":"唱歌"},{"a":"2"}]})", {"maoXianList 1:唱歌 2:-"}},
        {R"({"MsgTag":10010244})", {"maoXian"}},
        {R"({"MsgTag":10010245,"c":1,"b":null})", {"acceptMaoXian 1 null"}},
        {R"({"MsgTag":10010248,"a":"hello"})", {"loginNotice \"hello\""}},
        {R"({"MsgTag":10010401,"permit":1,"ws":"ws://x"})",
         {"roomWSUrl {\"MsgTag\":10010401,\"permit\":1,\"ws\":\"ws://x\"}"}},
        {R"({"MsgTag":20020102,"desc":"fail"})", {"vodFailed \"fail\""}},
        {R"({"MsgTag":20020120})", {"vodFailed none"}},
        {R"({"MsgTag":20020107})", {"tokenChanged"}},
        {R"({"MsgTag":20020111})", {"notEnoughMoney"}},
        {R"({"MsgTag":20020122,"k":1})", {"audience {\"MsgTag\":20020122,\"k\":1}"}},
        {R"({"MsgTag":20020130,"desc":"不许进"})", {"notAllowed \"不许进\""}},
        {R"({"MsgTag":20020132,"times":50,"userInfo":{"userId":6},"gift":{"giftId":14}})",
         {"award times 50 user 6 gift 14"}},
        {R"({"MsgTag":30000001,"content":"系统"})", {"system \"系统\""}},
        {R"({"MsgTag":30000003,"errCode":3})", {"connectionClose 3"}},
        {R"({"MsgTag":50010101,"MsgList":[{"nickname":"甲","content":"喊"}]})", {"xiaolaba 甲:喊"}},
        // Entries that are not objects make no message; only the newest 50
        // are kept, by their times where every entry has one, else the first.
        {R"({"MsgTag":50010101,"MsgList":[0,"x",null,{"nickname":"甲","content":"喊"},[1]]})",
         {"xiaolaba 甲:喊"}},
        {R"({"MsgTag":50010101,"MsgList":[)" + labaEntries(60, false) + "]}",
         {labaCall(59, 9, -1)}},
        {R"({"MsgTag":50010101,"MsgList":[)" + labaEntries(60, true) + "]}", {labaCall(10, 60, 1)}},
        {R"({"MsgTag":50010102,"MsgList":[1,2]})", {"important [1,2]"}},
        {R"({"MsgTag":50010201,"ParkList":[{"position":1},{"position":2}]})", {"parkInfo 1 2"}},
        {R"({"MsgTag":50010203,"position":3,"nickname":"车主"})", {"parkChange 3 车主"}},
        // Not JSON, or not an object: nothing to read, nothing shown.
        {"not json", {}},
        {"[1,2]", {}},
        {"", {}},
        // Nested past the reader's bound (512): the message is dropped whole,
        // and the rows after it are still handled.
        {R"({"MsgTag":10010204,"roomOwner":{"userInfo":{"userId":8,"medal":)" +
             NestedArrays(100000) + "}}}",
         {}},
        {R"({"MsgTag":10010206,"userCount":1,"userList":[{"userId":4,"medal":[{"type":1,"content":)" +
             NestedObjects(100000) + "}]}]}",
         {}},
        {R"({"MsgTag":10010209,"content":"x","contentType":1,"sNickname":)" + NestedArrays(100000) +
             "}",
         {}},
        // At the bound a message is read; one level more and it is not.
        {R"({"MsgTag":10010205,"adminList":[{"userId":1,"medal":)" + NestedArrays(509) + "}]}",
         {"adminList 1"}},
        {R"({"MsgTag":10010205,"adminList":[{"userId":1,"medal":)" + NestedArrays(510) + "}]}", {}},
        {R"({"MsgTag":10010211})", {"liveEnd"}},
    };
    // The failure text is cut to 120 characters because some frames are nested 100000 levels deep
    // and would flood the output.
    for (const auto& row : rows)
        EXPECT_EQ(Receive(row.frame), row.calls) << row.frame.substr(0, 120);
}

// Follows the count of dropped frames through three log lines: one written at once, one after the
// second has passed and one when the client is destroyed.
TEST_F(ChatTest, DroppedFramesAreCountedAndLoggedAtMostOncePerSecond) {
    // Time moves only through Advance here, so the one-second limit is tested without waiting and
    // does not depend on how long the loops take.
    plat::ScopedVirtualClock clock;
    std::mutex m;
    std::vector<std::string> lines;
    // The sink replaces the one for the whole process, so lines with other tags are left out of
    // the count. The lock keeps the list whole should another thread log meanwhile. It refers to
    // local variables, which is why the previous sink is put back before the test returns.
    auto old = plat::SetLogSink([&](plat::LogLevel, std::string_view tag, std::string_view msg) {
        std::lock_guard<std::mutex> l(m);
        if (tag == "chat") lines.emplace_back(msg);
    });
    // Skips the text up to the first colon and reads the number after it. A line of another shape
    // leaves n at 0, which matches none of the expected counts and so fails the check.
    auto countOf = [](const std::string& line) {
        unsigned long long n = 0;
        std::sscanf(line.c_str(), "%*[^:]: %llu in", &n);
        return n;
    };
    const std::string deep = R"({"MsgTag":10010204,"roomOwner":)" + NestedObjects(100000) + "}";
    {
        // A client in a scope of its own, because its destruction in the middle of the test is
        // what writes the last line.
        room::RUXOWebSocket client;
        client.setDelegate(&rec_);
        // The first drop is written at once.
        client.didReceiveMessage("junk");
        // Stops the test when the line is missing, since the next check indexes the list.
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(countOf(lines[0]), 1u) << lines[0];
        // A flood within the second is only counted, through either path.
        for (int i = 0; i < 999; ++i) client.didReceiveMessage(i % 3 ? "[1]" : "{");
        clock.Advance(0.5);
        std::vector<std::string> batch(1000, "not json");
        // A valid frame after a thousand bad ones must still be dispatched: drops do not end a
        // batch.
        batch.push_back(R"({"MsgTag":10010211})");
        rec_.calls.clear();
        client.didReceiveMessages(batch);
        EXPECT_EQ(rec_.calls, std::vector<std::string>{"liveEnd"});
        EXPECT_EQ(lines.size(), 1u);
        // After the second, the next drop writes the count since the last line.
        clock.Advance(0.6);
        // Now 0.5 + 0.6 = 1.1 seconds after the first line, so this drop may write. The count
        // takes in the 999 single frames, the 1000 in the batch and this one: 2000.
        client.didReceiveMessage(deep);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(countOf(lines[1]), 2000u) << lines[1];
        EXPECT_NE(lines[1].find("nesting deeper than 512"), std::string::npos) << lines[1];
        // The frame itself is far longer than 100000 characters, so this shows that the log line
        // does not carry it whole.
        EXPECT_LT(lines[1].size(), 300u);
        // Only 0.2 seconds after the second line, so the empty frame is counted but not written.
        // That leaves the count of 1 for the client's end.
        clock.Advance(0.2);
        client.didReceiveMessage("");
        EXPECT_EQ(lines.size(), 2u);
    }
    // What was still counted is written when the client goes.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(countOf(lines[2]), 1u) << lines[2];
    plat::SetLogSink(old);
}

// The gift frame is complete and has a new version, so with a delegate it would be stored. The
// defaults return 0 for a key that was never set, so 0 shows that nothing was written.
TEST_F(ChatTest, WithoutDelegateNothingIsRaisedAndTheCacheIsUntouched) {
    socket_.setDelegate(nullptr);
    socket_.didReceiveMessage(R"({"MsgTag":10010211})");
    socket_.didReceiveMessage(
        R"({"MsgTag":10010207,"giftVersion":5,"giftListResourceURL":{"iphoneIcon_preURL":"P"},"giftList":[{"giftId":1}]})");
    EXPECT_TRUE(rec_.calls.empty());
    EXPECT_EQ(plat::UserDefaults::Standard().integerForKey("giftVersion"), 0);
}

// The order of the steps matters. The refused frames come first, while the stored version is still
// 0; after the full list is stored, a frame with version 5 would be answered from the cache
// instead.
TEST_F(ChatTest, GiftListIsCachedByVersion) {
    const char* full =
        R"({"MsgTag":10010207,"giftVersion":5,"giftListResourceURL":{"iphoneIcon_preURL":"P","iphoneIcon_sufURL":"S","iphoneSmallIcon_preURL":"p","iphoneSmallIcon_sufURL":"s","iphoneGif_preURL":"G","iphoneGif_sufURL":".gif","iphoneZip_preURL":"Z","iphoneZip_sufURL":".zip"},"giftList":[{"giftId":12,"giftName":"花","sendPrice":10},{"giftId":13}]})";
    // Version 0 raises nothing, even with a full list.
    EXPECT_TRUE(
        Receive(
            R"({"MsgTag":10010207,"giftVersion":0,"giftListResourceURL":{},"giftList":[{"giftId":1}]})")
            .empty());
    // No resource addresses or no gifts: nothing, cache unchanged.
    EXPECT_TRUE(
        Receive(R"({"MsgTag":10010207,"giftVersion":5,"giftList":[{"giftId":1}]})").empty());
    EXPECT_TRUE(
        Receive(R"({"MsgTag":10010207,"giftVersion":5,"giftListResourceURL":{},"giftList":[]})")
            .empty());
    EXPECT_EQ(plat::UserDefaults::Standard().integerForKey("giftVersion"), 0);

    // Each address is the prefix, the gift's id and the suffix joined: P, 12 and S give P12S. The
    // recorder prints the icon address; the other three are checked in the stored list below.
    EXPECT_EQ(Receive(full), std::vector<std::string>{"giftList 12:P12S 13:P13S"});
    // A reference to the shared object, so it still serves after the store is reopened below.
    auto& defaults = plat::UserDefaults::Standard();
    EXPECT_EQ(defaults.integerForKey("giftVersion"), 5);
    auto cached = defaults.arrayForKey("giftArray").value();
    ASSERT_EQ(cached.size(), 2u);
    EXPECT_EQ(cached[0]["iphoneIcon"], "P12S");
    EXPECT_EQ(cached[0]["iphoneSmallIcon"], "p12s");
    EXPECT_EQ(cached[0]["iphoneGif"], "G12.gif");
    EXPECT_EQ(cached[0]["iphoneZip"], "Z12.zip");
    EXPECT_EQ(cached[0]["giftName"], "花");
    // Written to disk at once.
    defaults.ReopenForTesting(dir_);
    // Reopening the same directory makes this value come from the file rather than from memory.
    EXPECT_EQ(defaults.integerForKey("giftVersion"), 5);

    // Same version: the stored list, whatever the message carries.
    EXPECT_EQ(
        Receive(
            R"({"MsgTag":10010207,"giftVersion":5,"giftListResourceURL":{},"giftList":[{"giftId":99}]})"),
        std::vector<std::string>{"giftList 12:P12S 13:P13S"});
}

// A missing or null part counts as empty text and does not keep the gift from being stored: id 3
// with a null prefix and the suffix .gif gives 3.gif.
TEST_F(ChatTest, GiftAddressesWithoutAPrefixOrSuffixLeaveThatPartEmpty) {
    // Icon: prefix only; small icon: suffix only; gif: a null prefix; zip: neither.
    Receive(
        R"({"MsgTag":10010207,"giftVersion":7,"giftListResourceURL":{"iphoneIcon_preURL":"P","iphoneSmallIcon_sufURL":".s","iphoneGif_preURL":null,"iphoneGif_sufURL":".gif"},"giftList":[{"giftId":3}]})");
    auto cached = plat::UserDefaults::Standard().arrayForKey("giftArray").value();
    ASSERT_EQ(cached.size(), 1u);
    EXPECT_EQ(cached[0]["iphoneIcon"], "P3");
    EXPECT_EQ(cached[0]["iphoneSmallIcon"], "3.s");
    EXPECT_EQ(cached[0]["iphoneGif"], "3.gif");
    EXPECT_EQ(cached[0]["iphoneZip"], "3");
}

// Calls are not cleared along the way, so each wait for a size also shows that no unexpected event
// slipped in: open is entry 0, the media address 1, the second open 2 and the close 3.
TEST_F(ChatTest, ConnectionLifecycleAgainstARealServer) {
    support::WsTestServer server;
    ASSERT_TRUE(server.Start());
    socket_.openWS(server.Url("/room"));
    EXPECT_FALSE(socket_.sendHearBeat());  // still connecting: nothing sent
    ASSERT_TRUE(Pump([&] { return !rec_.calls.empty(); }));
    EXPECT_EQ(rec_.calls, std::vector<std::string>{"open"});
    ASSERT_TRUE(server.WaitForConnections(1));  // the server registers it after answering
    EXPECT_EQ(socket_.url().value_or(""), server.Url("/room"));
    EXPECT_TRUE(socket_.isWebSocketAvailable());

    // Without a user id and token the login is still sent, as a guest frame. It is the only frame
    // the server should have at the end.
    EXPECT_TRUE(socket_.loginRoomUserIdToken(88, 0, std::nullopt));
    ASSERT_TRUE(server.WaitForFrames(1));
    server.Push(R"({"MsgTag":10010210,"mediaAddress":"rtmp://127.0.0.1/live/88"})");
    ASSERT_TRUE(Pump([&] { return rec_.calls.size() == 2; }));
    EXPECT_EQ(rec_.calls[1], "rtmpUrl \"rtmp://127.0.0.1/live/88\"");

    {
        // Overrides the fixture's status for this block only. The connection is still open, so the
        // refusal comes from the network status alone.
        plat::Reachability::ScopedOverride offline(plat::NetworkStatus::NotReachable);
        EXPECT_FALSE(socket_.sendHearBeat());
    }

    // Reopening closes the old connection without its close reaching us.
    socket_.openWS(server.Url("/room2"));
    ASSERT_TRUE(server.WaitForClosed(1));
    ASSERT_TRUE(Pump([&] { return rec_.calls.size() == 3; }));
    // Had the old connection's close been reported, it would have taken this place or made the
    // size differ.
    EXPECT_EQ(rec_.calls[2], "open");
    // The client may see the connection open before the server has listed it, and CloseAll could
    // then miss it.
    ASSERT_TRUE(server.WaitForConnections(2));
    server.CloseAll(4000, "bye");
    ASSERT_TRUE(Pump([&] { return rec_.calls.size() == 4; }));
    EXPECT_EQ(rec_.calls[3], "close 4000 bye clean");
    EXPECT_FALSE(socket_.isWebSocketAvailable());
    EXPECT_TRUE(rec_.mainThreadOnly);
    // Only the login arrived, so both refused heartbeats really sent nothing rather than just
    // returning false.
    EXPECT_EQ(server.Received().size(), 1u);
}

// The socket is closed before the loop has had a turn, so no result of the connection attempt has
// been delivered yet. From then on the client must stay silent towards both the delegate and the
// server.
TEST_F(ChatTest, ClosingWhileConnectingSendsNoCloseAndNoEvent) {
    support::WsTestServer server;
    ASSERT_TRUE(server.Start());
    socket_.openWS(server.Url());
    socket_.closeWS();
    EXPECT_FALSE(socket_.url());
    // Gives a late open or close event time to surface; without running the loop, the empty list
    // would prove nothing.
    plat::RunLoop::Main().RunFor(0.2);
    EXPECT_TRUE(rec_.calls.empty());
    // The server's side: whatever got through ended without a close frame or
    // any other frame, and nothing stays open.
    EXPECT_TRUE(server.WaitForAllEnded());
    EXPECT_TRUE(server.ClientCloseCodes().empty());
    EXPECT_TRUE(server.Received().empty());
    EXPECT_EQ(server.OpenCount(), 0u);
}

namespace {

// Builds a chat frame whose text is c and the number. The defaults, receiver -1 and type 1, make
// the kind of line that a backlog may skip.
std::string ChatFrame(int i, int to = -1, int type = 1) {
    return R"({"MsgTag":10010209,"sUserId":5,"sNickname":"fan","dUserId":)" + std::to_string(to) +
           R"(,"chatType":)" + std::to_string(type) + R"(,"contentType":1,"content":"c)" +
           std::to_string(i) + R"("})";
}
// The recorder's text for the matching ChatFrame, so both need the same arguments. ChatFrame(7, 9)
// pairs with: chat "c7" from 5/fan rank 0 to 9/- type 1. The rank is 0 and the receiver's name a
// dash because the frame carries neither.
std::string ChatCall(int i, int to = -1, int type = 1) {
    return "chat \"c" + std::to_string(i) + "\" from 5/fan rank 0 to " + std::to_string(to) +
           "/- type " + std::to_string(type);
}

}  // namespace

// A batch may leave out old chat lines to everybody, but every other message has to arrive, and in
// its original order.
TEST_F(ChatTest, BacklogSkipsOnlyTheChatLinesThePageWouldDrop) {
    // 1,200 chat lines to everybody, with a gift, a kick, a notice, a private
    // line and a line to someone among them.
    const size_t keep = room::ChatWebViewManager::kMaxPageLines;
    std::vector<std::string> frames;
    std::vector<std::string> expected;
    for (int i = 0; i < 1200; ++i) {
        frames.push_back(ChatFrame(i));
        // Only the last lines that fit the page are expected. The other messages do not use up
        // that allowance, so the limit depends on the line number alone.
        if (i >= int(1200 - keep)) expected.push_back(ChatCall(i));
        // True for 7, 307, 607 and 907, which spreads the other messages over old and new parts of
        // the backlog. Each time five calls are expected from six frames, as the one that is not
        // JSON raises none.
        if (i % 300 == 7) {
            frames.push_back(
                R"({"MsgTag":10010208,"roomId":1,"giftId":)" + std::to_string(i) +
                R"(,"giftCount":1,"sUserId":5,"dUserId":6,"sendPrice":1,"rsvPrice":1})");
            expected.push_back("gift room 1 gift " + std::to_string(i) +
                               " unit none x1 5/- -> 6/- 1/1");
            frames.push_back(R"({"MsgTag":10010223,"sUserId":5,"dUserId":)" + std::to_string(i) +
                             "}");
            expected.push_back("kick " + std::to_string(i) + "/- by 5/-");
            frames.push_back(ChatFrame(i, 9));
            expected.push_back(ChatCall(i, 9));
            frames.push_back(ChatFrame(i, -1, 2));
            expected.push_back(ChatCall(i, -1, 2));
            frames.push_back("not json");
            frames.push_back(R"({"MsgTag":10010229,"noticeContent":"n)" + std::to_string(i) +
                             R"("})");
            expected.push_back("notice \"n" + std::to_string(i) + "\"");
        }
    }
    rec_.calls.clear();
    socket_.didReceiveMessages(frames);
    EXPECT_EQ(rec_.calls, expected);
    // Counts only the chat lines left out; the frames that are not JSON are not part of it.
    EXPECT_EQ(socket_.skippedChatLines(), 1200 - keep);

    // A batch that fits the page is dispatched whole.
    rec_.calls.clear();
    socket_.didReceiveMessages({ChatFrame(1), ChatFrame(2)});
    EXPECT_EQ(rec_.calls, (std::vector<std::string>{ChatCall(1), ChatCall(2)}));
}

// The delegate destroys the client from inside a callback, while the client is still working
// through its batch. The batch has to notice this before it touches the client again or hands out
// the next message.
TEST_F(ChatTest, ABatchStopsWhenTheRoomLetsGoOfTheClient) {
    struct Leaving : RecordingChatDelegate {
        std::unique_ptr<room::RUXOWebSocket> client;
        void onReceiveKickSomeoneMsgBy(const std::shared_ptr<service::UserInfo>& a,
                                       const std::shared_ptr<service::UserInfo>& b) override {
            // Recorded before the client goes, so the kick itself appears among the calls.
            RecordingChatDelegate::onReceiveKickSomeoneMsgBy(a, b);
            client->setDelegate(nullptr);
            client.reset();
        }
    } leaving;
    leaving.client = std::make_unique<room::RUXOWebSocket>();
    leaving.client->setDelegate(&leaving);
    // The owner's pointer is emptied during the next call, so this one must not be used after it
    // returns.
    auto* client = leaving.client.get();
    client->didReceiveMessages(
        {ChatFrame(1), R"({"MsgTag":10010223,"sUserId":5,"dUserId":6})", ChatFrame(2)});
    // The second chat line is absent: what remained of the batch was given up, not delivered.
    EXPECT_EQ(leaving.calls, (std::vector<std::string>{ChatCall(1), "kick 6/- by 5/-"}));
    EXPECT_FALSE(leaving.client);
}

// These are plain functions without a socket, so the test needs no fixture.
TEST(ChatText, EscapingTables) {
    EXPECT_EQ(room::JsonEscapeText("a\"b\\c\n\x01"), "a\\\"b\\\\c\\n\\u0001");
    // An ampersand that already starts an entity is left as it is, so text escaped earlier is not
    // escaped twice. &#; has no digits and is no entity, so its ampersand becomes &amp;.
    EXPECT_EQ(room::HtmlEscapeText("<b>&amp;&#92;&x;&#;'\""),
              "&lt;b&gt;&amp;&#92;&x;&amp;#;&#39;&quot;");
    EXPECT_EQ(room::RenderChatText(1, "[x_01good][x_01good]").value(),
              "<img src='01good.gif'/><img src='01good.gif'/>");
    // A code that is never closed stays as text and does not swallow the valid one that follows
    // it.
    EXPECT_EQ(room::RenderChatText(1, "[x_01ab [x_02cd]").value(), "[x_01ab <img src='02cd.gif'/>");
}

}  // namespace
