/*
 * Plays the chat service for one demo room. The constructor hands the server a script that answers
 * each JSON object by its MsgTag: a login stores the room and user and gets the room's opening
 * frames, gifts and flying messages come back with the sender filled in, and unlisted tags go to
 * PanelReplies. StartShow runs a thread that pushes one ShowFrame event per interval once a login
 * has set the room. Script and thread share the atomic room id, while the mutex and condition
 * variable serve to end the thread.
 */
#include "tools/demo-service/DemoChat.h"

#include <chrono>
#include <nlohmann/json.hpp>

#include "tools/demo-service/DemoData.h"
#include "tools/demo-service/DemoRoomPanels.h"

namespace demo {

using nlohmann::json;

namespace {

// Compared with the giftVersion a client reports: on a match the list is not sent again, so a
// change to kGifts needs a new number here.
constexpr int kGiftListVersion = 3;

json Chat(int from, const char* name, const char* text) {
    return json{{"MsgTag", 10010209}, {"sUserId", from},  {"sNickname", name}, {"dUserId", -1},
                {"chatType", 0},      {"contentType", 1}, {"content", text},   {"fansListRank", 0}};
}

json Gift(int roomId, int from, const char* name, int giftId, const char* unit, int count,
          int price) {
    // A room's id is also its performer's user id, so roomId serves as the receiver too. rsvPrice
    // is halved in integers: a price of 5 gives 2.
    return json{{"MsgTag", 10010208}, {"roomId", roomId},     {"sUserId", from},
                {"sNickname", name},  {"dUserId", roomId},    {"dNickname", PerformerName(roomId)},
                {"giftId", giftId},   {"unit", unit},         {"giftCount", count},
                {"sendPrice", price}, {"rsvPrice", price / 2}};
}

// Now, in milliseconds since 1970 (the messages' "time").
double NowMillis() {
    using namespace std::chrono;
    return double(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

// The loudspeaker list, newest first as the service sends it, each message
// with its time, with what this client added. Its messages go to every
// room; the one canned greeting names the first performer.
json XiaoLaBaList(const std::vector<json>& added) {
    json list = json::array();
    for (auto it = added.rbegin(); it != added.rend(); ++it) list.push_back(*it);
    const double now = NowMillis();
    // The canned times are worked out from now on each call, so these two stay 20 and 45 minutes
    // old however long the service runs.
    list.push_back({{"userId", 2003},
                    {"nickname", "小雨"},
                    {"content", "祝小鱼儿生日快乐！"},
                    {"time", now - 20 * 60 * 1000}});
    list.push_back({{"userId", 2004},
                    {"nickname", "大海"},
                    {"content", "今晚八点不见不散"},
                    {"time", now - 45 * 60 * 1000}});
    return json{{"MsgTag", 50010101}, {"MsgList", list}};
}

// Important messages for the marquee: a plain text and a car bought.
json ImportantMessages() {
    // The two entries differ in shape: type 3 carries its finished text, type 1 the names, unit
    // and count separately.
    return json{{"MsgTag", 50010102},
                {"MsgList",
                 {{{"type", 3}, {"message", "恭喜小鱼儿登上本周人气榜第一名！"}},
                  {{"type", 1},
                   {"sUser", {{"nickname", "阿杰"}}},
                   {"dUser", {{"nickname", "小鱼儿"}}},
                   {"gift", {{"unit", "辆"}}},
                   {"count", 1}}}}};
}

// DemoData.cpp spells the same nickname out in the account's profile; change both together.
constexpr const char* kUserName = "演示用户";  // the demo account's nickname

}  // namespace

namespace {

// catalog 10 plays as a GIF, 44 as a SwfAnim package; counts under 50 as a
// sequence package, 99 as a shape, other large counts as particles.
const struct DemoGift {
    int id;
    const char* name;
    int catalogId;
    int price;
    const char* unit;
} kGifts[] = {{12, "玫瑰", 1, 10, "朵"},
              {13, "棒棒糖", 1, 5, "个"},
              {14, "跑车", 44, 1000, "辆"},
              {15, "钻戒", 1, 10, "颗"},
              {16, "幸运星", 10, 20, "个"}};

}  // namespace

std::string DemoChat::GiftListFrame(const std::string& baseUrl) {
    json gifts = json::array();
    for (const auto& g : kGifts)
        gifts.push_back({{"giftId", g.id},
                         {"giftName", g.name},
                         {"sendPrice", g.price},
                         {"catalogId", g.catalogId},
                         {"catalogName", g.catalogId == 1    ? "热门"
                                         : g.catalogId == 10 ? "幸运"
                                                             : "豪华"}});
    // An address is prefix, gift id, suffix, as DemoData.cpp joins them for its gift stars: icon/
    // + 12 + .png.
    const std::string gift = baseUrl + "/gift/";
    return json{{"MsgTag", 10010207},
                {"giftVersion", kGiftListVersion},
                {"giftListResourceURL",
                 {{"iphoneIcon_preURL", gift + "icon/"},
                  {"iphoneIcon_sufURL", ".png"},
                  {"iphoneSmallIcon_preURL", gift + "small/"},
                  {"iphoneSmallIcon_sufURL", ".png"},
                  {"iphoneGif_preURL", gift + "gif/"},
                  {"iphoneGif_sufURL", ".gif"},
                  {"iphoneZip_preURL", gift + "zip/"},
                  {"iphoneZip_sufURL", ".zip"}}},
                {"giftList", gifts}}
        .dump();
}

// Stateless: n alone picks the event, in a cycle of twelve, so n = 21 gives 9 and falls to the
// default, the flying message. The gift lines repeat unit and price from kGifts by hand, and their
// counts select the animation (30, 99 and 66 for the catalog 1 gifts), so edit them together with
// that table.
std::string DemoChat::ShowFrame(int n, int roomId) {
    switch (n % 12) {
        case 10:  // a song the performer accepted
            return json{{"MsgTag", 10010221}, {"c", "晴天"}, {"b", "小幸运"}}.dump();
        case 11:  // a dare the performer accepted
            return json{{"MsgTag", 10010245}, {"c", "七月"}, {"b", "模仿三种小动物"}}.dump();
        case 0:
            return Gift(roomId, 2002, "阿杰", 12, "朵", 30, 10).dump();  // sequence
        case 1:
            return Chat(2001, "晴天", "主播唱得真好听[x_01good]").dump();
        case 2:
            return Gift(roomId, 2003, "糖糖", 16, "个", 10, 20).dump();  // GIF
        case 3:
            return Chat(2004, "七月", "晚上好，大家好！").dump();
        case 4:
            return Gift(roomId, 2005, "安琪", 14, "辆", 1, 1000).dump();  // SwfAnim
        case 5:
            return json{{"MsgTag", 30000001}, {"content", "系统消息：本直播间禁止发布广告。"}}
                .dump();
        case 6:
            return Gift(roomId, 2006, "木子", 13, "个", 99, 5).dump();  // shape
        case 7:
            return Chat(2007, "星星", "再来一首吧").dump();
        case 8:
            return Gift(roomId, 2008, "若雪", 15, "颗", 66, 10).dump();  // particles
        default:
            return json{{"MsgTag", 10010214},
                        {"sNickname", "大白"},
                        {"dUserId", roomId},
                        {"dNickname", PerformerName(roomId)},
                        {"content", "今晚的歌单在哪里看？"}}
                .dump();
    }
}

// Only a reference to the server is kept, and the show thread pushes through it, so the server has
// to outlive this object.
DemoChat::DemoChat(support::WsTestServer& server, std::string rtmpUrl, std::string baseUrl)
    : server_(server) {
    server_.SetScript([this, rtmpUrl, baseUrl](
                          int, const std::string& text,
                          const std::function<void(const std::string&)>& reply) {
        // With exceptions turned off, text that is not JSON parses to a discarded value, which the
        // object test below drops without a reply.
        json msg = json::parse(text, nullptr, false);
        if (!msg.is_object()) return;
        const int tag = msg.value("MsgTag", 0);
        if (tag == 10010201) {  // room login
            const int roomId = msg.value("roomId", 0);
            roomId_ = roomId;
            const std::string performer = PerformerName(roomId);
            json owner = json{{"userId", roomId}, {"nickname", performer}};
            owner["actorLevel"] = 12;
            // InstallDemoData draws this picture for performers 100100 to 100139. Any other room
            // id still logs in, under the first performer's name.
            owner["portrait_path_128"] =
                baseUrl + "/static/portrait/" + std::to_string(roomId) + "_128.png";
            reply(json{{"MsgTag", 10010204}, {"roomOwner", {{"userInfo", owner}}}}.dump());
            reply(
                json{{"MsgTag", 10010229}, {"noticeContent", "欢迎来到" + performer + "的直播间！"}}
                    .dump());
            reply(json{{"MsgTag", 10010210}, {"mediaAddress", rtmpUrl}}.dump());
            reply(Chat(2001, "晴天", "晚上好[x_01good]").dump());
            // 0, also used when the field is absent, means a guest; the echoes below choose the
            // nickname by it.
            user_ = msg.value("userId", 0);
            for (const auto& f : PanelEntryFrames(roomId, baseUrl)) reply(f);
            reply(XiaoLaBaList(xiaoLaBa_).dump());
            reply(ImportantMessages().dump());
        } else if (tag == 10010207) {  // gift list, sent whole only when the client's copy is old
            if (msg.value("giftVersion", 0) != kGiftListVersion)
                reply(GiftListFrame(baseUrl));
            else
                reply(json{{"MsgTag", 10010207}, {"giftVersion", kGiftListVersion}}.dump());
            // The room knows its gifts now: a first one to animate.
            reply(ShowFrame(0, roomId_));
        } else if (tag == 10010208 || tag == 10010214) {  // gift, flying message: echoed
            // The copy keeps what the client sent, but room, sender and names are overwritten from
            // the last login, so they do not depend on the client's own values.
            json echo = msg;
            echo["roomId"] = roomId_.load();
            echo["sUserId"] = user_.load();
            echo["sNickname"] = user_ ? kUserName : "游客";
            echo["dNickname"] = PerformerName(roomId_);
            if (tag == 10010208) {
                // The price comes from kGifts, not from the client. An id not in the table leaves
                // unit and prices as they arrived.
                const int id = msg.value("giftId", 0);
                for (const auto& g : kGifts)
                    if (g.id == id) {
                        echo["unit"] = g.unit;
                        echo["sendPrice"] = g.price;
                        echo["rsvPrice"] = g.price / 2;
                    }
            }
            reply(echo.dump());
        } else if (tag == 10010225) {  // loudspeaker: the new list, this message first
            // Appended at the back, since XiaoLaBaList walks the vector in reverse. A new login
            // does not clear it.
            xiaoLaBa_.push_back({{"userId", user_.load()},
                                 {"nickname", user_ ? kUserName : "游客"},
                                 {"content", msg.value("content", "")},
                                 {"time", NowMillis()}});
            reply(XiaoLaBaList(xiaoLaBa_).dump());
        } else if (tag == 10010209) {  // chat: echoed back to the room
            json echo = msg;
            echo["sUserId"] = 0;
            echo["sNickname"] = "游客";
            reply(echo.dump());
        } else {
            for (const auto& f : PanelReplies(msg, roomId_, user_, baseUrl)) reply(f);
        }
    });
}

// Destroying a std::thread that is still joinable ends the program, so the show is joined first.
DemoChat::~DemoChat() {
    Stop();
}

void DemoChat::StartShow(double interval) {
    // The old thread must be joined before stop_ is cleared, or it could miss its signal and run
    // on beside the new one.
    Stop();
    {
        std::lock_guard<std::mutex> l(mutex_);
        stop_ = false;
    }
    show_ = std::thread([this, interval] {
        const auto step = std::chrono::duration<double>(interval);
        // Starts at 1 because event 0 is sent in answer to the gift list request.
        for (int n = 1;; ++n) {
            std::unique_lock<std::mutex> l(mutex_);
            // Returns true as soon as stop_ is set and false when the interval has passed, so the
            // first event comes one interval after the start and Stop need not wait an interval
            // out.
            if (wake_.wait_for(l, step, [this] { return stop_; })) return;
            l.unlock();
            // The lock is released by now, so Stop can set its flag during a push. n advances even
            // while no room is logged in, so a client may join mid-cycle.
            if (roomId_ != 0) server_.Push(ShowFrame(n, roomId_));
        }
    });
}

void DemoChat::Stop() {
    {
        // Setting the flag under the mutex closes the gap between the thread's check and its
        // sleep, where a notification would be lost.
        std::lock_guard<std::mutex> l(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    // Skipped when no show was started or it was already joined, so repeated calls do nothing
    // more. The show thread itself must not call Stop, as it cannot join itself.
    if (show_.joinable()) show_.join();
}

}  // namespace demo
