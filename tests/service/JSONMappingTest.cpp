// The writer's output form and the readers' rules.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/foundation/Log.h"
#include "service/GiftInfo.h"
#include "service/HttpResponseResult.h"
#include "service/JSONMapping.h"
#include "service/PropInfo.h"
#include "service/StoreRequests.h"
#include "service/UserInfo.h"

using namespace service;

namespace {

// A record with one field of each plain kind, for the writer and reader tables.
class Probe : public Record {
    SERVICE_RECORD(Probe)
  public:
    // The zero defaults matter to the tests: a key missing from the JSON leaves its field as it
    // was, so the expected value for it is 0.
    int32_t i = 0;
    int64_t l = 0;
    double d = 0;
    bool b = false;
    Text t;
    JsonValue a;
    JsonValue o;
};
// Each entry ties a member to its JSON key and kind. The order here does not decide the output:
// the writer's keys come out sorted, as in "a", "b", "d", "i", "l".
SERVICE_ROOT_CLASS(Probe, SERVICE_FIELD(Probe, Int, i), SERVICE_FIELD(Probe, Long, l),
                   SERVICE_FIELD(Probe, Double, d), SERVICE_FIELD(Probe, Bool, b),
                   SERVICE_FIELD(Probe, Text, t), SERVICE_FIELD(Probe, Array, a),
                   SERVICE_FIELD(Probe, Object, o))

class TextOnly : public Record {
    SERVICE_RECORD(TextOnly)
  public:
    Text t;
};
SERVICE_ROOT_CLASS(TextOnly, SERVICE_FIELD(TextOnly, Text, t))

class DoubleOnly : public Record {
    SERVICE_RECORD(DoubleOnly)
  public:
    double d = 0;
};
SERVICE_ROOT_CLASS(DoubleOnly, SERVICE_FIELD(DoubleOnly, Double, d))

}  // namespace

TEST(JSONWriter, TextEscapes) {
    // Inputs with control bytes are built with an explicit length, since a plain literal would end
    // at the NUL: "nul\0x" is five characters.
    struct Case {
        std::string in, out;
    } cases[] = {
        {"plain", R"({"t":"plain"})"},
        {"", R"({"t":""})"},
        {"a\"b", R"({"t":"a\"b"})"},
        {"a\\b", R"({"t":"a\\b"})"},
        {"\b\f\n\r\t", R"({"t":"\b\f\n\r\t"})"},
        {std::string("\x01\x1f", 2), R"({"t":"\u0001\u001f"})"},
        {std::string("nul\0x", 5), R"({"t":"nul\u0000x"})"},
        {"a/b", R"({"t":"a/b"})"},
        {"秀币 ok", R"({"t":"秀币 ok"})"},
        {"\x7f", "{\"t\":\"\x7f\"}"},
        {"bad\xff", "{\"t\":\"bad\xEF\xBF\xBD\"}"},  // broken UTF-8 becomes U+FFFD
    };
    for (const auto& c : cases) {
        TextOnly r;
        r.t = c.in;
        EXPECT_EQ(JSONString(r), c.out) << c.in;
    }
    // An unset text leaves its key out, whereas the empty text in the table is written as "".
    TextOnly none;
    EXPECT_EQ(JSONString(none), "{}");
}

