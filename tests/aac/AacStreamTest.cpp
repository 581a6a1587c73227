// Configuration, probing, open checks, decode statuses and hostile input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "tests/aac/AacTestSupport.h"

using namespace aactest;

namespace {

struct AscCase {
    const char* what;
    std::vector<uint8_t> asc;
    int result;
    int objectType, rate, channels, flags;
};

class AacAscConfig : public ::testing::TestWithParam<AscCase> {};

TEST_P(AacAscConfig, FillsTheRecord) {
    const AscCase& c = GetParam();
    AACDecConfigSource src = {c.asc.data(), (int32_t)c.asc.size(), 430, nullptr, 0};
    AACDecConfig cfg = {};
    ASSERT_EQ(AACDecGetConfig(0, &src, &cfg, 0, 0), c.result) << c.what;
    if (c.result != 0) return;
    EXPECT_EQ(cfg.objectType, c.objectType) << c.what;
    EXPECT_EQ(cfg.sampleRate, c.rate) << c.what;
    EXPECT_EQ(cfg.channels, c.channels) << c.what;
    EXPECT_EQ(cfg.sbrFlags, c.flags) << c.what;
    EXPECT_EQ(cfg.frames, 430);
    ASSERT_NE(cfg.asc, nullptr);
    AACDecFreeConfig(&cfg);
}

const AscCase kAscCases[] = {
    {"LC 22050 mono: SBR assumed, shown as stereo", {0x13, 0x88}, 0, 2, 44100, 2, 9},
    {"LC 44100 stereo", {0x12, 0x10}, 0, 2, 44100, 2, 4},
    {"HE-AAC 24000 to 48000 stereo", {0x2B, 0x11, 0x88, 0x00}, 0, 2, 48000, 2, 2},
    {"SBR over a Main core", {0x2B, 0x11, 0x84, 0x00}, 0, 1, 48000, 2, 2},
    {"LC 22050 mono with SBR signalled by extension",
     {0x13, 0x88, 0x56, 0xE5, 0xA0},
     0,
     2,
     44100,
     2,
     10},
    {"Main 48000 read as LC", {0x09, 0x90}, 0, 2, 48000, 2, 4},
    {"LC 48000 7.1: eight channels", {0x11, 0xB8}, 0, 2, 48000, 8, 4},
    {"960-sample frames", {0x12, 0x14}, -1, 0, 0, 0, 0},
    {"reserved rate index", {0x16, 0x90}, -1, 0, 0, 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Table, AacAscConfig, ::testing::ValuesIn(kAscCases),
                         [](const ::testing::TestParamInfo<AscCase>& i) {
                             return "Case" + std::to_string(i.index);
                         });

TEST(AacAscConfigArgs, RejectsBadArguments) {
    AACDecConfig cfg = {};
    const uint8_t asc[2] = {0x12, 0x10};
    AACDecConfigSource src = {asc, 2, 0, nullptr, 0};
    EXPECT_EQ(AACDecGetConfig(0, nullptr, &cfg, 0, 0), -1);
    EXPECT_EQ(AACDecGetConfig(0, &src, nullptr, 0, 0), -1);
    EXPECT_EQ(AACDecGetConfig(0, &src, &cfg, 0, 3), -1);
    EXPECT_EQ(AACDecGetConfig(7, &src, &cfg, 0, 0), -1);
    src.ascSize = -2;
    EXPECT_EQ(AACDecGetConfig(0, &src, &cfg, 0, 0), -1);
}

std::vector<uint8_t> Id3(size_t size) {
    std::vector<uint8_t> t = {'I', 'D', '3', 4, 0, 0};
    t.push_back((uint8_t)((size >> 21) & 0x7F));
    t.push_back((uint8_t)((size >> 14) & 0x7F));
    t.push_back((uint8_t)((size >> 7) & 0x7F));
    t.push_back((uint8_t)(size & 0x7F));
    t.resize(10 + size, 0x55);
    return t;
}

int StreamConfig(const std::vector<uint8_t>& data, AACDecConfig* cfg, int method = 1,
                 int probe = 0) {
    PlatStream* s = PlatStreamOpenMem(data.data(), (int32_t)data.size());
    int r = AACDecGetConfig(1, s, cfg, method, probe);
    EXPECT_EQ(PlatStreamTell(s), 0);  // position restored
    PlatStreamClose(s);
    return r;
}

TEST(AacStreamConfig, ProbesAdtsAndSkipsTags) {
    auto adts = ReadFixture("lc44_stereo.aac");
    AACDecConfig cfg = {};
    ASSERT_EQ(StreamConfig(adts, &cfg), 0);
    EXPECT_EQ(cfg.headerType, AACDEC_ADTS);
    EXPECT_EQ(cfg.objectType, 2);
    EXPECT_EQ(cfg.sampleRate, 44100);
    EXPECT_EQ(cfg.channels, 2);
    EXPECT_EQ(cfg.sbrFlags, 4);
    EXPECT_EQ(cfg.firstFrameOffset, 0);
    EXPECT_GT(cfg.bitrate, 0);

    // An ID3v2 tag in front: the offset counts the tag, decoding is unchanged.
    auto tagged = Id3(300);
    tagged.insert(tagged.end(), adts.begin(), adts.end());
    ASSERT_EQ(StreamConfig(tagged, &cfg), 0);
    EXPECT_EQ(cfg.firstFrameOffset, 310);
    EXPECT_EQ(DecodeFile(tagged, 2, 44100).pcm, DecodeFile(adts, 2, 44100).pcm);

    // Walking every frame (method 0) counts them; a limit of 10 frames
    // estimates the duration from the bitrate instead.
    ASSERT_EQ(StreamConfig(adts, &cfg, 0), 0);
    EXPECT_GT(cfg.bitrate, 50);
    EXPECT_LT(cfg.bitrate, 200);
    EXPECT_EQ(cfg.frames, 44);
    EXPECT_EQ(cfg.duration, 44 * 1024 * 1000 / 44100);
    ASSERT_EQ(StreamConfig(adts, &cfg, 10), 0);
    EXPECT_NEAR(cfg.duration, 1000, 150);
    EXPECT_NEAR(cfg.frames, 45, 8);
    // A header shorter than itself ends the walk, which it would otherwise
    // hold in place for ever: five frames before it.
    auto zero = adts;
    size_t sixth = AdtsFrameOffsets(adts)[5];
    zero[sixth + 3] &= 0xFC;
    zero[sixth + 4] = 0;
    zero[sixth + 5] &= 0x1F;
    ASSERT_EQ(StreamConfig(zero, &cfg, 0), 0);
    EXPECT_EQ(cfg.frames, 4);

    // A tag the scan comes to ends it: nothing after it counts as a frame
    // (here after two windows' worth of junk). At the head of the stream a
    // tag is passed over like junk, and the frames after it are found.
    for (const char* tag : {"APETAGEX", "TAG", "LYRICSBEGIN"}) {
        std::vector<uint8_t> head(tag, tag + strlen(tag));
        head.resize(12, 0);
        head.insert(head.end(), adts.begin(), adts.end());
        ASSERT_EQ(StreamConfig(head, &cfg), 0) << tag;
        EXPECT_EQ(cfg.headerType, AACDEC_ADTS) << tag;
        EXPECT_EQ(cfg.firstFrameOffset, 12) << tag;
        std::vector<uint8_t> late(2 * 768, 0);
        late.insert(late.end(), head.begin(), head.end());
        EXPECT_EQ(StreamConfig(late, &cfg), 11) << tag;
    }

    EXPECT_EQ(StreamConfig(std::vector<uint8_t>(5, 0), &cfg), 7);
    EXPECT_EQ(StreamConfig(std::vector<uint8_t>(5000, 0), &cfg), 11);
}

// A stream longer than the walk's 38,400 bytes (six copies of a 44-frame
// stream, some 98 KB): its length is estimated from the bit rate of the
// frames walked, not taken as the frames that fit in the buffer (about 100,
// which would give under 40 % of the duration).
TEST(AacStreamConfig, WalkEstimatesAStreamLongerThanItsBuffer) {
    auto one = ReadFixture("lc44_stereo.aac");
    std::vector<uint8_t> six;
    for (int i = 0; i < 6; i++) six.insert(six.end(), one.begin(), one.end());
    ASSERT_GT(six.size(), 38400u * 2);
    const int frames = 6 * 44, ms = frames * 1024 * 1000 / 44100;
    for (int method : {0, 500}) {
        AACDecConfig cfg = {};
        ASSERT_EQ(StreamConfig(six, &cfg, method), 0);
        EXPECT_NEAR(cfg.frames, frames, frames / 20) << method;
        EXPECT_NEAR(cfg.duration, ms, ms / 20) << method;
    }
}

TEST(AacStreamConfig, MonoLowRateNeedsNoProbe) {
    AACDecConfig cfg = {};
    ASSERT_EQ(StreamConfig(ReadFixture("lc22_mono.aac"), &cfg), 0);
    EXPECT_EQ(cfg.sbrFlags, 9);
    EXPECT_EQ(cfg.sampleRate, 44100);
    EXPECT_EQ(cfg.channels, 2);
    // Probing finds no SBR payload: the stream stays mono at its own rate.
    ASSERT_EQ(StreamConfig(ReadFixture("lc22_mono.aac"), &cfg, 1, 1), 0);
    EXPECT_EQ(cfg.sbrFlags, 0);
    EXPECT_EQ(cfg.sampleRate, 22050);
    EXPECT_EQ(cfg.channels, 1);
}

// Streams with SBR payloads (HE-AAC, HE-AAC v2): probing the first frame
// finds them; the core plays them at twice its rate.
TEST(AacStreamConfig, ProbingFindsSbrPayloads) {
    AACDecConfig cfg = {};
    ASSERT_EQ(StreamConfig(ReadFixture("he_stereo22.aac"), &cfg, 1, 1), 0);
    EXPECT_EQ(cfg.objectType, 2);
    EXPECT_EQ(cfg.sampleRate, 44100);
    EXPECT_EQ(cfg.channels, 2);
    EXPECT_EQ(cfg.sbrFlags, 1);
    ASSERT_EQ(StreamConfig(ReadFixture("he_mono24.aac"), &cfg, 1, 1), 0);
    EXPECT_EQ(cfg.sampleRate, 48000);
    EXPECT_EQ(cfg.channels, 2);
    EXPECT_EQ(cfg.sbrFlags, 9);
    // Probing for parametric stereo: only a stream that carries it becomes
    // stereo.
    ASSERT_EQ(StreamConfig(ReadFixture("he2_ps24.aac"), &cfg, 1, 2), 0);
    EXPECT_EQ(cfg.sampleRate, 48000);
    EXPECT_EQ(cfg.channels, 2);
    EXPECT_EQ(cfg.sbrFlags, 9);
    ASSERT_EQ(StreamConfig(ReadFixture("he_mono24.aac"), &cfg, 1, 2), 0);
    EXPECT_EQ(cfg.sampleRate, 48000);
    EXPECT_EQ(cfg.channels, 1);
    EXPECT_EQ(cfg.sbrFlags, 1);

    // The same from an AudioSpecificConfig and the first raw frame.
    std::vector<uint8_t> asc;
    auto frames = SplitAdts(ReadFixture("he_mono24.aac"), &asc);
    ASSERT_FALSE(frames.empty());
    AACDecConfigSource src = {asc.data(), 2, 0, frames[0].data(), (int32_t)frames[0].size()};
    ASSERT_EQ(AACDecGetConfig(0, &src, &cfg, 0, 1), 0);
    EXPECT_EQ(cfg.sampleRate, 48000);
    EXPECT_EQ(cfg.channels, 2);
    EXPECT_EQ(cfg.sbrFlags, 9);
    AACDecFreeConfig(&cfg);
    // Without an SBR payload in the probed frame a mono stream stays mono.
    std::vector<uint8_t> lcAsc;
    auto lc = SplitAdts(ReadFixture("lc24_mono.aac"), &lcAsc);
    AACDecConfigSource lcSrc = {lcAsc.data(), 2, 0, lc[1].data(), (int32_t)lc[1].size()};
    ASSERT_EQ(AACDecGetConfig(0, &lcSrc, &cfg, 0, 1), 0);
    EXPECT_EQ(cfg.sampleRate, 24000);
    EXPECT_EQ(cfg.channels, 1);
    EXPECT_EQ(cfg.sbrFlags, 0);
    AACDecFreeConfig(&cfg);
}

TEST(AacStreamConfig, SbrStreamsPlayAtTwiceTheCoreRate) {
    static const int kRates[] = {96000, 88200, 64000, 48000, 44100, 32000,
                                 24000, 22050, 16000, 12000, 11025, 8000};
    for (const char* name : {"he_mono24", "he_stereo22", "he_coupled24", "he2_ps24"}) {
        auto data = ReadFixture(std::string(name) + ".aac");
        auto ref = AsSamples(ReadFixture(std::string(name) + ".pcm"));
        ASSERT_GT(data.size(), 7u) << name;
        int core = kRates[(data[2] >> 2) & 15];
        AACDecConfig cfg = {};
        Decoded d = DecodeFile(data, 2, 0, &cfg);
        EXPECT_EQ(d.errors, 0) << name;
        EXPECT_EQ(cfg.sampleRate, 2 * core) << name;
        // ffmpeg's reference is stereo too and has 2048 sample frames a frame.
        ASSERT_EQ(d.pcm.size(), ref.size()) << name;
        EXPECT_EQ(d.pcm.size() % 4096, 0u) << name;
        // The band above the core's reaches the reference's level there: the
        // samples are SBR's, not the core's played at another rate.
        size_t len = 1 << 15;
        ASSERT_GE(d.pcm.size() / 2, 4096 + len) << name;
        for (int ch = 0; ch < 2; ch++) {
            double got =
                BandLevelDb(d.pcm, 2, ch, 4096, len, cfg.sampleRate, core / 2 + 500, core - 1000);
            double want =
                BandLevelDb(ref, 2, ch, 4096, len, cfg.sampleRate, core / 2 + 500, core - 1000);
            EXPECT_NEAR(got, want, 2.0) << name << " channel " << ch;
        }
    }
}

// MPEG-2 ADTS headers (ID bit set) decode like MPEG-4 ones; MPEG-2 with a
// profile other than Main or LC is no header at all.
TEST(AacStreamConfig, Mpeg2Adts) {
    auto adts = ReadFixture("lc44_stereo.aac");
    auto m2 = adts;
    for (size_t i = 0; i + 7 <= m2.size();) {
        size_t n = ((m2[i + 3] & 3) << 11) | (m2[i + 4] << 3) | (m2[i + 5] >> 5);
        m2[i + 1] |= 0x08;
        i += n;
    }
    EXPECT_EQ(DecodeFile(m2, 2, 44100).pcm, DecodeFile(adts, 2, 44100).pcm);
    auto ssr = m2;
    for (size_t i = 0; i + 7 <= ssr.size();) {
        size_t n = ((ssr[i + 3] & 3) << 11) | (ssr[i + 4] << 3) | (ssr[i + 5] >> 5);
        ssr[i + 2] = (uint8_t)((ssr[i + 2] & 0x3F) | 0x80);  // profile 2
        i += n;
    }
    AACDecConfig cfg = {};
    EXPECT_EQ(StreamConfig(ssr, &cfg), 11);
}

TEST(AacOpen, RefusesWhatItCannotDecode) {
    AACDecConfig base = {};
    base.objectType = 2;
    base.sampleRate = 44100;
    base.channels = 2;
    base.headerType = AACDEC_ADTS;
    base.sbrFlags = 4;
    AACDecHandle* h = AACDecOpen(&base, nullptr);
    EXPECT_NE(h, nullptr);
    AACDecClose(h);
    struct {
        const char* what;
        void (*edit)(AACDecConfig*);
    } bad[] = {
        {"object type 3", [](AACDecConfig* c) { c->objectType = 3; }},
        {"rate outside the table", [](AACDecConfig* c) { c->sampleRate = 44000; }},
        {"65 channels", [](AACDecConfig* c) { c->channels = 65; }},
        {"seven channels, one more than the buffers", [](AACDecConfig* c) { c->channels = 7; }},
        {"doubled rate outside the table",
         [](AACDecConfig* c) { c->sbrFlags = 1, c->sampleRate = 44000; }},
    };
    for (auto& b : bad) {
        AACDecConfig c = base;
        b.edit(&c);
        EXPECT_EQ(AACDecOpen(&c, nullptr), nullptr) << b.what;
    }
    EXPECT_EQ(AACDecOpen(nullptr, nullptr), nullptr);
}

struct Opened {
    AACDecHandle* h = nullptr;
    AACDecConfig cfg = {};
    std::vector<uint8_t> data;
    explicit Opened(const char* name, uint32_t ch = 2, uint32_t rate = 44100) {
        data = ReadFixture(name);
        PlatStream* s = PlatStreamOpenMem(data.data(), (int32_t)data.size());
        AACDecGetConfig(1, s, &cfg, 1, 0);
        PlatStreamClose(s);
        AACDecOutputFormat fmt = {ch, rate};
        h = AACDecOpen(&cfg, &fmt);
    }
    ~Opened() {
        AACDecClose(h);
        AACDecFreeConfig(&cfg);
    }
    int Decode(const uint8_t* p, int n, uint8_t* out, int room, AACDecBuffer* in, AACDecBuffer* o) {
        *in = {const_cast<uint8_t*>(p), n, 0};
        *o = {out, room, 0};
        int frames;
        return AACDecDecode(h, in, o, &frames);
    }
};

TEST(AacDecodeStatus, PendingOutputAndShortInput) {
    Opened d("lc44_stereo.aac");
    ASSERT_NE(d.h, nullptr);
    std::vector<uint8_t> out(8192);
    AACDecBuffer in, o;
    int frames = 0;
    EXPECT_EQ(AACDecDecode(d.h, nullptr, &o, &frames), AACDEC_ERROR);

    // Fewer than 8 bytes of ADTS: no header, nothing used.
    EXPECT_EQ(d.Decode(d.data.data(), 5, out.data(), 4096, &in, &o), AACDEC_NO_HEADER);
    EXPECT_EQ(in.used, 0);

    size_t f0 = ((d.data[3] & 3) << 11) | (d.data[4] << 3) | (d.data[5] >> 5);
    // An incomplete frame: more input, nothing used; behind junk, the junk is used.
    EXPECT_EQ(d.Decode(d.data.data(), (int)f0 - 1, out.data(), 4096, &in, &o), AACDEC_MORE_INPUT);
    EXPECT_EQ(in.used, 0);
    std::vector<uint8_t> junk(10, 0x11);
    junk.insert(junk.end(), d.data.begin(), d.data.begin() + (long)f0 - 1);
    EXPECT_EQ(d.Decode(junk.data(), (int)junk.size(), out.data(), 4096, &in, &o), AACDEC_DONE);
    EXPECT_EQ(in.used, 10);

    // Room for 100 sample frames: output full, the rest pending; the next
    // call with no input delivers the remaining 924 and uses nothing.
    EXPECT_EQ(d.Decode(d.data.data(), (int)d.data.size(), out.data(), 400, &in, &o),
              AACDEC_OUTPUT_FULL);
    EXPECT_EQ(in.used, (int)f0);
    EXPECT_EQ(o.used, 400);
    EXPECT_EQ(d.Decode(d.data.data(), 0, out.data(), 8192, &in, &o), AACDEC_DONE);
    EXPECT_EQ(o.used, 924 * 4);
    EXPECT_EQ(in.used, 0);

    // No room for one sample frame: the frame is decoded and dropped.
    EXPECT_EQ(d.Decode(d.data.data() + f0, (int)(d.data.size() - f0), out.data(), 2, &in, &o),
              AACDEC_OUTPUT_FULL);
    EXPECT_GT(in.used, 0);
    EXPECT_EQ(o.used, 0);
    EXPECT_EQ(d.Decode(d.data.data(), 0, out.data(), 8192, &in, &o), AACDEC_DONE);
    EXPECT_EQ(o.used, 0);
}

// AACDecConceal tells "nothing concealed yet, call again" (earlier output
// still pending) from "concealed, its rest pending" (which a second call
// would turn into a second lost frame).
TEST(AacDecodeStatus, ConcealTellsNotYetFromRestPending) {
    Opened d("lc44_stereo.aac");
    ASSERT_NE(d.h, nullptr);
    std::vector<uint8_t> out(8192);
    AACDecBuffer in, o;
    ASSERT_EQ(d.Decode(d.data.data(), (int)d.data.size(), out.data(), 400, &in, &o),
              AACDEC_OUTPUT_FULL);  // 924 sample frames pending
    int frames = 0;
    struct {
        int room;
        int status;
        int used;
        int frames;
    } steps[] = {
        {400, AACDEC_CONCEAL_LATER, 400, 1},                    // 524 of the first frame left
        {824 * 4 + 400, AACDEC_OUTPUT_FULL, 824 * 4 + 400, 2},  // concealed, 924 pending
    };
    for (auto& s : steps) {
        o = {out.data(), s.room, 0};
        EXPECT_EQ(AACDecConceal(d.h, &o, &frames), s.status) << s.room;
        EXPECT_EQ(o.used, s.used) << s.room;
        EXPECT_EQ(frames, s.frames) << s.room;
    }
    // The concealed frame's rest, and no other frame.
    EXPECT_EQ(d.Decode(d.data.data(), 0, out.data(), 8192, &in, &o), AACDEC_DONE);
    EXPECT_EQ(o.used, 924 * 4);
    EXPECT_EQ(AACDecDamagedFrames(d.h), 1);
}

TEST(AacDecodeStatus, HalfRateOutputResamples) {
    Opened full("lc44_stereo.aac", 2, 44100);
    Opened half("lc44_stereo.aac", 2, 22050);
    ASSERT_NE(half.h, nullptr);
    Decoded a = DecodeWith(full.h, full.data, 0, 1 << 16);
    Decoded b = DecodeWith(half.h, half.data, 0, 1 << 16);
    // Every second input sample frame: 512 per 1024-sample block.
    ASSERT_EQ(b.pcm.size() * 2, a.pcm.size());
    for (size_t i = 0; i < b.pcm.size(); i += 2) {
        size_t j = (i / 2) * 4;
        EXPECT_EQ(b.pcm[i], a.pcm[j]);
        EXPECT_EQ(b.pcm[i + 1], a.pcm[j + 1]);
    }
}

// A 7.1 stream needs more channel buffers than the decoder has: its
// configuration says eight channels and open refuses it. Its frames given to
// a decoder opened for stereo are damage like any other: each is concealed,
// with no reset, and the stream keeps its timeline.
TEST(AacBadInput, SevenOneStreamIsRefusedAtOpen) {
    auto data = ReadFixture("lc48_71.aac");
    AACDecConfig cfg = {};
    ASSERT_EQ(StreamConfig(data, &cfg), 0);
    EXPECT_EQ(cfg.channels, 8);
    EXPECT_EQ(AACDecOpen(&cfg, nullptr), nullptr);
    AACDecFreeConfig(&cfg);

    std::vector<uint8_t> asc;
    auto frames = SplitAdts(data, &asc);
    ASSERT_GT(frames.size(), 10u);
    const uint8_t stereo[2] = {0x11, 0x90};  // LC, 48000 Hz, two channels
    AACDecConfigSource src = {stereo, 2, 0, nullptr, 0};
    ASSERT_EQ(AACDecGetConfig(0, &src, &cfg, 0, 0), 0);
    AACDecOutputFormat fmt = {2, 48000};
    AACDecHandle* h = AACDecOpen(&cfg, &fmt);
    ASSERT_NE(h, nullptr);
    std::vector<uint8_t> out(8192, 0x55);
    int count = 0;
    for (auto& f : frames) {
        AACDecBuffer in = {f.data(), (int32_t)f.size(), 0}, o = {out.data(), 8192, 0};
        ASSERT_EQ(AACDecDecode(h, &in, &o, &count), AACDEC_DONE);
        EXPECT_EQ(in.used, (int32_t)f.size());
        ASSERT_EQ(o.used, 4096);
        for (int i = 0; i < 4096; i++) ASSERT_EQ(out[(size_t)i], 0) << i;
    }
    EXPECT_EQ(count, (int)frames.size());
    EXPECT_EQ(AACDecDamagedFrames(h), (int)frames.size());
    AACDecClose(h);
    AACDecFreeConfig(&cfg);
}

// A raw frame without a channel element is damaged: a frame of silence
// takes its place (the stream's shape: 1024 stereo sample frames) and the
// whole access unit is used.
TEST(AacBadInput, FrameWithoutChannelsIsConcealed) {
    const uint8_t asc[2] = {0x12, 0x10};
    AACDecConfigSource src = {asc, 2, 0, nullptr, 0};
    AACDecConfig cfg = {};
    ASSERT_EQ(AACDecGetConfig(0, &src, &cfg, 0, 0), 0);
    AACDecHandle* h = AACDecOpen(&cfg, nullptr);
    ASSERT_NE(h, nullptr);
    uint8_t frame[2] = {0xC1, 0xC0};  // FIL with count 0, then END
    std::vector<uint8_t> out(8192, 0x55);
    AACDecBuffer in = {frame, 2, 0}, o = {out.data(), 8192, 0};
    int frames;
    EXPECT_EQ(AACDecDecode(h, &in, &o, &frames), AACDEC_DONE);
    EXPECT_EQ(in.used, 2);
    ASSERT_EQ(o.used, 4096);
    for (int i = 0; i < 4096; i++) ASSERT_EQ(out[(size_t)i], 0) << i;
    EXPECT_EQ(AACDecDamagedFrames(h), 1);
    EXPECT_EQ(frames, 1);
    AACDecClose(h);
    AACDecFreeConfig(&cfg);
}

// Mutated and truncated frames never crash and never overrun (the sanitizer
// build checks the latter); every call ends in a defined status; and each
// costs its own frame alone: from the second frame after it, the sound is the
// clean decode's. Every fourth of 25,600 frames is hit; a frame cut short is
// concealed as the player does with a packet.
TEST(AacBadInput, MutatedFramesCostTheirFrameAlone) {
    std::vector<uint8_t> asc;
    auto frames = SplitAdts(ReadFixture("lc44_stereo.aac"), &asc);
    ASSERT_EQ(frames.size(), 45u);
    AACDecConfigSource src = {asc.data(), 2, 0, nullptr, 0};
    AACDecConfig cfg = {};
    ASSERT_EQ(AACDecGetConfig(0, &src, &cfg, 0, 0), 0);
    AACDecHandle* clean = AACDecOpen(&cfg, nullptr);
    AACDecHandle* hit = AACDecOpen(&cfg, nullptr);
    ASSERT_NE(clean, nullptr);
    ASSERT_NE(hit, nullptr);
    // One frame's output, concealed when the decoder wants more of it.
    std::vector<uint8_t> out(8192);
    auto decode = [&](AACDecHandle* h, std::vector<uint8_t>& f) {
        AACDecBuffer in = {f.data(), (int32_t)f.size(), 0},
                     o = {out.data(), (int32_t)out.size(), 0};
        int n;
        int st = AACDecDecode(h, &in, &o, &n);
        EXPECT_GE(st, 0);
        EXPECT_LE(st, 6);
        EXPECT_LE(in.used, in.size);
        EXPECT_LE(o.used, o.size);
        if (st == AACDEC_MORE_INPUT && o.used == 0) {
            o = {out.data(), (int32_t)out.size(), 0};
            EXPECT_EQ(AACDecConceal(h, &o, &n), AACDEC_DONE);
        }
        return std::vector<uint8_t>(out.begin(), out.begin() + o.used);
    };
    std::mt19937 rng(7);
    int compared = 0;
    for (int i = 0; i < 25600; i++) {
        auto f = frames[(size_t)i % frames.size()];
        auto want = decode(clean, f);
        ASSERT_EQ(want.size(), 4096u) << "frame " << i;
        if (i % 4 == 0) {
            // Every other hit falls in the first four bytes, where the first
            // element's id and its window set-up lie.
            size_t span = (i / 4) % 2 ? f.size() : std::min<size_t>(4, f.size());
            int flips = 1 + (int)(rng() % 8);
            for (int k = 0; k < flips; k++) f[rng() % span] ^= (uint8_t)(1u << (rng() % 8));
            if (i % 3 == 0) f.resize(rng() % f.size() + 1);
        }
        auto got = decode(hit, f);
        EXPECT_EQ(got.size(), want.size()) << "frame " << i;
        if (i % 4 >= 2) {
            EXPECT_TRUE(got == want) << "frame " << i << ", " << i % 4 << " after damage";
            compared++;
        }
    }
    EXPECT_EQ(compared, 12800);
    AACDecClose(clean);
    AACDecClose(hit);
    AACDecFreeConfig(&cfg);
}

}  // namespace
