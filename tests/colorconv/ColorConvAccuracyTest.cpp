// I420 to 32-bit RGB against the exact double-precision formula of the same
// matrices and against libswscale (as a black box), at 1:1 and halving.

#include <gtest/gtest.h>

#include <cmath>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include "colorconv/ColorConv.h"
#include "tests/colorconv/Picture.h"

namespace {

using cctest::Picture;

// Converts generated pictures through a ColorConv handle and compares them pixel by pixel with a
// reference, which is either the matrix formula worked out in double precision or the output of
// sws_scale. Each test keeps the largest channel difference of a picture and sets a limit on it: 1
// against the formula, 2 against libswscale. A Matrix pairs the format flags given to the
// converter with the coefficients given to the formula, so both must describe the same conversion.
struct Matrix {
    uint32_t space;
    double yg, vr, vg, ub, ug, ro, go, bo;
};
// Coefficients are in units of 1/65536. The offsets gather the black level and the chroma centre:
// in the first row ro is within rounding of 16 x 76605 + 128 x 105048 = 14671824. The full-range
// rows have a luma gain of exactly 1 and only the chroma part in their offsets.
const Matrix kMatrices[] = {
    {0, 76605, 105048, 53510, 132796, 25788, 14671780, 8924535, 18223517},
    {kColorConvFullRange, 65536, 91881, 46802, 116130, 22554, 11760828, 8877496, 14864613},
    {kColorConvBt709, 76605, 117952, 35062, 138982, 14031, 16323497, 5058226, 19015401},
    {kColorConvBt709 | kColorConvFullRange, 65536, 103206, 30677, 121609, 12275, 13210380, 5497894,
     15565901},
};

// Rounds to the nearest level first and limits afterwards, so 255.99 becomes 256 and then 255.
int Clamp(double v) {
    long r = std::lround(v);
    return r < 0 ? 0 : (r > 255 ? 255 : static_cast<int>(r));
}

// Smooth legal-range content (triangle waves): neighbouring samples differ
// by at most one, so where two samplers pick neighbouring pixels the
// results stay close.
uint8_t Tri(int32_t t, int32_t lo, int32_t span) {
    // The wave climbs from lo to lo + span and comes back, with a period of 2 x span. With lo 16
    // and span 219, t = 219 gives 235 and t = 220 gives 234. t must not be negative, because %
    // keeps the sign.
    int32_t v = t % (2 * span);
    return static_cast<uint8_t>(lo + (v > span ? 2 * span - v : v));
}

void FillSmooth(Picture& p) {
    for (int32_t y = 0; y < p.h; ++y)
        for (int32_t x = 0; x < p.w; ++x) p.Row(0, y)[x] = Tri(x / 8 + y / 6, 16, 219);
    // The two chroma planes swap their slopes, so U and V differ over most of the picture and an
    // exchange of the two would show.
    for (int k = 1; k < 3; ++k)
        for (int32_t y = 0; y < p.Rows(k); ++y)
            for (int32_t x = 0; x < p.RowBytes(k); ++x)
                p.Row(k, y)[x] = Tri(k == 1 ? x / 12 + y / 16 : y / 12 + x / 16, 16, 224);
}

int32_t Convert(Picture& dst, const Picture& src, int32_t alignment = 256) {
    ColorConvFormat d = dst.Format(), s = src.Format();
    ColorConvParam p{};
    p.sampling = 1;
    p.alignment = alignment;
    ColorConvHandle* h = nullptr;
    int32_t err = ColorConvCreate(&d, &s, &p, &h);
    // A failed create returns before there is a handle to use; after a successful one the handle
    // is destroyed whether or not the conversion worked.
    if (err) return err;
    err = ColorConvConvert(h, dst.Planes(), nullptr, dst.pitch, src.CPlanes(), src.pitch);
    ColorConvDestroy(h);
    return err;
}

TEST(ColorConvAccuracy, MatchesExactFormula) {
    for (const Matrix& m : kMatrices) {
        // The destination stays 320 x 240 while the source grows with scale, so 2 makes the
        // converter halve the picture.
        for (int32_t scale : {1, 2}) {
            Picture src(kColorConvI420 | m.space, 320 * scale, 240 * scale);
            src.Randomise(7 + scale);
            Picture dst(kColorConvBgrx32, 320, 240);
            ASSERT_EQ(Convert(dst, src), 0);
            int worst = 0;
            for (int32_t y = 0; y < 240; ++y)
                for (int32_t x = 0; x < 320; ++x) {
                    // Halving is expected to pick one pixel, not to average. At scale 2,
                    // destination (5, 3) reads luma (10, 6) and chroma (5, 3); at scale 1 it reads
                    // luma (5, 3) and chroma (2, 1).
                    int32_t sy = y * scale, sx = x * scale;
                    double Y = src.Row(0, sy)[sx], U = src.Row(1, sy / 2)[sx / 2],
                           V = src.Row(2, sy / 2)[sx / 2];
                    int r = Clamp((m.yg * Y + m.vr * V - m.ro) / 65536);
                    int g = Clamp((m.yg * Y - m.vg * V - m.ug * U + m.go) / 65536);
                    int b = Clamp((m.yg * Y + m.ub * U - m.bo) / 65536);
                    const uint8_t* p = dst.Row(0, y) + 4 * x;
                    worst = std::max(
                        {worst, std::abs(p[0] - b), std::abs(p[1] - g), std::abs(p[2] - r)});
                    // The fourth byte gets no tolerance: it must be exactly 0.
                    ASSERT_EQ(p[3], 0);
                }
            EXPECT_LE(worst, 1) << "space " << m.space << " scale " << scale;
        }
    }
}

// Brightness, contrast and saturation: saturation scales chroma around 128,
// contrast scales the result around level 128, brightness adds Yg x b.
TEST(ColorConvAccuracy, LevelsMatchExactFormula) {
    struct Levels {
        int32_t b, c, s;
    } levels[] = {{20, 0, 0}, {0, 40, 0}, {0, 0, -60}, {-30, -50, 70}, {10, 100, 100}};
    const Matrix& m = kMatrices[0];
    // I444 has chroma at full resolution, so every pixel finds its U and V at its own position and
    // no sampling choice affects the result.
    Picture src(kColorConvI444, 64, 64);
    src.Randomise(21);
    for (const Levels& l : levels) {
        Picture dst(kColorConvBgrx32, 64, 64);
        ColorConvFormat d = dst.Format(), sf = src.Format();
        ColorConvParam p{};
        p.sampling = 1;
        p.brightness = l.b, p.contrast = l.c, p.saturation = l.s;
        ColorConvHandle* h = nullptr;
        ASSERT_EQ(ColorConvCreate(&d, &sf, &p, &h), 0);
        ASSERT_EQ(ColorConvConvert(h, dst.Planes(), nullptr, dst.pitch, src.CPlanes(), src.pitch),
                  0);
        ColorConvDestroy(h);
        // Positive settings count double the negative ones: 40 gives (256 + 160) / 256 = 1.625,
        // while -50 is first halved to -25 and gives 156 / 256 = 0.61.
        double C = (256 + 4 * (l.c >= 0 ? l.c : l.c >> 1)) / 256.0;
        double S = (256 + 4 * (l.s >= 0 ? l.s : l.s >> 1)) / 256.0;
        int worst = 0;
        for (int32_t y = 0; y < 64; ++y)
            for (int32_t x = 0; x < 64; ++x) {
                double Y = src.Row(0, y)[x], U = 128 + S * (src.Row(1, y)[x] - 128),
                       V = 128 + S * (src.Row(2, y)[x] - 128), B = m.yg * l.b;
                // Brightness goes in before contrast, so contrast scales it too, and limiting
                // comes last. With contrast 40 and no brightness, level 200 becomes 1.625 x 72 +
                // 128 = 245.
                auto level = [&](double v) { return Clamp(C * ((v + B) / 65536 - 128) + 128); };
                int r = level(m.yg * Y + m.vr * V - m.ro);
                int g = level(m.yg * Y - m.vg * V - m.ug * U + m.go);
                int b = level(m.yg * Y + m.ub * U - m.bo);
                const uint8_t* q = dst.Row(0, y) + 4 * x;
                worst =
                    std::max({worst, std::abs(q[0] - b), std::abs(q[1] - g), std::abs(q[2] - r)});
            }
        EXPECT_LE(worst, 1) << l.b << "/" << l.c << "/" << l.s;
    }
}

TEST(ColorConvAccuracy, MatchesLibswscaleOnLegalRange) {
    for (int32_t scale : {1, 2}) {
        Picture src(kColorConvI420, 320 * scale, 240 * scale);
        FillSmooth(src);
        Picture dst(kColorConvBgrx32, 320, 240);
        ASSERT_EQ(Convert(dst, src), 0);

        // SWS_POINT takes single pixels without blending, as the converter is expected to, and
        // BGR0 has the same byte order as the destination. No colourspace is set, so libswscale's
        // default limited-range BT.601 applies, which is why the source carries no matrix flags.
        SwsContext* sws = sws_getContext(
            src.w, src.h, AV_PIX_FMT_YUV420P, 320, 240, AV_PIX_FMT_BGR0,
            SWS_POINT | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr);
        ASSERT_NE(sws, nullptr);
        std::vector<uint8_t> ref(320 * 240 * 4);
        uint8_t* refPlanes[4] = {ref.data(), nullptr, nullptr, nullptr};
        int refPitch[4] = {320 * 4, 0, 0, 0};
        const uint8_t* srcPlanes[4] = {src.plane[0], src.plane[1], src.plane[2], nullptr};
        int srcPitch[4] = {src.pitch[0], src.pitch[1], src.pitch[2], 0};
        sws_scale(sws, srcPlanes, srcPitch, 0, src.h, refPlanes, refPitch);
        sws_freeContext(sws);

        int worst = 0;
        for (int32_t y = 0; y < 240; ++y)
            for (int32_t x = 0; x < 320; ++x)
                for (int i = 0; i < 3; ++i) {
                    int diff = std::abs(dst.Row(0, y)[4 * x + i] - ref[(y * 320 + x) * 4 + i]);
                    worst = std::max(worst, diff);
                }
        // One luma step is worth 76605 / 65536 = 1.17 levels, so a sampler landing on the
        // neighbouring pixel needs more room than the exact formula does.
        EXPECT_LE(worst, 2) << "scale " << scale;
    }
}

}  // namespace
