// The profile card's property area against the fake service: the tiles and
// their lines, rows and marks, and choosing the current car and premium
// number.

#include "AccountsTestSupport.h"
#include "accounts/RUXONewNameCardViewController.h"
#include "platform/ui/AlertView.h"

using namespace accountstest;

namespace {

// Codes that name a call on the fake service. The same code sets the canned answer and later picks
// out the recorded requests.
constexpr const char* kUserInfo = "10005001";
constexpr const char* kMyProps = "10005019";
constexpr const char* kLuckyIds = "10005045";
constexpr const char* kSetCar = "10005033";
constexpr const char* kSetLuckyId = "10005046";
// One day in milliseconds, 24 * 60 * 60 * 1000, because leftTime is given in milliseconds.
constexpr double kDay = 86400000;

// Builds one entry of CarList. The photo is the same for each car, so only the id, the time left
// and the price tell entries apart in a test.
nlohmann::json Car(int ucId, double leftTime, int price) {
    return {
        {"ucId", ucId}, {"photo", "http://x/car.png"}, {"nowPrice", price}, {"leftTime", leftTime}};
}

class PropertyAreaTest : public AccountsTest {
  protected:
    void SetUp() override {
        AccountsTest::SetUp();
        logIn();
    }
    // Opens a card against the given answers and returns it once they are handled. The three
    // answers are set before present, since showing the card is what sends the requests. After the
    // lucky id request has arrived, the queue and one turn of the main loop let the card lay out
    // its tiles.
    std::shared_ptr<RUXONewNameCardViewController> openCard(int userId, const nlohmann::json& props,
                                                            const nlohmann::json& lucky) {
        // A userId of 0 stands for the user's own card. The answer then carries 7, the logged-in
        // id that the later requests are expected to use.
        service.SetEntranceAnswer(
            kUserInfo, {200, R"({"TagCode":0,"userId":)" + std::to_string(userId ? userId : 7) +
                                 R"(,"nickname":"Lily"})"});
        service.SetEntranceAnswer(kMyProps, {200, props.dump()});
        service.SetEntranceAnswer(kLuckyIds, {200, lucky.dump()});
        auto card = std::make_shared<RUXONewNameCardViewController>();
        card->userId = userId;
        present(card);
        EXPECT_TRUE(runUntil([&] { return service.EntranceRequests(kLuckyIds).size() == 1; }));
        plat::DispatchQueue::WaitIdle(10);
        plat::RunLoop::Main().RunOnce(0);
        return card;
    }
    // The lines under the tiles, in order.
    static std::vector<std::string> Lines(RUXONewNameCardViewController& card) {
        std::vector<std::string> out;
        // Looks at direct subviews only, so a label nested inside a tile would not be listed.
        for (auto& v : card.provertyContentView->subviews())
            if (auto* l = dynamic_cast<ui::Label*>(v.get())) out.push_back(l->text());
        return out;
    }
    // A mark is a direct subview with the mark tag. A null tile reads as unmarked, so a false
    // result alone does not prove that the tile exists.
    static bool Marked(ui::View* tile) {
        if (!tile) return false;
        for (auto& v : tile->subviews())
            if (v->tag() == RUXONewNameCardViewController::kPropertyMarkTag) return true;
        return false;
    }
    // Waits for the choice's answer to be handled.
    void settle() {
        plat::DispatchQueue::WaitIdle(10);
        plat::RunLoop::Main().RunOnce(0);
    }
};

// The three props cover the special values of leftTime: -1 is for life, 0 is expired and 1 ms
// still counts as a whole day. The cars add a fraction, 2.5 days, which is shown as 3, and an
// expired car.
const nlohmann::json kOwnProps = {
    {"TagCode", 0},
    {"props",
     {{"userPropList",
       {{{"propFileName", "http://x/p.png"}, {"leftTime", -1}},
        {{"propFileName", "http://x/p.png"}, {"leftTime", 0}},
        {{"propFileName", "http://x/p.png"}, {"leftTime", 1}}}}}},
    {"cars",
     {{"ucId", 9000},
      {"CarList", {Car(9000, 30 * kDay, 500), Car(9001, 2.5 * kDay, 800), Car(9002, 0, 900)}}}}};
// Of these four numbers only 888 and 666 have time left. Here -1 drops a number just as 0 does,
// although for a prop it means for life.
const nlohmann::json kOwnLucky = {{"TagCode", 0},
                                  {"validLuckyId", 888},
                                  {"luckyIdList",
                                   {{{"luckyId", 888}, {"leftTime", 5 * kDay}},
                                    {{"luckyId", 777}, {"leftTime", 0}},
                                    {{"luckyId", 555}, {"leftTime", -1}},
                                    {{"luckyId", 666}, {"leftTime", 2 * kDay}}}}};

TEST_F(PropertyAreaTest, OwnTilesLinesRowsAndMarks) {
    auto card = openCard(0, kOwnProps, kOwnLucky);
    ASSERT_EQ(sent(kMyProps).size(), 1u);
    EXPECT_EQ(sent(kMyProps)[0]["userId"], 7);
    EXPECT_EQ(sent(kLuckyIds)[0]["userId"], 7);
    EXPECT_EQ(card->defaultCarId, 9000);
    EXPECT_EQ(card->defaultLuckyId, 888);
    ASSERT_EQ(card->luckyIdsArray.size(), 2u);  // only numbers that still run
    // Eleven lines: one for each of the three props, then two for each of the three cars (time
    // left, then price), then one for each of the two numbers kept. The expired car still has its
    // lines, though it cannot be chosen.
    EXPECT_EQ(Lines(*card), (std::vector<std::string>{
                                "有效期:终身", "有效期:已过期", "有效期:还剩1天", "有效期:还剩30天",
                                "价格:500秀币", "有效期:还剩3天", "价格:800秀币", "有效期:已过期",
                                "价格:900秀币", "有效期:还剩5天", "有效期:还剩2天"}));
    // Props fill the first row; the first car would pass 430 and starts the second.
    ASSERT_NE(card->carTile(9000), nullptr);
    // Tiles are 120 wide with a gap of 10, so columns start at 10, 140 and 270, and rows are 116
    // apart. After three props the next tile would span 400 to 520, past 430, hence y 124. The
    // three cars fill that row the same way and push the numbers to 240.
    EXPECT_EQ(card->carTile(9000)->frame(), ui::Rect(10, 124, 120, 76));
    EXPECT_EQ(card->carTile(9001)->frame(), ui::Rect(140, 124, 120, 76));
    EXPECT_EQ(card->carTile(9002), nullptr);  // expired: not a choice
    EXPECT_EQ(card->luckyIdTile(888)->frame(), ui::Rect(10, 240, 120, 76));
    EXPECT_EQ(card->luckyIdTile(666)->frame(), ui::Rect(140, 240, 120, 76));
    EXPECT_EQ(card->provertyContentView->frame().size.height, 360);
    EXPECT_EQ(card->provertyView->frame().size.height, 360);
    EXPECT_TRUE(Marked(card->carTile(9000)));
    EXPECT_FALSE(Marked(card->carTile(9001)));
    EXPECT_TRUE(Marked(card->luckyIdTile(888)));
    writePicture(card->navigationController()->view(), "accounts_card_property");

    // The current car again: nothing is sent.
    tap(dynamic_cast<ui::Control*>(card->carTile(9000)));
    // Gives a request time to arrive; without this wait the count of zero would prove nothing.
    settle();
    EXPECT_EQ(sent(kSetCar).size(), 0u);
}

TEST_F(PropertyAreaTest, ChoosingTheCarAndTheNumber) {
    auto card = openCard(0, kOwnProps, kOwnLucky);
    auto* other = dynamic_cast<ui::Control*>(card->carTile(9001));
    ASSERT_NE(other, nullptr);
    // Four ways to fail: two refusing codes, an answer without a TagCode and a body that is not
    // JSON. Each must give the same toast and leave the old car current and marked.
    for (const char* refusal : {R"({"TagCode":30001005})", R"({"TagCode":2})", "{}", "x"}) {
        SCOPED_TRACE(refusal);
        // Removes the toast of the round before, which has the same text and would satisfy the
        // wait at once.
        clearToasts(card->view());
        service.SetEntranceAnswer(kSetCar, {200, refusal});
        tap(other);
        EXPECT_EQ(waitForToast(card->view()), "设置默认进场道具失败");
        EXPECT_EQ(card->defaultCarId, 9000);
        EXPECT_TRUE(Marked(card->carTile(9000)));
    }
    EXPECT_EQ(ui::AlertView::topAlert(), nullptr);  // a superseded token is only a failure here
    // Forgets the four refused requests, so that the count below covers the accepted one only.
    service.ClearRequests();
    service.SetEntranceAnswer(kSetCar, {200, R"({"TagCode":0})"});
    tap(other);
    settle();
    auto asked = sent(kSetCar);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0]["userId"], 7);
    EXPECT_EQ(asked[0]["token"], "tk7");
    EXPECT_EQ(asked[0]["ucId"], 9001);
    EXPECT_EQ(card->defaultCarId, 9001);
    EXPECT_FALSE(Marked(card->carTile(9000)));
    EXPECT_TRUE(Marked(card->carTile(9001)));

    clearToasts(card->view());
    service.SetEntranceAnswer(kSetLuckyId, {200, R"({"TagCode":5})"});
    tap(dynamic_cast<ui::Control*>(card->luckyIdTile(666)));
    EXPECT_EQ(waitForToast(card->view()), "启用新靓号失败");
    service.SetEntranceAnswer(kSetLuckyId, {200, R"({"TagCode":0})"});
    tap(dynamic_cast<ui::Control*>(card->luckyIdTile(666)));
    settle();
    asked = sent(kSetLuckyId);
    // The refused request is counted too, as nothing was cleared in between; the accepted one is
    // at index 1.
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1]["luckyId"], 666);
    EXPECT_EQ(asked[1]["token"], "tk7");
    EXPECT_EQ(card->defaultLuckyId, 666);
    EXPECT_FALSE(Marked(card->luckyIdTile(888)));
    EXPECT_TRUE(Marked(card->luckyIdTile(666)));
    // The chosen number also replaces the id shown on the card.
    EXPECT_EQ(card->idLabel->text(), "666");
}

