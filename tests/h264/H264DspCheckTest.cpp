// Every entry of the routine table at every SIMD level this machine has,
// against the plain routine of the same slot, on random and extreme inputs.
// Whole buffers are compared, so a write outside the block fails too.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "codecs/h264/H264Core.h"
#include "tests/h264/H264TestSupport.h"

namespace {

// A 16 x 16 block at 24 has 24 samples before it and 24 after. That leaves room for the six-tap
// luma filter, which reads 2 before and 3 after, even with the source shifted by a few samples.
constexpr int kPitch = 64;
constexpr int kRows = 64;
constexpr int kOrigin = 24 * kPitch + 24;  // block at (24, 24): margins on every side

// Copying a Buffer copies its samples, so the plain and the tested routine can each work on their
// own equal data.
struct Buffer {
    std::vector<uint8_t> b = std::vector<uint8_t>(kPitch * kRows);
    uint8_t* At(int off = 0) { return b.data() + kOrigin + off; }
};

// Sample patterns: random, flat extremes, and alternating extremes that drive
// the filters' intermediates to their limits.
void Fill(Buffer& buf, std::mt19937& rng, int pattern) {
    for (size_t i = 0; i < buf.b.size(); ++i) {
        const int x = int(i % kPitch);
        const int y = int(i / kPitch);
        // Callers pass the trial number, so any six trials in a row go through all the patterns;
        // trial 7, for instance, is all zeros.
        switch (pattern % 6) {
            case 0:
                buf.b[i] = uint8_t(rng());
                break;
            case 1:
                buf.b[i] = 0;
                break;
            case 2:
                buf.b[i] = 255;
                break;
            case 3:
                buf.b[i] = ((x + y) & 1) ? 255 : 0;
                break;
            case 4:
                buf.b[i] = (x & 2) ^ (y & 1) ? 255 : 0;
                break;
            // The largest value is 100 + 63 + 31 + 6 = 200, so the cast does not wrap.
            default:
                // Smooth with small noise: the deblocking masks mostly pass.
                buf.b[i] = uint8_t(100 + x + (y >> 1) + int(rng() % 7));
                break;
        }
    }
}

// Holds two routine tables, the plain one and the one for the level under test. Each test calls
// the same slot of both on equal inputs and compares what they leave behind.
class H264DspCheck : public ::testing::TestWithParam<plat::SimdLevel> {
  protected:
    void SetUp() override {
        // A different level coming back means the requested one is not in effect, and comparing
        // would not test it. Skipping here also skips the test body, so the empty tables are not
        // called; TearDown still runs.
        if (plat::ForceSimdLevel(GetParam()) != GetParam())
            GTEST_SKIP() << "level not available here";
        H264InitDsp(&ref_, plat::SimdLevel::C);
        H264InitDsp(&dsp_, GetParam());
    }
    // The forced level would otherwise carry over to later tests in the same process. AVX2 is the
    // highest level in this suite.
    void TearDown() override { plat::ForceSimdLevel(plat::SimdLevel::AVX2); }