// Whole doubles carry no decimal point, and at most 16 significant digits are written:
// 123456789012345678 becomes 1234567890123457 followed by two zeros. Exponents appear for 1e300
// and 1.25e-9, while 1e-5 is still written out in full.
TEST(JSONWriter, Numbers) {
    struct Case {
        double in;
        const char* out;
    } cases[] = {
        {0, "0"},
        {3, "3"},
        {-3, "-3"},
        {1.5, "1.5"},
        {0.1, "0.1"},
        {-0.25, "-0.25"},
        {1.0 / 3, "0.3333333333333333"},
        {2.0 / 3, "0.6666666666666666"},
        {1407123456789.0, "1407123456789"},
        {1407123456789.5, "1407123456789.5"},
        {123456789012345678.0, "123456789012345700"},
        {1e-5, "0.00001"},
        {1e300, "1e+300"},
        {1.25e-9, "1.25e-9"},
    };
    for (const auto& c : cases) {
        DoubleOnly r;
        r.d = c.in;
        EXPECT_EQ(JSONString(r), std::string(R"({"d":)") + c.out + "}") << c.in;
    }
    Probe p;
    // The lowest 32-bit value is written as a difference because 2147483648 itself does not fit a
    // 32-bit int.
    p.i = -2147483647 - 1;
    // This is 2^53 + 1, which a double cannot hold. Getting every digit back shows that long
    // fields do not pass through a double.
    p.l = 9007199254740993LL;
    p.b = true;
    EXPECT_EQ(JSONString(p), R"({"b":true,"d":0,"i":-2147483648,"l":9007199254740993})");
}

TEST(JSONWriter, FailsOnValuesJsonCannotCarry) {
    std::vector<std::string> lines;
    // The sink collects messages in a local vector, so the old sink must be back in place before
    // that vector goes out of scope.
    auto old = plat::SetLogSink(
        [&](plat::LogLevel, std::string_view, std::string_view m) { lines.emplace_back(m); });
    DoubleOnly nan;
    nan.d = std::nan("");
    EXPECT_FALSE(JSONString(nan));
    DoubleOnly inf;
    inf.d = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(JSONString(inf));
    GiftMsgInfo msg;
    msg.count = 2;
    EXPECT_EQ(JSONString(msg), R"({"count":2})");  // an unset record field is absent
    // Once the record field is set, even to an empty record, the whole write fails; "count" is not
    // written on its own.
    msg.giftInfo = std::make_shared<GiftInfo>();
    EXPECT_FALSE(JSONString(msg));
    plat::SetLogSink(old);
    // At least one message for each of the three refused writes: NaN, infinity and the set record
    // field.
    EXPECT_GE(lines.size(), 3u);
}

TEST(JSONWriter, ArraysAndObjectsAsTheyStand) {
    Probe p;
    // Unlike an unset field, a null inside a raw value is kept. Arrays keep their order, while
    // object keys come out sorted, so "a" precedes "z" below.
    p.a = Json::parse(R"([1,"x",{"k":null},[true]])");
    p.o = Json::parse(R"({"z":1,"a":"\n"})");
    EXPECT_EQ(
        JSONString(p),
        R"({"a":[1,"x",{"k":null},[true]],"b":false,"d":0,"i":0,"l":0,"o":{"a":"\n","z":1}})");
}

TEST(JSONWriter, RedeclaredFieldIsWrittenOnce) {
    UserRankedGift g;
    g.total = 7;
    auto text = *JSONString(g);
    // First and last position agree only if the key occurs once. They would also agree if it were
    // absent, which is why the next check is needed.
    EXPECT_EQ(text.find("\"total\":7"), text.rfind("\"total\":7"));
    EXPECT_NE(text.find("\"total\":7"), std::string::npos);
    // And the reader fills the one value.
    UserRankedGift r;
    setJSONObjectValue(Json::parse(R"({"total":12,"ranking":3})"), r);
    EXPECT_EQ(r.total, 12);
    EXPECT_EQ(r.ranking, 3);
}

