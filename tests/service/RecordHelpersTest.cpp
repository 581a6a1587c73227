// Helpers of the shared records and the result-code conventions.

#include <gtest/gtest.h>

#include "platform/foundation/Log.h"
#include "service/GiftInfo.h"
#include "service/HttpResponseResult.h"
#include "service/JSONMapping.h"
#include "service/PropInfo.h"
#include "service/UserInfo.h"

using namespace service;

TEST(MeInfo, MembershipFromProps) {
    struct Case {
        const char* props;  // nullptr: nothing
        bool vip, superVip;
    } cases[] = {
        {nullptr, false, false},
        {"[]", false, false},
        {R"([{"propId":100002}])", true, false},
        {R"([{"propId":100001}])", true, true},
        {R"([{"propId":5},{"propId":"100001"}])", true, true},
        {R"([100001, {"other":1}])", false, false},
    };
    for (const auto& c : cases) {
        MeInfo me;
        if (c.props) me.props = Json::parse(c.props);
        EXPECT_EQ(me.isVip(), c.vip) << (c.props ? c.props : "nothing");
        EXPECT_EQ(me.isSuperVip(), c.superVip) << (c.props ? c.props : "nothing");
    }
}

TEST(MeInfo, UpdateProps) {
    MeInfo me;
    me.updateProps(100002);
    EXPECT_EQ(*me.props, Json::parse(R"([{"propId":100002}])"));
    me.updateProps(100002);
    EXPECT_EQ(me.props->size(), 1u);
    me.updateProps(100001);
    EXPECT_EQ(*me.props, Json::parse(R"([{"propId":100002},{"propId":100001}])"));
    EXPECT_TRUE(me.isSuperVip());
}

TEST(AudienceInfo, MembershipAndGiftStar) {
    AudienceInfo a;
    EXPECT_FALSE(a.isVip());
    EXPECT_FALSE(a.isGiftStar());
    setJSONObjectValue(
        Json::parse(R"({"propList":[100002],"medal":[{"type":2},{"type":1,"content":{}}]})"), a);
    EXPECT_TRUE(a.isVip());
    EXPECT_FALSE(a.isSuperVip());
    EXPECT_TRUE(a.isGiftStar());
    a.propList = Json::parse("[7,100001]");
    EXPECT_TRUE(a.isSuperVip());
}

TEST(UserInfo, QQVipAndDisplayId) {
    UserInfo u;
    EXPECT_FALSE(u.isValidQQVip());
    u.qqVipExpireTime = 2000;
    EXPECT_TRUE(u.isValidQQVip(1999));
    EXPECT_FALSE(u.isValidQQVip(2000));
    u.qqVipExpireTime = 4102444800.0;  // 2100
    EXPECT_TRUE(u.isValidQQVip());
    u.userId = 123;
    EXPECT_EQ(u.displayId(), 123);
    u.luckyId = 8888;
    EXPECT_EQ(u.displayId(), 8888);
    UserRoomInfo room;
    room.livestarttime = 1;
    EXPECT_TRUE(room.isLive());
    room.liveendtime = 2;
    EXPECT_FALSE(room.isLive());
}

TEST(GiftResInfo, FillsAddressesAroundTheGiftId) {
    GiftResInfo res;
    setJSONObjectValue(Json::parse(R"({"iphoneIcon_preURL":"http://h/i/","iphoneIcon_sufURL":".png",
        "iphoneGif_preURL":"http://h/g/","iphoneGif_sufURL":".gif","iphoneZip_preURL":"http://h/z/"})"),
                       res);
    GiftInfo g;
    g.giftId = 42;
    res.fillAddresses(g);
    EXPECT_EQ(g.iphoneIcon, "http://h/i/42.png");
    EXPECT_EQ(g.iphoneGif, "http://h/g/42.gif");
    EXPECT_FALSE(g.iphoneZip);  // no suffix: left as it was
    EXPECT_FALSE(g.iphoneSmallIcon);
}

