// The decoder against reference output of the same streams, and exact
// equivalences that need no reference (containers, output buffer splits).
#include <gtest/gtest.h>

#include <algorithm>

#include "codecs/aac/AacCore.h"
#include "tests/aac/AacTestSupport.h"

using namespace aactest;

namespace {

struct RefCase {
    const char* name;
    int channels;  // output channels
    int coreRate;
    double minSnr;  // dB; measured values are about 10 dB above
};

// Measured: 88.4 to 89.1 dB for every stereo and mono stream; 77.7 dB for the
// 5.1 down-mix (its reference was rounded to 16 bits before mixing).
const RefCase kCases[] = {
    {"lc44_stereo", 2, 44100, 80}, {"lc48_ms", 2, 48000, 80},   {"lc32_is", 2, 32000, 80},
    {"lc24_mono", 1, 24000, 80},   {"lc22_mono", 1, 22050, 80}, {"lc16_mono", 1, 16000, 80},
    {"lc11_mono", 1, 11025, 80},   {"lc8_mono", 1, 8000, 80},   {"lc48_51", 2, 48000, 70},
};

class AacReference : public ::testing::TestWithParam<RefCase> {};

TEST_P(AacReference, MatchesReferenceDecoder) {
    const RefCase& c = GetParam();
    auto data = ReadFixture(std::string(c.name) + ".aac");
    auto ref = AsSamples(ReadFixture(std::string(c.name) + ".pcm"));
    ASSERT_FALSE(data.empty());
    ASSERT_FALSE(ref.empty());
    Decoded d = DecodeFile(data, c.channels, c.coreRate);
    ASSERT_EQ(d.errors, 0);
    EXPECT_EQ(d.pcm.size(), ref.size());
    double snr = SnrDb(ref, d.pcm, c.channels);
    EXPECT_GE(snr, c.minSnr) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, AacReference, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<RefCase>& i) {
                             return std::string(i.param.name);
                         });

// Dynamic range data in a fill element in front of every block (without a
// reference level, and with one and a coded 6 dB cut): the reference
// decoder gives the plain stream's samples, and so does the decoder, which
// reads the data but keeps the level as coded.
TEST(AacReferenceDrc, DynamicRangeDataKeepTheCodedLevel) {
    Decoded plain = DecodeFile(ReadFixture("lc44_stereo.aac"), 2, 44100);
    ASSERT_EQ(plain.errors, 0);
    auto ref = AsSamples(ReadFixture("lc44_stereo.pcm"));
    for (const char* name : {"drc44_noref.aac", "drc44_ref.aac"}) {
        auto data = ReadFixture(name);
        ASSERT_FALSE(data.empty()) << name;
        Decoded d = DecodeFile(data, 2, 44100);
        EXPECT_EQ(d.errors, 0) << name;
        EXPECT_EQ(d.pcm, plain.pcm) << name;
        EXPECT_GE(SnrDb(ref, d.pcm, 2), 80) << name;
    }
    // The data are read from the fill element though no SBR payload came
    // before it.
    AACDecCore* core = AacCoreCreate();
    ASSERT_NE(core, nullptr);
    core->headerType = 1;
    core->rateIndex = 4;  // 44100 Hz
    core->sampleRate = 44100;
    core->sbrAtCoreRate = 1;
    ASSERT_EQ(AacCoreAllocBuffers(core, kAacChannelBuffers), 0);
    auto data = ReadFixture("drc44_ref.aac");
    uint32_t info = 0;
    EXPECT_EQ(AacDecodeFrame(core, &info, data.data(), data.size()), 0);
    EXPECT_EQ(core->drc.present, 1);
    EXPECT_EQ(core->drc.progRefLevel, 103);
    EXPECT_EQ(core->drc.dynRngSgn[0], 1);
    EXPECT_EQ(core->drc.dynRngCtl[0], 24);
    AacCoreRelease(core);
}

