// Every request record: function code, exact JSON of a fresh record (keys,
// defaults), the text fields that appear once set, and the CDN path.

#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "platform/foundation/Bundle.h"
#include "service/AccountRequests.h"
#include "service/ClientSettings.h"
#include "service/DeviceIdentifier.h"
#include "service/HallRequests.h"
#include "service/JSONMapping.h"
#include "service/PaymentRequests.h"
#include "service/SocialRequests.h"
#include "service/StoreRequests.h"
#include "service/SystemRequests.h"

using namespace service;

namespace {

// One row of the golden table. The tests below compare a record made by make with the rest of its
// row, so a new request record needs one row here and no test code of its own.
struct Golden {
    const char* name;
    std::function<std::unique_ptr<HttpRequestParam>()> make;
    // Parsed before it is compared, so the order of the keys in the literal does not matter, but
    // the type of a value does: 0 and "0" differ.
    const char* freshJson;           // the whole JSON of a new record
    // The token is not listed, because the key test adds it to each row by itself. The base
    // record's row names FuncTag here because a plain HttpRequestParam has no function code until
    // one is set.
    std::vector<const char*> texts;  // text fields, absent until set
    // When set, it is the exact text getUrl() returns for a fresh record, so the numbers in it are
    // the defaults from freshJson.
    const char* cdnPath;             // nullptr: not a CDN record
};

// Returns a factory and not a record, so each call gives a test its own fresh object. The key test
// overwrites text fields, and a shared record would carry those values into the next test. T has
// to be default-constructible and derive from HttpRequestParam.
template <class T>
std::function<std::unique_ptr<HttpRequestParam>()> mk() {
    return [] { return std::make_unique<T>(); };
}

// A macro because a row needs the type both as a template argument and as its spelling, #T, which
// the first test compares with classInfo().name. A braced list with several entries must stand in
// parentheses, as in (V{"newpwd", "oldpwd"}): the preprocessor splits arguments at commas inside
// braces. The commas in the raw strings do no harm, since a string literal is one token.
#define ROW(T, json, texts, cdn)        \
    Golden {                            \
#T, mk < T>(), json, texts, cdn \
    }
using V = std::vector<const char*>;

// Rows are grouped by area, and within a row the JSON repeats the defaults a record has right
// after construction. The 600 and "dev0" in the account rows are no constants of the records: they
// are the values the fixture puts in place before a test runs.
const std::vector<Golden>& goldenTable() {
    // Built once, on the first call, and shared by the tests. That is sound although the fixture
    // changes the settings for each test, because the rows hold factories and literals; no record
    // exists until make() is called.
    static const std::vector<Golden> rows = {
        ROW(HttpRequestParam, R"({"platform":4})", (V{"FuncTag"}), nullptr),
        // accounts
        ROW(HttpCheckName, R"({"FuncTag":"10001001","platform":4})", (V{"username"}), nullptr),
        ROW(HttpRequestRegisterParam,
            R"({"FuncTag":"10001002","platform":4,"channel":600,"deviceUId":"dev0"})",
            (V{"username", "psword"}), nullptr),
        ROW(HttpRequestLoginParam,
            R"({"FuncTag":"10001003","platform":4,"channel":600,"deviceUId":"dev0"})",
            (V{"username", "psword"}), nullptr),
        ROW(HttpRequestChangePassword, R"({"FuncTag":"10001005","platform":4,"userId":0})",
            (V{"newpwd", "oldpwd"}), nullptr),
        ROW(HttpRequestOpenPlatformRegisterParam,
            R"({"FuncTag":"10001006","platform":4,"channel":600,"deviceUId":"dev0","openPlatform":0,"gender":0})",
            (V{"username", "psword", "uuid", "nickname", "photo"}), nullptr),
        ROW(HttpRequestOpenPlatformLoginParam,
            R"({"FuncTag":"10001007","platform":4,"channel":600,"deviceUId":"dev0","openPlatform":0,"gender":0})",
            (V{"username", "psword", "uuid", "nickname", "photo"}), nullptr),
        ROW(HttpRequestUpdateInfoAfterRegisterParam,
            R"({"FuncTag":"10001008","platform":4,"channel":600,"deviceUId":"dev0","openPlatform":0,"gender":0,"userId":0})",
            (V{"username", "psword", "uuid", "nickname", "photo", "followedIds"}), nullptr),
        ROW(HttpRequestGuestUIDParam, R"({"FuncTag":"10001011","platform":4})", (V{"deviceUId"}),
            nullptr),
        ROW(HttpRequestUnifiedLoginParam,
            R"({"FuncTag":"10001013","platform":4,"channel":600,"deviceUId":"dev0","loginType":0})",
            (V{"username", "psword", "uuid"}), nullptr),
        ROW(HttpRequestBindingQQParam, R"({"FuncTag":"10001014","platform":4,"userId":0})",
            (V{"uuid", "nickname"}), nullptr),
        ROW(HttpRequestBindingSinaWeiboParam, R"({"FuncTag":"10001015","platform":4,"userId":0})",
            (V{"uuid", "nickname"}), nullptr),
        ROW(HttpRequestUnbindingQQParam, R"({"FuncTag":"10001016","platform":4,"userId":0})", V{},
            nullptr),
        ROW(HttpRequestUnbindingSinaWeiboParam, R"({"FuncTag":"10001017","platform":4,"userId":0})",
            V{}, nullptr),
        ROW(HttprequestGetBindAccountParam, R"({"FuncTag":"10001024","platform":4,"userId":0})",
            V{}, nullptr),
        ROW(HttpRequestLogoutParam, R"({"FuncTag":"10001025","platform":4,"userId":0})", V{},
            nullptr),
        ROW(HttpRequestQQVipInfoParam,
            R"({"FuncTag":"10001027","platform":4,"userId":0,"expireTime":0})", V{}, nullptr),
        // social and album
        ROW(HttpRequestFollowUserParam, R"({"FuncTag":"10003001","platform":4,"userId":0})",
            (V{"followedIds"}), nullptr),
        ROW(HttpRequestUnFollowUserParam, R"({"FuncTag":"10003002","platform":4,"userId":0})",
            (V{"canceledId"}), nullptr),
        ROW(HttpRequestFollowsParam,
            R"({"FuncTag":"10003003","platform":4,"userId":0,"pageIndex":0})", V{}, nullptr),
        ROW(HttpRequestFansParam, R"({"FuncTag":"10003004","platform":4,"userId":0,"pageIndex":0})",
            V{}, nullptr),
        ROW(HttpRequestFansRankListParam,
            R"({"FuncTag":"10003013","platform":4,"userId":0,"slotType":0})", V{},
            "/I/10003013/P/slotType-0_userId-0_platform-4/json.js"),
        ROW(HttpRequestCheckFollowParam,
            R"({"FuncTag":"10003014","platform":4,"userId":0,"followedId":0})", V{}, nullptr),
        ROW(HttpRandomAnchor, R"({"FuncTag":"10003015","platform":4,"userId":0})", V{}, nullptr),
        ROW(HttpRequestReportParam,
            R"({"FuncTag":"10003016","platform":4,"userId":0,"reportId":0,"roomId":0})", V{},
            nullptr),
        ROW(HttpRequestSubscribeNotificationParam,
            R"({"FuncTag":"10003017","platform":4,"userId":0,"roomId":0})", V{}, nullptr),
        ROW(HttpRequestCancelNotificationParam,
            R"({"FuncTag":"10003018","platform":4,"userId":0,"roomId":0})", V{}, nullptr),
        ROW(HttpRequestCheckNotificationParam,
            R"({"FuncTag":"10003019","platform":4,"userId":0,"roomId":0})", V{}, nullptr),
        ROW(HttpRequestUploadPhotoParam,
            R"({"FuncTag":"10004001","platform":4,"userId":0,"pictureType":0})", V{}, nullptr),
        ROW(HttpRequestDeletePhotoParam,
            R"({"FuncTag":"10004002","platform":4,"userId":0,"photoId":0})", V{}, nullptr),
        ROW(HttpRequestAlbumParam,
            R"({"FuncTag":"10004003","platform":4,"userId":0,"pageIndex":-1})", V{}, nullptr),
        // hall
        ROW(HttpRequestOnlineCount, R"({"FuncTag":"10002001","platform":4})", V{},
            "/I/10002001/P/platform-4/json.js"),
        ROW(HttpRequestRoomListParam,
            R"({"FuncTag":"10002002","platform":4,"catalogId":14,"start":0,"offset":0})", V{},
            "/I/10002002/P/catalogId-14_start-0_offset-0_platform-4/json.js"),
        ROW(HttpRequestRankListParam,
            R"({"FuncTag":"10002004","platform":4,"rankType":0,"slotType":0,"count":20})", V{},
            "/I/10002004/P/rankType-0_slotType-0_count-20_platform-4/json.js"),
        ROW(HttpRequestActivityParam, R"({"FuncTag":"10002006","platform":4,"isTop":1})", V{},
            "/I/10002006/P/isTop-1_platform-4/json.js"),
        ROW(HttpRequestSearchParam, R"({"FuncTag":"10002008","platform":4})", (V{"fuzzyString"}),
            nullptr),
        ROW(HttpRequestThisWeekGiftListParam, R"({"FuncTag":"10002009","platform":4,"userType":0})",
            V{}, "/I/10002009/P/userType-0_platform-4/json.js"),
        ROW(HttpRequestLastWeekGiftListParam, R"({"FuncTag":"10002010","platform":4,"userType":0})",
            V{}, "/I/10002010/P/userType-0_platform-4/json.js"),
        ROW(HttpRequestCatalogParam, R"({"FuncTag":"10002017","platform":4})", V{},
            "/I/10002017/P/platform-4/json.js"),
        // user and store
        ROW(HttpRequestUserInfoParam, R"({"FuncTag":"10005001","platform":4,"userId":0})", V{},
            nullptr),
        ROW(HttpRequestUpdateMyInfoParam,
            R"({"FuncTag":"10005002","platform":4,"userId":0,"gender":0,"city":0})",
            (V{"nickname"}), nullptr),
        ROW(HttpRequestVIP,
            R"({"FuncTag":"10005010","platform":4,"userId":0,"propId":0,"periodOfValidity":0,"propPrice":0,"referrerId":0})",
            V{}, nullptr),
        ROW(HttpRequestBuyCar,
            R"({"FuncTag":"10005011","platform":4,"pageIndex":0,"numPerPage":0,"orderBy":0,"category":0})",
            (V{"sortMode"}), nullptr),
        ROW(HttpRequestBuy,
            R"({"FuncTag":"10005012","platform":4,"userId":0,"carId":0,"validity":0,"accessMode":0,"referrerId":0,"giveTo":0})",
            V{}, nullptr),
        ROW(HttpRequestTACar, R"({"FuncTag":"10005013","platform":4,"userId":0})", V{}, nullptr),
        ROW(HttpRequestRechargePromote, R"({"FuncTag":"10005014","platform":4})", V{}, nullptr),
        ROW(HttpRequestMyProps, R"({"FuncTag":"10005019","platform":4,"userId":0})", V{}, nullptr),
        ROW(HttpRequestTask, R"({"FuncTag":"10005020","platform":4,"userId":0})", V{}, nullptr),
        ROW(HttpRequestCompleteTask, R"({"FuncTag":"10005021","platform":4,"userId":0,"taskId":0})",
            V{}, nullptr),
        ROW(HttpCollectTheirPrizes, R"({"FuncTag":"10005022","platform":4,"userId":0,"taskId":0})",
            V{}, nullptr),
        ROW(HttpRequestMCGiftRankListParam, R"({"FuncTag":"10005025","platform":4,"userId":0})",
            V{}, nullptr),
        ROW(HttpRequestMoneyParam, R"({"FuncTag":"10005030","platform":4,"userId":0})", V{},
            nullptr),
        ROW(HttpRequestSetDefaultCarParam,
            R"({"FuncTag":"10005033","platform":4,"userId":0,"ucId":0})", V{}, nullptr),
        ROW(HttpRequestBindUserParam, R"({"FuncTag":"10005035","platform":4,"userId":0})",
            (V{"gtClientId"}), nullptr),
        ROW(HttpRequestChargedParam, R"({"FuncTag":"10005036","platform":4,"userId":0})", V{},
            nullptr),
        ROW(HttpRequestGetPlayerLiveStatusParam,
            R"({"FuncTag":"10005042","platform":4,"userId":0})", V{}, nullptr),
        ROW(HttpRequestLuckyIdListParam, R"({"FuncTag":"10005045","platform":4,"userId":0})", V{},
            nullptr),
        ROW(HttpRequestSetLuckyIdParam,
            R"({"FuncTag":"10005046","platform":4,"userId":0,"luckyId":0})", V{}, nullptr),
        // deposits and in-app purchase
        ROW(HttpRequestPayParam, R"({"FuncTag":"10005026","platform":4,"payMoney":0,"userId":0})",
            V{}, nullptr),
        ROW(HttpRequestShenZhouFuParam,
            R"({"FuncTag":"10005017","platform":4,"payMoney":0,"userId":0,"cardValue":0,"cardType":0})",
            (V{"orderId", "cardCode", "cardPwd"}), nullptr),
        ROW(HttpRequestIAPSuccessParam,
            R"({"FuncTag":"10005023","platform":4,"userId":0,"amount":0,"paymentMode":5,"referrerId":0})",
            (V{"orderId", "iphoneChargeId"}), nullptr),
        ROW(HttpRequestUnionPayParam,
            R"({"FuncTag":"10005026","platform":4,"payMoney":0,"userId":0,"referrerId":0})", V{},
            nullptr),
        ROW(HttpRequestUnionPayResultParam, R"({"FuncTag":"10005027","platform":4})",
            (V{"orderId"}), nullptr),
        ROW(HttpRequestAliPayParam,
            R"({"FuncTag":"10005028","platform":4,"payMoney":0,"userId":0,"referrerId":0})", V{},
            nullptr),
        ROW(HttpRequestIAPProdListParam, R"({"FuncTag":"10005034","platform":4})", V{}, nullptr),
        ROW(HttpRequestIAPParam, R"({"FuncTag":"10005031","platform":4,"userId":0,"referrerId":0})",
            (V{"productId"}), nullptr),
        ROW(HttpRequestIAPOKParam, R"({"FuncTag":"10005032","platform":4,"skipVerify":0})",
            (V{"orderId", "iphoneChargeId", "receiptData"}), nullptr),
        ROW(HttpRequestPayPalParam,
            R"({"FuncTag":"10005901","platform":4,"payMoney":0,"userId":0,"referrerId":0,"paymentMode":10})",
            (V{"returnUrl", "cancelUrl"}), nullptr),
        ROW(HttpRequestPayPalSuccessParam,
            R"({"FuncTag":"10005902","platform":4,"payMoney":0,"userId":0,"paymentMode":10})",
            (V{"orderId", "tokenPaypal", "payerId"}), nullptr),
        // system and lists
        ROW(HttpRequestFeedback, R"({"FuncTag":"10007001","platform":4,"userId":0})",
            (V{"content"}), nullptr),
        ROW(HttpRequestVersion,
            R"({"FuncTag":"10007002","platform":4,"versionCode":0,"sdkVersion":0})",
            (V{"versionName"}), nullptr),
        ROW(HttpRequestDeviceAndIPAInfoParam,
            R"({"FuncTag":"10007003","platform":4,"userId":0,"screenWidth":0,"screenHeight":0,"ipVersion":0,"ipSource":0})",
            (V{"imei", "release", "model"}), nullptr),
        ROW(HttpRequestReviewingParam, R"({"FuncTag":"10007005","platform":4})", V{}, nullptr),
        ROW(HttpRequestGiftList, R"({"FuncTag":"10009002","platform":4})", V{}, nullptr),
    };
    return rows;
}

// Reduces a JSON object to its key names. As a set it compares without regard to order, and a
// failed comparison prints the names on both sides.
std::set<std::string> keysOf(const Json& j) {
    std::set<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it) keys.insert(it.key());
    return keys;
}

