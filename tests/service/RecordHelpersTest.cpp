// Helpers of the shared records and the result-code conventions.

#include <gtest/gtest.h>

#include "platform/foundation/Log.h"
#include "service/GiftInfo.h"
#include "service/HttpResponseResult.h"
#include "service/JSONMapping.h"
#include "service/ListRecords.h"
#include "service/PropInfo.h"
#include "service/RoomRecords.h"
#include "service/UserInfo.h"

using namespace service;

// Prop 100001 makes a super member, who counts as a member too; 100002 makes a member only. The id
// may be a number or text, but it must stand under "propId" in an object: a bare 100001 in the
// list gives nothing.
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
        // For the nullptr row the field stays unset, which must read like an empty list.
        if (c.props) me.props = Json::parse(c.props);
        EXPECT_EQ(me.isVip(), c.vip) << (c.props ? c.props : "nothing");
        EXPECT_EQ(me.isSuperVip(), c.superVip) << (c.props ? c.props : "nothing");
    }
}

// An update creates the list when there is none, appends new ids at the end and adds nothing for
// an id already held. Entries take the object form that the membership checks read.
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
    // Here the list holds bare ids, not objects with "propId" as in MeInfo, so the two classes
    // need their props in different forms.
    setJSONObjectValue(
        Json::parse(R"({"propList":[100002],"medal":[{"type":2},{"type":1,"content":{}}]})"), a);
    EXPECT_TRUE(a.isVip());
    EXPECT_FALSE(a.isSuperVip());
    EXPECT_TRUE(a.isGiftStar());
    // The answer follows the list as it stands at the call: swapping the list alone turns a plain
    // member into a super member.
    a.propList = Json::parse("[7,100001]");
    EXPECT_TRUE(a.isSuperVip());
}

TEST(UserInfo, QQVipAndLive) {
    UserInfo u;
    EXPECT_FALSE(u.isValidQQVip());
    u.qqVipExpireTime = 2000;
    // The expiry moment itself no longer counts: with 2000 as the end, 1999 is still valid and
    // 2000 is not.
    EXPECT_TRUE(u.isValidQQVip(1999));
    EXPECT_FALSE(u.isValidQQVip(2000));
    // The time is in seconds since 1970, not milliseconds as in the prop times.
    u.qqVipExpireTime = 4102444800.0;  // 2100
    EXPECT_TRUE(u.isValidQQVip());
    UserRoomInfo room;
    // A room is live once it has a start time and no later end time. Setting the end to 2, after
    // the start at 1, ends it.
    room.livestarttime = 1;
    EXPECT_TRUE(room.isLive());
    room.liveendtime = 2;
    EXPECT_FALSE(room.isLive());
}

TEST(PropInfo, PriceListEscapedOrNot) {
    const char* plain =
        R"([{"periodOfValidity":1,"propPrice":300},{"periodOfValidity":0,"propPrice":9000}])";
    std::string escaped;
    for (const char* p = plain; *p; ++p) {
        // A backslash goes before each quote, giving text that begins [{\"periodOfValidity\":1. As
        // it stands this is not valid JSON, so the parser has to undo the escapes first.
        if (*p == '"') escaped += '\\';
        escaped += *p;
    }
    // The first input is a real JSON array, the second a JSON string holding the escaped text.
    // Both must give the same options in the same order.
    for (const Json& input : {Json::parse(plain), Json(escaped)}) {
        auto options = parsePropPriceList(input);
        ASSERT_EQ(options.size(), 2u);
        EXPECT_EQ(options[0]->periodOfValidity, 1);
        EXPECT_EQ(options[0]->propPrice, 300);
        EXPECT_EQ(options[1]->periodOfValidity, 0);
        EXPECT_EQ(options[1]->propPrice, 9000);
    }
    // An element that is not an object is no option (it would offer lifetime for 0 coins).
    auto mixed =
        parsePropPriceList(Json::parse(R"([1,"x",{"periodOfValidity":3,"propPrice":800}])"));
    // Of the three elements only the object is left; the number and the text are dropped without
    // spoiling the rest.
    ASSERT_EQ(mixed.size(), 1u);
    EXPECT_EQ(mixed[0]->propPrice, 800);
    auto old = plat::SetLogSink([](plat::LogLevel, std::string_view, std::string_view) {});
    // Input that cannot be read as a list gives an empty result, so callers can loop over it
    // without a separate failure check.
    EXPECT_TRUE(parsePropPriceList(Json("not json")).empty());
    EXPECT_TRUE(parsePropPriceList(Json(5)).empty());
    plat::SetLogSink(old);
}