// Noise substitution: decoders draw different noise, so compare the energy
// of each frame, overall and after a first difference (its upper band).
TEST(AacReferenceNoise, NoiseBandsMatchByEnergy) {
    auto data = ReadFixture("lc44_pns.aac");
    auto ref = AsSamples(ReadFixture("lc44_pns.pcm"));
    Decoded d = DecodeFile(data, 1, 44100);
    ASSERT_EQ(d.errors, 0);
    ASSERT_EQ(d.pcm.size(), ref.size());
    for (size_t f = 2; f + 1 < ref.size() / 1024; f++) {
        double e[2] = {0, 0}, h[2] = {0, 0};
        for (int k = 0; k < 2; k++) {
            const auto& v = k ? d.pcm : ref;
            for (size_t i = f * 1024; i < (f + 1) * 1024; i++) {
                e[k] += (double)v[i] * v[i];
                double dv = (double)v[i] - v[i - 1];
                h[k] += dv * dv;
            }
        }
        EXPECT_NEAR(10 * std::log10(e[1] / e[0]), 0.0, 1.0) << "frame " << f;
        EXPECT_NEAR(10 * std::log10(h[1] / h[0]), 0.0, 1.5) << "frame " << f;
    }
}

TEST(AacReferenceRaw, RawFramesWithConfigMatchReference) {
    auto raw = ReadFixture("lc8_mono.raw");
    auto ref = AsSamples(ReadFixture("lc8_mono.pcm"));
    const uint8_t asc[2] = {0x15, 0x88};  // LC, 8000 Hz, mono
    AACDecConfigSource src = {asc, 2, 0, nullptr, 0};
    AACDecConfig cfg = {};
    ASSERT_EQ(AACDecGetConfig(0, &src, &cfg, 0, 0), 0);
    EXPECT_EQ(cfg.sbrFlags, 9);
    AACDecOutputFormat fmt = {1, 8000};
    AACDecHandle* h = AACDecOpen(&cfg, &fmt);
    ASSERT_NE(h, nullptr);
    Decoded d = DecodeWith(h, raw, 0, 1 << 16);
    AACDecClose(h);
    AACDecFreeConfig(&cfg);
    EXPECT_EQ(d.errors, 0);
    EXPECT_EQ(d.pcm.size(), ref.size());
    EXPECT_GE(SnrDb(ref, d.pcm, 1), 80);
}

class BitWriter {
  public:
    void Put(uint32_t v, int n) {
        for (int i = n - 1; i >= 0; i--) {
            if (bits_ % 8 == 0) bytes.push_back(0);
            if ((v >> i) & 1) bytes.back() |= (uint8_t)(0x80 >> (bits_ % 8));
            bits_++;
        }
    }
    void Align() {
        while (bits_ % 8) Put(0, 1);
    }
    std::vector<uint8_t> bytes;

  private:
    size_t bits_ = 0;
};

// A fill element holds payloads until its count is used: dynamic range
// data after a data element are read too.
TEST(AacFillElement, ReadsEveryPayloadOfItsCount) {
    BitWriter w;
    w.Put(0, 3 + 4);              // SCE, tag 0
    w.Put(100, 8);                // global gain
    w.Put(0, 1 + 2 + 1 + 6 + 1);  // long window, no bands, no prediction
    w.Put(0, 3);                  // no pulses, TNS or gain control
    w.Put(6, 3);                  // FIL
    w.Put(7, 4);                  // of 7 bytes:
    w.Put(2, 4);                  //   a data element
    w.Put(0, 4);                  //   version 0
    w.Put(2, 8);                  //   of 2 bytes
    w.Put(0xABCD, 16);
    w.Put(11, 4);      //   dynamic range data
    w.Put(0b0001, 4);  //   a reference level only
    w.Put(103, 7);
    w.Put(0, 1);
    w.Put(1, 1);  //   cut
    w.Put(24, 7);
    w.Put(7, 3);  // END
    w.Align();
    AACDecCore* core = AacCoreCreate();
    ASSERT_NE(core, nullptr);
    core->rateIndex = 4;  // 44100 Hz
    core->sampleRate = 44100;
    core->sbrAtCoreRate = 1;
    ASSERT_EQ(AacCoreAllocBuffers(core, kAacChannelBuffers), 0);
    uint32_t info = 0;
    EXPECT_EQ(AacDecodeFrame(core, &info, w.bytes.data(), w.bytes.size()), 0);
    EXPECT_EQ(info, (1024u << 16) | (uint32_t)w.bytes.size());
    EXPECT_EQ(core->damagedFrames, 0u);
    EXPECT_EQ(core->drc.present, 1);
    EXPECT_EQ(core->drc.progRefLevel, 103);
    EXPECT_EQ(core->drc.dynRngSgn[0], 1);
    EXPECT_EQ(core->drc.dynRngCtl[0], 24);
    AacCoreRelease(core);
}