// Pins the two outside inputs that record defaults depend on: the StoreID setting, which becomes
// channel, and the device identifier, which becomes deviceUId. Without this the account rows would
// depend on the machine and on the tests that ran before.
class RequestGolden : public ::testing::Test {
  protected:
    void SetUp() override {
        // The main bundle is shared by the whole process, so the old value has to be read before
        // the next line replaces it; TearDown puts it back for the tests that follow.
        saved_ = plat::Bundle::Main().InfoString("StoreID");
        plat::Bundle::Main().SetInfoValue("StoreID", "600");
        setDeviceIdentifierOverride("dev0");
    }
    void TearDown() override {
        plat::Bundle::Main().SetInfoValue("StoreID", saved_);
        setDeviceIdentifierOverride("");
    }
    std::string saved_;
};

}  // namespace

// Checks a record nobody has touched. The comparison works both ways: a key missing from the
// record fails, and so does an extra key, such as a text field written as empty instead of being
// left out.
TEST_F(RequestGolden, FreshRecordsWriteExactlyTheirKeysAndDefaults) {
    for (const Golden& g : goldenTable()) {
        SCOPED_TRACE(g.name);
        auto req = g.make();
        // Catches a derived record that answers with its parent's class info, which would also
        // hide the fields it adds from code that walks the info.
        EXPECT_STREQ(req->classInfo().name, g.name);
        auto text = JSONString(*req);
        // An assertion and not an expectation, because the following lines dereference text.
        ASSERT_TRUE(text);
        EXPECT_EQ(Json::parse(*text), Json::parse(g.freshJson)) << *text;
        // No row has a token in its JSON, so the comparison above already covers this. The
        // separate line states the rule by itself: a fresh record carries no token key at all.
        EXPECT_FALSE(Json::parse(*text).contains("token"));
    }
}

