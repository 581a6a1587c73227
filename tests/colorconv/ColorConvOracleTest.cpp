// A sample of kernel rows of every group against an oracle written here:
// sample positions from the rows' own rules and colours from the BT.601
// studio-range matrices in double precision. The row's loop and the general
// kernel run with that row's rule both have to match it, so a rule wrong in
// both fails.

#include <gtest/gtest.h>

#include <functional>

#include "colorconv/ColorConvContext.h"
#include "tests/colorconv/Oracle.h"
#include "tests/colorconv/Picture.h"

namespace {

using cctest::Picture;

using cctest::ToRgb;
using cctest::ToU;
using cctest::ToV;
using cctest::ToY;

// One expected byte: plane, row, byte, value and how far the converter may be
// from it (the tables' 16.16 rounding, or a channel's narrowing).
using Check = std::function<void(int plane, int32_t row, int32_t byte, double want, double tol)>;

struct Row {
    const char* name;
    uint32_t dst, src;
    int32_t sw, sh, dw, dh, alignment;
    std::function<void(Picture& s, const Check& expect)> oracle;
};

uint8_t At(Picture& p, int k, int32_t row, int32_t byte) {
    return p.Row(k, row)[byte];
}

std::vector<Row> Rows() {
    std::vector<Row> v;
    // 32-bit RGB to Y0 U Y1 V: Y0, U of the pair's first pixel, Y1, V of its second.
    v.push_back({"BGRX->YUYV", kColorConvYuyv, kColorConvBgrx32, 32, 16, 32, 16, 3,
                 [](Picture& s, const Check& ex) {
                     for (int32_t y = 0; y < 16; ++y)
                         for (int32_t x = 0; x < 32; ++x) {
                             const uint8_t* p = s.Row(0, y) + 4 * x;
                             int b = p[0], g = p[1], r = p[2];
                             ex(0, y, 2 * x, ToY(r, g, b), 1.01);
                             ex(0, y, 2 * x + 1, x & 1 ? ToV(r, g, b) : ToU(r, g, b), 1.01);
                         }
                 }});
    // Y0 U Y1 V to 32-bit RGB: the pair's chroma serves both pixels.
    v.push_back({"YUYV->BGRX", kColorConvBgrx32, kColorConvYuyv, 32, 16, 32, 16, 3,
                 [](Picture& s, const Check& ex) {
                     for (int32_t y = 0; y < 16; ++y)
                         for (int32_t x = 0; x < 32; ++x) {
                             const uint8_t* q = s.Row(0, y) + 4 * (x / 2);
                             int r, g, b;
                             ToRgb(q[2 * (x & 1)], q[1], q[3], &r, &g, &b);
                             ex(0, y, 4 * x, b, 1.01), ex(0, y, 4 * x + 1, g, 1.01);
                             ex(0, y, 4 * x + 2, r, 1.01), ex(0, y, 4 * x + 3, 0, 0);
                         }
                 }});
    // Nearest I420 halving: luma (2x, 2y), chroma (x, y) of the source chroma.
    v.push_back({"I420 halving", kColorConvI420, kColorConvI420, 64, 32, 32, 16, 3,
                 [](Picture& s, const Check& ex) {
                     for (int32_t y = 0; y < 16; ++y)
                         for (int32_t x = 0; x < 32; ++x) {
                             ex(0, y, x, At(s, 0, 2 * y, 2 * x), 0);
                             if (!(x & 1) && !(y & 1)) {
                                 ex(1, y / 2, x / 2, At(s, 1, y, x), 0);
                                 ex(2, y / 2, x / 2, At(s, 2, y, x), 0);
                             }
                         }
                 }});
    // V-first semi-planar into I420: U is the second byte of the covering pair.
    v.push_back({"NV21->I420", kColorConvI420, kColorConvNv21, 32, 16, 32, 16, 1,
                 [](Picture& s, const Check& ex) {
                     for (int32_t y = 0; y < 16; ++y)
                         for (int32_t x = 0; x < 32; ++x) ex(0, y, x, At(s, 0, y, x), 0);
                     for (int32_t y = 0; y < 8; ++y)
                         for (int32_t x = 0; x < 16; ++x) {
                             ex(1, y, x, At(s, 1, y, 2 * x + 1), 0);
                             ex(2, y, x, At(s, 1, y, 2 * x), 0);
                         }
                 }});
    // Planar into U-first semi-planar: the chroma of each block's top-left pixel.
    v.push_back({"I444->NV12", kColorConvNv12, kColorConvI444, 32, 16, 32, 16, 3,
                 [](Picture& s, const Check& ex) {
                     for (int32_t y = 0; y < 8; ++y)
                         for (int32_t x = 0; x < 16; ++x) {
                             ex(1, y, 2 * x, At(s, 1, 2 * y, 2 * x), 0);
                             ex(1, y, 2 * x + 1, At(s, 2, 2 * y, 2 * x), 0);
                         }
                 }});
    // Planar into packed 4:2:2 at 1:1, quad kernel: rows 2j and 2j + 1 carry
    // the chroma of (j, k).
    v.push_back({"I420->YUYV", kColorConvYuyv, kColorConvI420, 32, 16, 32, 16, 3,
                 [](Picture& s, const Check& ex) {
                     for (int32_t y = 0; y < 16; ++y)
                         for (int32_t k = 0; k < 16; ++k) {
                             ex(0, y, 4 * k, At(s, 0, y, 2 * k), 0);
                             ex(0, y, 4 * k + 1, At(s, 1, y / 2, k), 0);
                             ex(0, y, 4 * k + 2, At(s, 0, y, 2 * k + 1), 0);
                             ex(0, y, 4 * k + 3, At(s, 2, y / 2, k), 0);
                         }
                 }});
    // 24-bit B, G, R into packed 4:2:2 (quad): the pair's first pixel gives
    // both chroma samples.
    v.push_back({"BGR24->YUYV", kColorConvYuyv, kColorConvBgr24, 32, 16, 32, 16, 3,
                 [](Picture& s, const Check& ex) {
                     for (int32_t y = 0; y < 16; ++y)
                         for (int32_t x = 0; x < 32; x += 2) {
                             const uint8_t* p = s.Row(0, y) + 3 * x;
                             ex(0, y, 2 * x, ToY(p[2], p[1], p[0]), 1.01);
                             ex(0, y, 2 * x + 1, ToU(p[2], p[1], p[0]), 1.01);
                             ex(0, y, 2 * x + 2, ToY(p[5], p[4], p[3]), 1.01);
                             ex(0, y, 2 * x + 3, ToV(p[2], p[1], p[0]), 1.01);
                         }
                 }});
    // YUV into RGB565: each 2 x 2 block with its chroma, channels truncated.
    v.push_back({"I420->RGB565", kColorConvRgb565, kColorConvI420, 32, 16, 32, 16, 3,
                 [](Picture& s, const Check& ex) {
                     for (int32_t y = 0; y < 16; ++y)
                         for (int32_t x = 0; x < 32; ++x) {
                             int r, g, b;
                             ToRgb(At(s, 0, y, x), At(s, 1, y / 2, x / 2), At(s, 2, y / 2, x / 2),
                                   &r, &g, &b);
                             // Checked field by field through a decoded pixel: see below.
                             ex(-1, y, x, (r >> 3) * 2048 + (g >> 2) * 32 + (b >> 3), 0);
                         }
                 }});
    // RGB565 into I420 at 1:1: each block's chroma from its bottom-right pixel.
    v.push_back({"RGB565->I420", kColorConvI420, kColorConvRgb565, 32, 16, 32, 16, 3,
                 [](Picture& s, const Check& ex) {
                     auto rgb = [&](int32_t x, int32_t y, int* r, int* g, int* b) {
                         const uint8_t* p = s.Row(0, y) + 2 * x;
                         int w = p[0] | p[1] << 8;
                         *r = (w >> 11) << 3, *g = ((w >> 5) & 63) << 2, *b = (w & 31) << 3;
                     };
                     for (int32_t y = 0; y < 16; ++y)
                         for (int32_t x = 0; x < 32; ++x) {
                             int r, g, b;
                             rgb(x, y, &r, &g, &b);
                             ex(0, y, x, ToY(r, g, b), 1.01);
                             if ((x & 1) && (y & 1)) {
                                 ex(1, y / 2, x / 2, ToU(r, g, b), 1.01);
                                 ex(2, y / 2, x / 2, ToV(r, g, b), 1.01);
                             }
                         }
                 }});
    // 24-bit into RGB565: truncation of each byte.
    v.push_back({"BGR24->RGB565", kColorConvRgb565, kColorConvBgr24, 32, 16, 32, 16, 3,
                 [](Picture& s, const Check& ex) {
                     for (int32_t y = 0; y < 16; ++y)
                         for (int32_t x = 0; x < 32; ++x) {
                             const uint8_t* p = s.Row(0, y) + 3 * x;
                             ex(-1, y, x, (p[2] >> 3) * 2048 + (p[1] >> 2) * 32 + (p[0] >> 3), 0);
                         }
                 }});
    return v;
}

TEST(ColorConvOracle, SampleRowsOfEveryGroup) {
    for (const Row& row : Rows()) {
        Picture src(row.src, row.sw, row.sh);
        src.Randomise(11, 16, 235);
        for (bool general : {false, true}) {
            Picture dst(row.dst, row.dw, row.dh);
            ColorConvFormat d = dst.Format(), s = src.Format();
            ColorConvParam p{};
            p.sampling = 1;
            p.alignment = row.alignment;
            ColorConvHandle* h = nullptr;
            ASSERT_EQ(ColorConvCreate(&d, &s, &p, &h), 0) << row.name;
            ColorConvSetReference(h, general);
            ASSERT_EQ(
                ColorConvConvert(h, dst.Planes(), nullptr, dst.pitch, src.CPlanes(), src.pitch), 0);
            ColorConvDestroy(h);
            ASSERT_TRUE(dst.GuardsIntact()) << row.name;
            int bad = 0;
            row.oracle(src, [&](int k, int32_t y, int32_t x, double want, double tol) {
                double got;
                if (k < 0) {  // a 16-bit pixel, compared field by field
                    const uint8_t* q = dst.Row(0, y) + 2 * x;
                    int gw = q[0] | q[1] << 8, ww = static_cast<int>(want);
                    bool ok = std::abs((gw >> 11) - (ww >> 11)) <= 1 &&
                              std::abs(((gw >> 5) & 63) - ((ww >> 5) & 63)) <= 1 &&
                              std::abs((gw & 31) - (ww & 31)) <= 1;
                    if (!ok && bad++ < 3)
                        ADD_FAILURE() << row.name << (general ? " (general)" : "") << " pixel " << x
                                      << "," << y << ": " << gw << " want " << ww;
                    return;
                }
                got = dst.Row(k, y)[x];
                if (std::abs(got - want) > tol && bad++ < 3)
                    ADD_FAILURE() << row.name << (general ? " (general)" : "") << " plane " << k
                                  << " row " << y << " byte " << x << ": " << got << " want "
                                  << want;
            });
            EXPECT_EQ(bad, 0) << row.name << (general ? " (general)" : "");
        }
    }
}

}  // namespace