// A core for raw LC frames at 44.1 kHz with all channel buffers.
AACDecCore* RawCore() {
    AACDecCore* core = AacCoreCreate();
    if (!core) return nullptr;
    core->rateIndex = 4;
    core->sampleRate = 44100;
    core->sbrAtCoreRate = 1;
    if (AacCoreAllocBuffers(core, kAacChannelBuffers) != 0) {
        AacCoreRelease(core);
        return nullptr;
    }
    return core;
}

// A silent single-channel element, tag 0.
void PutSilentSce(BitWriter* w) {
    w->Put(0, 3 + 4);
    w->Put(100, 8);
    w->Put(0, 1 + 2 + 1 + 6 + 1);  // long window, no bands, no prediction
    w->Put(0, 3);                  // no pulses, TNS or gain control
}

// Dynamic range data naming more exclude groups than there can be channels
// (11 groups, 77 channels): every group is read, so the fields after them
// are read where they are, and the mask holds the first 64 channels. A
// later element's mask replaces it whole: one of a single group excludes
// that group's channels and none past it (writing only the groups read
// would keep the earlier element's bits there), and one without excluded
// channels excludes none.
TEST(AacFillElement, DynamicRangeReadsEveryExcludeGroup) {
    auto frame = [](int groups) {
        BitWriter w;
        PutSilentSce(&w);
        w.Put(6, 3);                        // FIL
        w.Put(groups ? 3 + groups : 3, 4);  // bytes
        w.Put(11, 4);                       //   dynamic range data
        w.Put(0, 1);                        //   no program tag
        w.Put(groups ? 1 : 0, 1);           //   excluded channels
        for (int g = 0; g < groups; g++) {
            w.Put(g % 2 ? 0x00 : 0x7F, 7);     //   odd groups exclude none
            w.Put(g + 1 < groups ? 1 : 0, 1);  //   another group follows
        }
        w.Put(0, 1);  //   one band
        w.Put(1, 1);  //   a reference level
        w.Put(103, 7);
        w.Put(0, 1);
        w.Put(1, 1);  //   cut
        w.Put(24, 7);
        w.Put(7, 3);  // END
        w.Align();
        return w.bytes;
    };
    AACDecCore* core = RawCore();
    ASSERT_NE(core, nullptr);
    auto excluding = frame(11);
    ASSERT_EQ(excluding.size(), 19u);
    uint32_t info = 0;
    ASSERT_EQ(AacDecodeFrame(core, &info, excluding.data(), excluding.size()), 0);
    EXPECT_EQ(core->damagedFrames, 0u);
    EXPECT_EQ(core->drc.excludedChnsPresent, 1);
    EXPECT_EQ(core->drc.numBands, 1);
    EXPECT_EQ(core->drc.progRefLevel, 103);
    EXPECT_EQ(core->drc.dynRngSgn[0], 1);
    EXPECT_EQ(core->drc.dynRngCtl[0], 24);
    for (int ch = 0; ch < kAacMaxChannels; ch++)
        EXPECT_EQ(core->drc.exclude[ch], (ch / 7) % 2 ? 0 : 1) << "channel " << ch;
    auto oneGroup = frame(1);
    ASSERT_EQ(AacDecodeFrame(core, &info, oneGroup.data(), oneGroup.size()), 0);
    EXPECT_EQ(core->drc.excludedChnsPresent, 1);
    for (int ch = 0; ch < kAacMaxChannels; ch++)
        EXPECT_EQ(core->drc.exclude[ch], ch < 7 ? 1 : 0) << "channel " << ch;
    auto plain = frame(0);
    ASSERT_EQ(AacDecodeFrame(core, &info, plain.data(), plain.size()), 0);
    EXPECT_EQ(core->drc.excludedChnsPresent, 0);
    for (int ch = 0; ch < kAacMaxChannels; ch++)
        EXPECT_EQ(core->drc.exclude[ch], 0) << "channel " << ch;
    AacCoreRelease(core);
}