// Exactly -1 means no end; zero and the other negative values mean expired, even -172800000, which
// is minus two whole days. Positive times round up to started days of 86400000 ms, so 1 ms is 1
// day and 86400001 ms is 2. The day count is 0 for the other two kinds.
TEST(PropInfo, LeftTime) {
    struct Case {
        double ms;
        LeftTime::Kind kind;
        int64_t days;
    } cases[] = {
        {-1, LeftTime::Lifetime, 0},   {0, LeftTime::Expired, 0},
        {-5, LeftTime::Expired, 0},    {-172800000, LeftTime::Expired, 0},
        {1, LeftTime::Days, 1},        {86400000, LeftTime::Days, 1},
        {86400001, LeftTime::Days, 2},
    };
    for (const auto& c : cases) {
        LeftTime t = describeLeftTime(c.ms);
        EXPECT_EQ(t.kind, c.kind) << c.ms;
        EXPECT_EQ(t.days, c.days) << c.ms;
    }
}

// The code is 0 for a missing or unreadable answer as well as for success, so callers have to look
// at the kind before they trust the code. A code sent as text counts like a number, and 30001005
// has a kind of its own apart from other failures.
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
    // The failed read leaves the field at its initial value, which equals the success code. Code
    // that needs to tell the two apart must use the read's return value or classifyAnswer.
    setJSONObjectValue("<html>oops</html>", r);
    EXPECT_EQ(r.TagCode, kTagCodeSuccess);
}

// The card screen's keys for the gateway's error codes; codes without a key
// (205, 215, outside 201-221) are only logged.
TEST(ResultCodes, CardErrors) {
    // Keys are compared letter by letter, so their spelling has to stay the same here and wherever
    // they are looked up.
    EXPECT_EQ(prepaidCardErrorKey(201), "CardPwdError");
    EXPECT_EQ(prepaidCardErrorKey(207), "CardTpyeError");
    EXPECT_EQ(prepaidCardErrorKey(221), "CardBeenExcuted");
    // A code without a key gives an empty result rather than a general error key.
    EXPECT_FALSE(prepaidCardErrorKey(205));
    EXPECT_FALSE(prepaidCardErrorKey(215));
    EXPECT_FALSE(prepaidCardErrorKey(0));
}

