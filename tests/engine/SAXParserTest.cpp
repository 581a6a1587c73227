/*
 * Feeds XML from files and from memory to the SAX adapter and checks what reaches the delegator.
 * One delegator turns callbacks into strings, so a whole document can be compared as a list of
 * events in order. Failing documents are checked for their return value and for the absence of
 * events. The last test cuts and overwrites fixture bytes with a seeded generator and passes the
 * result to the adapter and the other text readers, where surviving is the whole requirement.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "EngineTestSupport.h"
#include "engine/GxArray.h"
#include "engine/GxDictionary.h"
#include "engine/GxFileUtils.h"
#include "engine/GxSAXParser.h"

using namespace gx;

namespace {

const std::string kFixtures = std::string(SHOWROOM_FIXTURES_DIR) + "/engine/";

class SAXParserTest : public gxtest::EngineTest {};

// Writes a start as "<name key=value", an end as "/name" and text in single quotes, so the kinds
// cannot be confused in the event list.
struct Collector : GxSAXDelegator {
    std::vector<std::string> events;
    void* lastCtx = nullptr;
    void startElement(void* ctx, const char* name, const char** atts) override {
        lastCtx = ctx;
        std::string e = std::string("<") + name;
        // The attributes form one flat list of name, value, name, value, closed by a null pointer;
        // hence the step of 2. The list itself must not be null, even for an element without
        // attributes.
        for (const char** a = atts; *a; a += 2) e += std::string(" ") + a[0] + "=" + a[1];
        events.push_back(e);
    }
    void endElement(void*, const char* name) override { events.push_back(std::string("/") + name); }
    void textHandler(void*, const char* s, int len) override {
        // The length is used because the text need not end with a zero byte.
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
    // The context given to the callbacks is the parser itself.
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
    // The terminating zero of the array is not part of the document.
    ASSERT_TRUE(parser.parseBuffer(xml, sizeof(xml) - 1));
    // The Chinese character takes 3 bytes in UTF-8 and the decoded ampersand 1. The handler
    // overwrites len, so 4 also means that the text came in one piece.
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

namespace {

// Damaged copies of the fixtures (cut short, bytes overwritten, seeded) go
// through the property-list reader, the SAX adapter and the geometry readers:
// nothing may crash or leak, whatever comes back.
TEST_F(SAXParserTest, DamagedFilesAreSurvived) {
    std::string sources[2];
    for (int i = 0; i < 2; ++i) {
        FILE* f = std::fopen((kFixtures + (i ? "sax_basic.xml" : "values.plist")).c_str(), "rb");
        ASSERT_NE(f, nullptr);
        char buf[4096];
        size_t n = std::fread(buf, 1, sizeof(buf), f);
        std::fclose(f);
        sources[i].assign(buf, n);
    }
    std::string path = std::string(SHOWROOM_BUILD_DIR) + "/engine_damaged.plist";
    // A generator of its own with a fixed seed gives the same damage on each platform and run, so
    // a failing round can be repeated.
    unsigned int seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7fff;
    };
    struct Sink : GxSAXDelegator {
        void startElement(void*, const char*, const char**) override {}
        void endElement(void*, const char*) override {}
        void textHandler(void*, const char*, int) override {}
    } sink;
    for (int round = 0; round < 300; ++round) {
        std::string data = sources[round % 2];
        // Adding 1 to the size lets the cut keep everything as well as nothing.
        data.resize(next() % (data.size() + 1));
        // Up to 7 bytes are overwritten; an empty copy is skipped, since the modulo below would
        // divide by zero.
        for (int k = next() % 8; k > 0 && !data.empty(); --k) {
            data[next() % data.size()] = static_cast<char>(next() & 0xff);
        }
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(data.data(), 1, data.size(), f);
        std::fclose(f);
        // Both plist readers have to return an object owned by the caller, even for a ruined file,
        // because release is called without a null check.
        GxFileUtils::sharedFileUtils()->dictionaryFromPlist(path.c_str())->release();
        GxFileUtils::sharedFileUtils()->arrayFromPlist(path.c_str())->release();
        GxSAXParser parser;
        parser.setDelegator(&sink);
        // The result is ignored, as some damaged copies may still be well formed.
        parser.parse(path.c_str());
        // These readers see the data only up to the first zero byte.
        GxRectFromString(data.c_str());
        GxPointFromString(data.c_str());
    }
    std::remove(path.c_str());
}

}  // namespace
