// SBR: our HE-AAC fixtures (made by tools/sbr-writer) against ffmpeg's decode
// of the same files, the QMF banks, the integer number type of the gain
// calculations, and the generated tables against the data files.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>
#include <sstream>

#include "codecs/aac/SbrFloat.h"
#include "codecs/aac/SbrQmf.h"
#include "codecs/aac/SbrTables.h"
#include "tests/aac/AacTestSupport.h"

using namespace aactest;

namespace {

struct HeCase {
    const char* name;
    double minSnr;  // dB against ffmpeg's float decoder
};

// Measured: mono 81.8 dB; random payloads (every grid class, delta
// direction, resolution, coupling, sinusoids, CRC) 61.2 dB. Parametric
// stereo (HE-AAC v2, both channels): estimated parameters 81.6 (48 kHz) and
// 78.9 dB (44.1 kHz); random elements (frame classes, envelope counts, delta
// directions, 10 and 20 bands, fine IID, extension, CRC) 63.2 dB. The
// concealment stream (steady tones and noise, 3 dB resolution with CRC)
// 80.6 dB. Two-channel streams take real-valued processing (SbrRealTest).
const HeCase kHeCases[] = {{"he_mono24", 75}, {"he_random24", 55},  {"he2_ps24", 77},
                           {"he2_ps22", 74},  {"he2_random24", 58}, {"he_amp3_24", 77}};

class SbrReference : public ::testing::TestWithParam<HeCase> {};

TEST_P(SbrReference, MatchesReferenceDecoder) {
    const HeCase& c = GetParam();
    FixtureDecode f = DecodeFixture(c.name);
    ASSERT_TRUE(f.read);
    ASSERT_EQ(f.d.errors, 0);
    ASSERT_EQ(f.d.pcm.size(), f.ref.size());
    EXPECT_GE(SnrDb(f.ref, f.d.pcm, 2), c.minSnr) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, SbrReference, ::testing::ValuesIn(kHeCases),
                         [](const ::testing::TestParamInfo<HeCase>& i) {
                             return std::string(i.param.name);
                         });

// Energy of each 2048-sample frame of one channel, overall and after a first
// difference (which weighs the replicated upper band).
void FrameEnergies(const std::vector<int16_t>& v, size_t f, int ch, double* e, double* h) {
    *e = *h = 1;
    for (size_t i = f * 2048; i < (f + 1) * 2048; i++) {
        double x = v[2 * i + (size_t)ch], p = v[2 * (i - 1) + (size_t)ch];
        *e += x * x;
        *h += (x - p) * (x - p);
    }
}

// Header changes mid-stream and payloads left out every seventh frame:
// compare energies frame by frame (measured worst: 0.9 dB overall, 6.3 dB in
// the upper band). The frames without a payload, and the one after each, are
// left out: the reference drops a missing frame's high band where we continue
// its last envelope a step down (SbrConcealTest checks that course).
TEST(SbrStreams, HeaderChangesAndMissingPayloadsFollowTheReference) {
    auto data = ReadFixture("he_changes24.aac");
    auto ref = AsSamples(ReadFixture("he_changes24.pcm"));
    Decoded d = DecodeFile(data, 2, 0);
    ASSERT_EQ(d.errors, 0);
    ASSERT_EQ(d.pcm.size(), ref.size());
    for (size_t f = 1; f < ref.size() / 4096; f++) {
        if (f % 7 == 6 || f % 7 == 0) continue;
        double e[2], h[2];
        FrameEnergies(ref, f, 0, &e[0], &h[0]);
        FrameEnergies(d.pcm, f, 0, &e[1], &h[1]);
        EXPECT_NEAR(10 * std::log10(e[1] / e[0]), 0.0, 2.0) << "frame " << f;
        EXPECT_NEAR(10 * std::log10(h[1] / h[0]), 0.0, 8.0) << "frame " << f;
    }
}

// A CRC-protected payload that fails its check is not used: the frames
// before it decode unchanged, the stream goes on without errors.
TEST(SbrStreams, CorruptCrcProtectedPayloadIsConcealed) {
    auto data = ReadFixture("he_random24.aac");
    auto clean = DecodeFile(data, 2, 0);
    ASSERT_EQ(clean.errors, 0);
    // The byte before the last of frame 10 lies inside its SBR payload.
    size_t pos = 0;
    for (int f = 0; f < 10; f++)
        pos += ((data[pos + 3] & 3) << 11) | (data[pos + 4] << 3) | (data[pos + 5] >> 5);
    size_t len = ((data[pos + 3] & 3) << 11) | (data[pos + 4] << 3) | (data[pos + 5] >> 5);
    data[pos + len - 2] ^= 0x10;
    auto bad = DecodeFile(data, 2, 0);
    ASSERT_EQ(bad.errors, 0);
    ASSERT_EQ(bad.pcm.size(), clean.pcm.size());
    const size_t frame = 2048 * 2;
    EXPECT_TRUE(std::equal(clean.pcm.begin(), clean.pcm.begin() + 10 * frame, bad.pcm.begin()));
    EXPECT_FALSE(std::equal(clean.pcm.begin() + 10 * frame, clean.pcm.begin() + 12 * frame,
                            bad.pcm.begin() + 10 * frame));
    EXPECT_GT(SnrDb(clean.pcm, bad.pcm, 2, 0), 10.0);
}

// Analysis then synthesis gives the input back at twice the rate (every other
// output sample), 577 + 1 samples later; measured 59.5 dB.
TEST(SbrQmf, AnalysisThenSynthesisReconstructs) {
    SbrQmfAnalysis a;
    SbrQmfSynthesis s;
    SbrQmfAnalysisReset(&a);
    SbrQmfSynthesisReset(&s);
    const int frames = 8, n = 1024 * frames;
    std::vector<int16_t> in = QmfTestSignal(n), out(2 * n);
    std::vector<int32_t> x(32 * 64);
    for (int f = 0; f < frames; f++) {
        SbrQmfAnalyse(&a, &in[f * 1024], x.data(), 64, 32);
        for (int l = 0; l < 32; l++) {
            int32_t slot[128] = {0};
            std::copy(&x[l * 64], &x[l * 64] + 64, slot);
            SbrQmfSynthesiseSlot(&s, slot, &out[f * 2048 + 64 * l]);
        }
    }
    EXPECT_GT(QmfRoundTripSnr(in, out, 2, 578), 55.0);
}

// The FFT-based synthesis against its defining sum, 1/64 of
// Re sum_k x_k e^(i pi (k + 0.5)(2n - 255) / 128), in doubles: ordinary, quiet
// and full-range slots (the last must stay in range, with no overflow).
TEST(SbrQmf, SynthesisFollowsItsDefinition) {
    std::mt19937 rng(9);
    const double pi = 3.14159265358979323846;
    for (int32_t mag : {1 << 22, 300, INT32_MAX}) {
        std::uniform_int_distribution<int32_t> d(-mag, mag);
        for (int round = 0; round < 20; round++) {
            int32_t x[128];
            for (int32_t& v : x) v = d(rng);
            if (round == 0)
                for (int i = 0; i < 128; i++) x[i] = i % 3 ? -mag : mag;
            SbrQmfSynthesis s;
            SbrQmfSynthesisReset(&s);
            int16_t out[64];
            SbrQmfSynthesiseSlot(&s, x, out);
            for (int n = 0; n < 128; n++) {
                double want = 0;
                for (int k = 0; k < 64; k++) {
                    double a = pi * (k + 0.5) * (2 * n - 255) / 128;
                    want += x[2 * k] * std::cos(a) - x[2 * k + 1] * std::sin(a);
                }
                // Relative to the slot's magnitude: the transform keeps 29 bits.
                ASSERT_NEAR(SbrQmfNewest(&s)[n], want / 64, 2.0 + mag * 1e-6) << mag << " n " << n;
            }
        }
    }
}

// The FFT-based analysis against its definition in doubles, on loud and
// quiet input: window, then 2 sum_n u[n] e^(i pi (k + 0.5)(2n - 0.5) / 64).
TEST(SbrQmf, AnalysisFollowsItsDefinition) {
    std::mt19937 rng(10);
    const double pi = 3.14159265358979323846;
    for (int mag : {32767, 40}) {
        std::uniform_int_distribution<int> d(-mag, mag);
        std::vector<int16_t> in(2048);
        for (int16_t& v : in) v = (int16_t)d(rng);
        SbrQmfAnalysis a;
        SbrQmfAnalysisReset(&a);
        std::vector<int32_t> x(32 * 64);
        SbrQmfAnalyse(&a, in.data(), x.data(), 64, 32);
        SbrQmfAnalyse(&a, in.data() + 1024, x.data(), 64, 32);
        for (int l = 0; l < 32; l += 5) {
            // The newest sample of slot l is input 1024 + 32 l + 31.
            double u[64];
            QmfWindowedBlock(in, 1024 + 32 * l + 31, kSbrQmfWindow, kSbrQmfFracBits, u);
            for (int k = 0; k < 32; k++) {
                double re = 0, im = 0;
                for (int n = 0; n < 64; n++) {
                    double ang = pi * (k + 0.5) * (2 * n - 0.5) / 64;
                    re += 2 * u[n] * std::cos(ang);
                    im += 2 * u[n] * std::sin(ang);
                }
                // u keeps 4 fractional bits: up to 2 * 64 units off.
                const double tol = 130;
                ASSERT_NEAR(x[l * 64 + 2 * k], re, tol) << mag << " slot " << l << " band " << k;
                ASSERT_NEAR(x[l * 64 + 2 * k + 1], im, tol)
                    << mag << " slot " << l << " band " << k;
            }
        }
    }
}

TEST(SbrFloat, OperationsFollowDoubles) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> mant(-1, 1);
    std::uniform_int_distribution<int> ex(-40, 40);
    auto val = [](SbrFlt f) { return f.m * std::ldexp(1.0, f.e); };
    for (int i = 0; i < 2000; i++) {
        double x = mant(rng) * std::ldexp(1.0, ex(rng)), y = mant(rng) * std::ldexp(1.0, ex(rng));
        SbrFlt a = SbrFltFromInt((int64_t)(x * (1 << 20)), -20);
        SbrFlt b = SbrFltFromInt((int64_t)(y * (1 << 20)), -20);
        double va = val(a), vb = val(b);
        if (va == 0 || vb == 0) continue;
        EXPECT_NEAR(val(SbrFltMul(a, b)) / (va * vb), 1.0, 1e-8);
        EXPECT_NEAR(val(SbrFltDiv(a, b)) / (va / vb), 1.0, 1e-8);
        EXPECT_NEAR(val(SbrFltAdd(a, b)), va + vb, 1e-8 * (std::fabs(va) + std::fabs(vb)));
        EXPECT_NEAR(val(SbrFltSqrt(SbrFltMul(a, a))) / std::fabs(va), 1.0, 1e-8);
        EXPECT_EQ(SbrFltLess(a, b), va < vb);
    }
    EXPECT_NEAR(val(SbrFltPow2Half(7)), std::pow(2.0, 3.5), 1e-6);
    EXPECT_NEAR(val(SbrFltPow2Half(-7)), std::pow(2.0, -3.5), 1e-12);
    // The integer root is the exact floor, also where doubles round.
    for (uint64_t r : {0ull, 1ull, 2ull, 46341ull, 3037000498ull, 3037000499ull})
        for (int64_t d : {-1, 0, 1})
            if (r * r + d <= (uint64_t)INT64_MAX && (r > 0 || d >= 0)) {
                uint64_t v = r * r + d, got = SbrIsqrt64(v);
                EXPECT_TRUE(got * got <= v && (got + 1) * (got + 1) > v) << v;
            }
    EXPECT_EQ(SbrIsqrt64(INT64_MAX), 3037000499ull);
}

