#include <gtest/gtest.h>

#include <chrono>

#include "FakeDecoders.h"
#include "player/CNetSource.h"

namespace {

const uint8_t kByte[8] = {1, 2, 3, 4, 5, 6, 7, 8};

class NetSourceTest : public ::testing::Test {
  protected:
    void SetUp() override { SetDefaultFormats(source); }
    void PushAudio(int n) {
        for (int i = 0; i < n; ++i) {
            int32_t used = 0;
            ASSERT_EQ(source.PushAudioData(kByte, 8, &used, 0), 0);
        }
    }
    DecoderLog log;
    TestNetSource source{&log};
};

}  // namespace

TEST_F(NetSourceTest, VideoDurationsFollowTheTimestampRule) {
    H264FrameDesc* desc = nullptr;
    source.GetParam(PARAM_FRAME_DESC, &desc);  // as the player does
    for (uint32_t ts : {1000u, 1040u, 1100u, 1500u}) source.PushVideoData(kByte, 8, ts);
    uint32_t expected[] = {200, 200, 60, 200};  // first against 0; 40 < 51; 60; 400 > 399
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
    EXPECT_EQ(source.GetVideoFrame(0, 0, nullptr, nullptr, &duration), PLAYER_ERR_NULL);
}

TEST_F(NetSourceTest, PacketsWithTheSameTimestampDecodeInOneCall) {
    source.PushVideoData(kByte, 8, 500);
    source.PushVideoData(kByte, 8, 500);
    source.PushVideoData(kByte, 8, 400);  // late packet with an older timestamp
    source.PushVideoData(kByte, 8, 540);
    uint32_t ts = 0, duration = 0;
    ASSERT_EQ(source.GetVideoFrame(0, 0, nullptr, &ts, &duration), 0);
    EXPECT_EQ(ts, 500u);
    EXPECT_EQ(log.video.size(), 3u);
    EXPECT_EQ(source.VideoQueue().GetCountOfElement(), 1);
}

TEST_F(NetSourceTest, BufferingThresholds) {
    int32_t restarted = -1;
    PushAudio(3);
    EXPECT_TRUE(source.NeedBuffering(&restarted));
    EXPECT_EQ(restarted, 0);
    PushAudio(1);
    EXPECT_FALSE(source.NeedBuffering(&restarted));
    PushAudio(11);
    EXPECT_TRUE(source.IsBuffering(&restarted));
    PushAudio(1);
    EXPECT_FALSE(source.IsBuffering(&restarted));
}

TEST(NetSource, WithoutAudioBufferingFollowsTheVideoQueue) {
    DecoderLog log;
    TestNetSource source(&log);
    VideoStreamInfo video{FOURCC_H264, 0, 320, 240, {0, 0, 0}};
    source.SetVideoInfo(&video);
    int32_t restarted = 0;
    EXPECT_TRUE(source.NeedBuffering(&restarted));
    EXPECT_FALSE(source.IsBuffering(&restarted));
    source.PushVideoData(kByte, 8, 40);
    EXPECT_FALSE(source.NeedBuffering(&restarted));
}

TEST_F(NetSourceTest, PicturesWithoutAnySoundPlayAfterABoundedWait) {
    source.SetNoAudioWaitMs(50);
    int32_t restarted = 0;
    EXPECT_TRUE(source.IsBuffering(&restarted));
    source.PushVideoData(kByte, 8, 40);
    EXPECT_TRUE(source.IsBuffering(&restarted));  // still waiting for sound
    auto start = std::chrono::steady_clock::now();
    while (source.IsBuffering(&restarted))
        ASSERT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_FALSE(source.NeedBuffering(&restarted));
    FramePacket* p = nullptr;
    source.VideoQueue().PopElement(p);
    FramePacket::Free(p);
    EXPECT_TRUE(source.NeedBuffering(&restarted));  // video only: the video queue ran dry
}

