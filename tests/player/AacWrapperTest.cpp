#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "FakeDecoders.h"
#include "player/CAACDecoder.h"
#include "player/CNetSource.h"
#include "player/PlayerTypes.h"
#include "tests/aac/AacTestSupport.h"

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

namespace {

// The fixture's first 40 raw frames, and a copy with damage: flipped bits in
// frame 10, frame 20 cut in half, frame 25 a fill element and the end with
// no channel, three stray bytes after frame 30.
void DamagedFrames(std::vector<uint8_t>* asc, std::vector<std::vector<uint8_t>>* frames,
                   std::vector<std::vector<uint8_t>>* bad) {
    *frames = aactest::SplitAdts(aactest::ReadFixture("lc44_stereo.aac"), asc);
    ASSERT_GE(frames->size(), 40u);
    frames->resize(40);
    *bad = *frames;
    auto& b = *bad;
    std::mt19937 rng(11);
    for (int k = 0; k < 16; k++) b[10][rng() % b[10].size()] ^= (uint8_t)(1u << (rng() % 8));
    b[20].resize(b[20].size() / 2);
    b[25] = {0xC1, 0xC0};
    b[30].insert(b[30].end(), {0x00, 0x5A, 0xFF});
}

// Packets through the wrapper as the source hands them over: each packet
// until it is used up, with `capacity` bytes of room a call; the output of
// each packet's calls.
std::vector<std::vector<uint8_t>> DecodePackets(const std::vector<uint8_t>& asc,
                                                std::vector<std::vector<uint8_t>> packets,
                                                int32_t capacity) {
    CAACDecoder decoder;
    Configure(decoder, asc.data());
    std::vector<std::vector<uint8_t>> outs;
    std::vector<uint8_t> room((size_t)capacity);
    for (auto& p : packets) {
        std::vector<uint8_t> got;
        size_t at = 0;
        for (int guard = 0; at < p.size() && guard < 100; guard++) {
            int32_t used = -1, produced = -1;
            int32_t r = decoder.Decode(p.data() + at, static_cast<int32_t>(p.size() - at), &used,
                                       room.data(), capacity, &produced);
            EXPECT_EQ(r, 0) << "packet " << outs.size();
            if (r != 0 || (used == 0 && produced == 0)) break;
            got.insert(got.end(), room.begin(), room.begin() + produced);
            at += static_cast<size_t>(used);
        }
        EXPECT_EQ(at, p.size()) << "packet " << outs.size();
        outs.push_back(got);
    }
    return outs;
}

}  // namespace

// Damaged raw frames (flipped bits, a frame cut short, one without a
// channel) each give a frame's worth of sound and success, so the sound
// keeps its time; bytes after a frame are dropped with it; from the second
// frame after the damage the sound is the clean decode again.
TEST(AacWrapper, ADamagedFrameKeepsItsTime) {
    std::vector<uint8_t> asc;
    std::vector<std::vector<uint8_t>> frames, bad;
    ASSERT_NO_FATAL_FAILURE(DamagedFrames(&asc, &frames, &bad));

    auto clean = DecodePackets(asc, frames, 8192);
    auto got = DecodePackets(asc, bad, 8192);
    ASSERT_EQ(got.size(), clean.size());
    for (size_t i = 0; i < got.size(); i++) {
        EXPECT_EQ(got[i].size(), 4096u) << "packet " << i;
        bool damaged = i == 10 || i == 11 || (i >= 20 && i <= 21) || (i >= 25 && i <= 26);
        if (!damaged) {
            EXPECT_EQ(got[i], clean[i]) << "packet " << i;
        }
    }

    // With little room a call, the rest of a frame's sound comes first on
    // the next call, and the bytes after a frame are still dropped.
    auto small = DecodePackets(asc, bad, 1000);
    std::vector<uint8_t> whole, pieces;
    for (auto& g : got) whole.insert(whole.end(), g.begin(), g.end());
    for (auto& g : small) pieces.insert(pieces.end(), g.begin(), g.end());
    ASSERT_GT(pieces.size(), whole.size() - 4096);
    EXPECT_TRUE(std::equal(pieces.begin(), pieces.end(), whole.begin()));
}