// Sets the text fields through the class info instead of by name, then demands exactly the
// expected keys. A text field added to a record but not to its row fails here, and so does a row
// naming a text field the record lacks.
TEST_F(RequestGolden, TextFieldsAppearOnceSetAndNoOtherKeyExists) {
    for (const Golden& g : goldenTable()) {
        SCOPED_TRACE(g.name);
        auto req = g.make();
        // Starts from the golden JSON, so the numeric keys are expected too. The loop that follows
        // climbs from the record's own class info through parent to the root, which is how
        // inherited fields such as those of a shared login base get their value as well.
        std::set<std::string> expected = keysOf(Json::parse(g.freshJson));
        // Every text field, the token included, set to a value.
        for (const ClassInfo* c = &req->classInfo(); c; c = c->parent)
            for (const FieldInfo& f : c->fields)
                if (f.kind == FieldKind::Text) req->field<Text>(f) = std::string("x");
        // These two are added for each row. FuncTag is mostly there already from the fresh JSON,
        // and inserting it again changes nothing; the base record is the row whose fresh JSON
        // lacks it.
        expected.insert("token");
        expected.insert("FuncTag");
        for (const char* t : g.texts) expected.insert(t);
        // Compares names and not values, since the loop has replaced the text values, the function
        // code included, with "x".
        EXPECT_EQ(keysOf(Json::parse(*JSONString(*req))), expected);
    }
}