// Every shared record and reply class: its parent and its own fields (JSON
// keys) with their kinds, in order, as servers and chat messages name them.
TEST(RecordTables, KeysKindsAndAncestors) {
    // One letter for each kind lets a whole field table be compared as a single line of text. Case
    // matters: 'r' is one record, 'R' an array of records.
    auto kindLetter = [](FieldKind k) {
        switch (k) {
            case FieldKind::Int:
                return 'i';
            case FieldKind::Long:
                return 'l';
            case FieldKind::Double:
                return 'd';
            case FieldKind::Bool:
                return 'b';
            case FieldKind::Text:
                return 't';
            case FieldKind::Array:
                return 'a';
            case FieldKind::Object:
                return 'o';
            case FieldKind::Record:
                return 'r';
            case FieldKind::RecordArray:
                return 'R';
            case FieldKind::Foreign:
                return 'f';
        }
        // Reached only for a value outside the listed kinds. No row contains '?', so such a field
        // fails the comparison.
        return '?';
    };
    // A row lists only what the class declares itself, so HttpLoginResult has no "TagCode", which
    // its parent holds. A redeclared field does appear again, as "total" in both RankedGift and
    // UserRankedGift.
    struct Row {
        const ClassInfo& cls;
        const char* parent;  // "" for a class below the root
        const char* fields;
    } rows[] = {
        {UserInfo::Class(), "",
         "userId:i luckyId:i uuid:t nickname:t signature:t city:i portrait_path_original:t "
         "portrait_path_128:t portrait_path_256:t portrait_path_1280:t poster_path_original:t "
         "poster_path_128:t poster_path_272:t poster_path_1280:t actorLevel:i richLevel:i "
         "gender:i iconTag:i qqVipExpireTime:d"},
        {UserRoomInfo::Class(), "UserInfo",
         "roomId:i onlineCount:i max:i livestarttime:d liveendtime:d nextstarttime:d "
         "enterConditionType:i isRookie:i isWeekly:i"},
        {UserDetailInfo::Class(), "UserRoomInfo",
         "earnTotal:i consumeTotal:i actorMin:i actorMax:i richMin:i richMax:i fansCount:i "
         "followCount:i photoList:R fansArray:a followArray:R"},
        {MeInfo::Class(), "UserDetailInfo", "token:t money:l props:a"},
        {AudienceInfo::Class(), "UserInfo", "propList:a platform:i identity:i medal:a"},
        {RankedFans::Class(), "UserRoomInfo", "contribution:d"},
        {GiftInfo::Class(), "",
         "catalogId:i catalogName:t giftId:i giftName:t sendPrice:i iphoneIcon:t "
         "iphoneSmallIcon:t iphoneGif:t iphoneZip:t belong:i"},
        {GiftResInfo::Class(), "",
         "iphoneIcon_preURL:t iphoneIcon_sufURL:t iphoneSmallIcon_preURL:t "
         "iphoneSmallIcon_sufURL:t iphoneGif_preURL:t iphoneGif_sufURL:t iphoneZip_preURL:t "
         "iphoneZip_sufURL:t"},
        {GiftMsgInfo::Class(), "", "giftInfo:r count:i"},
        {RankedGift::Class(), "GiftInfo", "total:i nickname:t actorLevel:i richLevel:i userId:i"},
        {UserRankedGift::Class(), "RankedGift", "ranking:i total:i needMore:i"},
        {AwardInfo::Class(), "",
         "audienceInfo:r giftInfo:r winType:i times:i count:i playFlash:i dateTime:t"},
        {PropInfo::Class(), "",
         "propId:i propName:t propPrivilege:t leftTime:d propFileName:t propPriceArray:R"},
        {PropPriceInfo::Class(), "", "periodOfValidity:i propPrice:i originalPrice:i iapProduct:f"},
        {CarInfo::Class(), "",
         "ucId:i carId:i name:t photo:t icon:t origprice:i nowprice:i ifLimit:i leftTime:d"},
        {TACarInfo::Class(), "", "ucId:i name:t photo:t icon:t origPrice:i nowPrice:i leftTime:d"},
        {LuckyIdInfo::Class(), "", "luckyId:i leftTime:d"},
        {SeatInfo::Class(), "", "seatUserInfo:r seatIndex:i state:i price:i count:i"},
        {ParkInfo::Class(), "",
         "position:i state:i nickname:t userId:i carId:i ucId:i carName:t carPhotoUrl:t "
         "carIconUrl:t carPrice:d ifLimit:i doTime:t priceIncrement:i richLevel:i parkPrice:i"},
        {CatalogInfo::Class(), "", "catalogTag:t catalogArray:R"},
        {CatalogItemInfo::Class(), "", "catalogId:i catalogName:t"},
        {ActivityInfo::Class(), "", "activityId:i activityURL:t topMobileURL:t"},
        {TaskInfo::Class(), "", "taskId:i status:i taskdesc:t taskReward:t getMoney:i"},
        {VODList::Class(), "", "songId:i songName:t singer:t"},
        {MaoXianInfo::Class(), "", "maoXianId:i maoXianName:t"},
        {XiaoLaBaInfo::Class(), "", "userId:i nickname:t content:t time:d"},
        {PhotoInfo::Class(), "",
         "photoId:i photoName:t description:t photoURL:t mobilethumburl:t uploadTime:d clicks:i "
         "comments:i"},
        {CityInfo::Class(), "", "cityId:i parentId:i name:t"},
        {HttpResponseResult::Class(), "", "TagCode:i"},
        {HttpResponseRoomListResult::Class(), "HttpResponseResult",
         "pageTotal:i roomTotal:i roomList:a"},
        {HttpLoginResult::Class(), "HttpResponseResult", "userId:i token:t nickname:t"},
        {HttpResponseUpdateResult::Class(), "HttpResponseResult",
         "latestVersionCode:i latestVersionName:t latestVersionDesc:t checkResult:i"},
    };
    for (const Row& row : rows) {
        // All rows fail at the same source lines, so the class name is added to tell which one it
        // was.
        SCOPED_TRACE(row.cls.name);
        // A class directly below the root has no parent pointer, which is turned into "" to match
        // the table.
        EXPECT_STREQ(row.cls.parent ? row.cls.parent->name : "", row.parent);
        std::string fields;
        // Builds text such as "songId:i songName:t singer:t", with a space before every field but
        // the first. Since names, kinds and order are all compared, adding, renaming or moving a
        // field means changing its row too.
        for (const FieldInfo& f : row.cls.fields)
            fields += (fields.empty() ? "" : " ") + std::string(f.name) + ':' + kindLetter(f.kind);
        EXPECT_EQ(fields, row.fields);
    }
}
