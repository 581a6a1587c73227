// The chunk guard against sequences of chunk headers: what real servers send
// passes, and each way a server could make the RTMP library keep, lose or
// overrun memory is refused at the header that tries it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/RtmpChunkGuard.h"

namespace {

// Most significant byte first, with bits above the asked width dropped: Be(300, 3) gives 00 01 2c.
std::string Be(uint32_t v, int bytes) {
    std::string out;
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<char>(v >> (8 * i)));
    return out;
}

// The format sits in the top two bits. In the low six, 0 and 1 mark the two and three byte forms,
// so neither may be passed as an id. The long forms store the id minus 64, low byte first: with
// format 0, 300 becomes 00 ec and 2000 becomes 01 90 07.
std::string Basic(int format, uint32_t csid) {
    const char first = static_cast<char>(format << 6);
    if (csid < 64) return std::string(1, static_cast<char>(first | csid));
    if (csid < 320) return std::string(1, first) + static_cast<char>(csid - 64);
    return std::string(1, static_cast<char>(first | 1)) + static_cast<char>((csid - 64) & 0xff) +
           static_cast<char>((csid - 64) >> 8);
}

std::string Full(uint32_t csid, uint32_t length, uint8_t type) {
    return Basic(0, csid) + Be(0, 3) + Be(length, 3) + static_cast<char>(type) + Be(1, 4);
}
// Without the message stream, 7 bytes follow the id instead of 11.
std::string Sized(uint32_t csid, uint32_t length, uint8_t type) {
    return Basic(1, csid) + Be(40, 3) + Be(length, 3) + static_cast<char>(type);
}
// Length and type are left out, so they must come from an earlier header on the same id.
std::string Stamp(uint32_t csid) {
    return Basic(2, csid) + Be(40, 3);
}
std::string Goes(uint32_t csid) {
    return Basic(3, csid);
}

struct Step {
    std::string header;
    // With the message length this decides whether the message ends in this chunk.
    int32_t chunkSize;
};

struct Case {
    const char* name;
    std::vector<Step> steps;  // all but the last must pass
    RtmpChunkGuard::Verdict last;
};

// No body bytes are passed, so the guard must work out from length and chunk size where a message
// ends. It keeps state between calls, so the order of feeds matters.
RtmpChunkGuard::Verdict Feed(RtmpChunkGuard& guard, const std::string& header, int32_t chunkSize,
                             size_t* need) {
    const char* why = "";
    return guard.Next(reinterpret_cast<const uint8_t*>(header.data()), header.size(), chunkSize,
                      need, &why);
}

}  // namespace