// A raw frame that parses whole is as long as its elements say, and the
// frame info's low 16 bits carry its length: a block longer than any program
// can send (6,144 bits for each of 64 channels, 49,152 bytes) is damage, so
// no length spills into the count of samples. Data elements (510 bytes each)
// make the length.
TEST(AacRawInput, ABlockLongerThanAnyProgramsIsDamage) {
    struct {
        int dataElements;
        size_t bytes;
        uint32_t damaged;
    } cases[] = {
        {78, 40018, 0},   // long but possible: decoded
        {140, 71824, 1},  // past 64 KiB
    };
    for (auto& c : cases) {
        BitWriter w;
        PutSilentSce(&w);
        for (int i = 0; i < c.dataElements; i++) {
            w.Put(4 << 4, 3 + 4);  // DSE, tag 0
            w.Put(0, 1);           // not aligned
            w.Put(255, 8);
            w.Put(255, 8);
            for (int k = 0; k < 510; k++) w.Put(0x5A, 8);
        }
        w.Put(7, 3);
        w.Align();
        ASSERT_EQ(w.bytes.size(), c.bytes);
        AACDecCore* core = RawCore();
        ASSERT_NE(core, nullptr);
        uint32_t info = 0;
        EXPECT_EQ(AacDecodeFrame(core, &info, w.bytes.data(), w.bytes.size()), 0) << c.bytes;
        EXPECT_EQ(info >> 16, 1024u) << c.bytes;
        EXPECT_EQ(info & 0xFFFF, std::min<size_t>(c.bytes, 0xFFFF)) << c.bytes;
        EXPECT_EQ(core->damagedFrames, c.damaged) << c.bytes;
        AacCoreRelease(core);
    }
}

// A frame of more channels than the decoder has buffers for (seven single
// channels against six buffers; a pair against the one buffer of a mono
// stream played as mono) is damage: concealed in the last good frame's
// shape, the decoder's state kept, and the next frame decodes as if it had
// not been there.
TEST(AacChannelBuffers, MoreChannelsThanBuffersAreDamage) {
    auto frame = [](int singles, bool pair) {
        BitWriter w;
        for (int i = 0; i < singles; i++) PutSilentSce(&w);
        if (pair) {
            w.Put(1 << 4, 3 + 4);  // CPE, tag 0
            w.Put(1, 1);           // common window
            w.Put(0, 1 + 2 + 1 + 6 + 1);
            w.Put(0, 2);  // no mid/side
            for (int c = 0; c < 2; c++) {
                w.Put(100, 8);
                w.Put(0, 3);
            }
        }
        w.Put(7, 3);
        w.Align();
        return w.bytes;
    };
    struct {
        const char* what;
        int buffers;
        std::vector<uint8_t> good, tooMany;
        int goodChannels;
    } cases[] = {
        {"seven single channels, six buffers", kAacChannelBuffers, frame(6, false), frame(7, false),
         6},
        {"a pair, one buffer", 1, frame(1, false), frame(0, true), 1},
    };
    for (auto& c : cases) {
        AACDecCore* core = AacCoreCreate();
        ASSERT_NE(core, nullptr);
        core->rateIndex = 4;
        core->sampleRate = 44100;
        core->sbrAtCoreRate = 1;
        core->monoOutput = c.buffers == 1;
        ASSERT_EQ(AacCoreAllocBuffers(core, c.buffers), 0);
        uint32_t info = 0;
        ASSERT_EQ(AacDecodeFrame(core, &info, c.good.data(), c.good.size()), 0) << c.what;
        core->frames = 7;  // a reset would clear it
        EXPECT_EQ(AacDecodeFrame(core, &info, c.tooMany.data(), c.tooMany.size()), 0) << c.what;
        EXPECT_EQ(info, (1024u << 16) | (uint32_t)c.tooMany.size()) << c.what;
        EXPECT_EQ(core->damagedFrames, 1u) << c.what;
        EXPECT_EQ(core->frames, 8u) << c.what;
        EXPECT_EQ(core->channels, c.goodChannels) << c.what;
        ASSERT_EQ(AacDecodeFrame(core, &info, c.good.data(), c.good.size()), 0) << c.what;
        EXPECT_EQ(core->damagedFrames, 1u) << c.what;
        EXPECT_EQ(core->channels, c.goodChannels) << c.what;
        AacCoreRelease(core);
    }
}