// A path starts with /I/, the function code and /P/, then joins the fields as name-value pairs
// with underscores and ends in /json.js. In these rows platform comes last and the function code
// is not repeated among the pairs.
TEST_F(RequestGolden, CdnPathsOfTheEightCdnRecords) {
    int cdnCount = 0;
    for (const Golden& g : goldenTable()) {
        SCOPED_TRACE(g.name);
        auto req = g.make();
        // Gives null for a record that is not of the CDN kind, so the type itself decides and not
        // the row.
        auto* cdn = dynamic_cast<HttpRequestCachedCDN*>(req.get());
        // Works in both directions: a CDN record whose row has no path fails, and so does an
        // ordinary record whose row has one. Being an assertion, it ends the test at the first
        // such row.
        ASSERT_EQ(cdn != nullptr, g.cdnPath != nullptr);
        if (cdn) {
            ++cdnCount;
            EXPECT_EQ(cdn->getUrl(), g.cdnPath);
        }
    }
    // Guards the table itself. If a CDN row were dropped, the loop would still pass, but the count
    // would fall to 7.
    EXPECT_EQ(cdnCount, 8);
}

// Shows that getUrl() builds the path from the fields at the time of the call, not once at
// construction. Otherwise page2 would still ask for start-0_offset-0 and get the first page's
// cached answer.
TEST_F(RequestGolden, CdnPathsFollowTheCurrentFieldValues) {
    HttpRequestRoomListParam page2;
    page2.start = 35;
    page2.offset = 32;
    EXPECT_EQ(page2.getUrl(), "/I/10002002/P/catalogId-14_start-35_offset-32_platform-4/json.js");
    HttpRequestFansRankListParam fans;
    fans.userId = 777;
    fans.slotType = 2;
    // The order of the pairs is part of the address: slotType stands before userId here, although
    // the record's row in the table lists userId first.
    EXPECT_EQ(fans.getUrl(), "/I/10003013/P/slotType-2_userId-777_platform-4/json.js");
    HttpRequestRankListParam rank;
    rank.rankType = 1;
    rank.slotType = 3;
    // count was not assigned and appears with its default of 20, so defaults take part in the path
    // like values that were set.
    EXPECT_EQ(rank.getUrl(), "/I/10002004/P/rankType-1_slotType-3_count-20_platform-4/json.js");
}

