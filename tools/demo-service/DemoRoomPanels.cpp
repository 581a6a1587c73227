/*
 * Builds the JSON of the room's panels: text frames that the caller sends over the chat socket,
 * and HTTP answers stored in the fake service. Viewer derives a person from an index, so the same
 * index is the same person on the seats, in the audience, among the administrators and among the
 * fans. Nothing is kept between calls: a seat bid or a parked car shows in its own reply and is
 * forgotten afterwards.
 */
#include "tools/demo-service/DemoRoomPanels.h"

namespace demo {

using nlohmann::json;
using testsupport::Answer;

namespace {

const char* kNames[] = {"阿飞", "小雨", "橙子", "老王", "Mia",  "豆豆", "风铃", "阿宝",
                        "可可", "小海", "团子", "Leo",  "木木", "七七", "南风", "月半"};

// Everything follows from the index, which must not be negative because it also picks the name.
// Index 4 gives id 200004, "Mia", gender 0, richLevel 0 (12 % 12), platform 1, luckyId 0 and
// identity 2.
json Viewer(int i, const std::string& base) {
    const int id = 200000 + i;
    return json{
        {"userId", id},
        {"nickname", kNames[i % 16]},
        {"gender", i % 2},
        {"richLevel", (i * 3) % 12},
        {"actorLevel", 0},
        {"platform", 1 + i % 4},
        {"luckyId", i % 5 == 0 ? 8800 + i : 0},
        {"identity", i == 0 ? 3 : (i % 9 == 4 ? 2 : 0)},
        {"portrait_path_128", base + "/static/portrait/" + std::to_string(id) + "_128.png"}};
}

// Guests are counted but have no rows: the total sent is 28, while the audience list ends after
// 23.
constexpr int kViewers = 23, kGuests = 5;

}  // namespace

std::vector<std::string> PanelEntryFrames(int, const std::string& base) {
    json seats = json::array();
    // The first three seats carry counts 10, 7 and 4 with viewers 1 to 3; the last has count 0 and
    // no userInfo at all.
    for (int i = 0; i < 4; ++i)
        seats.push_back(i < 3 ? json{{"count", 10 - 3 * i}, {"userInfo", Viewer(i + 1, base)}}
                              : json{{"count", 0}});
    json park = json::array();
    for (int p = 1; p <= 4; ++p) {
        json spot{{"position", p}, {"state", p % 2}, {"parkPrice", 1250 * p}};
        // Spots 1 and 3 are taken, by users 200001 and 200003 with cars at 300000 and 900000.
        // Spots 2 and 4 have state 0 and lack the occupant's fields.
        if (p % 2) {
            spot["userId"] = 200000 + p;
            spot["nickname"] = kNames[p];
            spot["carName"] = p == 1 ? "兰博基尼" : "保时捷";
            spot["carPrice"] = 300000.0 * p;
            spot["carPhotoUrl"] = base + "/static/poster/100100_272.png";
        }
        park.push_back(spot);
    }
    return {json{{"MsgTag", 10010239}, {"seatList", seats}}.dump(),
            json{{"MsgTag", 50010201}, {"ParkList", park}}.dump(),
            json{{"MsgTag", 20020122}, {"userCount", kViewers + kGuests}, {"guestCount", kGuests}}
                .dump()};
}

std::vector<std::string> PanelReplies(const json& msg, int roomId, int userId,
                                      const std::string& base) {
    // The message must be a JSON object, since value throws on anything else; the caller checks
    // that. A missing tag becomes 0 and ends in the default case.
    const int tag = msg.value("MsgTag", 0);
    switch (tag) {
        case 10010206: {  // one audience page
            // The range is half open and cut to the rows there are: startIndex 20 without an
            // endIndex asks for 20 to 30 and gets rows 20, 21 and 22. A negative start counts as
            // 0, and a start past the end gives an empty list.
            const int start = std::max(0, msg.value("startIndex", 0));
            const int end = std::min(kViewers, msg.value("endIndex", start + 10));
            json list = json::array();
            for (int i = start; i < end; ++i) list.push_back(Viewer(i, base));
            return {json{
                {"MsgTag", 10010206},
                {"startIndex", start},
                {"userCount", kViewers + kGuests},
                {"guestCount", kGuests},
                {"userList",
                 list}}.dump()};
        }
        case 10010205: {
            json list = json::array();
            // Picks viewers 4, 13 and 22, by the same test that gives them identity 2 in Viewer;
            // change both together.
            for (int i = 0; i < kViewers; ++i)
                if (i % 9 == 4) list.push_back(Viewer(i, base));
            return {json{{"MsgTag", 10010205}, {"adminList", list}}.dump()};
        }
        case 10010233: {  // today's fans
            json fans = json::array();
            // Dividing by the row number keeps the list in falling order: 98000, 49000, 32666.67
            // and so on down to 12250.
            for (int i = 0; i < 8; ++i)
                fans.push_back({{"userId", 200000 + i},
                                {"totalConsume", 98000.0 / (i + 1)},
                                {"userInfo", Viewer(i, base)}});
            return {json{{"MsgTag", 10010233}, {"fansList", fans}}.dump()};
        }
        case 10010216: {
            static const char* songs[][2] = {{"月亮代表我的心", "邓丽君"},
                                             {"小幸运", "田馥甄"},
                                             {"后来", "刘若英"},
                                             {"晴天", nullptr}};
            json list = json::array();
            for (int i = 0; i < 4; ++i) {
                json s{{"songId", 31 + i}, {"songName", songs[i][0]}};
                // The last song has no singer and sends JSON null. The test keeps the null pointer
                // from being read as text.
                s["singer"] = songs[i][1] ? json(songs[i][1]) : json(nullptr);
                list.push_back(s);
            }
            return {json{{"MsgTag", 10010216}, {"songList", list}}.dump()};
        }
        case 10010219:
            return {json{{"MsgTag", 10010219}}.dump()};
        case 10010243:
            return {json{{"MsgTag", 10010243},
                         {"a", json::array({json{{"a", 1}, {"b", "唱一首儿歌"}},
                                            json{{"a", 2}, {"b", "学猫叫"}},
                                            json{{"a", 3}, {"b", "跳一段舞"}}})}}
                        .dump()};
        case 10010244:
            return {json{{"MsgTag", 10010244}}.dump()};
        case 10010213: {  // a seat bid wins the seat
            json seats = json::array();
            const int index = msg.value("seatIndex", 0);
            // The four seats are built afresh and the bidder replaces the viewer at seatIndex. A
            // bid of 20 on seat 1 gives counts 10, 20, 4 and 1; an index outside 0 to 3 replaces
            // nobody.
            for (int i = 0; i < 4; ++i) {
                json u = Viewer(i + 1, base);
                if (i == index) u = json{{"userId", userId}, {"nickname", "我"}, {"gender", 1}};
                seats.push_back(
                    {{"count", i == index ? msg.value("count", 1) : 10 - 3 * i}, {"userInfo", u}});
            }
            return {json{{"MsgTag", 10010213}, {"seatList", seats}}.dump()};
        }
        case 10010227: {  // parking takes the spot
            // The reply goes out under 50010203, not under the request's own tag. It names the
            // asking user as occupant and repeats the price offered, 0 when none was given.
            const int p = msg.value("position", 1);
            return {json{{"MsgTag", 50010203},
                         {"position", p},
                         {"state", 1},
                         {"userId", userId},
                         {"nickname", "我"},
                         {"carName", "演示跑车"},
                         {"parkPrice", msg.value("price", 0)},
                         {"carPhotoUrl", base + "/static/poster/100101_272.png"}}
                        .dump()};
        }
        // An empty result tells the caller that the frame is not a panel's, so nothing is sent for
        // it.
        default:
            (void)roomId;
            return {};
    }
}

// The service's address is written into the stored answers here, so the service has to be started
// before this is called.
void InstallPanelData(testsupport::FakeService& service) {
    const std::string base = service.BaseUrl();
    json cars = json::array();
    // The pictures are 100100_272.png to 100102_272.png. The last car has no time left, the other
    // two have 30.
    for (int i = 0; i < 3; ++i)
        cars.push_back({{"ucId", 700 + i},
                        {"name", i == 0 ? "演示跑车" : (i == 1 ? "越野车" : "老爷车")},
                        {"photo", base + "/static/poster/10010" + std::to_string(i) + "_272.png"},
                        {"leftTime", i == 2 ? 0.0 : 30.0}});
    service.SetEntranceAnswer("10005013",
                              Answer{200, json{{"TagCode", 0}, {"CarList", cars}}.dump()});
    json photos = json::array();
    for (int i = 0; i < 3; ++i)
        photos.push_back(
            {{"photoURL", base + "/static/poster/10010" + std::to_string(i) + "_272.png"}});
    service.SetEntranceAnswer("10004003",
                              Answer{200, json{{"TagCode", 0}, {"photoList", photos}}.dump()});
    service.SetEntranceAnswer("10003019",
                              Answer{200, json{{"TagCode", 0}, {"isSubscribed", 0}}.dump()});
    service.SetEntranceAnswer("10003017", Answer{200, R"({"TagCode":0})"});
    service.SetEntranceAnswer("10003018", Answer{200, R"({"TagCode":0})"});
    json ranks = json::array();
    static const char* gifts[] = {"玫瑰", "棒棒糖", "跑车", "城堡"};
    // Totals fall as 120, 60, 40 and 30, while needMore grows from 0 for the first rank to 9 for
    // the fourth.
    for (int i = 0; i < 4; ++i)
        ranks.push_back({{"giftId", 12 + i},
                         {"giftName", gifts[i]},
                         {"total", 120 / (i + 1)},
                         {"ranking", i + 1},
                         {"needMore", 3 * i},
                         {"iphoneIcon", base + "/static/portrait/100100_128.png"}});
    service.SetEntranceAnswer(
        "10005025", Answer{200, json{{"TagCode", 0}, {"userGiftRankingList", ranks}}.dump()});
}

}  // namespace demo