// Text is read as far as it forms a number, after leading blanks: "  -42xyz" gives -42 and "
// -2.5e2kg" gives -250. Fractions are cut toward zero, so -12.9 gives -12, and values out of range
// stop at the limit of the field's type: 9999999999 becomes 2147483647 in the int field but stays
// whole in the long one.
TEST(JSONReader, Coercions) {
    struct Case {
        const char* json;
        int32_t i;
        int64_t l;
        double d;
    } cases[] = {
        {R"({"i":5,"l":5,"d":5})", 5, 5, 5},
        {R"({"i":"123","l":"123","d":"123"})", 123, 123, 123},
        {R"({"i":"abc","l":"abc","d":"abc"})", 0, 0, 0},
        {R"({"i":"  -42xyz","l":" +7.9","d":" -2.5e2kg"})", -42, 7, -250},
        {R"({"i":true,"l":false,"d":true})", 1, 0, 1},
        {R"({"i":12.9,"l":-12.9,"d":12.9})", 12, -12, 12.9},
        {R"({"i":9999999999,"l":9999999999,"d":9999999999})", 2147483647, 9999999999LL,
         9999999999.0},
        {R"({"i":"-99999999999","l":"99999999999999999999","d":"1e999"})", -2147483647 - 1,
         std::numeric_limits<int64_t>::max(), std::numeric_limits<double>::max()},
        {R"({"i":1e40,"l":-1e40,"d":"1e-999"})", 2147483647, std::numeric_limits<int64_t>::min(),
         0},
        // A large time in milliseconds keeps every digit in a double field.
        {R"({"d":1407123456789123})", 0, 0, 1407123456789123.0},
    };
    for (const auto& c : cases) {
        // A new record for each row, because a key the row lacks would otherwise keep the value of
        // the row before.
        Probe p;
        setJSONObjectValue(Json::parse(c.json), p);
        EXPECT_EQ(p.i, c.i) << c.json;
        EXPECT_EQ(p.l, c.l) << c.json;
        EXPECT_EQ(p.d, c.d) << c.json;
    }
}

// One record goes through three reads, and each read changes only the fields it has a usable value
// for. Starting values such as 9 and "keep" make an unwanted reset visible.
TEST(JSONReader, NullMissingUnknownAndWrongTypesLeaveFields) {
    Probe p;
    p.i = 9;
    p.t = "keep";
    p.a = Json::array({1});
    setJSONObjectValue(
        Json::parse(R"({"i":null,"t":null,"a":{"x":1},"unknown":5,"d":[1],"b":{"x":1}})"), p);
    EXPECT_EQ(p.i, 9);
    EXPECT_EQ(p.t, "keep");
    EXPECT_EQ(*p.a, Json::array({1}));  // an object is no array
    EXPECT_EQ(p.d, 0);
    EXPECT_FALSE(p.b);
    // Numbers into a text field read as their decimal text; "other object"
    // fields take any value.
    setJSONObjectValue(Json::parse(R"({"t":123,"o":[1,2]})"), p);
    EXPECT_EQ(p.t, "123");
    EXPECT_EQ(*p.o, Json::parse("[1,2]"));
    setJSONObjectValue(Json::parse(R"({"t":"","b":"YES"})"), p);
    EXPECT_EQ(p.t, "");  // empty text is not nothing
    EXPECT_TRUE(p.b);
}

TEST(JSONReader, MergesAndWalksAncestors) {
    MeInfo me;
    // The keys belong to different levels: "token" and "money" to MeInfo itself, "userId" to
    // UserInfo three levels up. The second read fills more fields without clearing these.
    setJSONObjectValue(Json::parse(R"({"userId":"77","token":"t1","money":500})"), me);
    setJSONObjectValue(Json::parse(R"({"nickname":"小明","fansCount":3})"), me);
    EXPECT_EQ(me.userId, 77);
    EXPECT_EQ(me.token, "t1");
    EXPECT_EQ(me.money, 500);
    EXPECT_EQ(me.nickname, "小明");
    EXPECT_EQ(me.fansCount, 3);
    // The balance is 64-bit: a balance past the 32-bit range is kept whole.
    setJSONObjectValue(Json::parse(R"({"money":3000000000,"userId":3000000000})"), me);
    EXPECT_EQ(me.money, 3000000000LL);
    EXPECT_EQ(me.userId, 2147483647);
    // Record-valued fields are left to the code that builds the record.
    GiftMsgInfo msg;
    setJSONObjectValue(Json::parse(R"({"giftInfo":{"giftId":1},"count":3})"), msg);
    EXPECT_EQ(msg.giftInfo, nullptr);
    EXPECT_EQ(msg.count, 3);
}