TEST(PropInfo, PriceListEscapedOrNot) {
    const char* plain =
        R"([{"periodOfValidity":1,"propPrice":300},{"periodOfValidity":0,"propPrice":9000}])";
    std::string escaped;
    for (const char* p = plain; *p; ++p) {
        if (*p == '"') escaped += '\\';
        escaped += *p;
    }
    for (const Json& input : {Json::parse(plain), Json(escaped)}) {
        auto options = parsePropPriceList(input);
        ASSERT_EQ(options.size(), 2u);
        EXPECT_EQ(options[0]->periodOfValidity, 1);
        EXPECT_EQ(options[0]->propPrice, 300);
        EXPECT_FALSE(options[0]->isLifetime());
        EXPECT_TRUE(options[1]->isLifetime());
    }
    auto old = plat::SetLogSink([](plat::LogLevel, std::string_view, std::string_view) {});
    EXPECT_TRUE(parsePropPriceList(Json("not json")).empty());
    EXPECT_TRUE(parsePropPriceList(Json(5)).empty());
    plat::SetLogSink(old);
}

TEST(PropInfo, LeftTime) {
    struct Case {
        double ms;
        LeftTime::Kind kind;
        int64_t days;
    } cases[] = {
        {-1, LeftTime::Lifetime, 0}, {0, LeftTime::Expired, 0},     {-5, LeftTime::Expired, 0},
        {1, LeftTime::Days, 1},      {86400000, LeftTime::Days, 1}, {86400001, LeftTime::Days, 2},
    };
    for (const auto& c : cases) {
        LeftTime t = describeLeftTime(c.ms);
        EXPECT_EQ(t.kind, c.kind) << c.ms;
        EXPECT_EQ(t.days, c.days) << c.ms;
    }
}

TEST(ResultCodes, ClassifyAnswers) {
    auto old = plat::SetLogSink([](plat::LogLevel, std::string_view, std::string_view) {});
    struct Case {
        std::optional<std::string> answer;
        AnswerKind kind;
        int32_t code;
    } cases[] = {
        {std::nullopt, AnswerKind::NoAnswer, 0},
        {"<html>oops</html>", AnswerKind::Unreadable, 0},
        {"[]", AnswerKind::Unreadable, 0},
        {"", AnswerKind::Unreadable, 0},
        {"{}", AnswerKind::Success, 0},  // no "TagCode" counts as success
        {R"({"TagCode":0,"x":1})", AnswerKind::Success, 0},
        {R"({"TagCode":"0"})", AnswerKind::Success, 0},
        {R"({"TagCode":30001005})", AnswerKind::TokenSuperseded, 30001005},
        {R"({"TagCode":1030102})", AnswerKind::Failure, 1030102},
    };
    for (const auto& c : cases) {
        AnswerStatus st = classifyAnswer(c.answer);
        EXPECT_EQ(st.kind, c.kind) << c.answer.value_or("(none)");
        EXPECT_EQ(st.tagCode, c.code) << c.answer.value_or("(none)");
    }
    plat::SetLogSink(old);
    // The reply record alone reads an unreadable answer as success.
    HttpResponseResult r;
    setJSONObjectValue("<html>oops</html>", r);
    EXPECT_EQ(r.TagCode, kTagCodeSuccess);
}

// The card screen's keys for the gateway's error codes; codes without a key
// (205, 215, outside 201-221) are only logged.
TEST(ResultCodes, CardErrors) {
    EXPECT_EQ(prepaidCardErrorKey(201), "CardPwdError");
    EXPECT_EQ(prepaidCardErrorKey(207), "CardTpyeError");
    EXPECT_EQ(prepaidCardErrorKey(221), "CardBeenExcuted");
    EXPECT_FALSE(prepaidCardErrorKey(205));
    EXPECT_FALSE(prepaidCardErrorKey(215));
    EXPECT_FALSE(prepaidCardErrorKey(0));
}
