// Throttled warnings: a burst writes its first line at once and the count of
// the rest once it has been quiet for the interval, or at the program's end.
#include "platform/foundation/ThrottledLog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"

namespace {

class ThrottledLogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        plat::RunLoop::Main().BindToCurrentThread();
        plat::RunLoop::Main().Reset();
        previous_ =
            plat::SetLogSink([this](plat::LogLevel, std::string_view tag, std::string_view m) {
                if (tag == "burst") lines.emplace_back(m);
            });
    }
    void TearDown() override {
        plat::SetLogSink(previous_);
        plat::RunLoop::Main().Reset();
    }
    // The count a line reports.
    static unsigned long long CountOf(const std::string& line) {
        const size_t at = line.find(": ");
        return at == std::string::npos ? 0 : std::strtoull(line.c_str() + at + 2, nullptr, 10);
    }

    plat::ScopedVirtualClock clock;
    std::vector<std::string> lines;

  private:
    plat::LogSink previous_;
};

// 20,000 bad tokens at once, and one more half a second later: "1" at once,
// the other 20,000 one second after the last, with the latest's description;
// nothing between.
TEST_F(ThrottledLogTest, ABurstIsCountedOnceItHasBeenQuiet) {
    plat::ThrottledLog log(plat::LogLevel::Warning, "burst", "bad tokens");
    for (int i = 0; i < 20000; ++i) log.Note("token " + std::to_string(i));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "bad tokens: 1 in 0.0 s, latest token 0");
    plat::RunLoop::Main().RunFor(0.5);
    // One more within the second puts the count off to a second after it.
    log.Note("late token");
    plat::RunLoop::Main().RunFor(0.9);
    EXPECT_EQ(lines.size(), 1u);
    plat::RunLoop::Main().RunFor(0.2);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "bad tokens: 20000 in 0.5 s, latest late token");
    // Written once: a quiet loop writes nothing more.
    plat::RunLoop::Main().RunFor(5);
    EXPECT_EQ(lines.size(), 2u);
    EXPECT_EQ(log.total(), 20001u);
}

// A stream that never pauses still writes a line a second, each with the
// count since the one before; every occurrence is counted once.
TEST_F(ThrottledLogTest, AStreamWritesOnceASecondAndCountsEveryOccurrence) {
    plat::ThrottledLog log(plat::LogLevel::Warning, "burst", "junk");
    for (int i = 0; i < 35; ++i) {
        log.Note(std::to_string(i));
        plat::RunLoop::Main().RunFor(0.1);
    }
    plat::RunLoop::Main().RunFor(1.5);
    unsigned long long counted = 0;
    for (const auto& l : lines) counted += CountOf(l);
    EXPECT_EQ(counted, 35u);
    EXPECT_GE(lines.size(), 4u);
    EXPECT_LE(lines.size(), 5u);
}

// What a pending count is written by: the log's end, an explicit flush of
// every log; and a log gone with its timer armed leaves no timer behind.
TEST_F(ThrottledLogTest, PendingCountsAreWrittenAtTheEnd) {
    {
        plat::ThrottledLog log(plat::LogLevel::Warning, "burst", "member");
        log.Note("a");
        log.Note("b");
        log.Note("c");
    }
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "member: 2 in 0.0 s, latest c");
    EXPECT_EQ(plat::RunLoop::Main().TimerCount(), 0u);

    auto* leaked = new plat::ThrottledLog(plat::LogLevel::Warning, "burst", "leaked");
    leaked->Note("x");
    leaked->Note("y");
    plat::FlushThrottledLogs();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[3], "leaked: 1 in 0.0 s, latest y");
    plat::FlushThrottledLogs();
    EXPECT_EQ(lines.size(), 4u);
    delete leaked;
    EXPECT_EQ(lines.size(), 4u);
}

// Counters that live for the whole run (statics never destroyed) write their
// pending count when the program exits.
TEST(ThrottledLogExitTest, TheProgramsExitWritesThePendingCount) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            static auto* log = new plat::ThrottledLog(plat::LogLevel::Warning, "burst", "at exit");
            for (int i = 0; i < 3; ++i) log->Note("event " + std::to_string(i));
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "W/burst: at exit: 2 in [0-9.]+ s, latest event 2");
}

// The description is outside text: a NUL in it is shown, and the rest of
// the line after it is kept.
TEST_F(ThrottledLogTest, ANulInTheDescriptionDoesNotCutTheLine) {
    plat::ThrottledLog log(plat::LogLevel::Warning, "burst", "addresses");
    using namespace std::string_literals;
    log.Note("\"https://h/a\0b\" (not a web address)"s);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "addresses: 1 in 0.0 s, latest \"https://h/a\\x00b\" (not a web address)");
}

}  // namespace
