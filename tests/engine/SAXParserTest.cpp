#include <string>
#include <vector>

#include "EngineTestSupport.h"
#include "engine/GxSAXParser.h"

using namespace gx;

namespace {

const std::string kFixtures = std::string(SHOWROOM_FIXTURES_DIR) + "/engine/";

class SAXParserTest : public gxtest::EngineTest {};

struct Collector : GxSAXDelegator {
    std::vector<std::string> events;
    void* lastCtx = nullptr;
    void startElement(void* ctx, const char* name, const char** atts) override {
        lastCtx = ctx;
        std::string e = std::string("<") + name;
        for (const char** a = atts; *a; a += 2) e += std::string(" ") + a[0] + "=" + a[1];
        events.push_back(e);
    }
    void endElement(void*, const char* name) override { events.push_back(std::string("/") + name); }
    void textHandler(void*, const char* s, int len) override {
        std::string t(s, static_cast<size_t>(len));
        if (t.find_first_not_of(" \n\t") == std::string::npos) return;  // layout whitespace
        events.push_back("'" + t + "'");
    }
};

TEST_F(SAXParserTest, ReplaysDocumentInOrder) {
    GxSAXParser parser;
    ASSERT_TRUE(parser.init("UTF-8"));
    Collector c;
    parser.setDelegator(&c);
    ASSERT_TRUE(parser.parse((kFixtures + "sax_basic.xml").c_str()));
    EXPECT_EQ(c.lastCtx, &parser);
    std::vector<std::string> want = {
        "<anim fps=30", "<frame a=1 b=2", "/frame", "<name", "'Tom & Jerry \xe4\xb8\xad'",
        "/name",        "<empty",         "/empty", "<data", "'x<y'",
        "/data",        "/anim"};
    EXPECT_EQ(c.events, want);
}

TEST_F(SAXParserTest, TextLengthCountsBytes) {
    struct Len : GxSAXDelegator {
        int len = -1;
        void startElement(void*, const char*, const char**) override {}
        void endElement(void*, const char*) override {}
        void textHandler(void*, const char*, int l) override { len = l; }
    } d;
    GxSAXParser parser;
    parser.setDelegator(&d);
    const char xml[] = "<a>\xe4\xb8\xad&amp;</a>";
    ASSERT_TRUE(parser.parseBuffer(xml, sizeof(xml) - 1));
    EXPECT_EQ(d.len, 4);
}

TEST_F(SAXParserTest, FailuresAndEmptyDocuments) {
    GxSAXParser parser;
    Collector c;
    parser.setDelegator(&c);
    EXPECT_FALSE(parser.parse((kFixtures + "sax_malformed.xml").c_str()));
    EXPECT_TRUE(c.events.empty()) << "a damaged file delivers nothing";
    EXPECT_FALSE(parser.parse((kFixtures + "does_not_exist.xml").c_str()));
    EXPECT_TRUE(parser.parse((kFixtures + "sax_whitespace.xml").c_str()));
    EXPECT_TRUE(c.events.empty());
    EXPECT_FALSE(parser.parseBuffer("<a><b></a>", 10));
    GxSAXParser silent;  // no delegator: nothing to deliver to
    EXPECT_TRUE(silent.parseBuffer("<a/>", 4));
}

}  // namespace