TEST(RtmpChunkGuard, PassesWhatServersSendAndRefusesEachWayToHoardMemory) {
    using V = RtmpChunkGuard::Verdict;
    // Two unfinished messages of this size pass together below; one byte more on a third stream is
    // refused.
    const uint32_t big = RtmpChunkGuard::MaxMessageBytes;
    std::vector<Step> sixtyFour;
    // Ten bytes fit in one 128-byte chunk, so each message ends at once and the number of streams
    // alone is tested.
    for (uint32_t i = 0; i < RtmpChunkGuard::MaxChunkStreams; ++i)
        sixtyFour.push_back({Full(3 + i, 10, 9), 128});
    std::vector<Step> sixtyFive = sixtyFour;
    sixtyFive.push_back({Full(400, 10, 9), 128});

    // 200 bytes at 128 leave 72 for a continuation, while 100 bytes end in their first chunk, so a
    // new header may follow. Sized may open stream 70 because it brings its own length; Stamp and
    // Goes cannot open one.
    const Case cases[] = {
        {"a command in two chunks, then video on its own stream, two and three byte ids",
         {{Full(3, 200, 20), 128},
          {Goes(3), 128},
          {Full(6, 5000, 9), 4096},
          {Goes(6), 4096},
          {Stamp(6), 4096},
          {Goes(6), 4096},
          {Sized(70, 100, 8), 4096},
          {Full(2000, 10, 9), 4096}},
         V::Ok},
        {"media of the largest size", {{Full(6, big, 9), 1 << 24}}, V::Ok},
        {"media one byte over", {{Full(6, big + 1, 9), 128}}, V::Refused},
        {"a command over its bound",
         {{Full(3, RtmpChunkGuard::MaxCommandBytes + 1, 20), 128}},
         V::Refused},
        {"a type no server sends", {{Full(3, 10, 0x7f), 128}}, V::Refused},
        {"type zero", {{Sized(3, 10, 0), 128}}, V::Refused},
        {"a continuation of a stream never begun", {{Goes(5), 128}}, V::Refused},
        {"a new time on a stream never begun", {{Stamp(5), 128}}, V::Refused},
        {"a full header in the middle of a message",
         {{Full(6, 1000, 9), 128}, {Full(6, 10, 9), 128}},
         V::Refused},
        {"a new size in the middle of a message (the library would overrun its body)",
         {{Full(6, 1000, 9), 128}, {Sized(6, 100000, 9), 128}},
         V::Refused},
        {"a new message after the last one ended",
         {{Full(6, 100, 9), 128}, {Full(6, 10, 9), 128}},
         V::Ok},
        {"sixty-four chunk streams", sixtyFour, V::Ok},
        {"sixty-five", sixtyFive, V::Refused},
        {"messages under way claiming too much together",
         {{Full(4, big, 8), 128}, {Full(5, big, 9), 128}, {Full(6, 1, 9), 128}},
         V::Refused},
        {"a chunk size that is not positive", {{Full(6, 100, 9), 0}}, V::Refused},
    };
    for (const Case& c : cases) {
        // A new guard for each case, so no streams or unfinished bodies carry over.
        RtmpChunkGuard guard;
        size_t need = 0;
        for (size_t i = 0; i + 1 < c.steps.size(); ++i)
            ASSERT_EQ(Feed(guard, c.steps[i].header, c.steps[i].chunkSize, &need), V::Ok)
                << c.name << ", step " << i;
        EXPECT_EQ(Feed(guard, c.steps.back().header, c.steps.back().chunkSize, &need), c.last)
            << c.name;
    }
}

TEST(RtmpChunkGuard, AsksForExactlyTheBytesThatDecideAndCountsBodiesUnderWay) {
    RtmpChunkGuard guard;
    size_t need = 0;
    const std::string header = Basic(0, 300) + Be(0, 3) + Be(300, 3) + '\x09' + Be(1, 4);
    // The short feeds must leave no trace: had one begun the message, the whole header afterwards
    // would be refused as arriving in its middle.
    for (size_t have = 0; have < header.size(); ++have) {
        EXPECT_EQ(Feed(guard, header.substr(0, have), 128, &need), RtmpChunkGuard::NeedMore);
        // The first byte shows a two-byte id, and those two together settle the full 13.
        EXPECT_EQ(need, have < 1 ? 1u : have < 2 ? 2u : header.size()) << have;
    }
    ASSERT_EQ(Feed(guard, header, 128, &need), RtmpChunkGuard::Ok);
    // The whole length counts until the last chunk, not what remains: 128, 256, then 300 bytes are
    // covered, and the third chunk drops the count to zero.
    EXPECT_EQ(guard.PendingBytes(), 300u);
    ASSERT_EQ(Feed(guard, Goes(300), 128, &need), RtmpChunkGuard::Ok);
    EXPECT_EQ(guard.PendingBytes(), 300u);
    ASSERT_EQ(Feed(guard, Goes(300), 128, &need), RtmpChunkGuard::Ok);
    EXPECT_EQ(guard.PendingBytes(), 0u);
    // Stream 300 is forgotten, so a continuation has no length to go by.
    guard.Reset();
    EXPECT_EQ(Feed(guard, Goes(300), 128, &need), RtmpChunkGuard::Refused);
}