// A stream whose configuration signals SBR (HE-AAC v2: SBR and parametric
// stereo over a mono core at 24 kHz) and whose first packet is damaged: the
// concealed frame already has the stream's length, 2048 stereo sample frames
// at 48 kHz, as every frame after it.
TEST(AacWrapper, AFirstDamagedFrameHasTheStreamsLength) {
    auto frames = aactest::SplitAdts(aactest::ReadFixture("he2_ps24.aac"), nullptr);
    ASSERT_GE(frames.size(), 10u);
    frames.resize(10);
    frames[0].resize(frames[0].size() / 2);
    // Object type 5, 24 kHz, one channel, SBR at 48 kHz, core object type 2.
    const uint8_t asc[4] = {0x2B, 0x09, 0x88, 0x00};
    CAACDecoder decoder;
    AudioStreamInfo info{FOURCC_AAC, 0, 2, 16, 0, 44100, 0, 0};
    ASSERT_EQ(decoder.SetConfig(PARAM_AUDIO_FORMAT, &info), 0);
    AacConfigParam param{asc, 4, nullptr, 0, 0};
    ASSERT_EQ(decoder.SetConfig(PARAM_AAC_CONFIG, &param), 0);
    ASSERT_EQ(decoder.GetConfig(PARAM_AUDIO_FORMAT, &info), 0);
    EXPECT_EQ(info.sampleRate, 48000);
    EXPECT_EQ(info.channels, 2);
    std::vector<uint8_t> out(16384);
    for (size_t i = 0; i < frames.size(); i++) {
        int32_t used = 0, produced = 0;
        EXPECT_EQ(decoder.Decode(frames[i].data(), static_cast<int32_t>(frames[i].size()), &used,
                                 out.data(), 16384, &produced),
                  0);
        EXPECT_EQ(used, static_cast<int32_t>(frames[i].size())) << "packet " << i;
        EXPECT_EQ(produced, 8192) << "packet " << i;
    }
}

namespace {

// The source with the real AAC decoder, configured as the stream's first
// audio tag would.
class RealAacSource : public TestNetSource {
  public:
    RealAacSource(DecoderLog* log, std::vector<uint8_t> asc)
        : TestNetSource(log), m_asc(std::move(asc)) {}

  protected:
    IMediaDecoder* MakeAACDecoder() override {
        auto* decoder = new CAACDecoder;
        AacConfigParam param{m_asc.data(), static_cast<int32_t>(m_asc.size()), nullptr, 0, 0};
        decoder->SetConfig(PARAM_AAC_CONFIG, &param);
        return decoder;
    }

  private:
    std::vector<uint8_t> m_asc;
};

struct Pulled {
    size_t bytes = 0;
    uint32_t clock = 0;
    std::vector<uint32_t> stamps;
};

// Every packet queued, then the sound pulled as the audio thread does, with
// room for a frame a call (smaller pieces are the wrapper test's above).
Pulled PullAll(const std::vector<uint8_t>& asc, const std::vector<std::vector<uint8_t>>& packets) {
    DecoderLog log;
    RealAacSource source(&log, asc);
    SetDefaultFormats(source);
    for (size_t i = 0; i < packets.size(); i++) {
        int32_t used = 0;
        EXPECT_EQ(
            source.PushAudioData(packets[i].data(), static_cast<int32_t>(packets[i].size()), &used,
                                 1000 + static_cast<uint32_t>(i * 1024 * 1000 / 44100)),
            0);
    }
    Pulled r;
    std::vector<uint8_t> out(8192);
    for (int guard = 0; guard < 1000; guard++) {
        int32_t length = 0;
        uint32_t ts = 0, duration = 0;
        if (source.GetAudioData(out.data(), 8192, &length, &ts, &duration) != 0) break;
        r.bytes += static_cast<size_t>(length);
        r.clock += duration;
        r.stamps.push_back(ts);
    }
    return r;
}

}  // namespace

// Through the source: damaged packets fill their time, so the sound keeps
// the clean stream's length, clock and time stamps, and the pictures stay
// with it.
TEST(AacWrapper, TheSourcesSoundKeepsItsTimeOverDamagedPackets) {
    std::vector<uint8_t> asc;
    std::vector<std::vector<uint8_t>> frames, bad;
    ASSERT_NO_FATAL_FAILURE(DamagedFrames(&asc, &frames, &bad));
    Pulled clean = PullAll(asc, frames), got = PullAll(asc, bad);
    EXPECT_EQ(clean.bytes, 40u * 4096);
    EXPECT_EQ(got.bytes, clean.bytes);
    EXPECT_EQ(got.clock, clean.clock);
    EXPECT_EQ(got.stamps, clean.stamps);
}
