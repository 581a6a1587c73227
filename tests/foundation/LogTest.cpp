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
