/*
 * Fills a fake service with the demo's data: rooms, rankings, gifts, the login and profiles. A
 * fixed table of forty performers feeds nearly all of it, and roomJson turns an entry into the
 * same JSON wherever it appears. InstallDemoData registers pictures, a handler for CDN paths,
 * which ParseCdnPath splits into a function tag and numbers, and answers for entrance codes. Some
 * answers are built once at installation, others per request, such as the login and profile, which
 * read the wallet's balance.
 */
#include "tools/demo-service/DemoData.h"

#include "tools/demo-service/DemoProfile.h"

#include "tools/demo-service/DemoPictures.h"
#include "tools/demo-service/DemoRoomPanels.h"
#include "tools/demo-service/DemoStoreData.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <iterator>
#include <vector>

namespace demo {

using nlohmann::json;
using testsupport::Answer;
using testsupport::FakeService;
using testsupport::FakeWallet;
using testsupport::RecordedRequest;

namespace {

// One performer and their room: userId is used as the room id as well.
struct Performer {
    int userId;
    const char* nickname;
    int catalogId;
    int actorLevel;
    int richLevel;
    bool live;
};

// Built on first use and never changed afterwards, so pointers and references into it, such as
// those roomList collects, stay valid.
const std::vector<Performer>& performers() {
    static const std::vector<Performer> list = [] {
        static const char* names[] = {"小鱼儿", "晴天", "糖糖", "阿杰", "七月", "安琪",
                                      "木子",   "夏天", "星星", "若雪", "大白", "小南"};
        std::vector<Performer> v;
        // Fields follow from the index so that each run gives the same data: i = 3 is user 100103,
        // the fourth name, catalog 15, actor level 4, rich level 3 and not live. Names repeat
        // after twelve. Forty rooms are enough to need a second hall page.
        for (int i = 0; i < 40; ++i)
            v.push_back(
                {100100 + i, names[i % 12], i % 3 == 0 ? 15 : 16, 1 + i % 20, i % 10, i % 4 != 3});
        return v;
    }();
    return list;
}

}  // namespace

// An id that matches no performer, 0 included, gets the first one's name, so callers need no
// check.
std::string PerformerName(int roomId) {
    const auto& all = performers();
    for (const auto& p : all)
        if (p.userId == roomId) return p.nickname;
    return all.front().nickname;
}

namespace {

// The varied fields are computed from userId, so a room looks alike in each list. For 100100:
// gender 0, onlineCount 3703700 % 500 = 200, and both flags 1, as 7 and 11 divide it. A live room
// has end time 0; the times are doubles because they exceed 32 bits.
json roomJson(const Performer& p, const std::string& base) {
    std::string id = std::to_string(p.userId);
    return json{{"userId", p.userId},
                {"roomId", p.userId},
                {"nickname", p.nickname},
                {"actorLevel", p.actorLevel},
                {"richLevel", p.richLevel},
                {"gender", p.userId % 2},
                {"onlineCount", (p.userId * 37) % 500},
                {"max", 800},
                {"livestarttime", p.live ? 1700000000000.0 : 1690000000000.0},
                {"liveendtime", p.live ? 0.0 : 1690003600000.0},
                {"isRookie", p.userId % 7 == 0 ? 1 : 0},
                {"isWeekly", p.userId % 11 == 0 ? 1 : 0},
                {"portrait_path_128", base + "/static/portrait/" + id + "_128.png"},
                {"poster_path_272", base + "/static/poster/" + id + "_272.png"}};
}

// offset is a number of rooms, not a position: start 35 with offset 32 asks for indexes 35 to 66
// and, of all forty rooms, gets the last five. Catalog 14 stands for all rooms. An offset of 0
// gives an empty list, with the totals still filled in.
json roomList(int catalogId, long long start, long long offset, const std::string& base) {
    std::vector<const Performer*> rooms;
    for (const auto& p : performers())
        if (catalogId == 14 || p.catalogId == catalogId) rooms.push_back(&p);
    json list = json::array();
    for (long long i = std::max(0LL, start);
         i < static_cast<long long>(rooms.size()) && i < start + offset; ++i)
        list.push_back(roomJson(*rooms[static_cast<size_t>(i)], base));
    // The hall's first page holds 35 rooms and every later page 32.
    long long total = static_cast<long long>(rooms.size());
    // Adding 31 rounds the division up: 35 rooms give 1 page, 36 to 67 give 2, and 68 give 3.
    long long pages = total <= 35 ? 1 : 1 + (total - 35 + 31) / 32;
    return json{{"TagCode", 0}, {"pageTotal", pages}, {"roomTotal", total}, {"roomList", list}};
}

// Separate from kGifts in DemoChat.cpp, with its own ids and prices: the lollipop is gift 2 at 10
// here and gift 13 at 5 there.
json gifts(const std::string& base) {
    json list = json::array();
    struct G {
        int id;
        const char* name;
        int catalogId;
        const char* catalogName;
        int price;
    } items[] = {{1, "鲜花", 1, "普通", 1},    {2, "棒棒糖", 1, "普通", 10},
                 {3, "香吻", 1, "普通", 50},   {4, "跑车", 2, "豪华", 1000},
                 {5, "游艇", 2, "豪华", 5000}, {6, "幸运星", 10, "幸运", 2}};
    for (const auto& g : items)
        list.push_back(json{{"giftId", g.id},
                            {"giftName", g.name},
                            {"catalogId", g.catalogId},
                            {"catalogName", g.catalogName},
                            {"sendPrice", g.price},
                            {"belong", 0}});
    return json{{"TagCode", 0},
                {"giftList", list},
                {"giftIconIphoneResURL", base + "/static/gift/icon/"},
                {"giftSmallIconIphoneResURL", base + "/static/gift/small/"},
                {"giftGifIphoneResURL", base + "/static/gift/gif/"}};
}

json meJson(const std::string& base, const std::shared_ptr<FakeWallet>& wallet) {
    // Borrows the first performer's room for levels, times and pictures, then replaces the
    // identity. The picture paths keep that performer's id, for which files are installed.
    json me = roomJson(performers()[0], base);
    // Outside the performers' range of 100100 to 100139, so a profile request for it falls through
    // to the demo account.
    constexpr int kDemoUserId = 900100;
    me["userId"] = kDemoUserId;
    me["roomId"] = kDemoUserId;
    me["nickname"] = "演示用户";
    me["token"] = "demo-session-token";
    me["money"] = wallet ? wallet->balance(kDemoUserId) : kDemoStartBalance;
    me["props"] = json::array({json{{"propId", 100002}}});
    me["followCount"] = 3;
    me["fansCount"] = 12;
    me["TagCode"] = 0;
    return me;
}

// The HTTP status is 200 even for a refusal; failure is told by a non-zero TagCode in the body.
Answer ok(const json& j) {
    return Answer{200, j.dump()};
}

}  // namespace

// Example: /I/10002002/P/catalogId-15_start-0/json.js gives funcTag 10002002 and the values
// catalogId 15 and start 0. A malformed path gives nullopt.
std::optional<CdnQuery> ParseCdnPath(const std::string& path) {
    // /I/<code>/P/<name>-<value>_<name>-<value>/json.js
    const std::string head = "/I/";
    const std::string tail = "/json.js";
    // The length test keeps head and tail from sharing a slash: /I/json.js passes both matches but
    // has 10 characters against 11, and the subtraction below would wrap around.
    if (path.rfind(head, 0) != 0 || path.size() < head.size() + tail.size() ||
        path.compare(path.size() - tail.size(), tail.size(), tail) != 0)
        return std::nullopt;
    std::string middle = path.substr(head.size(), path.size() - head.size() - tail.size());
    // The closing slash is required even without parameters: 10002001/P//json.js parses with no
    // values, 10002001/P/json.js does not.
    size_t p = middle.find("/P/");
    if (p == std::string::npos) return std::nullopt;
    CdnQuery q;
    q.funcTag = middle.substr(0, p);
    std::string pairs = middle.substr(p + 3);
    size_t pos = 0;
    while (pos < pairs.size()) {
        size_t end = pairs.find('_', pos);
        if (end == std::string::npos) end = pairs.size();
        std::string pair = pairs.substr(pos, end - pos);
        // The first dash splits the pair, so a value may be negative: start--5 gives -5. An empty
        // name or an empty pair between two underscores rejects the whole path.
        size_t dash = pair.find('-');
        if (dash == std::string::npos || dash == 0) return std::nullopt;
        // stoll throws on a value that is empty, not a number or out of range. For a repeated name
        // the last value wins.
        try {
            q.values[pair.substr(0, dash)] = std::stoll(pair.substr(dash + 1));
        } catch (...) {
            return std::nullopt;
        }
        pos = end + 1;
    }
    return q;
}

// The base address is read once and written into the answers, so it must be final before this
// call. The login and profile handlers hold shares of the wallet; a null one means the fixed
// starting balance.
void InstallDemoData(FakeService& service, std::shared_ptr<FakeWallet> wallet) {
    const std::string base = service.BaseUrl();
    InstallDemoStoreData(service);
    InstallPanelData(service);
    // These paths must match the ones roomJson writes.
    for (const auto& p : performers()) {
        const std::string id = std::to_string(p.userId);
        service.SetStaticFile("/static/portrait/" + id + "_128.png",
                              DrawPicture(p.userId, "", 128));
        service.SetStaticFile("/static/poster/" + id + "_272.png", DrawPicture(p.userId, "", 272));
    }

    // base is captured by value because the handler is called after this function has returned.
    service.SetCdnHandler([base](const std::string& path) -> std::optional<Answer> {
        auto q = ParseCdnPath(path);
        if (!q) return std::nullopt;
        // A parameter missing from the path reads as 0.
        auto v = [&](const char* k) { return q->values.count(k) ? q->values[k] : 0; };
        if (q->funcTag == "10002001") return ok(json{{"TagCode", 0}, {"count", 123456}});
        if (q->funcTag == "10002002")
            return ok(roomList(static_cast<int>(v("catalogId")), v("start"), v("offset"), base));
        // The catalog ids offered here have to be those given out in performers(), or a category
        // would list no rooms.
        if (q->funcTag == "10002017")
            return ok(json{{"TagCode", 0},
                           {"catalogInfo",
                            json::array({json{{"defaultTag", 1}},
                                         json{{"catalogTag", "分类"},
                                              {"catalogList",
                                               json::array({
                                                   json{{"catalogId", 15}, {"catalogName", "新秀"}},
                                                   json{{"catalogId", 16}, {"catalogName", "明星"}},
                                               })}}})}});
        // Both tags return the same ranking and differ in the name of the list. A count that is
        // missing, zero or negative becomes 10, and 20 is the ceiling.
        if (q->funcTag == "10002004" || q->funcTag == "10003013") {
            json list = json::array();
            long long count = std::min<long long>(v("count") > 0 ? v("count") : 10, 20);
            for (long long i = 0; i < count && i < static_cast<long long>(performers().size());
                 ++i) {
                json e = roomJson(performers()[static_cast<size_t>(i)], base);
                // Falls with the rank, so the list is already sorted: 100000, 50000, 33333.3 and
                // so on.
                e["contribution"] = 100000.0 / static_cast<double>(i + 1);
                list.push_back(e);
            }
            return ok(
                json{{"TagCode", 0}, {q->funcTag == "10002004" ? "roomList" : "fansList", list}});
        }
        if (q->funcTag == "10002006") {
            json banners = json::array();
            for (int i = 1; i <= 2; ++i)
                banners.push_back(
                    {{"activityId", i},
                     {"activityURL", base + "/static/banner/" + std::to_string(i) + ".html"},
                     {"topMobileURL", base + "/static/banner/" + std::to_string(i) + ".png"}});
            return ok(json{{"TagCode", 0}, {"activityList", banners}});
        }
        if (q->funcTag == "10002009" || q->funcTag == "10002010") {
            // This week's and last week's gift stars: who received most of each gift.
            static const struct {
                int giftId;
                const char* name;
            } stars[] = {{12, "玫瑰"}, {13, "棒棒糖"}, {14, "跑车"}, {15, "钻戒"}, {16, "幸运星"}};
            json list = json::array();
            // Moves the second list on to performers 5 to 9, so the two weeks have different
            // winners; the totals are 999 down to 599 in both.
            const int shift = q->funcTag == "10002009" ? 0 : 5;
            for (size_t i = 0; i < std::size(stars); ++i) {
                const auto& p = performers()[i + static_cast<size_t>(shift)];
                list.push_back({{"giftId", stars[i].giftId},
                                {"giftName", stars[i].name},
                                {"iphoneIcon",
                                 base + "/gift/icon/" + std::to_string(stars[i].giftId) + ".png"},
                                {"total", 999 - 100 * int(i)},
                                {"nickname", p.nickname},
                                {"userId", p.userId},
                                {"actorLevel", p.actorLevel},
                                {"richLevel", p.richLevel}});
            }
            return ok(json{{"TagCode", 0}, {"giftStarList", list}});
        }
        return std::nullopt;
    });

    service.SetDefaultEntranceAnswer(Answer{200, R"({"TagCode":0})"});
    service.SetEntranceAnswer("10001011", ok(json{{"TagCode", 0}, {"userId", 900001}}));
    service.SetEntranceAnswer("10007005", ok(json{{"TagCode", 0}, {"version", "0.0.0"}}));
    service.SetEntranceAnswer("10009002", ok(gifts(base)));
    service.SetEntranceHandler("10001013", [base, wallet](const RecordedRequest& r) {
        // Without a parameter p is an empty object and the login is refused. The conditional makes
        // a temporary, which the const reference keeps alive until the lambda returns.
        const json& p = r.parameter ? *r.parameter : json::object();
        if (p.value("loginType", 0) == -2 && p.value("username", "") == "demo" &&
            p.value("psword", "") == "demo")
            return ok(meJson(base, wallet));
        return ok(json{{"TagCode", 1030102}});
    });
    service.SetEntranceHandler("10005001", [base, wallet](const RecordedRequest& r) {
        // An id that is no performer's, or none at all, means the account's own profile. It is
        // rebuilt per request to show the current balance.
        int id = r.parameter ? r.parameter->value("userId", 0) : 0;
        for (const auto& p : performers())
            if (p.userId == id) {
                json j = roomJson(p, base);
                j["TagCode"] = 0;
                return ok(j);
            }
        json me = meJson(base, wallet);
        DecorateOwnProfile(me);
        return ok(me);
    });
    // A performer's live state, as a push notice's receiver asks for it.
    service.SetEntranceHandler("10005042", [base](const RecordedRequest& r) {
        // Unlike the profile above, an unknown id is an error here. The times are taken from
        // roomJson so that they agree with the room lists.
        int id = r.parameter ? r.parameter->value("userId", 0) : 0;
        for (const auto& p : performers())
            if (p.userId == id) {
                json j = roomJson(p, base);
                return ok(json{{"TagCode", 0},
                               {"livestarttime", j["livestarttime"]},
                               {"liveendtime", j["liveendtime"]}});
            }
        return ok(json{{"TagCode", 30001002}});
    });
    service.SetEntranceAnswer("10005030", ok(json{{"TagCode", 0}, {"money", kDemoStartBalance}}));
    // The demo account follows the first few performers; its fans are others.
    for (const char* funcTag : {"10003003", "10003004"}) {
        const bool follows = std::string(funcTag) == "10003003";
        // The lambda is called on the spot, so the list is fixed at installation: performers 0 to
        // 5 for the first tag, 6 to 9 for the second, without overlap.
        service.SetEntranceAnswer(
            funcTag, ok([&] {
                json list = json::array();
                for (size_t i = follows ? 0 : 6; i < (follows ? 6u : 10u); ++i)
                    list.push_back(roomJson(performers()[i], base));
                return json{{"TagCode", 0}, {"pageTotal", 1}, {"roomList", list}};
            }()));
    }
    service.SetEntranceAnswer("10007002", ok(json{{"TagCode", 0},
                                                  {"latestVersionCode", 0},
                                                  {"latestVersionName", "1.0.0"},
                                                  {"latestVersionDesc", ""},
                                                  {"checkResult", 0}}));
}

}  // namespace demo
