/*
 * Checks how the H.264 wrapper accepts, refuses and recovers, first by calling it directly and
 * then through CNetSource, which is how the player reaches it. Results come back as numeric codes,
 * while picture details arrive in a descriptor owned by the decoder. Some refusals are lasting and
 * others cover one picture, so decoders are made afresh where an earlier result would colour the
 * next. A last test covers the slots of the benchmark counter.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FakeDecoders.h"
#include "platform/foundation/Log.h"
#include "player/CH264Decoder.h"
#include "player/CMBenchmark.h"
#include "player/PlayerTypes.h"

namespace {

// A Baseline sequence parameter set of a 16x16 picture, behind a start code.
std::vector<uint8_t> Sps(uint8_t profile, int startCode) {
    // startCode is the length of the start code, 3 or 4: that many bytes less one are zeros, and
    // the 1 ends it. The profile byte follows the unit's header byte 0x67.
    std::vector<uint8_t> b(static_cast<size_t>(startCode - 1), 0);
    b.insert(b.end(), {1, 0x67, profile, 0xc0, 0x1e, 0xda, 0x02, 0x02, 0x68});
    return b;
}

// A missing file gives an empty vector, not an error, so callers must check for that before
// decoding.
std::vector<uint8_t> ReadFixture(const std::string& name) {
    std::ifstream in(std::string(SHOWROOM_FIXTURES_DIR) + "/player/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

// The player's decoder takes pictures up to 1080p (8,160 macroblocks, what a
// show sends) and refuses larger ones before allocating their buffers, with
// the decoder's own code and one warning line saying why; it goes on decoding
// what comes next.
TEST(H264Wrapper, PicturesAbove1080pAreRefusedAndDecodingGoesOn) {
    // Macroblocks are 16 x 16 and partial ones count whole: 120 x 75 is 9000 here, while 1080
    // lines need 68 rows, giving 120 x 68 = 8160.
    std::vector<uint8_t> large = ReadFixture("grey_1920x1200.264");  // 9,000 macroblocks
    std::vector<uint8_t> fullHd = ReadFixture("grey_1920x1080.264");
    ASSERT_FALSE(large.empty());
    ASSERT_FALSE(fullHd.empty());
    std::vector<std::string> warnings;
    auto previous =
        plat::SetLogSink([&](plat::LogLevel level, std::string_view tag, std::string_view message) {
            if (tag == "player" && level >= plat::LogLevel::Warning) warnings.emplace_back(message);
        });
    const std::string why =
        "The stream's pictures are not shown: 1920 x 1200 is larger than 1080p (8160 macroblocks)";
    CH264Decoder decoder;
    H264FrameDesc* desc = nullptr;
    // Fetched once, before any picture: the pointer stays good and later Decode calls fill in what
    // it points to.
    ASSERT_EQ(decoder.GetConfig(PARAM_FRAME_DESC, &desc), 0);
    int32_t used = 0, produced = 0;
    EXPECT_EQ(decoder.Decode(large.data(), static_cast<int32_t>(large.size()), &used, nullptr, 0,
                             &produced),
              H264_ERR_MEMORY);
    EXPECT_EQ(decoder.Decode(fullHd.data(), static_cast<int32_t>(fullHd.size()), &used, nullptr, 0,
                             &produced),
              0);
    EXPECT_EQ(desc->emptyCode, 0);
    EXPECT_EQ(desc->width, 1920);
    EXPECT_EQ(desc->height, 1080);
    // Refused again after a good picture, yet without a second warning; the comparison below
    // covers both the text and the number of lines.
    EXPECT_EQ(decoder.Decode(large.data(), static_cast<int32_t>(large.size()), &used, nullptr, 0,
                             &produced),
              H264_ERR_MEMORY);
    EXPECT_EQ(warnings, std::vector<std::string>{why});
    // The source below uses a decoder of its own, which gives its own single warning.
    warnings.clear();

    // Through the source as the player thread asks for pictures: the large
    // one fails with that code, and the stream plays on.
    CNetSource source;
    SetDefaultFormats(source);
    H264FrameDesc* frame = nullptr;
    ASSERT_EQ(source.GetParam(PARAM_FRAME_DESC, &frame), 0);
    for (uint32_t ts : {1000u, 1040u, 1080u})
        source.PushVideoData(large.data(), static_cast<int32_t>(large.size()), ts);
    source.PushVideoData(fullHd.data(), static_cast<int32_t>(fullHd.size()), 1120);
    VideoFrameInfo info{};
    uint32_t ts = 0, duration = 0;
    // Each failed call must use up its packet. Otherwise the fourth call would meet a large
    // picture again and never reach the 1080p one.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(source.GetVideoFrame(0, 0, &info, &ts, &duration), H264_ERR_MEMORY);
    EXPECT_EQ(source.GetVideoFrame(0, 0, &info, &ts, &duration), 0);
    EXPECT_EQ(info.width, 1920);
    EXPECT_EQ(info.height, 1080);
    // The sink writes into a local vector by reference, so it has to be replaced before this
    // function returns.
    plat::SetLogSink(previous);
    // Once for the stream, not once a picture.
    EXPECT_EQ(warnings, std::vector<std::string>{why});
}

TEST(H264Wrapper, FirstPacketProfileTest) {
    struct Case {
        uint8_t profile;
        int startCode;
        int32_t first;
        int32_t later;
    } cases[] = {
        {66, 4, 0, 0},
        {66, 3, 0, 0},
        {77, 4, 0x5008, PLAYER_ERR_NULL},  // Main profile: refused for good
    };
    for (const Case& c : cases) {
        // A new decoder for each case, since one refused profile shuts the decoder even to good
        // packets.
        CH264Decoder decoder;
        std::vector<uint8_t> packet = Sps(c.profile, c.startCode);
        int32_t used = -1, produced = -1;
        EXPECT_EQ(decoder.Decode(packet.data(), static_cast<int32_t>(packet.size()), &used, nullptr,
                                 0, &produced),
                  c.first)
            << int(c.profile);
        // Baseline in every case, so the second result depends only on what the first packet did.
        std::vector<uint8_t> again = Sps(66, 4);
        EXPECT_EQ(decoder.Decode(again.data(), static_cast<int32_t>(again.size()), &used, nullptr,
                                 0, &produced),
                  c.later);
    }
    CH264Decoder decoder;
    // A bare start code with no unit behind it gets the same code as a wrong profile.
    uint8_t tiny[3] = {0, 0, 1};
    int32_t used = 0, produced = 0;
    EXPECT_EQ(decoder.Decode(tiny, 3, &used, nullptr, 0, &produced), 0x5008);
    EXPECT_EQ(decoder.Decode(nullptr, 3, &used, nullptr, 0, &produced), PLAYER_ERR_NULL);
}

TEST(H264Wrapper, QueriesBeforeAnyPicture) {
    CH264Decoder decoder;
    VideoStreamInfo info{};
    // The format is unknown until a picture has been decoded, but the descriptor can be had at
    // once, with a width of 0. An unknown id gives the same code as the missing format.
    EXPECT_EQ(decoder.GetConfig(PARAM_VIDEO_FORMAT, &info), 0x5401);
    H264FrameDesc* desc = nullptr;
    ASSERT_EQ(decoder.GetConfig(PARAM_FRAME_DESC, &desc), 0);
    ASSERT_NE(desc, nullptr);
    EXPECT_EQ(desc->width, 0);
    EXPECT_EQ(decoder.GetConfig(999, &info), 0x5401);
    uint32_t fourcc = 0;
    decoder.GetType(&fourcc);
    EXPECT_EQ(fourcc, FOURCC_H264);
    EXPECT_EQ(decoder.Reset(), 0);

    // SetConfig receives this through an untyped pointer, so the order and width of the members
    // must match what the decoder reads.
    struct Record {
        const uint8_t* data;
        int32_t reserved, flag, size, one;
    };
    std::vector<uint8_t> sps = Sps(66, 4), main = Sps(77, 4);
    Record good{sps.data(), 0, 1, static_cast<int32_t>(sps.size()), 1};
    Record notBaseline{main.data(), 0, 1, static_cast<int32_t>(main.size()), 1};
    Record badFlag{sps.data(), 0, 0, static_cast<int32_t>(sps.size()), 1};
    EXPECT_EQ(decoder.SetConfig(PARAM_H264_CONFIG, &good), 0);
    // A wrong profile has a different code here than in Decode, which gives 0x5008.
    EXPECT_EQ(decoder.SetConfig(PARAM_H264_CONFIG, &notBaseline), 0x500b);
    EXPECT_EQ(decoder.SetConfig(PARAM_H264_CONFIG, &badFlag), PLAYER_ERR_NULL);
    EXPECT_EQ(decoder.SetConfig(PARAM_H264_CONFIG, nullptr), PLAYER_ERR_NULL);
}

TEST(Benchmark, OffUntilModeFourAndFiveSlots) {
    CMBenchmark bench;
    EXPECT_FALSE(bench.IsEnabled());
    int32_t on[2] = {4, 0};
    bench.Configure(on);
    EXPECT_TRUE(bench.IsEnabled());
    for (int key = 0; key < 5; ++key) EXPECT_EQ(bench.Begin(key), 0);
    // Key 9 is refused after keys 0 to 4 have begun, with 3 from Begin but 2 from End and GetStat,
    // so a caller cannot compare against one code.
    EXPECT_EQ(bench.Begin(9), 3);
    EXPECT_EQ(bench.End(9, 1), 2);
    EXPECT_EQ(bench.End(2, 1), 0);
    uint32_t stat[3];
    EXPECT_EQ(bench.GetStat(2, 0, stat), 0);
    EXPECT_EQ(stat[1], 0u);  // the minimum occurred at call 0
    EXPECT_EQ(bench.GetStat(9, 0, stat), 2);
}
