#include "platform/foundation/Log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(Log, SinkCapturesLinesAtOrAboveLevel) {
    std::vector<std::string> lines;
    auto old = plat::SetLogSink([&](plat::LogLevel, std::string_view tag, std::string_view msg) {
        lines.push_back(std::string(tag) + ":" + std::string(msg));
    });
    plat::SetLogLevel(plat::LogLevel::Info);
    plat::Logf(plat::LogLevel::Debug, "net", "hidden %d", 1);
    plat::Logf(plat::LogLevel::Error, "net", "http request failed %s", "x");
    plat::SetLogSink(old);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "net:http request failed x");
}

// Text from outside cannot forge a line or reach the terminal: control
// characters and broken UTF-8 become escapes, other text passes unchanged,
// on the installed sink and on standard error alike.
TEST(Log, ControlCharactersAreEscaped) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"plain text", "plain text"},
        {"http://h/x\nW/ui: forged", "http://h/x\\nW/ui: forged"},
        {"a\r\tb", "a\\r\\tb"},
        {"\x1b[2J\x1b]0;title\x07", "\\x1b[2J\\x1b]0;title\\x07"},
        {std::string("nul\0end", 7), "nul\\x00end"},
        {"del\x7f", "del\\x7f"},
        {"\xc2\x9b"
         "31m",
         "\\xc2\\x9b31m"},  // C1 CSI
        {"\xff\xfe", "\\xff\\xfe"},
        {"礼物 ok", "礼物 ok"},
        {"\\n already", "\\n already"},
        {"a caller's line end\n", "a caller's line end"},  // ends the line, no "\n" shown
        {"text\n\n", "text\\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.out);
        std::string seen;
        auto old = plat::SetLogSink([&](plat::LogLevel, std::string_view tag, std::string_view m) {
            seen = std::string(tag) + ":" + std::string(m);
        });
        plat::Log(plat::LogLevel::Warning, "net", c.in);
        EXPECT_EQ(seen, "net:" + c.out);
        plat::Log(plat::LogLevel::Warning, "t\ng", "x");  // the tag too
        EXPECT_EQ(seen, "t\\ng:x");
        plat::SetLogSink(old);

        testing::internal::CaptureStderr();
        plat::Log(plat::LogLevel::Warning, "net", c.in);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "W/net: " + c.out + "\n");
    }
}