TEST(JSONReader, TextThatIsNoObjectLeavesTheRecordUntouched) {
    auto old = plat::SetLogSink([](plat::LogLevel, std::string_view, std::string_view) {});
    for (const char* text :
         {"[1,2]", "", "<html><body>502</body></html>", "{\"TagCode\":", "null", "42"}) {
        HttpResponseResult r;
        // A value other than the default 0 shows that a refused text does not reset the field
        // either. "null", "42" and "[1,2]" are valid JSON and still refused, as only an object can
        // fill a record.
        r.TagCode = 5;
        EXPECT_FALSE(setJSONObjectValue(text, r)) << text;
        EXPECT_EQ(r.TagCode, 5) << text;
    }
    HttpResponseResult ok;
    EXPECT_TRUE(setJSONObjectValue(std::string(R"({"TagCode":30001005})"), ok));
    EXPECT_EQ(ok.TagCode, 30001005);
    // A broken answer is logged without its text: it may hold a token.
    std::vector<std::string> lines;
    plat::SetLogSink(
        [&](plat::LogLevel, std::string_view, std::string_view m) { lines.emplace_back(m); });
    MeInfo me;
    // The text breaks off after the token, so the token has already been passed when parsing
    // fails.
    EXPECT_FALSE(setJSONObjectValue(R"({"TagCode":0,"token":"secret-token-1",)", me));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].find("secret-token-1"), std::string::npos) << lines[0];
    plat::SetLogSink(old);
}

TEST(JSONReader, DeepNestingIsRefusedWithoutCrash) {
    auto old = plat::SetLogSink([](plat::LogLevel, std::string_view, std::string_view) {});
    std::string deep =
        "{\"TagCode\":3,\"roomList\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
    HttpResponseRoomListResult r;
    EXPECT_FALSE(setJSONObjectValue(deep, r));
    // "TagCode" stands before the nested array and still is not set: nothing reaches the record
    // unless the whole text is accepted.
    EXPECT_EQ(r.TagCode, 0);
    EXPECT_FALSE(r.roomList);
    // Brackets inside texts do not count.
    std::string quoted = "{\"TagCode\":3,\"x\":\"" + std::string(1000, '[') + "\"}";
    EXPECT_TRUE(setJSONObjectValue(quoted, r));
    EXPECT_EQ(r.TagCode, 3);
    // The writer refuses values nested past its limit.
    Json v = Json::array();
    // Wrapping an empty array 600 times gives 601 levels.
    for (int i = 0; i < 600; ++i) v = Json::array({std::move(v)});
    EXPECT_FALSE(writeJSONText(v));
    plat::SetLogSink(old);
}

TEST(JSONMapping, PartialClassWalks) {
    HttpRequestUserInfoParam req;
    req.userId = 3;
    Json own, all;
    // The single-class walk takes only the fields the request class declares itself. The all-class
    // walk adds those of its ancestors, here "platform" and "FuncTag".
    EXPECT_TRUE(setDicFromClass(own, req, HttpRequestUserInfoParam::Class()));
    EXPECT_EQ(own, Json::parse(R"({"userId":3})"));
    EXPECT_TRUE(setDicFromAllClass(all, req, HttpRequestUserInfoParam::Class()));
    EXPECT_EQ(all, Json::parse(R"({"userId":3,"platform":4,"FuncTag":"10005001"})"));
    HttpRequestUserInfoParam filled;
    setObjectFromClass(Json::parse(R"({"userId":8,"platform":9})"), filled,
                       HttpRequestUserInfoParam::Class());
    EXPECT_EQ(filled.userId, 8);
    // "platform" belongs to an ancestor, so the single-class read passes over the 9 and the
    // default 4 stays.
    EXPECT_EQ(filled.platform, 4);
    setObjectFromAllClass(Json::parse(R"({"platform":9})"), filled,
                          HttpRequestUserInfoParam::Class());
    EXPECT_EQ(filled.platform, 9);
}