TEST_F(PropertyAreaTest, StrangersTilesAreNotChoicesAndFailuresAreSilent) {
    // Four props for life, and a car list whose current id is 0. Two of the three cars have ids
    // that are not positive, yet they still take up places in the row.
    nlohmann::json props = {
        {"TagCode", 0},
        {"props",
         {{"userPropList",
           {{{"leftTime", -1}}, {{"leftTime", -1}}, {{"leftTime", -1}}, {{"leftTime", -1}}}}}},
        {"cars",
         {{"ucId", 0}, {"CarList", {Car(0, kDay, 1), Car(-3, kDay, 2), Car(31, kDay, 3)}}}}};
    auto card = openCard(42, props, {{"TagCode", 1}});
    EXPECT_EQ(sent(kMyProps)[0]["userId"], 42);
    EXPECT_EQ(card->luckyIdsArray.size(), 0u);
    ASSERT_NE(card->carTile(31), nullptr);
    // The fourth prop runs past the row; the first car starts a new one.
    EXPECT_EQ(card->carTile(31)->frame(), ui::Rect(270, 124, 120, 76));
    EXPECT_EQ(card->carTile(31)->tag(), 0);
    EXPECT_EQ(card->carTile(0), nullptr);  // ids that are not positive are no tile's
    EXPECT_EQ(card->carTile(-3), nullptr);
    EXPECT_FALSE(Marked(card->carTile(31)));
    tap(dynamic_cast<ui::Control*>(card->carTile(31)));
    settle();
    EXPECT_EQ(sent(kSetCar).size(), 0u);
    // Takes the first card down so that root can present the next one.
    root->dismissViewControllerAnimated(false);

    // A refused property list together with a null number list: the area stays empty and nothing
    // is told to the user.
    auto empty = openCard(42, {{"TagCode", 3}}, {{"TagCode", 0}, {"luckyIdList", nullptr}});
    EXPECT_TRUE(empty->provertyContentView->subviews().empty());
    EXPECT_TRUE(Toasts(empty->view()).empty());
}

}  // namespace