// The generated tables against the data files they were made from (copies
// of the standard's tables kept with the fixtures).
std::vector<std::vector<std::string>> Rows(const std::string& file) {
    std::vector<std::vector<std::string>> rows;
    std::ifstream in(std::string(SHOWROOM_FIXTURES_DIR) + "/aac/tables/" + file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        std::vector<std::string> r;
        std::string w;
        while (s >> w) r.push_back(w);
        rows.push_back(r);
    }
    return rows;
}

int Decode(const uint16_t* tree, uint32_t code, int len, int* used) {
    int node = 0;
    for (int i = len - 1; i >= 0; i--) {
        int bit = (code >> i) & 1;
        int child = bit ? (tree[node] & 0xFF) : (tree[node] >> 8);
        if (child & 0x80) {
            *used = len - i;
            return (child & 0x7F) - 64;
        }
        node = child;
    }
    *used = -1;
    return 0;
}

TEST(SbrTables, GeneratedTablesMatchTheDataFiles) {
    struct Book {
        const char* file;
        const uint16_t* tree;
        int offset;
    };
    const Book books[] = {{"sbr_huffman_env_1_5db_time.txt", kSbrTreeEnv15Time, 60},
                          {"sbr_huffman_env_1_5db_freq.txt", kSbrTreeEnv15Freq, 60},
                          {"sbr_huffman_env_bal_1_5db_time.txt", kSbrTreeEnvBal15Time, 24},
                          {"sbr_huffman_env_bal_1_5db_freq.txt", kSbrTreeEnvBal15Freq, 24},
                          {"sbr_huffman_env_3_0db_time.txt", kSbrTreeEnv30Time, 31},
                          {"sbr_huffman_env_3_0db_freq.txt", kSbrTreeEnv30Freq, 31},
                          {"sbr_huffman_env_bal_3_0db_time.txt", kSbrTreeEnvBal30Time, 12},
                          {"sbr_huffman_env_bal_3_0db_freq.txt", kSbrTreeEnvBal30Freq, 12},
                          {"sbr_huffman_noise_3_0db_time.txt", kSbrTreeNoise30Time, 31},
                          {"sbr_huffman_noise_bal_3_0db_time.txt", kSbrTreeNoiseBal30Time, 12},
                          {"ps_huffman_iid_default_freq.txt", kPsTreeIidDefFreq, 14},
                          {"ps_huffman_iid_default_time.txt", kPsTreeIidDefTime, 14},
                          {"ps_huffman_iid_fine_freq.txt", kPsTreeIidFineFreq, 30},
                          {"ps_huffman_iid_fine_time.txt", kPsTreeIidFineTime, 30},
                          {"ps_huffman_icc_freq.txt", kPsTreeIccFreq, 7},
                          {"ps_huffman_icc_time.txt", kPsTreeIccTime, 7}};
    for (const Book& b : books) {
        auto rows = Rows(b.file);
        ASSERT_FALSE(rows.empty()) << b.file;
        for (auto& r : rows) {
            int len = std::stoi(r[1]), used = 0;
            uint32_t code = (uint32_t)std::stoul(r[2], nullptr, 16);
            EXPECT_EQ(Decode(b.tree, code, len, &used), std::stoi(r[0]) - b.offset) << b.file;
            EXPECT_EQ(used, len) << b.file << " " << r[0];
        }
    }
    auto q30 = [](const std::string& s) {
        return (int32_t)std::floor(std::stod(s) * (1 << 30) + 0.5);
    };
    auto win = Rows("sbr_qmf_window.txt");
    ASSERT_EQ(win.size(), 640u);
    for (int i = 0; i < 640; i++) EXPECT_EQ(kSbrQmfWindow[i], q30(win[i][1])) << i;
    auto noise = Rows("sbr_noise_512.txt");
    ASSERT_EQ(noise.size(), 512u);
    for (int i = 0; i < 512; i++) {
        EXPECT_EQ(kSbrNoiseTable[2 * i], q30(noise[i][1])) << i;
        EXPECT_EQ(kSbrNoiseTable[2 * i + 1], q30(noise[i][2])) << i;
    }
    auto offs = Rows("sbr_start_freq_offsets.txt");
    ASSERT_EQ(offs.size(), 6u);
    for (int r = 0; r < 6; r++)
        for (int i = 0; i < 16; i++)
            EXPECT_EQ(kSbrStartOffsetRows[r][i], std::stoi(offs[r][1 + i]));
    auto g8 = Rows("ps_hybrid_g8.txt"), g2 = Rows("ps_hybrid_g2.txt"),
         iid = Rows("ps_iid_fine_steps_db.txt");
    for (int i = 0; i < 13; i++) {
        EXPECT_EQ(kPsHybridG8[i], q30(g8[i][1]));
        EXPECT_EQ(kPsHybridG2[i], q30(g2[i][1]));
    }
    for (int i = 0; i < 31; i++)
        EXPECT_EQ(kPsIidFineMilliDb[i], (int)std::lround(std::stod(iid[i][1]) * 1000));
}

}  // namespace
