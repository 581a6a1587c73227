/*
 * Scripts a chat server: the MsgTag of each client frame decides what is sent back. A room login
 * gets a fixed run of frames with performer, notice, stream address, a few events and the panels'
 * opening state. Gift list requests and chat lines are answered here, and other tags go to
 * PanelReplies. The one thing remembered is the user id of the latest login.
 */
#include "tools/demo/DemoChat.h"

#include <atomic>
#include <memory>

#include "tools/demo-service/DemoRoomPanels.h"

#include <nlohmann/json.hpp>

namespace demo {

using nlohmann::json;

namespace {

// The version sent here must equal the 3 that the script compares with, or a client holding the
// current list would be sent it again and again. The addresses come as a prefix and a suffix for
// the part that names a gift.
json GiftList() {
    json gifts = json::array();
    const struct {
        int id;
        const char* name;
        int price;
    } rows[] = {{12, "玫瑰", 10}, {13, "棒棒糖", 50}, {14, "跑车", 1000}, {15, "钻戒", 5000}};
    for (const auto& g : rows) {
        gifts.push_back(
            {{"giftId", g.id}, {"giftName", g.name}, {"sendPrice", g.price}, {"catalogId", 1}});
    }
    return {{"MsgTag", 10010207},
            {"giftVersion", 3},
            {"giftListResourceURL",
             {{"iphoneIcon_preURL", "http://127.0.0.1/gift/icon/"},
              {"iphoneIcon_sufURL", ".png"},
              {"iphoneSmallIcon_preURL", "http://127.0.0.1/gift/small/"},
              {"iphoneSmallIcon_sufURL", ".png"},
              {"iphoneGif_preURL", "http://127.0.0.1/gift/gif/"},
              {"iphoneGif_sufURL", ".gif"},
              {"iphoneZip_preURL", "http://127.0.0.1/gift/zip/"},
              {"iphoneZip_sufURL", ".zip"}}},
            {"giftList", gifts}};
}

}  // namespace

void InstallDemoChat(support::WsTestServer& server, const std::string& rtmpUrl) {
    // The user of the last room login, whom the room's seat and parking answers seat.
    auto user = std::make_shared<std::atomic<int>>(0);
    // Both captures are copies because the script outlives this call. The shared pointer keeps a
    // single user id for the whole server, so a login on any connection replaces the one before.
    server.SetScript([rtmpUrl, user](int, const std::string& text,
                                     const std::function<void(const std::string&)>& reply) {
        json msg = json::parse(text, nullptr, false);
        // Text that does not parse gives a discarded value, which is no object either, so it gets
        // no reply. The value calls below would throw on a non-object.
        if (!msg.is_object()) return;
        int tag = msg.value("MsgTag", 0);
        if (tag == 10010201) {  // room login
            int roomId = msg.value("roomId", 0);
            // The performer's user id is the room's id, and the lines below address the performer
            // by it.
            reply(json{
                {"MsgTag", 10010204},
                {"roomOwner",
                 {{"userInfo", {{"userId", roomId}, {"nickname", "小鱼儿"}, {"actorLevel", 12}}}}}}
                      .dump());
            reply(json{{"MsgTag", 10010229}, {"noticeContent", "欢迎来到小鱼儿的直播间！"}}.dump());
            reply(json{{"MsgTag", 10010210}, {"mediaAddress", rtmpUrl}}.dump());
            reply(json{
                {"MsgTag", 10010209},
                {"sUserId", 2001},
                {"sNickname", "晴天"},
                {"dUserId", -1},
                {"chatType", 0},
                {"contentType", 1},
                {"content", "晚上好[x_01good]"},
                {"fansListRank",
                 1}}.dump());
            reply(json{{"MsgTag", 10010214},
                       {"sNickname", "糖糖"},
                       {"dUserId", roomId},
                       {"dNickname", "小鱼儿"},
                       {"content", "唱一首歌吧"}}
                      .dump());
            // Gift 14 at 1000 matches its row in GiftList.
            reply(json{
                {"MsgTag", 10010208},
                {"roomId", roomId},
                {"sUserId", 2002},
                {"sNickname", "阿杰"},
                {"dUserId", roomId},
                {"dNickname", "小鱼儿"},
                {"giftId", 14},
                {"unit", "辆"},
                {"giftCount", 1},
                {"sendPrice", 1000},
                {"rsvPrice",
                 500}}.dump());
            reply(
                json{{"MsgTag", 30000001}, {"content", "系统消息：本直播间禁止发布广告。"}}.dump());
            *user = msg.value("userId", 0);
            // With an empty base the picture links have no host, as in
            // /static/portrait/200001_128.png.
            for (const auto& f : PanelEntryFrames(roomId, "")) reply(f);
        } else if (tag == 10010207) {  // gift list, answered only when the client's copy is old
            // A client that names no version counts as 0 and gets the full list.
            if (msg.value("giftVersion", 0) != 3)
                reply(GiftList().dump());
            else
                reply(json{{"MsgTag", 10010207}, {"giftVersion", 3}}.dump());
        } else if (tag == 10010209) {  // chat: echoed back to the room
            // The copy keeps the text, the recipient and any other field; just the sender is
            // replaced.
            json echo = msg;
            echo["sUserId"] = 0;
            echo["sNickname"] = "游客";
            reply(echo.dump());
        } else {
            // The room id is passed as 0 because PanelReplies does not use it. A tag it does not
            // know yields no frames.
            for (const auto& f : PanelReplies(msg, 0, *user, "")) reply(f);
        }
    });
}

}  // namespace demo