TEST_F(NetSourceTest, FullQueuesDropFurtherPacketsQuietly) {
    for (int i = 0; i < 5125; ++i) ASSERT_EQ(source.PushVideoData(kByte, 8, 0), 0);
    EXPECT_EQ(source.VideoQueue().GetCountOfElement(), 5119);
    source.Flush();
    EXPECT_EQ(source.VideoQueue().GetCountOfElement(), 0);

    // The byte cap holds even when few packets are queued.
    std::vector<uint8_t> big(1 << 20);
    int32_t used = 0;
    for (int i = 0; i < 10; ++i) ASSERT_EQ(source.PushAudioData(big.data(), 1 << 20, &used, 0), 0);
    EXPECT_EQ(source.AudioQueue().GetCountOfElement(), CNetSource::AudioQueueBytes >> 20);
}

TEST_F(NetSourceTest, AudioDataCarriesTheClockAndSurvivesDecodeFailures) {
    PushAudio(3);
    uint8_t out[8192];
    int32_t length = 0;
    uint32_t ts = 9, duration = 0;
    ASSERT_EQ(source.GetAudioData(out, 8192, &length, &ts, &duration), 0);
    EXPECT_EQ(length, 4096);
    EXPECT_EQ(ts, 0u);
    EXPECT_EQ(duration, 23u);  // 4096 bytes of 16-bit stereo at 44100 Hz
    ASSERT_EQ(source.GetAudioData(out, 8192, &length, &ts, &duration), 0);
    EXPECT_EQ(ts, 23u);

    log.audioResult = 0x5002;  // a failure gives 0 bytes and resets the decoder
    ASSERT_EQ(source.GetAudioData(out, 8192, &length, &ts, &duration), 0);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(duration, 0u);
    EXPECT_EQ(log.resets, 1);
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
    ASSERT_EQ(source.GetAudioData(out, 4096, &length, &ts, &duration), 0);
    EXPECT_EQ(log.audio.size(), 2u);
    EXPECT_EQ(log.audio[0], log.audio[1]);
    EXPECT_EQ(source.GetAudioData(out, 4096, &length, &ts, &duration), PLAYER_ERR_STATE);
}

TEST_F(NetSourceTest, ParametersAndFormats) {
    int32_t value = 0;
    EXPECT_EQ(source.GetParam(PARAM_HAS_AUDIO, &value), 0);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(source.GetParam(PARAM_FRAME_BYTES, &value), 0);
    EXPECT_EQ(value, 320 * 240 * 3 / 2);
    EXPECT_EQ(source.GetParam(12345, &value), PLAYER_ERR_UNSUPPORTED);
    EXPECT_EQ(source.GetParam(PARAM_HAS_AUDIO, nullptr), PLAYER_ERR_NULL);
    H264FrameDesc* desc = nullptr;
    EXPECT_EQ(source.GetParam(PARAM_FRAME_DESC, &desc), 0);
    EXPECT_NE(desc, nullptr);
    AudioStreamInfo bad{FOURCC_AAC, 0, 0, 16, 0, 44100, 0, 0};
    EXPECT_EQ(source.SetAudioInfo(&bad), PLAYER_ERR_NULL);
    DecoderLog otherLog;
    TestNetSource empty(&otherLog);
    AudioStreamInfo info;
    EXPECT_EQ(empty.GetAudioInfo(&info), PLAYER_ERR_ABSENT);
    EXPECT_EQ(empty.SetParam(PARAM_CREATE_DECODERS, nullptr), PLAYER_ERR_DECODERS);
}

TEST(PcmDuration, Table) {
    AudioStreamInfo info{FOURCC_PCM, 0, 2, 16, 0, 44100, 13000, 0};
    EXPECT_EQ(PcmDurationMs(info, FOURCC_PCM, 4096), 23u);
    EXPECT_EQ(PcmDurationMs(info, FOURCC_IMAA, 4096), 92u);
    EXPECT_EQ(PcmDurationMs(info, FOURCC_GSM6, 1625), 1000u);
    EXPECT_EQ(PcmDurationMs(info, FOURCC_AAC, 4096), 0u);
    AudioStreamInfo zero{};
    EXPECT_EQ(PcmDurationMs(zero, FOURCC_PCM, 4096), 0u);
}

TEST(NetSource, ConnectWithoutHostFails) {
    DecoderLog log;
    TestNetSource source(&log);
    SetDefaultFormats(source);
    for (const char* url : {"", "rtmp://", "no scheme at all"}) {
        source.SetUrl(url);
        EXPECT_EQ(source.Connect(), 1) << url;
        source.Disconnect();
    }
}
