// Parametric stereo: our HE-AAC v2 fixtures against ffmpeg's decode where
// the two decoders must agree by energies, the element decoding (band
// resolutions, grids, extension, reserved modes) and the neutral mix.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "codecs/aac/PsDecoder.h"
#include "codecs/aac/PsState.h"
#include "codecs/aac/SbrTables.h"
#include "tests/aac/AacTestSupport.h"

using namespace aactest;

namespace {

// Energies of one 2048-sample frame: left, right and the side signal L - R.
struct FrameEnergy {
    double l = 1, r = 1, side = 1;
};

FrameEnergy EnergyOf(const std::vector<int16_t>& v, size_t f) {
    FrameEnergy e;
    for (size_t i = f * 2048; i < (f + 1) * 2048; i++) {
        double l = v[2 * i], r = v[2 * i + 1];
        e.l += l * l;
        e.r += r * r;
        e.side += (l - r) * (l - r);
    }
    return e;
}

double Db(double a, double b) {
    return 10 * std::log10(a / b);
}

struct EnergyCase {
    const char* name;
    double levelDb;  // per channel and frame
    double sideDb;   // side-to-total ratio per frame
};

// 34-band elements: ffmpeg keeps 34 bands and its own hybrid split where we
// map to 20 (measured worst 3.0 dB level, 2.3 dB side ratio); missing
// payloads: the decoders carry different parameters over the gap (measured
// worst 1.4 dB level, 0.7 dB side ratio).
const EnergyCase kEnergyCases[] = {{"he2_ps34_24", 4, 3.5}, {"he2_drop24", 2.5, 1.5}};

class PsEnergies : public ::testing::TestWithParam<EnergyCase> {};

TEST_P(PsEnergies, ChannelsDifferAsTheReferencesDo) {
    const EnergyCase& c = GetParam();
    auto data = ReadFixture(std::string(c.name) + ".aac");
    auto ref = AsSamples(ReadFixture(std::string(c.name) + ".pcm"));
    Decoded d = DecodeFile(data, 2, 0);
    ASSERT_EQ(d.errors, 0);
    ASSERT_EQ(d.pcm.size(), ref.size());
    double worstLevel = 0, worstSide = 0;
    for (size_t f = 1; f < ref.size() / 4096; f++) {
        FrameEnergy a = EnergyOf(ref, f), b = EnergyOf(d.pcm, f);
        worstLevel = std::max({worstLevel, std::fabs(Db(b.l, a.l)), std::fabs(Db(b.r, a.r))});
        worstSide = std::max(worstSide, std::fabs(Db(b.side / (b.l + b.r), a.side / (a.l + a.r))));
    }
    EXPECT_LE(worstLevel, c.levelDb);
    EXPECT_LE(worstSide, c.sideDb);
    // The stream is really stereo: the side signal carries energy.
    FrameEnergy mid = EnergyOf(d.pcm, ref.size() / 8192);
    EXPECT_GT(mid.side / (mid.l + mid.r), 0.01);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, PsEnergies, ::testing::ValuesIn(kEnergyCases),
                         [](const ::testing::TestParamInfo<EnergyCase>& i) {
                             return std::string(i.param.name);
                         });

// Bits of a hand-made element; code words found by walking the trees.
struct Bits {
    std::vector<uint8_t> bytes;
    size_t n = 0;
    void put(uint32_t v, int len) {
        for (int i = len - 1; i >= 0; i--, n++) {
            if (n % 8 == 0) bytes.push_back(0);
            if ((v >> i) & 1) bytes.back() |= (uint8_t)(0x80 >> (n % 8));
        }
    }
    bool code(const uint16_t* tree, int value, int node = 0, uint32_t prefix = 0, int len = 0) {
        for (int bit = 0; bit < 2; bit++) {
            int child = bit ? (tree[node] & 0xFF) : (tree[node] >> 8);
            uint32_t c = (prefix << 1) | (uint32_t)bit;
            if (child & 0x80 ? (child & 0x7F) - 64 == value
                             : code(tree, value, child, c, len + 1)) {
                if (child & 0x80) put(c, len + 1);
                return true;
            }
        }
        return false;
    }
};

struct Element {
    int iidMode = 1, iccMode = 1;
    bool ext = false;
    int frameClass = 0, envIdx = 1;
    std::vector<int> borders;           // frame class 1: raw 5-bit values
    std::vector<std::vector<int>> iid;  // per envelope, values at the resolution
    std::vector<std::vector<int>> icc;
};

// One element with a header, every envelope coded in frequency direction.
Bits Write(const Element& e) {
    Bits b;
    b.put(1, 1);
    b.put(1, 1);
    b.put((uint32_t)e.iidMode, 3);
    b.put(1, 1);
    b.put((uint32_t)e.iccMode, 3);
    b.put(e.ext, 1);
    b.put((uint32_t)e.frameClass, 1);
    b.put((uint32_t)e.envIdx, 2);
    for (int v : e.borders) b.put((uint32_t)v, 5);
    bool fine = e.iidMode > 2;
    for (auto& env : e.iid) {
        b.put(0, 1);
        for (size_t i = 0; i < env.size(); i++)
            b.code(fine ? kPsTreeIidFineFreq : kPsTreeIidDefFreq, env[i] - (i ? env[i - 1] : 0));
    }
    for (auto& env : e.icc) {
        b.put(0, 1);
        for (size_t i = 0; i < env.size(); i++)
            b.code(kPsTreeIccFreq, env[i] - (i ? env[i - 1] : 0));
    }
    if (e.ext) {
        b.put(2, 4);
        b.put(0xA5C3, 16);
    }
    return b;
}

std::vector<int> Ramp(int n, int from, int lo, int hi) {
    std::vector<int> v((size_t)n);
    for (int i = 0; i < n; i++) v[(size_t)i] = std::max(lo, std::min(hi, from + i % 5));
    return v;
}

int Parse(PsDecoder* ps, const Bits& b) {
    AacBitReader br;
    AacBitReaderInit(&br, b.bytes.data(), b.bytes.size());
    return PsParseData(ps, &br, (int)b.n);
}

TEST(PsElement, ResolutionsGridsAndExtension) {
    struct Case {
        const char* what;
        Element e;
        std::vector<int> borders;  // expected after decoding
    };
    Element tenBands;
    tenBands.iidMode = 0;
    tenBands.iccMode = 0;
    tenBands.iid = {Ramp(10, -3, -7, 7)};
    tenBands.icc = {Ramp(10, 2, 0, 7)};
    Element thirtyFour;
    thirtyFour.iidMode = 5;  // fine, 34 bands
    thirtyFour.iccMode = 2;
    thirtyFour.iid = {Ramp(34, -2, -15, 15)};
    thirtyFour.icc = {Ramp(34, 1, 0, 7)};
    Element variable;
    variable.frameClass = 1;
    variable.envIdx = 1;  // two envelopes, ending at slot 20: a third is added
    variable.borders = {9, 19};
    variable.iid = {Ramp(20, 1, -7, 7), Ramp(20, -4, -7, 7)};
    variable.icc = {Ramp(20, 0, 0, 7), Ramp(20, 3, 0, 7)};
    Element withExt = variable;
    withExt.ext = true;
    const Case cases[] = {{"10 bands", tenBands, {0, 32}},
                          {"34 bands", thirtyFour, {0, 32}},
                          {"variable borders", variable, {0, 10, 20, 32}},
                          {"extension read over", withExt, {0, 10, 20, 32}}};
    for (const Case& c : cases) {
        PsDecoder* ps = PsOpen();
        ASSERT_NE(ps, nullptr);
        Bits b = Write(c.e);
        EXPECT_EQ(Parse(ps, b), (int)b.n) << c.what;
        PsBeginFrame(ps, 64);
        ASSERT_EQ(ps->numEnv + 1, (int)c.borders.size()) << c.what;
        for (int i = 0; i <= ps->numEnv; i++) EXPECT_EQ(ps->border[i], c.borders[(size_t)i]);
        for (int env = 0; env < ps->numEnv; env++) {
            size_t src = std::min((size_t)env, c.e.iid.size() - 1);
            const auto& iid = c.e.iid[src];
            const auto& icc = c.e.icc[src];
            for (int band = 0; band < 20; band++) {
                int wantIid, wantIcc;
                if (iid.size() == 10) {
                    wantIid = iid[(size_t)band / 2];
                    wantIcc = icc[(size_t)band / 2];
                } else if (iid.size() == 34) {
                    // Each of the 20 bands averages these of the 34 (an
                    // index twice weighs double), truncated toward zero.
                    static const std::vector<int> kFrom[20] = {{0, 0, 1},
                                                               {1, 2, 2},
                                                               {3, 3, 4},
                                                               {4, 5, 5},
                                                               {6, 7},
                                                               {8, 9},
                                                               {10},
                                                               {11},
                                                               {12, 13},
                                                               {14, 15},
                                                               {16},
                                                               {17},
                                                               {18},
                                                               {19},
                                                               {20, 21},
                                                               {22, 23},
                                                               {24, 25},
                                                               {26, 27},
                                                               {28, 29, 30, 31},
                                                               {32, 33}};
                    int si = 0, sc = 0;
                    for (int k : kFrom[band]) si += iid[(size_t)k], sc += icc[(size_t)k];
                    wantIid = si / (int)kFrom[band].size();
                    wantIcc = sc / (int)kFrom[band].size();
                } else {
                    wantIid = iid[(size_t)band];
                    wantIcc = icc[(size_t)band];
                }
                EXPECT_EQ(ps->iid[env][band], wantIid)
                    << c.what << " env " << env << " band " << band;
                EXPECT_EQ(ps->icc[env][band], wantIcc)
                    << c.what << " env " << env << " band " << band;
            }
        }
        PsClose(ps);
    }
}

// Reserved modes make the element unusable: its bits are read over and the
// last envelope's parameters go on; a frame without an element does the same.
TEST(PsElement, ReservedModesKeepThePreviousParameters) {
    PsDecoder* ps = PsOpen();
    Element e;
    e.envIdx = 2;
    e.iid = {Ramp(20, 2, -7, 7), Ramp(20, -5, -7, 7)};
    e.icc = {Ramp(20, 1, 0, 7), Ramp(20, 4, 0, 7)};
    Bits good = Write(e);
    ASSERT_EQ(Parse(ps, good), (int)good.n);
    PsBeginFrame(ps, 64);
    Element bad = e;
    bad.iidMode = 6;
    Bits b = Write(bad);
    EXPECT_EQ(Parse(ps, b), (int)b.n);
    for (int frame = 0; frame < 2; frame++) {
        PsBeginFrame(ps, 64);
        ASSERT_EQ(ps->numEnv, 1);
        EXPECT_EQ(ps->border[1], 32);
        for (int band = 0; band < 20; band++) {
            EXPECT_EQ(ps->iid[0][band], e.iid[1][(size_t)band]);
            EXPECT_EQ(ps->icc[0][band], e.icc[1][(size_t)band]);
        }
    }
    PsClose(ps);
}

// A reserved IID mode stops elements only while IID is enabled: a later
// header that disables IID (and so never reads its mode again) decodes its
// ICC values, with IID at zero.
TEST(PsElement, DisablingAReservedSetResumesDecoding) {
    PsDecoder* ps = PsOpen();
    Element bad;
    bad.iidMode = 7;
    bad.iid = {Ramp(20, 2, -7, 7)};
    bad.icc = {Ramp(20, 1, 0, 7)};
    Bits b = Write(bad);
    ASSERT_EQ(Parse(ps, b), (int)b.n);
    PsBeginFrame(ps, 64);
    std::vector<int> icc = Ramp(20, 3, 0, 7);
    Bits h;
    h.put(1, 1);  // header: IID off, ICC on (20 bands), no extension
    h.put(0, 1);
    h.put(1, 1);
    h.put(1, 3);
    h.put(0, 1);
    h.put(0, 1);  // frame class 0, one envelope
    h.put(1, 2);
    h.put(0, 1);
    for (size_t i = 0; i < icc.size(); i++) h.code(kPsTreeIccFreq, icc[i] - (i ? icc[i - 1] : 0));
    ASSERT_EQ(Parse(ps, h), (int)h.n);
    PsBeginFrame(ps, 64);
    ASSERT_EQ(ps->numEnv, 1);
    for (int band = 0; band < 20; band++) {
        EXPECT_EQ(ps->iid[0][band], 0) << band;
        EXPECT_EQ(ps->icc[0][band], icc[(size_t)band]) << band;
    }
    PsClose(ps);
}

// IID 0 and ICC 0 leave both channels equal to the mono input, once the
// first envelope's fade-in from silence is over: exactly in the QMF bands,
// within the hybrid filters' rounding in the three lowest.
TEST(PsMix, NeutralParametersCopyTheInput) {
    PsDecoder* ps = PsOpen();
    Element e;
    e.envIdx = 1;
    e.iid = {std::vector<int>(20, 0)};
    e.icc = {std::vector<int>(20, 0)};
    std::mt19937 rng(3);
    std::uniform_int_distribution<int32_t> val(-(1 << 22), 1 << 22);
    std::vector<std::vector<int32_t>> in(40 * 4, std::vector<int32_t>(128));
    for (auto& s : in)
        for (auto& v : s) v = val(rng);
    int32_t slot[128], left[128];
    double err = 0;
    for (int frame = 0; frame < 4; frame++) {
        Bits b = Write(e);
        Parse(ps, b);
        PsBeginFrame(ps, 64);
        for (int l = 0; l < 32; l++) {
            int t = frame * 32 + l;
            std::copy(in[(size_t)t].begin(), in[(size_t)t].end(), slot);
            PsProcessSlot(ps, l, slot, left, in[(size_t)t + 6].data());
            if (frame < 2) continue;
            for (int k = 0; k < 128; k++) {
                ASSERT_EQ(left[k], slot[k]) << k;
                if (k >= 6)
                    ASSERT_EQ(slot[k], in[(size_t)t][(size_t)k]) << k;
                else
                    err = std::max(err, std::fabs((double)slot[k] - in[(size_t)t][(size_t)k]));
            }
        }
    }
    EXPECT_LT(err, 64.0);
    PsClose(ps);
}

}  // namespace