// A derived record's own defaults must win over those of its base. The test also fixes which
// optional fields reach the JSON and with what type.
TEST_F(RequestGolden, CreationRunsFromTheBaseDown) {
    // An Alipay order keeps the UnionPay fields under its own code.
    HttpRequestAliPayParam ali;
    ali.payMoney = 1000;
    ali.userId = 5;
    ali.referrerId = 9;
    // Compares the raw text, unlike the table, so key order and the absence of spaces count too.
    // The keys come out in byte order, which puts the capital F of FuncTag before the lower-case
    // names.
    EXPECT_EQ(*JSONString(ali),
              R"({"FuncTag":"10005028","payMoney":1000,"platform":4,"referrerId":9,"userId":5})");
    // A unified login with a password has no "uuid"; a partner login no password.
    HttpRequestUnifiedLoginParam pw;
    pw.loginType = -2;
    pw.username = "alice";
    // The & and = must arrive as typed: the JSON text is not the place where characters are
    // escaped for a form or an address.
    pw.psword = "p&ss=1";
    Json j = Json::parse(*JSONString(pw));
    // An unset text field is left out, not written as null or as an empty text.
    EXPECT_FALSE(j.contains("uuid"));
    EXPECT_EQ(j["psword"], "p&ss=1");
    HttpRequestUnifiedLoginParam partner;
    partner.loginType = 2;
    partner.uuid = "u-1";
    j = Json::parse(*JSONString(partner));
    EXPECT_FALSE(j.contains("username"));
    EXPECT_FALSE(j.contains("psword"));
    // Follow sends the id as text, the follow check as a number.
    HttpRequestFollowUserParam follow;
    // The names differ by one letter and the types differ as well: followedIds is written as
    // "123", followedId further down as 123.
    follow.followedIds = "123";
    EXPECT_TRUE(Json::parse(*JSONString(follow))["followedIds"].is_string());
    HttpRequestCheckFollowParam check;
    check.followedId = 123;
    EXPECT_TRUE(Json::parse(*JSONString(check))["followedId"].is_number_integer());
    // A request with a token writes it.
    HttpRequestUserInfoParam info;
    // Once set, the token appears without any change to the record type, between platform and
    // userId because of the key order.
    info.token = "tok";
    info.userId = 42;
    EXPECT_EQ(*JSONString(info),
              R"({"FuncTag":"10005001","platform":4,"token":"tok","userId":42})");
}

// Changes both inputs after SetUp has pinned them to 600 and "dev0". The record must show the new
// values, so they are read when a record is constructed and not remembered from earlier; the text
// "601" also has to become the number 601. TearDown undoes both changes.
TEST_F(RequestGolden, RegistrationDefaultsComeFromTheSettingsAndDevice) {
    plat::Bundle::Main().SetInfoValue("StoreID", "601");
    setDeviceIdentifierOverride("abc123");
    HttpRequestOpenPlatformRegisterParam reg;
    EXPECT_EQ(reg.channel, 601);
    EXPECT_EQ(reg.deviceUId, "abc123");
}
