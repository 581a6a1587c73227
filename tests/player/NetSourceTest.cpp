/*
 * Drives a stream source through fake decoders and checks what a player gets from it. Packets go
 * in with raw stream times; pictures and sound come out with rebased times and durations. The
 * fakes record what they decode in a DecoderLog, through which a test can also make decoding fail
 * or hold back input. NeedBuffering and IsBuffering are polled between pushes to check when
 * playback may run. The timestamp rebasing and the PCM duration arithmetic are also tested alone.
 * No network is needed, as the connection attempts here use addresses that name no host.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "FakeDecoders.h"
#include "platform/foundation/Log.h"
#include "player/CNetSource.h"
#include "player/TimestampRebaser.h"

namespace {

const uint8_t kByte[8] = {1, 2, 3, 4, 5, 6, 7, 8};
// A start code, then 0x65: the low five bits give NAL type 5, an IDR slice. Tests that need a
// decodable picture push this, since kByte has no start code.
const uint8_t kIdr[8] = {0, 0, 0, 1, 0x65, 0x88, 0x84, 0x21};
// The first packet after a reset lands on this time, so expected times are written as offsets from
// it.
constexpr uint32_t kOrigin = TimestampRebaser::Origin;

// The log is declared before the source because the source is built with its address; members are
// destroyed in reverse order, so the log also outlives the source.
class NetSourceTest : public ::testing::Test {
  protected:
    void SetUp() override { SetDefaultFormats(source); }
    // Packets are 23 ms apart, the length of 1024 samples at 44100 Hz, so packet i has the raw
    // time from + 23 * i. A failed ASSERT here leaves only this helper, not the calling test.
    void PushAudio(int n, uint32_t from = 0) {
        for (int i = 0; i < n; ++i) {
            int32_t used = 0;
            ASSERT_EQ(source.PushAudioData(kByte, 8, &used, from + 23 * static_cast<uint32_t>(i)),
                      0);
        }
    }
    DecoderLog log;
    TestNetSource source{&log};
};

}  // namespace

TEST_F(NetSourceTest, VideoDurationsFollowTheTimestampRule) {
    H264FrameDesc* desc = nullptr;
    source.GetParam(PARAM_FRAME_DESC, &desc);  // as the player does
    // Any rate from 1 to 120 pictures a second; a step outside that keeps
    // the last good one, and the first picture has the usual 40 ms.
    for (uint32_t ts : {1000u, 1040u, 1073u, 1090u, 1098u, 1102u, 2102u, 3600u})
        source.PushVideoData(kByte, 8, ts);
    // The steps are 40, 33, 17, 8, 4, 1000 and 1498 ms. The 4 is too short and repeats 8, and the
    // 1498 is too long and repeats 1000; the leading 40 is the default for the first picture.
    uint32_t expected[] = {40, 40, 33, 17, 8, 8, 1000, 1000};
    for (uint32_t want : expected) {
        VideoFrameInfo info{};
        uint32_t ts = 0, duration = 0;
        ASSERT_EQ(source.GetVideoFrame(0, 0, &info, &ts, &duration), 0);
        EXPECT_EQ(duration, want) << ts;
        EXPECT_EQ(info.sizeKnown, 1);
        EXPECT_EQ(info.width, 320);
    }
    uint32_t ts = 0, duration = 0;
    EXPECT_EQ(source.GetVideoFrame(0, 0, nullptr, &ts, &duration), PLAYER_ERR_STATE);
    // The queue is empty here too, so this result shows that the missing timestamp pointer is
    // noticed before the empty queue.
    EXPECT_EQ(source.GetVideoFrame(0, 0, nullptr, nullptr, &duration), PLAYER_ERR_NULL);
}

TEST_F(NetSourceTest, PacketsWithTheSameTimestampDecodeInOneCall) {
    source.PushVideoData(kByte, 8, 500);
    source.PushVideoData(kByte, 8, 500);
    source.PushVideoData(kByte, 8, 400);  // late packet with an older timestamp
    source.PushVideoData(kByte, 8, 540);
    uint32_t ts = 0, duration = 0;
    // One call takes the first packet and those behind it that are not later, so 500, 500 and 400
    // are decoded together under the time of the first. The packet at 540 starts the next picture
    // and stays queued.
    ASSERT_EQ(source.GetVideoFrame(0, 0, nullptr, &ts, &duration), 0);
    EXPECT_EQ(ts, kOrigin);
    EXPECT_EQ(log.video.size(), 3u);
    EXPECT_EQ(source.VideoQueue().GetCountOfElement(), 1);
}

TEST_F(NetSourceTest, PlayStartsWithSoundAndTheFirstDecodablePicture) {
    int32_t restarted = -1;
    EXPECT_TRUE(source.NeedBuffering(&restarted));
    EXPECT_EQ(restarted, 0);
    // The sound starts at 1000, 1023, 1046, 1069, 1092 and so on. Three packets more than the
    // threshold are pushed because four will be dropped when the picture arrives, which leaves the
    // queue exactly one short.
    PushAudio(CNetSource::BufferedAt + 3, 1000);
    EXPECT_FALSE(source.NeedBuffering(&restarted));
    // Enough sound, but no picture yet.
    EXPECT_TRUE(source.IsBuffering(&restarted));
    // The keyframe at 1100: the sound from before it goes.
    source.PushVideoData(kIdr, 8, 1100);
    // Dropping the four packets up to 1069 took the queue below the threshold again, so a picture
    // alone does not end buffering. The packet at 1092 lasts until 1115 and covers the picture at
    // 1100, so it stays.
    EXPECT_TRUE(source.IsBuffering(&restarted));
    EXPECT_EQ(source.AudioQueue().GetCountOfElement(), CNetSource::BufferedAt - 1);
    FramePacket* first = nullptr;
    ASSERT_TRUE(source.AudioQueue().GetElement(first));
    EXPECT_EQ(first->timestamp, kOrigin + 92);  // sound at 1092 plays with the picture
    PushAudio(1, 1230);
    EXPECT_FALSE(source.IsBuffering(&restarted));
}

TEST_F(NetSourceTest, SoundWithoutAPicturePlaysAfterABoundedWait) {
    // The same limit bounds the wait for a picture when sound is already there, not just the wait
    // for sound.
    source.SetNoAudioWaitMs(50);
    int32_t restarted = 0;
    PushAudio(CNetSource::BufferedAt);
    EXPECT_TRUE(source.IsBuffering(&restarted));
    // Polling is what ends the wait; the five seconds only keep a broken limit from hanging the
    // test run.
    auto start = std::chrono::steady_clock::now();
    while (source.IsBuffering(&restarted))
        ASSERT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(TimestampRebaser, OneContinuousLineAcrossJoinsRestartsAndJumps) {
    using S = TimestampRebaser;
    struct Case {
        S::Stream stream;
        uint32_t raw, out;
    } cases[] = {
        {S::Video, 3600000, kOrigin},  // joining an hour in
        {S::Audio, 3599990, kOrigin - 10},
        {S::Audio, 3600013, kOrigin + 13},
        {S::Video, 3600040, kOrigin + 40},
        {S::Video, 3600030, kOrigin + 30},  // a little back: kept
        {S::Audio, 3600036, kOrigin + 36},
        {S::Video, 3602040, kOrigin + 2040},  // two seconds on: kept
        {S::Audio, 3602036, kOrigin + 2036},
        {S::Audio, 0, kOrigin + 2063},  // restart: one step after the latest time
        {S::Video, 5, kOrigin + 2068},  // the other stream follows the same move
        {S::Video, 45, kOrigin + 2108},
        {S::Audio, 9045, kOrigin + 2135},  // nine seconds on: a jump, closed up
        {S::Video, 9050, kOrigin + 2140},
    };
    // One rebaser takes the rows in order, so each expected value depends on the rows above it. At
    // the restart the latest time is video's 2040, not audio's 2036, and audio 0 becomes 2040 + 23
    // = 2063. Video 5 then uses the same new offset and gives 2068.
    TimestampRebaser rebaser;
    for (const Case& c : cases) EXPECT_EQ(rebaser.Rebase(c.stream, c.raw), c.out) << c.raw;
    // The two are audio 0 and audio 9045. A stream that follows a move made by the other one is
    // not counted again.
    EXPECT_EQ(rebaser.Discontinuities(), 2u);
    // After a reset the next packet sets the origin again, whichever stream it belongs to.
    rebaser.Reset();
    EXPECT_EQ(rebaser.Rebase(S::Audio, 77), kOrigin);

    // The other stream has the 10 s below the first packet of all; times
    // before that are given as 0.
    const Case below[] = {
        {S::Video, 30000, kOrigin},
        {S::Audio, 20013, 13},
        {S::Audio, 19990, 0},
        {S::Audio, 20036, 36},
    };
    // The origin is 10000, so audio 20013, which is 9987 before the first packet, gives 13. For
    // 19990 the result would be -10, which an unsigned time cannot hold, so it becomes 0. That
    // does not move the line: 20036 still gives 36.
    rebaser.Reset();
    for (const Case& c : below) EXPECT_EQ(rebaser.Rebase(c.stream, c.raw), c.out) << c.raw;
    EXPECT_EQ(rebaser.Discontinuities(), 0u);
}

TEST(NetSource, WithoutAudioBufferingFollowsTheVideoQueue) {
    DecoderLog log;
    TestNetSource source(&log);
    VideoStreamInfo video{FOURCC_H264, 0, 320, 240, {0, 0, 0}};
    source.SetVideoInfo(&video);
    int32_t restarted = 0;
    EXPECT_TRUE(source.NeedBuffering(&restarted));
    // The two calls differ on purpose here: NeedBuffering reports the empty video queue, while
    // IsBuffering has no sound to wait for and does not hold playback back.
    EXPECT_FALSE(source.IsBuffering(&restarted));
    source.PushVideoData(kByte, 8, 40);
    EXPECT_FALSE(source.NeedBuffering(&restarted));
}

TEST_F(NetSourceTest, PicturesWithoutAnySoundPlayAfterABoundedWait) {
    source.SetNoAudioWaitMs(50);
    int32_t restarted = 0;
    EXPECT_TRUE(source.IsBuffering(&restarted));
    source.PushVideoData(kIdr, 8, 40);
    EXPECT_TRUE(source.IsBuffering(&restarted));  // still waiting for sound
    auto start = std::chrono::steady_clock::now();
    while (source.IsBuffering(&restarted))
        ASSERT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_FALSE(source.NeedBuffering(&restarted));
    FramePacket* p = nullptr;
    // PopElement hands the packet over to the caller, so it has to be freed here. It was the only
    // one, so the queue is now empty.
    source.VideoQueue().PopElement(p);
    FramePacket::Free(p);
    EXPECT_TRUE(source.NeedBuffering(&restarted));  // video only: the video queue ran dry
}

TEST_F(NetSourceTest, FullQueuesDropFurtherPacketsQuietly) {
    for (int i = 0; i < 5125; ++i) ASSERT_EQ(source.PushVideoData(kByte, 8, 0), 0);
    // Six of the 5125 pushes were dropped, yet each returned 0: a caller cannot tell a dropped
    // packet from a queued one by the result.
    EXPECT_EQ(source.VideoQueue().GetCountOfElement(), 5119);
    source.Flush();
    EXPECT_EQ(source.VideoQueue().GetCountOfElement(), 0);

    // The byte cap holds even when few packets are queued.
    std::vector<uint8_t> big(1 << 20);
    int32_t used = 0;
    // Each packet is 1 MiB, so the cap shifted right by 20 is the number of whole packets that
    // fit.
    for (int i = 0; i < 10; ++i) ASSERT_EQ(source.PushAudioData(big.data(), 1 << 20, &used, 0), 0);
    EXPECT_EQ(source.AudioQueue().GetCountOfElement(), CNetSource::AudioQueueBytes >> 20);
}

TEST_F(NetSourceTest, AudioDataCarriesTheClockAndSurvivesDecodeFailures) {
    PushAudio(3, 500);
    uint8_t out[8192];
    int32_t length = 0;
    uint32_t ts = 9, duration = 0;
    ASSERT_EQ(source.GetAudioData(out, 8192, &length, &ts, &duration), 0);
    EXPECT_EQ(length, 4096);
    EXPECT_EQ(ts, kOrigin);    // the packet's own time on the player's line
    EXPECT_EQ(duration, 23u);  // 4096 bytes of 16-bit stereo at 44100 Hz
    ASSERT_EQ(source.GetAudioData(out, 8192, &length, &ts, &duration), 0);
    EXPECT_EQ(ts, kOrigin + 23);

    log.audioResult = 0x5002;  // a failure gives 0 bytes and resets the decoder
    ASSERT_EQ(source.GetAudioData(out, 8192, &length, &ts, &duration), 0);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(duration, 0u);
    EXPECT_EQ(log.resets, 1);
    // Three packets were pushed and three calls made. The failed packet was used up as well and is
    // not tried again, so nothing is left.
    EXPECT_EQ(source.GetAudioData(out, 8192, &length, &ts, &duration), PLAYER_ERR_STATE);
}

TEST_F(NetSourceTest, APacketWhoseOutputDidNotFitIsDecodedAgain) {
    PushAudio(1);
    uint8_t out[4096];
    int32_t length = 0;
    uint32_t ts = 0, duration = 0;
    log.holdInputOnce = 1;  // earlier output filled the buffer; nothing used
    ASSERT_EQ(source.GetAudioData(out, 4096, &length, &ts, &duration), 0);
    EXPECT_EQ(length, 4096);
    // The packet was not consumed by the first call, so the decoder sees the same bytes again. Its
    // time moves on by the 23 ms already given out, or both parts would claim the same moment.
    ASSERT_EQ(source.GetAudioData(out, 4096, &length, &ts, &duration), 0);
    EXPECT_EQ(ts, kOrigin + 23);  // the rest of the packet comes after the first part
    EXPECT_EQ(log.audio.size(), 2u);
    EXPECT_EQ(log.audio[0], log.audio[1]);
    EXPECT_EQ(source.GetAudioData(out, 4096, &length, &ts, &duration), PLAYER_ERR_STATE);
}

TEST_F(NetSourceTest, ParametersAndFormats) {
    int32_t value = 0;
    EXPECT_EQ(source.GetParam(PARAM_HAS_AUDIO, &value), 0);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(source.GetParam(PARAM_FRAME_BYTES, &value), 0);
    // One and a half bytes a pixel: 4:2:0 has a full luma plane and two quarter-size chroma
    // planes, here 115200 bytes.
    EXPECT_EQ(value, 320 * 240 * 3 / 2);
    EXPECT_EQ(source.GetParam(12345, &value), PLAYER_ERR_UNSUPPORTED);
    EXPECT_EQ(source.GetParam(PARAM_HAS_AUDIO, nullptr), PLAYER_ERR_NULL);
    H264FrameDesc* desc = nullptr;
    EXPECT_EQ(source.GetParam(PARAM_FRAME_DESC, &desc), 0);
    EXPECT_NE(desc, nullptr);
    // The third field is the channel count. With 0 the format is refused with the same code as a
    // null pointer.
    AudioStreamInfo bad{FOURCC_AAC, 0, 0, 16, 0, 44100, 0, 0};
    EXPECT_EQ(source.SetAudioInfo(&bad), PLAYER_ERR_NULL);
    DecoderLog otherLog;
    TestNetSource empty(&otherLog);
    AudioStreamInfo info;
    EXPECT_EQ(empty.GetAudioInfo(&info), PLAYER_ERR_ABSENT);
    // Without any stream format there is nothing to create decoders for.
    EXPECT_EQ(empty.SetParam(PARAM_CREATE_DECODERS, nullptr), PLAYER_ERR_DECODERS);
}

TEST(PcmDuration, Table) {
    // 4096 bytes of 16-bit stereo are 1024 samples, or 23 ms. IMA ADPCM packs a sample into 4
    // bits, so the same bytes last four times as long, 92.9 ms cut to 92. GSM goes by the bit
    // rate: 1625 * 8 / 13000 is one second.
    AudioStreamInfo info{FOURCC_PCM, 0, 2, 16, 0, 44100, 13000, 0};
    EXPECT_EQ(PcmDurationMs(info, FOURCC_PCM, 4096), 23u);
    EXPECT_EQ(PcmDurationMs(info, FOURCC_IMAA, 4096), 92u);
    EXPECT_EQ(PcmDurationMs(info, FOURCC_GSM6, 1625), 1000u);
    EXPECT_EQ(PcmDurationMs(info, FOURCC_AAC, 4096), 0u);
    AudioStreamInfo zero{};
    // An all-zero format gives 0 instead of a division by zero.
    EXPECT_EQ(PcmDurationMs(zero, FOURCC_PCM, 4096), 0u);
}

TEST(NetSource, ConnectWithoutHostFails) {
    DecoderLog log;
    TestNetSource source(&log);
    SetDefaultFormats(source);
    std::vector<std::pair<plat::LogLevel, std::string>> lines;
    auto previous =
        plat::SetLogSink([&](plat::LogLevel level, std::string_view tag, std::string_view message) {
            // The message is copied because a string_view does not own its text.
            if (tag == "rtmp") lines.emplace_back(level, std::string(message));
        });
    for (const char* url : {"", "rtmp://", "no scheme at all"}) {
        lines.clear();
        source.SetUrl(url);
        EXPECT_EQ(source.Connect(), 1) << url;
        source.Disconnect();
        // Reported as an error.
        ASSERT_EQ(lines.size(), 1u) << url;
        EXPECT_EQ(lines[0].first, plat::LogLevel::Error) << url;
        EXPECT_EQ(lines[0].second, "The stream address names no host") << url;
    }
    // The sink holds a reference to the local `lines`, so the earlier sink goes back before that
    // vector is destroyed.
    plat::SetLogSink(previous);
}

// The first picture of a connection that joins after the stream's IDR picture
// (at a recovery point or an intra picture) has the decoder forget the
// references it holds, which belong to whatever it decoded before; an IDR
// picture resets them itself.
TEST(NetSourceJoin, DecoderForgetsReferencesAtAJoinOtherThanAnIdrPicture) {
    const std::vector<uint8_t> idr = {0, 0, 0, 1, 0x65, 0x88, 0x84, 0x21};
    // An SEI unit (0x06) with payload type 6, a recovery point, followed by a non-IDR slice (0x41)
    // of type P.
    const std::vector<uint8_t> recovery = {0,    0, 0, 1, 0x06, 0x06, 0x01, 0x84,
                                           0x80, 0, 0, 0, 1,    0x41, 0x9a, 0x02};
    const std::vector<uint8_t> intra = {0, 0, 0, 1, 0x41, 0x88, 0x84};
    const std::vector<uint8_t> inter = {0, 0, 0, 1, 0x41, 0x9a, 0x02};
    struct Case {
        const char* what;
        std::vector<uint8_t> first;
        std::vector<size_t> drops;
    } cases[] = {
        {"IDR picture", idr, {}},
        {"recovery point", recovery, {0}},
        {"intra picture", intra, {0}},
    };
    for (const Case& c : cases) {
        DecoderLog log;
        // Each case needs a new source, since only the first picture after the start counts as the
        // join.
        TestNetSource source{&log};
        SetDefaultFormats(source);
        source.PushVideoData(c.first.data(), int32_t(c.first.size()), 1000);
        source.PushVideoData(inter.data(), int32_t(inter.size()), 1040);
        // A second intra picture, now in mid-stream. The expected lists have no entry for it,
        // because dropping references here would be wrong once decoding has begun.
        source.PushVideoData(intra.data(), int32_t(intra.size()), 1080);
        for (int i = 0; i < 3; ++i) {
            VideoFrameInfo info{};
            uint32_t ts = 0, duration = 0;
            ASSERT_EQ(source.GetVideoFrame(0, 0, &info, &ts, &duration), 0) << c.what;
        }
        EXPECT_EQ(log.video.size(), 3u) << c.what;
        EXPECT_EQ(log.referenceDrops, c.drops) << c.what;
    }
}
