// The I420 to 32-bit RGB vector rows against the C++ rows for every luma,
// U and V value together (2^24 pixels per table), and the carry offsets the
// vector rows' chroma terms rest on.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "colorconv/ColorConvContext.h"

namespace {

struct SpaceAndLevels {
    uint32_t space;
    int32_t brightness, contrast, saturation;
};
// The player's levels (studio and full range, both matrices) and extremes.
const SpaceAndLevels kExhaustive[] = {
    {0, 0, 0, 0},
    {kColorConvFullRange, 0, 0, 0},
    {kColorConvBt709, 0, 0, 0},
    {0x3000, 0, 0, 0},
};

// The terms with each chroma term's carry worked out by the rows, as the
// set-up leaves them when some term has no carry offset.
ColorConvRgbTerms CarryForm(const ColorConvContext& c) {
    ColorConvRgbTerms k = c.terms;
    const int32_t as[4] = {c.linear.bt, 0, c.linear.rt, c.linear.gt};
    for (int j = 0; j < 4; ++j) {
        const uint32_t a16 = static_cast<uint32_t>(as[j]) << 4;
        k.ke[j] = static_cast<uint16_t>(~a16);
        k.ah[j] = static_cast<uint16_t>((a16 >> 16) + 1);
    }
    k.ah[kTermUHigh] = static_cast<uint16_t>(k.ah[kTermUHigh] + k.yAh);
    k.ah[kTermVHigh] = static_cast<uint16_t>(k.ah[kTermVHigh] + k.yAh);
    k.offsets = false;
    return k;
}

// Rows under test: a table's entries with one set of terms.
struct RowsWithTerms {
    const ColorConvRows* rows;
    ColorConvRgbTerms terms;
    std::string what;
};

// Every (Y, U, V): one call per U, pixel x of 65536 taking luma x mod 256
// and V x / 256, through the 2:1 entry (each pixel its own chroma sample) and
// the 1:1 one (pixels 2j and 2j + 1 sharing chroma j, both rows alike), each
// against the C++ row's bytes for that U.
void ExpectEveryPixelExact(const std::vector<RowsWithTerms>& all) {
    const ColorConvRows& ref = ColorConvRowsFor(0);
    constexpr int32_t kW = 65536;
    std::vector<uint8_t> luma2(2 * kW), luma(kW), v2(kW / 2), v(kW), u(kW);
    for (int32_t x = 0; x < kW; ++x) {
        luma2[2 * x] = luma2[2 * x + 1] = luma[x] = static_cast<uint8_t>(x);
        v[x] = static_cast<uint8_t>(x >> 8);
    }
    for (int32_t j = 0; j < kW / 2; ++j) v2[j] = static_cast<uint8_t>(j >> 7);
    std::vector<uint8_t> half(4 * kW), two(4 * kW), mine(4 * kW);
    for (int32_t cb = 0; cb < 256; ++cb) {
        std::fill(u.begin(), u.end(), static_cast<uint8_t>(cb));
        // Both rows of a pair are the same luma row into the same
        // destination row: the row written last must still be exact.
        const ColorConvI420Band sHalf{luma2.data(), u.data(), v.data(), half.data(), 0, 0, 0, 0};
        const ColorConvI420Band sTwo{luma.data(), u.data(), v2.data(), two.data(), 0, 0, 0, 0};
        ref.i420ToBgrxHalf(sHalf, kW, 1, 2 * kW, all[0].terms);
        ref.i420ToRgbx2(sTwo, kW, 1, all[0].terms);
        for (const RowsWithTerms& r : all) {
            ColorConvI420Band mHalf = sHalf, mTwo = sTwo;
            mHalf.d = mTwo.d = mine.data();
            r.rows->i420ToBgrxHalf(mHalf, kW, 1, 2 * kW, r.terms);
            ASSERT_TRUE(mine == half) << r.what << ", 2:1, U " << cb;
            r.rows->i420ToRgbx2(mTwo, kW, 1, r.terms);
            ASSERT_TRUE(mine == two) << r.what << ", 1:1, U " << cb;
        }
    }
}

TEST(I420RgbExact, EveryLumaAndChromaValueAtEveryLevel) {
    for (const SpaceAndLevels& l : kExhaustive) {
        ColorConvFormat d{kColorConvBgrx32, 64, 64, nullptr};
        ColorConvFormat s{kColorConvI420 | l.space, 64, 64, nullptr};
        ColorConvParam p{};
        p.sampling = 1, p.alignment = 256;
        p.brightness = l.brightness, p.contrast = l.contrast, p.saturation = l.saturation;
        ColorConvHandle* h = nullptr;
        ASSERT_EQ(ColorConvCreate(&d, &s, &p, &h), 0);
        const ColorConvContext& c = *h->part[0]->ctx;
        const std::string what = "space " + std::to_string(l.space) + " levels " +
                                 std::to_string(l.brightness) + "/" + std::to_string(l.contrast) +
                                 "/" + std::to_string(l.saturation);
        ASSERT_GT(c.rows->level, 0) << what << ": no vector rows";
        // The default levels keep their offsets (the faster rows).
        if (!l.brightness && !l.contrast && !l.saturation) {
            EXPECT_TRUE(c.terms.offsets) << what;
        }
        // Each distinct vector table: SSE2, AVX2 and, where the machine has
        // them, the 512-bit rows; and the AVX2 rows in the carry form.
        std::vector<RowsWithTerms> all;
        const ColorConvRows* last = &ColorConvRowsFor(0);
        for (int32_t level = 1; level <= kColorConvWideRows; ++level) {
            const ColorConvRows& rows = ColorConvRowsFor(level);
            if (rows.i420ToBgrxHalf == last->i420ToBgrxHalf) continue;
            last = &rows;
            all.push_back({&rows, c.terms, what + ", table " + std::to_string(level)});
            if (level == 3) all.push_back({&rows, CarryForm(c), what + ", carried"});
        }
        ExpectEveryPixelExact(all);
        ColorConvDestroy(h);
    }
}

// Both forms of the terms through whole bands: one and three row pairs
// (three rows at 2:1), widths around the vector widths, odd ones among them,
// and 2:1 luma readable only up to the last pixel's byte, between guards.
TEST(I420RgbExact, BothTermFormsOverBandsAndWidths) {
    ColorConvFormat d{kColorConvBgrx32, 64, 64, nullptr}, s{kColorConvI420, 64, 64, nullptr};
    ColorConvParam p{};
    p.sampling = 1, p.alignment = 256;
    ColorConvHandle* h = nullptr;
    ASSERT_EQ(ColorConvCreate(&d, &s, &p, &h), 0);
    const ColorConvContext& c = *h->part[0]->ctx;
    const ColorConvRgbTerms forms[] = {c.terms, CarryForm(c)};
    const ColorConvRows& ref = ColorConvRowsFor(0);
    constexpr ptrdiff_t kPitch = 1500;
    std::mt19937 rng(5);
    std::vector<uint8_t> ys(6 * kPitch), us(3 * kPitch), vs(3 * kPitch);
    for (auto* plane : {&ys, &us, &vs})
        for (uint8_t& b : *plane) b = static_cast<uint8_t>(rng());
    for (int32_t level = 1; level <= kColorConvWideRows; ++level) {
        const ColorConvRows& rows = ColorConvRowsFor(level);
        for (const ColorConvRgbTerms& k : forms)
            for (int32_t width : {1, 15, 16, 17, 31, 33, 63, 64, 65, 97, 130, 321, 700})
                for (int32_t count : {1, 3}) {
                    const ptrdiff_t dPitch = 4 * width + 12;
                    std::vector<uint8_t> a(2 * count * dPitch, 0xA5), b = a;
                    rows.i420ToBgrx2(
                        {ys.data(), us.data(), vs.data(), a.data(), kPitch, kPitch, kPitch, dPitch},
                        width, count, k);
                    ref.i420ToBgrx2(
                        {ys.data(), us.data(), vs.data(), b.data(), kPitch, kPitch, kPitch, dPitch},
                        width, count, k);
                    ASSERT_EQ(a, b) << "1:1, level " << level << " offsets " << k.offsets
                                    << " width " << width << " pairs " << count;
                    for (int32_t readable : {2 * width - 1, 2 * width}) {
                        std::fill(a.begin(), a.end(), 0xA5), std::fill(b.begin(), b.end(), 0xA5);
                        const ColorConvI420Band sa{ys.data(),  us.data(), vs.data(), a.data(),
                                                   2 * kPitch, kPitch,    kPitch,    dPitch};
                        ColorConvI420Band sb = sa;
                        sb.d = b.data();
                        rows.i420ToRgbxHalf(sa, width, count, readable, k);
                        ref.i420ToRgbxHalf(sb, width, count, readable, k);
                        ASSERT_EQ(a, b) << "2:1, level " << level << " offsets " << k.offsets
                                        << " width " << width << " rows " << count;
                    }
                }
    }
    ColorConvDestroy(h);
}

// The offset's defining property for every c, on low halves and
// multipliers with few and many low zero bits, edges included; where none
// is found (rare), none may exist among all offsets either.
TEST(I420RgbExact, CarryOffsetsMatchTheCarryForEverySample) {
    std::mt19937 rng(11);
    std::vector<std::pair<uint16_t, uint16_t>> cases = {
        {0, 0},     {65535, 0},     {0, 1},        {65535, 1}, {65535, 65535},
        {0, 32768}, {32767, 32768}, {12345, 4096}, {1, 65535}, {14168, 7085}};
    for (int i = 0; i < 4000; ++i) {
        const uint16_t kl = static_cast<uint16_t>(rng() >> (rng() % 16));
        cases.push_back({static_cast<uint16_t>(rng()), kl});
    }
    for (const auto& [al, kl] : cases) {
        auto exact = [&, al = al, kl = kl](uint32_t e) {
            const uint32_t m = (e * kl) >> 16;
            for (uint32_t c = 0; c < 256; ++c)
                if (((c + e) * kl >> 16) - m != (al + c * kl) >> 16) return false;
            return true;
        };
        const int32_t e = ColorConvCarryOffset(al, kl);
        if (e >= 0) {
            EXPECT_LE(e, 65535 - 255) << al << " " << kl;
            EXPECT_TRUE(exact(static_cast<uint32_t>(e))) << al << " " << kl;
        } else {
            for (uint32_t any = 0; any <= 65535 - 255; ++any)
                ASSERT_FALSE(exact(any)) << "missed " << any << " for " << al << " " << kl;
        }
    }
}

}  // namespace
