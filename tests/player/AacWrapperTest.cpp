#include <gtest/gtest.h>

#include <vector>

#include "player/CAACDecoder.h"
#include "player/PlayerTypes.h"

namespace {

// AudioSpecificConfig: AAC-LC stereo at 44100 / 48000 Hz.
const uint8_t kStereo44k[2] = {0x12, 0x10};
const uint8_t kStereo48k[2] = {0x11, 0x90};

AudioStreamInfo Configure(CAACDecoder& decoder, const uint8_t* asc) {
    AudioStreamInfo info{FOURCC_AAC, 0, 2, 16, 0, 44100, 0, 0};
    EXPECT_EQ(decoder.SetConfig(PARAM_AUDIO_FORMAT, &info), 0);
    AacConfigParam param{asc, 2, nullptr, 0, 0};
    EXPECT_EQ(decoder.SetConfig(PARAM_AAC_CONFIG, &param), 0);
    EXPECT_EQ(decoder.GetConfig(PARAM_AUDIO_FORMAT, &info), 0);
    return info;
}

}  // namespace

TEST(AacWrapper, TakesTheStreamsRateAndChannelsFromItsConfiguration) {
    CAACDecoder decoder;
    AudioStreamInfo info = Configure(decoder, kStereo44k);
    EXPECT_EQ(info.sampleRate, 44100);
    EXPECT_EQ(info.channels, 2);
    uint32_t fourcc = 0;
    decoder.GetType(&fourcc);
    EXPECT_EQ(fourcc, FOURCC_AAC);
    EXPECT_EQ(decoder.GetConfig(77, &info), PLAYER_ERR_UNSUPPORTED);
    EXPECT_EQ(decoder.SetConfig(77, &info), PLAYER_ERR_NULL);
    AacConfigParam none{nullptr, 0, nullptr, 0, 0};
    EXPECT_EQ(decoder.SetConfig(PARAM_AAC_CONFIG, &none), 8);
}

TEST(AacWrapper, ANewConfigurationReopensTheCodec) {
    CAACDecoder decoder;
    Configure(decoder, kStereo44k);
    // A frame of silence: a single channel pair element with no data is
    // enough to open the codec.
    std::vector<uint8_t> frame = {0x21, 0x00, 0x49, 0x90, 0x02, 0x19, 0x00, 0x23, 0x80};
    std::vector<uint8_t> out(8192);
    int32_t used = 0, produced = 0;
    decoder.Decode(frame.data(), static_cast<int32_t>(frame.size()), &used, out.data(), 8192,
                   &produced);
    EXPECT_TRUE(decoder.IsOpen());
    AudioStreamInfo same = Configure(decoder, kStereo44k);
    EXPECT_TRUE(decoder.IsOpen());  // the same configuration again changes nothing
    AudioStreamInfo info = Configure(decoder, kStereo48k);
    EXPECT_FALSE(decoder.IsOpen());
    EXPECT_EQ(same.sampleRate, 44100);
    EXPECT_EQ(info.sampleRate, 48000);
}

TEST(AacWrapper, RefusesBadArgumentsAndDecodesWithoutConfiguration) {
    CAACDecoder decoder;
    uint8_t in[4] = {1, 2, 3, 4};
    uint8_t out[16];
    int32_t used = 0, produced = 0;
    EXPECT_EQ(decoder.Decode(in, 4, &used, out, 8, &produced), PLAYER_ERR_NULL);
    EXPECT_EQ(decoder.Decode(in, 0, &used, out, 16, &produced), PLAYER_ERR_NULL);
    EXPECT_EQ(decoder.Decode(nullptr, 4, &used, out, 16, &produced), PLAYER_ERR_NULL);
    EXPECT_EQ(decoder.Decode(in, 4, &used, out, 16, &produced), 5);  // no configuration
    EXPECT_EQ(decoder.Reset(), 0);
}
