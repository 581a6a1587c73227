#include "tools/demo/DemoChat.h"

#include <map>
#include <memory>
#include <nlohmann/json.hpp>

namespace demo {

using nlohmann::json;

namespace {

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
    // Who logged in on each connection, for the echoes of what they send.
    struct Login {
        int roomId = 0, userId = 0;
    };
    auto logins = std::make_shared<std::map<int, Login>>();
    server.SetScript([rtmpUrl, logins](int connection, const std::string& text,
                                       const std::function<void(const std::string&)>& reply) {
        json msg = json::parse(text, nullptr, false);
        if (!msg.is_object()) return;
        int tag = msg.value("MsgTag", 0);
        if (tag == 10010201) {  // room login
            int roomId = msg.value("roomId", 0);
            (*logins)[connection] = {roomId, msg.value("userId", 0)};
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
            reply(
                json{{"MsgTag", 50010101},
                     {"MsgList",
                      {{{"userId", 2003}, {"nickname", "小雨"}, {"content", "祝小鱼儿生日快乐！"}},
                       {{"userId", 2004}, {"nickname", "大海"}, {"content", "今晚八点不见不散"}}}}}
                    .dump());
            reply(json{{"MsgTag", 50010102},
                       {"MsgList",
                        {{{"type", 3}, {"message", "恭喜小鱼儿登上本周人气榜第一名！"}},
                         {{"type", 1},
                          {"sUser", {{"nickname", "阿杰"}}},
                          {"dUser", {{"nickname", "小鱼儿"}}},
                          {"gift", {{"unit", "辆"}}},
                          {"count", 1}}}}}
                      .dump());
        } else if (tag == 10010208 || tag == 10010214) {  // gifts and flying messages: echoed
            json echo = msg;
            const Login who = (*logins)[connection];
            echo["sUserId"] = who.userId;
            echo["sNickname"] = who.userId ? "demo" : "游客";
            echo["dNickname"] = "小鱼儿";
            echo["roomId"] = who.roomId;
            if (tag == 10010208) {
                echo["unit"] = "个";
                echo["sendPrice"] = 10;
                echo["rsvPrice"] = 5;
            }
            reply(echo.dump());
        } else if (tag == 10010225) {  // loudspeaker: the new list
            reply(json{
                {"MsgTag", 50010101},
                {"MsgList",
                 {{{"userId", 0}, {"nickname", "游客"}, {"content", msg.value("content", "")}}}}}
                      .dump());
        } else if (tag == 10010207) {  // gift list, answered only when the client's copy is old
            if (msg.value("giftVersion", 0) != 3)
                reply(GiftList().dump());
            else
                reply(json{{"MsgTag", 10010207}, {"giftVersion", 3}}.dump());
        } else if (tag == 10010209) {  // chat: echoed back to the room
            json echo = msg;
            echo["sUserId"] = 0;
            echo["sNickname"] = "游客";
            reply(echo.dump());
        }
    });
}

}  // namespace demo