    H264Dsp ref_{};
    H264Dsp dsp_{};
    // Every test gets a new fixture and so the same seed, which makes a failing trial number
    // reproducible and gives each level the same inputs.
    std::mt19937 rng_{1234};
};

TEST_P(H264DspCheck, IntraPrediction) {
    for (int trial = 0; trial < 120; ++trial) {
        Buffer src;
        Fill(src, rng_, trial);
        uint8_t column[16];
        for (int i = 0; i < 16; ++i) column[i] = uint8_t(rng_());
        for (int slot = 0; slot < kH264IntraSlots; ++slot) {
            for (int flags : {0, kH264NoTopRight, kH264CornerFromTop}) {
                for (bool ownColumn : {false, true}) {
                    // A column of its own has no corner above it: the corner
                    // then comes from the line above, as the decoder asks.
                    const int f = ownColumn ? flags | kH264CornerFromTop : flags;
                    // Prediction overwrites the block, so each combination starts again from the
                    // untouched source.
                    Buffer a = src, b = src;
                    // The left neighbours come either from the buffer itself, one row apart, or
                    // from the separate array, one byte apart. Each routine must read its own
                    // buffer's column, hence two pointers.
                    const uint8_t* la = ownColumn ? column : a.At(-1);
                    const uint8_t* lb = ownColumn ? column : b.At(-1);
                    const int step = ownColumn ? 1 : kPitch;
                    ref_.intra[slot](a.At(), la, a.At(-kPitch), step, kPitch, f);
                    dsp_.intra[slot](b.At(), lb, b.At(-kPitch), step, kPitch, f);
                    ASSERT_EQ(a.b, b.b) << "slot " << slot << " flags " << flags << " trial "
                                        << trial << " own column " << ownColumn;
                }
            }
        }
    }
}

TEST_P(H264DspCheck, LumaMotionCompensation) {
    static constexpr int kSizes[][2] = {{16, 16}, {16, 8}, {8, 16}, {8, 8}, {8, 4}, {4, 8}, {4, 4}};
    for (int trial = 0; trial < 30; ++trial) {
        Buffer src;
        Fill(src, rng_, trial);
        // Shifts the source by -2 to 2 columns and rows: -2 columns and +2 rows give an offset of
        // -2 + 128 = 126.
        const int off = int(rng_() % 5) - 2 + (int(rng_() % 5) - 2) * kPitch;  // any alignment
        // The 16 slots are the quarter-sample positions, four across by four down.
        for (int pos = 0; pos < 16; ++pos) {
            for (const auto& size : kSizes) {
                Buffer a, b;
                // The destination starts as noise shared by both copies, so a sample that one
                // routine misses or writes outside the block shows up as a difference.
                Fill(a, rng_, 0);
                b = a;
                ref_.lumaMc[pos](src.At(off), a.At(), kPitch, size[0], size[1]);
                dsp_.lumaMc[pos](src.At(off), b.At(), kPitch, size[0], size[1]);
                ASSERT_EQ(a.b, b.b) << "position " << pos << " size " << size[0] << "x" << size[1]
                                    << " trial " << trial;
            }
        }
    }
}

TEST_P(H264DspCheck, ChromaMotionCompensation) {
    // These are the luma partition sizes halved both ways, as 4:2:0 chroma needs.
    static constexpr int kSizes[][2] = {{8, 8}, {8, 4}, {4, 8}, {4, 4}, {4, 2}, {2, 4}, {2, 2}};
    for (int trial = 0; trial < 30; ++trial) {
        Buffer src;
        Fill(src, rng_, trial);
        const int off = int(rng_() % 7) - 3 + (int(rng_() % 5) - 2) * kPitch;
        // f packs two eighth-sample fractions, three bits each: 13 gives 5 in the low bits and 1
        // in the high bits.
        for (int f = 0; f < 64; ++f) {
            for (const auto& size : kSizes) {
                Buffer a, b;
                Fill(a, rng_, 0);
                b = a;
                ref_.chromaMc(src.At(off), a.At(), kPitch, size[0], size[1], f & 7, f >> 3);
                dsp_.chromaMc(src.At(off), b.At(), kPitch, size[0], size[1], f & 7, f >> 3);
                ASSERT_EQ(a.b, b.b) << "fraction " << (f & 7) << "," << (f >> 3) << " size "
                                    << size[0] << "x" << size[1];
            }
        }
    }
}

TEST_P(H264DspCheck, InverseTransformsWithAdd) {
    for (int trial = 0; trial < 3000; ++trial) {
        Buffer a;
        Fill(a, rng_, trial);
        Buffer b = a;
        int16_t ca[16], cb[16];
        // Coefficients of real streams, of the full 16-bit range, and the extremes.
        const int range = trial % 3 == 0 ? 600 : trial % 3 == 1 ? 65536 : 0;
        for (int i = 0; i < 16; ++i) {
            // A range of 600 gives -300 to 299, 65536 gives -32768 to 32767, and 0 picks one of
            // the two 16-bit limits at random.
            int v =
                range ? int(rng_() % uint32_t(range)) - range / 2 : ((rng_() & 1) ? 32767 : -32768);
            // This must use the same condition as the choice of routine below, since idctDcAdd is
            // meant for blocks where only the first coefficient is set. Five shares no factor with
            // three, so these blocks also meet all the ranges above.
            if (trial % 5 == 4 && i) v = 0;  // DC only
            ca[i] = cb[i] = int16_t(v);
        }
        if (trial % 5 == 4) {
            ref_.idctDcAdd(a.At(), kPitch, ca);
            dsp_.idctDcAdd(b.At(), kPitch, cb);
        } else {
            ref_.idctAdd(a.At(), kPitch, ca);
            dsp_.idctAdd(b.At(), kPitch, cb);
        }
        ASSERT_EQ(a.b, b.b) << "trial " << trial;
        // The coefficients are compared too, because values left behind in the array would differ
        // between levels even where the samples agree.
        ASSERT_EQ(std::memcmp(ca, cb, sizeof(ca)), 0) << "coefficients not cleared alike";
    }
}

TEST_P(H264DspCheck, DeblockingEveryQpAndStrength) {
    for (int dir : {kH264VerticalEdge, kH264HorizontalEdge}) {
        // The distance in bytes from one sample to the next when crossing the edge.
        const int across = dir == kH264VerticalEdge ? 1 : kPitch;
        for (int indexA = 0; indexA < 52; ++indexA) {
            for (int trial = 0; trial < 24; ++trial) {
                // Keeps indexB within 6 of indexA, wrapping at the ends: indexA 0 with a draw of 0
                // gives (0 - 6 + 52) % 52 = 46. Adding 52 keeps the remainder from going negative.
                const int indexB = (indexA + int(rng_() % 13) - 6 + 52) % 52;
                const int alpha = kH264Alpha[indexA];
                const int beta = kH264Beta[indexB];
                // Strengths per segment: all equal for the first trials, mixed after.
                int8_t tc[4];
                for (int k = 0; k < 4; ++k) {
                    // The first four trials use strengths 0 to 3 on all segments. Strength 0
                    // becomes -1, which marks a segment to leave alone, and 1 to 3 select table
                    // columns 0 to 2. Strength 4 has no entry here; the lumaStrong and
                    // chromaStrong calls cover it.
                    const int bs = trial < 4 ? trial : int(rng_() % 4);
                    tc[k] = bs ? int8_t(kH264Tc0[indexA][bs - 1]) : int8_t(-1);
                }
                Buffer a;
                Fill(a, rng_, trial);
                // A step across the edge of a size the filter acts on.
                if (trial % 6 == 5) {
                    // The filter acts only on steps smaller than alpha, so 0 to alpha covers both
                    // sides of that limit. The added one also keeps the divisor from being zero
                    // when alpha is 0.
                    const int step = int(rng_() % uint32_t(alpha + 1));
                    for (int i = 0; i < kPitch * kRows; ++i)
                        if ((dir == kH264VerticalEdge ? i % kPitch : i / kPitch) >= 24)
                            a.b[size_t(i)] = uint8_t(std::min(255, a.b[size_t(i)] + step));
                }
                // Taken before the luma calls change a. The second plane then gets another
                // pattern, so a routine that mixes up the two planes is caught.
                Buffer u = a, v = a;
                Fill(v, rng_, trial + 3);
                const std::string what = "dir " + std::to_string(dir) + " indexA " +
                                         std::to_string(indexA) + " trial " + std::to_string(trial);
                {
                    Buffer b = a;
                    ref_.lumaEdge[dir](a.At(), kPitch, alpha, beta, tc);
                    dsp_.lumaEdge[dir](b.At(), kPitch, alpha, beta, tc);
                    ASSERT_EQ(a.b, b.b) << "luma " << what;
                    // Runs on the output of the call before, four samples further on. The buffers
                    // were just found equal, so a mismatch here belongs to the strong filter.
                    ref_.lumaStrong[dir](a.At(4 * across), kPitch, alpha, beta);
                    dsp_.lumaStrong[dir](b.At(4 * across), kPitch, alpha, beta);
                    ASSERT_EQ(a.b, b.b) << "luma strong " << what;
                }
                // One chroma call filters both planes, so both need a copy before it.
                Buffer u2 = u, v2 = v;
                ref_.chromaEdge[dir](u.At(), v.At(), kPitch, alpha, beta, tc);
                dsp_.chromaEdge[dir](u2.At(), v2.At(), kPitch, alpha, beta, tc);
                ASSERT_EQ(u.b, u2.b) << "chroma Cb " << what;
                ASSERT_EQ(v.b, v2.b) << "chroma Cr " << what;
                ref_.chromaStrong[dir](u.At(4 * across), v.At(4 * across), kPitch, alpha, beta);
                dsp_.chromaStrong[dir](u2.At(4 * across), v2.At(4 * across), kPitch, alpha, beta);
                ASSERT_EQ(u.b, u2.b) << "chroma strong Cb " << what;
                ASSERT_EQ(v.b, v2.b) << "chroma strong Cr " << what;
            }
        }
    }
}

TEST_P(H264DspCheck, BoundaryStrengths) {
    constexpr int kStride = 12;  // blocks per row: the macroblock at column 4 of row 1
    for (int trial = 0; trial < 4000; ++trial) {
        // Mostly uncoded blocks, few references and nearby vectors, so every
        // strength occurs; every tenth trial takes vectors of the whole range.
        const bool extreme = trial % 10 == 9;
        uint8_t nnz[16], nnzP[4];
        int8_t ref[5 * kStride], refP[4];
        int16_t mv[2 * 5 * kStride], mvP[8];
        // At least three in four counts are zero; the others range from 0 to 16, the number of
        // coefficients in a 4 x 4 block.
        auto count = [&] { return uint8_t(rng_() % 4 == 0 ? rng_() % 17 : 0); };
        // Vectors from -6 to 6 differ by up to 12, on both sides of the limit of 4 quarter samples
        // that decides between strengths 0 and 1. Extreme vectors can differ by 32767 + 32768 =
        // 65535, which does not fit in 16 bits.
        auto vec = [&] {
            if (extreme) return int16_t(rng_() & 1 ? (rng_() & 1 ? 32767 : -32768) : rng_());
            return int16_t(int(rng_() % 13) - 6);
        };
        for (auto& v : nnz) v = count();
        for (auto& v : nnzP) v = count();
        for (auto& v : ref) v = int8_t(rng_() % 3);
        for (auto& v : refP) v = int8_t(rng_() % 3);
        for (auto& v : mv) v = vec();
        for (auto& v : mvP) v = vec();
        if (trial % 7 == 0) {  // one partition: equal motion everywhere
            for (auto& v : ref) v = ref[0];
            // i & 1 picks the x or y of the first vector. Entries 0 and 1 are assigned to
            // themselves, so the source stays intact while the rest is filled.
            for (size_t i = 0; i < std::size(mv); ++i) mv[i] = mv[i & 1];
        }
        for (int dir : {kH264VerticalEdge, kH264HorizontalEdge}) {
            uint8_t a[16], b[16];
            // The two fills differ, so an entry that both routines leave unwritten fails the
            // comparison.
            std::memset(a, 0xAA, 16);
            std::memset(b, 0x55, 16);
            // Index 12 + 4 = 16 is the macroblock's first block, with row 0 above it and four
            // columns to its left as neighbours. A vector takes two values, so the vectors start
            // at 32.
            const int first = kStride + 4;
            ref_.strength[dir](a, nnz, nnzP, ref + first, refP, mv + 2 * first, mvP, kStride);
            dsp_.strength[dir](b, nnz, nnzP, ref + first, refP, mv + 2 * first, mvP, kStride);
            ASSERT_EQ(std::memcmp(a, b, 16), 0) << "dir " << dir << " trial " << trial;
        }
    }
}

// The plain level is left out because it is the reference. The level's name becomes the test's
// suffix, so it may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Levels, H264DspCheck,
                         ::testing::Values(plat::SimdLevel::SSE2, plat::SimdLevel::SSSE3,
                                           plat::SimdLevel::AVX2),
                         [](const auto& info) {
                             return std::string(plat::SimdLevelName(info.param));
                         });

}  // namespace