// Syntax the decoder takes for damage although it could be read past: the
// reserved M/S mask value 3, a section of no bands, and a section ending
// beyond max_sfb. Each frame is concealed (a frame of the clean shape), not
// decoded.
TEST(AacStrictSyntax, ReservedMaskAndOddSectionsAreDamage) {
    auto sce = [](int maxSfb, const std::vector<std::pair<int, int>>& sections) {
        BitWriter w;
        w.Put(0, 3 + 4);
        w.Put(100, 8);
        w.Put(0, 1 + 2 + 1);
        w.Put((uint32_t)maxSfb, 6);
        w.Put(0, 1);
        for (auto [cb, len] : sections) {
            w.Put((uint32_t)cb, 4);
            w.Put((uint32_t)len, 5);
        }
        w.Put(0, 3);
        w.Put(7, 3);
        w.Align();
        return w.bytes;
    };
    BitWriter cpe;
    cpe.Put(1 << 4, 3 + 4);  // CPE, tag 0
    cpe.Put(1, 1);           // common window
    cpe.Put(0, 1 + 2 + 1 + 6 + 1);
    cpe.Put(3, 2);  // ms_mask_present 3
    for (int c = 0; c < 2; c++) {
        cpe.Put(100, 8);
        cpe.Put(0, 3);
    }
    cpe.Put(7, 3);
    cpe.Align();
    struct {
        const char* what;
        std::vector<uint8_t> frame;
        uint32_t damaged;
    } cases[] = {
        {"clean: one section of one band", sce(1, {{0, 1}}), 0},
        {"a section of no bands first", sce(1, {{0, 0}, {0, 1}}), 1},
        {"a section ending beyond max_sfb", sce(1, {{0, 2}}), 1},
        {"M/S mask 3", cpe.bytes, 1},
    };
    for (auto& c : cases) {
        AACDecCore* core = AacCoreCreate();
        ASSERT_NE(core, nullptr);
        core->rateIndex = 4;
        core->sampleRate = 44100;
        core->sbrAtCoreRate = 1;
        ASSERT_EQ(AacCoreAllocBuffers(core, kAacChannelBuffers), 0);
        uint32_t info = 0;
        EXPECT_EQ(AacDecodeFrame(core, &info, c.frame.data(), c.frame.size()), 0) << c.what;
        EXPECT_EQ(info >> 16, 1024u) << c.what;
        EXPECT_EQ(core->damagedFrames, c.damaged) << c.what;
        AacCoreRelease(core);
    }
}

// Two single-channel elements and no pair (a program config of two SCEs):
// each decodes into its own buffer, and the frame is two channels from the
// two (no mono copy of the first over the second).
TEST(AacSinglePair, TwoSingleChannelElementsAreTwoChannels) {
    BitWriter w;
    for (int tag = 0; tag < 2; tag++) {
        w.Put(0, 3);
        w.Put((uint32_t)tag, 4);
        w.Put(100, 8);
        w.Put(0, 1 + 2 + 1);
        w.Put(0, 6 + 1);  // no bands, no prediction
        w.Put(0, 3);
    }
    w.Put(7, 3);
    w.Align();
    AACDecCore* core = AacCoreCreate();
    ASSERT_NE(core, nullptr);
    core->rateIndex = 4;
    core->sampleRate = 44100;
    core->sbrAtCoreRate = 1;
    ASSERT_EQ(AacCoreAllocBuffers(core, kAacChannelBuffers), 0);
    uint32_t info = 0;
    ASSERT_EQ(AacDecodeFrame(core, &info, w.bytes.data(), w.bytes.size()), 0);
    EXPECT_EQ(core->damagedFrames, 0u);
    EXPECT_EQ(core->codedChannels, 2);
    EXPECT_EQ(core->channels, 2);
    AacCoreRelease(core);
}

