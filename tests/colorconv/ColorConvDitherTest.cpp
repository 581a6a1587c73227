// Dithered 5-6-5 targets: the vector dither rows against their C++ rows on
// random and extreme samples with every carry in, and the band loops that
// use them against the general kernel run with the same rule, on widths that
// leave tails, odd origins, rectangles, mirrored and flipped bands.

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "colorconv/ColorConvLoopDither.h"
#include "platform/media/CpuFeatures.h"
#include "tests/colorconv/Differential.h"

namespace {

using cctest::Differential;
using cctest::Job;
using cctest::Params;

// Compares levels by order, so a machine with a higher level than AVX2 also passes. Both row tests
// ask this before anything else, because running AVX2 instructions on a CPU without them would
// crash the test instead of skipping it.
bool HasAvx2() {
    return plat::HardwareSimdLevel() >= plat::SimdLevel::AVX2;
}

// Samples of one kind: random, all black, all white, alternating extremes.
std::vector<uint8_t> Samples(size_t n, int kind, uint32_t seed) {
    // A fixed seed makes the random kind repeatable, so a failing size can be run again with the
    // same bytes.
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = kind == 0   ? static_cast<uint8_t>(rng())
               : kind == 1 ? 0
               : kind == 2 ? 255
                           : (i & 1) * 255;
    return v;
}

// Every carry in: red and blue 0 .. 7, green 0 .. 3 (a spread of them).
const int32_t kCarries[][3] = {{0, 0, 0}, {3, 1, 3}, {7, 3, 7}, {5, 2, 1}, {1, 0, 6}};

TEST(ColorConvDither, BlockRowsEqualTheirReference) {
    if (!HasAvx2()) GTEST_SKIP() << "no AVX2";
    // Each entry goes through the real set-up below, so the rows are tested with terms the
    // converter derives itself, not with hand-made ones.
    struct Levels {
        int32_t brightness, contrast, saturation;
        uint32_t space;
    } levels[] = {{0, 0, 0, 0},
                  {0, 0, 0, kColorConvFullRange},
                  {128, 128, 128, 0},
                  {-128, -128, -128, kColorConvBt709},
                  {40, -70, 128, 0x3000}};
    for (const Levels& l : levels) {
        ColorConvParam p = Params(1, 0, 3);
        p.dither = 1;
        p.brightness = l.brightness, p.contrast = l.contrast, p.saturation = l.saturation;
        ColorConvFormat d{kColorConvRgb565, 64, 64, nullptr},
            s{kColorConvI420 | l.space, 64, 64, nullptr};
        ColorConvHandle* h = nullptr;
        ASSERT_EQ(ColorConvCreate(&d, &s, &p, &h), 0);
        const ColorConvContext& c = *h->part[0]->ctx;
        const ColorConvDitherYuv k = ColorConvDitherYuvOf(c);
        // Levels without a valid linear form have no terms to give these rows and are passed over.
        // The handle must be freed here, since continue skips the destroy at the end of the loop.
        if (!k.linear.valid) {
            ColorConvDestroy(h);
            continue;
        }
        // The widths are all even because two luma samples share one chroma sample, which gives n
        // / 2 of each.
        for (int kind = 0; kind < 4; ++kind)
            for (int32_t n : {2, 14, 16, 18, 32, 46, 64, 98, 320})
                for (int32_t cs : {1, 2})
                    for (bool vFirst : {false, true}) {
                        // With separate planes the order of U and V in a pair has no meaning, so
                        // this would only repeat the previous case.
                        if (cs == 1 && vFirst) continue;
                        // Buffers of exactly the bytes the rows may read.
                        const std::vector<uint8_t> y0 = Samples(n, kind, n),
                                                   y1 = Samples(n, kind, n + 1);
                        // kind ^ 3 swaps 1 with 2 and 0 with 3, so all-black U meets all-white V
                        // and the chroma terms are pushed in opposite directions.
                        const std::vector<uint8_t> u1 = Samples(n / 2, kind, 7),
                                                   v1 = Samples(n / 2, kind ^ 3, 8);
                        const std::vector<uint8_t> pairs = Samples(n, kind, 9);
                        // Interleaved chroma is read with step 2 from byte 0 or 1. For n = 14 the
                        // later pointer's last sample is 1 + 2 * 6 = 13, the final byte of the
                        // buffer.
                        const uint8_t* u = cs == 1 ? u1.data() : pairs.data() + (vFirst ? 1 : 0);
                        const uint8_t* v = cs == 1 ? v1.data() : pairs.data() + (vFirst ? 0 : 1);
                        for (const auto& carry : kCarries) {
                            // The carry is updated in place, so each version needs its own copy of
                            // the same start values.
                            int32_t ra[3] = {carry[0], carry[1], carry[2]},
                                    rb[3] = {carry[0], carry[1], carry[2]};
                            std::vector<uint8_t> a0(2 * n), a1(2 * n), b0(2 * n), b1(2 * n);
                            ColorConvDitherBlocksAvx2(y0.data(), y1.data(), u, v, cs, a0.data(),
                                                      a1.data(), n, k, ra);
                            ColorConvDitherBlocksC(y0.data(), y1.data(), u, v, cs, b0.data(),
                                                   b1.data(), n, k, rb);
                            ASSERT_TRUE(a0 == b0 && a1 == b1)
                                << "n " << n << " cs " << cs << " kind " << kind;
                            // The carry out feeds whatever is converted next, so an error here
                            // could leave these pixels right and spoil the following ones.
                            ASSERT_TRUE(ra[0] == rb[0] && ra[1] == rb[1] && ra[2] == rb[2])
                                << "carry out, n " << n;
                        }
                    }
        ColorConvDestroy(h);
    }
}

TEST(ColorConvDither, BgrRowsEqualTheirReference) {
    if (!HasAvx2()) GTEST_SKIP() << "no AVX2";
    for (int32_t bpp : {3, 4})
        for (int kind = 0; kind < 4; ++kind)
            for (int32_t n : {1, 8, 9, 10, 11, 17, 26, 64, 67, 320}) {
                // Here kind 3 alternates by byte, not by pixel: at 3 bytes the pixels go 0, 255, 0
                // then 255, 0, 255, while at 4 bytes they are all alike.
                const std::vector<uint8_t> s = Samples(n * bpp, kind, n);
                for (const auto& carry : kCarries) {
                    int32_t ra[3] = {carry[0], carry[1], carry[2]},
                            rb[3] = {carry[0], carry[1], carry[2]};
                    std::vector<uint8_t> a(2 * n), b(2 * n);
                    ColorConvDitherBgrAvx2(s.data(), bpp, a.data(), n, ra);
                    ColorConvDitherBgrC(s.data(), bpp, b.data(), n, rb);
                    ASSERT_EQ(a, b) << "bpp " << bpp << " n " << n << " kind " << kind;
                    ASSERT_TRUE(ra[0] == rb[0] && ra[1] == rb[1] && ra[2] == rb[2])
                        << "carry out, n " << n;
                }
            }
}

// Whole conversions: the carry runs on through row pairs, tails and bands.
TEST(ColorConvDither, BandsEqualTheGeneralKernel) {
    const struct {
        uint32_t src;
        int32_t alignment;
    } rows[] = {{kColorConvI420, 3}, {kColorConvI422, 3},  {kColorConvI444, 3},
                {kColorConvNv21, 2}, {kColorConvBgr24, 3}, {kColorConvBgrx32, 3}};
    const struct {
        int32_t w, h;
    } sizes[] = {{48, 32}, {17, 9}, {34, 10}, {50, 7}, {67, 6}, {320, 4}};
    int n = 0;
    for (const auto& row : rows)
        for (const auto& size : sizes)
            for (int32_t rotation : {0, 2, 4, 6}) {
                // Counted from 1 and used both to pick the options below and as the seed, so
                // adding or reordering cases changes what later ones test.
                ++n;
                Job j{kColorConvRgb565,
                      row.src,
                      size.w,
                      size.h,
                      size.w,
                      size.h,
                      Params(1, rotation, row.alignment)};
                j.p.dither = 1;
                j.simd = n % 2;
                // An odd srcX starts on the second pixel of a chroma pair in the subsampled
                // layouts.
                if (n % 3 == 0) j.p.srcX = 1, j.p.dstX = 3, j.p.dstY = 1;
                // With four rotations per size, a multiple of 4 is always rotation 6, so the
                // rectangle is tested on bands both mirrored and flipped.
                if (n % 4 == 0) {
                    j.useRect = true;
                    // Right and bottom are exclusive: a 17 x 9 picture keeps columns 1 to 14 and
                    // rows 1 to 8.
                    j.rect = {1, 1, size.w - 2, size.h};
                }
                if (n % 5 == 0) j.p.brightness = 30, j.p.contrast = 60, j.p.saturation = -40;
                ASSERT_TRUE(Differential(j, n, cctest::kReference));
            }
}

}  // namespace
