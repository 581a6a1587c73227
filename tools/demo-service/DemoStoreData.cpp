/*
 * Serves the store and the account's belongings from small tables of cars and tasks.
 * InstallDemoStoreData draws the pictures, stores them as static files and registers the entrance
 * answers that link to them, so paths on both sides must agree. DemoTaskList and DemoTaskPrize
 * read the same task table, which keeps the amount shown equal to the amount paid. The service
 * must be running before the install, because its address goes into the links.
 */
#include "tools/demo-service/DemoStoreData.h"

#include <nlohmann/json.hpp>

#include "tools/demo-service/DemoPictures.h"

namespace demo {

using nlohmann::json;
using testsupport::Answer;

namespace {

// Takes its own copy of the object, adds the success code and turns it into text. A TagCode
// already there is overwritten with 0.
Answer ok(json j) {
    j["TagCode"] = 0;
    return Answer{200, j.dump()};
}

struct Car {
    int id;
    const char* name;
    int origprice, nowprice;
};
const Car kCars[] = {{301, "法拉利", 30000, 25000}, {302, "兰博基尼", 50000, 45000},
                     {303, "保时捷", 20000, 18000}, {304, "宝马", 12000, 9999},
                     {305, "奔驰", 15000, 12000},   {306, "玛莎拉蒂", 40000, 36000}};

// The new-user tasks by row: register, nickname, follow, consecutive logins
// (done, its prize waiting), first deposit.
const struct {
    int id, status, money;
    const char* desc;
} kTasks[] = {{10000001, 2, 100, "完成注册"},
              {10000002, 1, 200, "修改昵称"},
              {10000003, 0, 300, "关注一位主播"},
              {10000004, 1, 500, "连续登录三天"},
              {kDemoFirstDepositTaskId, 0, 1000, "首次充值"}};

// The first-deposit pack's rewards, as the offer and the reward dialog list them.
json FirstDepositRewards(const std::string& base) {
    // The icons are those of cars 301 and 304, so both cars must stay in kCars for the links to
    // lead anywhere.
    return json::array(
        {json{{"icon", base + "/static/car/301_icon.png"}, {"desc", "至尊VIP一个月"}},
         json{{"icon", base + "/static/car/304_icon.png"}, {"desc", "座驾宝马七天"}}});
}

// The links repeat the paths under which InstallDemoStoreData stores the pictures: car 301 has
// /static/car/301.png and /static/car/301_icon.png.
json CarJson(const Car& c, const std::string& base) {
    const std::string id = std::to_string(c.id);
    return json{{"id", c.id},
                {"name", c.name},
                {"photo", base + "/static/car/" + id + ".png"},
                {"icon", base + "/static/car/" + id + "_icon.png"},
                {"origprice", c.origprice},
                {"nowprice", c.nowprice},
                {"ifLimit", 0},
                {"leftTime", 0}};
}

json Memberships() {
    // The price lists travel as text holding a JSON array.
    auto prices = [](int monthly) {
        json list = json::array();
        // Multiplying before dividing keeps the tenth off exact in whole numbers: at 3000 a month,
        // three months cost 8100 instead of 9000.
        for (int months : {1, 3, 6, 12})
            list.push_back({{"periodOfValidity", months},
                            {"propPrice", monthly * months * 9 / 10},
                            {"originalPrice", monthly * months}});
        // The row with period 0 has its own factors, because the formula above would give 0. At
        // 3000 a month it costs 90000 instead of 120000.
        list.push_back({{"periodOfValidity", 0},
                        {"propPrice", monthly * 30},
                        {"originalPrice", monthly * 40}});
        return list.dump();
    };
    return json::array({json{{"propId", 100002},
                             {"propName", "至尊VIP"},
                             {"propPrivilege", "进入满员房间，专属标识，隐身"},
                             {"propPriceList", prices(3000)}},
                        json{{"propId", 100001},
                             {"propName", "VIP"},
                             {"propPrivilege", "专属标识，每日礼包"},
                             {"propPriceList", prices(1000)}}});
}

}  // namespace

// Looks the id up row by row: 10000003 gives 300, and 10000005, which is not in the table, gives
// 0.
long long DemoTaskPrize(int taskId) {
    for (const auto& t : kTasks)
        if (t.id == taskId) return t.money;
    return 0;
}

// A task in the collected set is reported with status 2 whatever its row says; the others keep the
// table's status. With 10000002 collected its status goes from 1 to 2, and the reward stays
// listed.
json DemoTaskList(const std::string& base, const std::set<int>& collected) {
    json tasks = json::array();
    for (const auto& t : kTasks)
        tasks.push_back({{"taskId", t.id},
                         {"status", collected.count(t.id) ? 2 : t.status},
                         {"taskdesc", t.desc},
                         {"taskReward", std::to_string(t.money) + "秀币"},
                         {"getMoney", t.money}});
    return json{{"TagCode", 0},
                {"checkedDays", 3},
                {"firstRechargeReward", FirstDepositRewards(base)},
                {"newUserTaskList", tasks}};
}

void InstallDemoStoreData(testsupport::FakeService& service) {
    const std::string base = service.BaseUrl();
    for (const auto& c : kCars) {
        const std::string id = std::to_string(c.id);
        service.SetStaticFile("/static/car/" + id + ".png", DrawPicture(c.id, c.name, 160));
        service.SetStaticFile("/static/car/" + id + "_icon.png", DrawPicture(c.id, "", 40));
    }
    // The hall's banner strip is 708 x 64 points.
    service.SetStaticFile("/static/banner/1.png", DrawBanner(7001, "新人主播周", 708, 64));
    service.SetStaticFile("/static/banner/2.png", DrawBanner(7002, "礼物狂欢夜", 708, 64));
    // Page and picture share their number, so 1.html carries the title drawn on 1.png.
    for (int i = 1; i <= 2; ++i)
        service.SetStaticFile("/static/banner/" + std::to_string(i) + ".html",
                              "<html><body><h1>" +
                                  std::string(i == 1 ? "新人主播周" : "礼物狂欢夜") +
                                  "</h1></body></html>");

    service.SetEntranceAnswer("10009001", ok({{"propList", Memberships()}}));
    // The list is built at each request. The base address is captured by value because the handler
    // outlives this function.
    service.SetEntranceHandler("10005011", [base](const testsupport::RecordedRequest&) {
        json list = json::array();
        for (const auto& c : kCars) list.push_back(CarJson(c, base));
        return ok({{"pageTotal", 1}, {"CarList", list}});
    });
    service.SetEntranceHandler("10005019", [base](const testsupport::RecordedRequest&) {
        json cars = json::array();
        // The account owns the first two cars of the table, as ucId 9000 and 9001.
        for (size_t i = 0; i < 2; ++i) {
            json c = CarJson(kCars[i], base);
            c["ucId"] = 9000 + int(i);
            // JSON keys are case-sensitive: this adds nowPrice beside the nowprice that CarJson
            // has already set.
            c["nowPrice"] = kCars[i].nowprice;
            // Thirty days in milliseconds are 2592000000, more than a 32-bit int holds, hence the
            // floating-point factor. It replaces the 0 from CarJson.
            c["leftTime"] = 30.0 * 86400000;
            cars.push_back(c);
        }
        json props = json::array({json{{"propId", 100002},
                                       {"propName", "至尊VIP"},
                                       {"leftTime", 90.0 * 86400000},
                                       {"propFileName", base + "/static/car/301_icon.png"}}});
        // The ucId beside the list is that of the first car in it.
        return ok(
            {{"props", {{"userPropList", props}}}, {"cars", {{"ucId", 9000}, {"CarList", cars}}}});
    });
    // The empty set means no prize has been taken, so the statuses are the table's own.
    service.SetEntranceAnswer("10005020", ok(DemoTaskList(base, {})));
    // "ratio" is a percentage: 20 adds a fifth to every amount.
    service.SetEntranceAnswer("10005014", ok({{"ratio", 20}, {"content", "本周充值多送20%"}}));
    service.SetEntranceAnswer("10005036", ok({{"isRecharged", 0},
                                              {"firstRechargeReward", FirstDepositRewards(base)}}));
    service.SetEntranceAnswer("10005025", ok({{"userGiftRankingList", json::array()}}));
}

}  // namespace demo