// The same audio as ADTS, as raw packets with their configuration, and after
// an ADIF header gives identical PCM.
TEST(AacContainers, AdtsRawAndAdifDecodeIdentically) {
    auto adts = ReadFixture("lc44_stereo.aac");
    Decoded a = DecodeFile(adts, 2, 44100);
    ASSERT_EQ(a.errors, 0);

    std::vector<uint8_t> asc;
    auto frames = SplitAdts(adts, &asc);
    ASSERT_EQ(asc.size(), 2u);
    AACDecConfigSource src = {asc.data(), 2, (int32_t)frames.size(), nullptr, 0};
    AACDecConfig cfg = {};
    ASSERT_EQ(AACDecGetConfig(0, &src, &cfg, 0, 0), 0);
    AACDecOutputFormat fmt = {2, 44100};
    AACDecHandle* h = AACDecOpen(&cfg, &fmt);
    ASSERT_NE(h, nullptr);
    std::vector<int16_t> raw;
    for (auto& f : frames) {
        Decoded d = DecodeWith(h, f, 0, 1 << 16);
        raw.insert(raw.end(), d.pcm.begin(), d.pcm.end());
    }
    AACDecClose(h);
    AACDecFreeConfig(&cfg);
    EXPECT_EQ(raw, a.pcm);

    BitWriter w;
    for (char c : std::string("ADIF")) w.Put((uint8_t)c, 8);
    w.Put(0, 1);        // no copyright id
    w.Put(0, 2);        // original/copy, home
    w.Put(0, 1);        // constant rate
    w.Put(128000, 23);  // bitrate
    w.Put(0, 4);        // one program config
    w.Put(0, 20);       // buffer fullness
    w.Put(0, 4);        // tag
    w.Put(1, 2);        // LC
    w.Put(4, 4);        // 44100 Hz
    w.Put(1, 4);        // one front element
    w.Put(0, 4 + 4 + 2 + 3 + 4);
    w.Put(0, 3);  // no mixdowns
    w.Put(1, 1);  // front: a channel pair
    w.Put(0, 4);  // with tag 0
    w.Align();
    w.Put(0, 8);  // no comment
    w.Align();
    std::vector<uint8_t> adif = w.bytes;
    for (auto& f : frames) adif.insert(adif.end(), f.begin(), f.end());
    AACDecConfig acfg = {};
    Decoded b = DecodeFile(adif, 2, 44100, &acfg);
    EXPECT_EQ(acfg.headerType, AACDEC_ADIF);
    EXPECT_EQ(acfg.channels, 2);
    EXPECT_EQ(b.errors, 0);
    EXPECT_EQ(b.pcm, a.pcm);

    // Behind an ID3v2 tag, probing decodes its first frame after the tag and
    // the header, and the offset counts both.
    std::vector<uint8_t> tagged = {'I', 'D', '3', 4, 0, 0, 0, 0, 2, 0};  // 256 bytes
    tagged.resize(10 + 256, 0x55);
    tagged.insert(tagged.end(), adif.begin(), adif.end());
    for (int probe = 0; probe <= 2; probe++) {
        AACDecConfig tcfg = {};
        PlatStream* s = PlatStreamOpenMem(tagged.data(), (int32_t)tagged.size());
        ASSERT_EQ(AACDecGetConfig(1, s, &tcfg, 1, probe), 0) << "probe " << probe;
        PlatStreamClose(s);
        EXPECT_EQ(tcfg.headerType, AACDEC_ADIF);
        EXPECT_EQ(tcfg.firstFrameOffset, 266 + acfg.firstFrameOffset) << "probe " << probe;
        EXPECT_EQ(tcfg.sbrFlags, probe ? 0 : 4);  // probed: no SBR payload
        AACDecOutputFormat tfmt = {2, 44100};
        AACDecHandle* th = AACDecOpen(&tcfg, &tfmt);
        ASSERT_NE(th, nullptr);
        Decoded t = DecodeWith(th, tagged, (size_t)tcfg.firstFrameOffset, 1 << 16);
        AACDecClose(th);
        AACDecFreeConfig(&tcfg);
        EXPECT_EQ(t.errors, 0);
        EXPECT_EQ(t.pcm, a.pcm) << "probe " << probe;
    }
}

// Any split of the output buffer, at any alignment, gives the same PCM.
TEST(AacOutputSplits, AnySplitGivesIdenticalPcm) {
    auto adts = ReadFixture("lc48_ms.aac");
    Decoded whole = DecodeFile(adts, 2, 48000);
    ASSERT_EQ(whole.errors, 0);
    const int rooms[] = {4, 12, 1000, 4097, 8192};
    for (int room : rooms) {
        for (int mis = 0; mis < 2; mis++) {
            Decoded d = DecodeFile(adts, 2, 48000, nullptr, room, mis);
            EXPECT_EQ(d.pcm, whole.pcm) << "room " << room << " misalign " << mis;
        }
    }
}

}  // namespace
