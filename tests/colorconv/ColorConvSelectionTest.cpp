// Selection: every row of the kernel groups converts its bands with a loop of
// its own; none falls through to the general kernel, with vector kernels or
// without.

#include <gtest/gtest.h>

#include "colorconv/ColorConvContext.h"
#include "tests/colorconv/Picture.h"

namespace {

using cctest::Picture;

// One conversion to run: its label for failure messages, the two format codes, the two sizes and
// the settings copied into ColorConvParam. Rows are filled by position, so changing the order of
// the fields would silently shift the meaning of the numbers in both tables below.
struct Row {
    const char* name;
    // The destination code stands before the source code, the reverse of the labels: "NV21->I420"
    // is written as kColorConvI420, kColorConvNv21.
    uint32_t dst, src;
    // The sizes run the other way from the formats: source width and height first, then the
    // destination's. In the tables an odd rotation goes with exchanged axes, so a 240x320 source
    // under rotation 5 fills 320x240 at 1:1, and 480x640 under rotation 3 is a 2:1 reduction. The
    // rows labelled bilinear have sampling 2 and the others 1.
    int32_t sw, sh, dw, dh, rotation, alignment, sampling, dither;
};

// One conversion per row, in the geometry that selects it.
const Row kRows[] = {
    {"I420->BGRX 1:1", kColorConvBgrx32, kColorConvI420, 320, 240, 320, 240, 0, 256, 1, 0},
    {"I420->BGRX halved", kColorConvBgrx32, kColorConvI420, 640, 480, 320, 240, 0, 256, 1, 0},
    {"I420->BGRX scaled", kColorConvBgrx32, kColorConvI420, 333, 171, 320, 240, 0, 256, 1, 0},
    {"BGR24->I420", kColorConvI420, kColorConvBgr24, 640, 480, 640, 480, 0, 256, 1, 0},
    {"NV21->I420", kColorConvI420, kColorConvNv21, 640, 480, 640, 480, 0, 256, 1, 0},
    {"I420->NV12", kColorConvNv12, kColorConvI420, 640, 480, 640, 480, 0, 256, 1, 0},
    {"I420->RGB565", kColorConvRgb565, kColorConvI420, 640, 480, 640, 480, 0, 256, 1, 0},
    {"RGB565->I420", kColorConvI420, kColorConvRgb565, 640, 480, 640, 480, 0, 256, 1, 0},
    {"I420 halved", kColorConvI420, kColorConvI420, 640, 480, 320, 240, 0, 256, 1, 0},
    {"BGRX->YUYV 1:1 upright", kColorConvYuyv, kColorConvBgrx32, 320, 240, 320, 240, 0, 3, 1, 0},
    {"I420->YUYV 1:1 quad", kColorConvYuyv, kColorConvI420, 320, 240, 320, 240, 0, 3, 1, 0},
    {"I420->BGRX 320x240 1:1", kColorConvBgrx32, kColorConvI420, 320, 240, 320, 240, 0, 256, 1, 0},
    {"I420->BGRX 640x480 to 320x240", kColorConvBgrx32, kColorConvI420, 640, 480, 320, 240, 0, 256,
     1, 0},
    {"I420->BGRX 333x171 to 320x240", kColorConvBgrx32, kColorConvI420, 333, 171, 320, 240, 0, 256,
     1, 0},
    {"BGR24->I420 640x480", kColorConvI420, kColorConvBgr24, 640, 480, 640, 480, 0, 256, 1, 0},
    {"NV21->I420 640x480", kColorConvI420, kColorConvNv21, 640, 480, 640, 480, 0, 256, 1, 0},
    {"I420->NV12 640x480", kColorConvNv12, kColorConvI420, 640, 480, 640, 480, 0, 256, 1, 0},
    {"I420->RGB565 640x480", kColorConvRgb565, kColorConvI420, 640, 480, 640, 480, 0, 256, 1, 0},
    {"RGB565->I420 640x480", kColorConvI420, kColorConvRgb565, 640, 480, 640, 480, 0, 256, 1, 0},
    {"I420 640x480 -> I420 320x240", kColorConvI420, kColorConvI420, 640, 480, 320, 240, 0, 256, 1,
     0},
    {"BGRX->YUYV 1:1 upright", kColorConvYuyv, kColorConvBgrx32, 320, 240, 320, 240, 0, 3, 1, 0},
    {"I420->YUYV 1:1 quad", kColorConvYuyv, kColorConvI420, 320, 240, 320, 240, 0, 3, 1, 0},
    {"BGRX->YUYV 1:1 turned", kColorConvYuyv, kColorConvBgrx32, 240, 320, 320, 240, 3, 3, 1, 0},
    {"BGRX->YUYV 1:1 half turn", kColorConvYuyv, kColorConvBgrx32, 320, 240, 320, 240, 6, 3, 1, 0},
    {"BGRX->YUYV 1:1 other quarter turn", kColorConvYuyv, kColorConvBgrx32, 240, 320, 320, 240, 5,
     3, 1, 0},
    {"YUYV->BGRX 1:1 upright", kColorConvBgrx32, kColorConvYuyv, 320, 240, 320, 240, 0, 3, 1, 0},
    {"I420->I422 1:1 turned", kColorConvI422, kColorConvI420, 240, 320, 320, 240, 3, 3, 1, 0},
    {"I420->I422 nearest upright", kColorConvI422, kColorConvI420, 640, 480, 320, 240, 0, 3, 1, 0},
    {"I420->I420V nearest turned", 0x50000801u, kColorConvI420, 480, 640, 320, 240, 3, 3, 1, 0},
    {"I420->I420 1:1 copy", kColorConvI420, kColorConvI420, 320, 240, 320, 240, 0, 1, 1, 0},
    {"I420 nearest 2x2", kColorConvI420, kColorConvI420, 640, 480, 480, 360, 0, 3, 1, 0},
    {"I420 bilinear", kColorConvI420, kColorConvI420, 640, 480, 480, 360, 0, 2, 2, 0},
    {"I422 1:1 copy", kColorConvI422, kColorConvI422, 320, 240, 320, 240, 0, 3, 1, 0},
    {"I422 nearest", kColorConvI422, kColorConvI422, 640, 480, 480, 360, 0, 3, 1, 0},
    {"I422 bilinear", kColorConvI422, kColorConvI422, 640, 480, 480, 360, 0, 2, 2, 0},
    {"I420V nearest", 0x50000801u, 0x50000801u, 640, 480, 480, 360, 0, 3, 1, 0},
    {"I420V bilinear", 0x50000801u, 0x50000801u, 640, 480, 480, 360, 0, 2, 2, 0},
    {"I444 nearest", kColorConvI444, kColorConvI444, 640, 480, 480, 360, 0, 3, 1, 0},
    {"I444 bilinear", kColorConvI444, kColorConvI444, 640, 480, 480, 360, 0, 2, 2, 0},
    {"I422->I420 1:1 any alignment", kColorConvI420, kColorConvI422, 320, 240, 320, 240, 0, 1, 1,
     0},
    {"I420->I420V 1:1 flipped", 0x50000801u, kColorConvI420, 320, 240, 320, 240, 4, 1, 1, 0},
    {"I444 1:1 copy by fours", kColorConvI444, kColorConvI444, 320, 240, 320, 240, 0, 3, 1, 0},
    {"I420 1:1 copy any alignment", kColorConvI420, kColorConvI420, 320, 240, 320, 240, 0, 2, 1, 0},
    {"NV21->I420 quarter turn 4x4", kColorConvI420, kColorConvNv21, 240, 320, 320, 240, 5, 3, 1, 0},
    {"NV21->I420 quarter turn 2x2", kColorConvI420, kColorConvNv21, 240, 320, 320, 240, 5, 2, 1, 0},
    {"NV21->I420 1:1 upright", kColorConvI420, kColorConvNv21, 320, 240, 320, 240, 0, 3, 1, 0},
    {"NV21->I420 scaled by fours", kColorConvI420, kColorConvNv21, 640, 480, 320, 240, 0, 3, 1, 0},
    {"NV21->I420 scaled any alignment", kColorConvI420, kColorConvNv21, 640, 480, 320, 240, 0, 1, 1,
     0},
    {"YUYV->I420 1:1", kColorConvI420, kColorConvYuyv, 320, 240, 320, 240, 0, 3, 1, 0},
    {"NV16->I420 1:1", kColorConvI420, kColorConvNv16, 320, 240, 320, 240, 0, 3, 1, 0},
    {"NV16 1:1 mirrored", kColorConvNv16, kColorConvNv16, 320, 240, 320, 240, 2, 3, 1, 0},
    {"NV16 1:1 half turn", kColorConvNv16, kColorConvNv16, 320, 240, 320, 240, 6, 3, 1, 0},
    {"NV16 1:1 mirrored quarter turn", kColorConvNv16, kColorConvNv16, 240, 320, 320, 240, 3, 3, 1,
     0},
    {"NV16 1:1 flipped", kColorConvNv16, kColorConvNv16, 320, 240, 320, 240, 4, 3, 1, 0},
    {"NV16 1:1 quarter turn", kColorConvNv16, kColorConvNv16, 240, 320, 320, 240, 5, 3, 1, 0},
    {"NV16 scaled copy", kColorConvNv16, kColorConvNv16, 640, 480, 320, 240, 0, 3, 1, 0},
    {"I420->NV12 1:1 rows", kColorConvNv12, kColorConvI420, 320, 240, 320, 240, 0, 3, 1, 0},
    {"I420->NV21 1:1 mirrored rows", kColorConvNv21, kColorConvI420, 320, 240, 320, 240, 2, 3, 1,
     0},
    {"I444->NV12 1:1 4x4 blocks", kColorConvNv12, kColorConvI444, 240, 320, 320, 240, 1, 3, 1, 0},
    {"I420->NV12 1:1 mirrored 4x4 blocks", kColorConvNv12, kColorConvI420, 240, 320, 320, 240, 3, 3,
     1, 0},
    {"GREY->NV12 1:1", kColorConvNv12, kColorConvGrey, 320, 240, 320, 240, 0, 3, 1, 0},
    {"I422->NV16 1:1 rows", kColorConvNv16, kColorConvI422, 320, 240, 320, 240, 0, 3, 1, 0},
    {"I420->NV16 1:1 mirrored rows", kColorConvNv16, kColorConvI420, 320, 240, 320, 240, 2, 3, 1,
     0},
    {"I420->NV16 1:1 4x4 blocks", kColorConvNv16, kColorConvI420, 240, 320, 320, 240, 5, 3, 1, 0},
    {"I420->NV16 1:1 mirrored 4x4 blocks", kColorConvNv16, kColorConvI420, 240, 320, 320, 240, 3, 3,
     1, 0},
    {"YUYV scaled packed copy", kColorConvYuyv, kColorConvYuyv, 640, 480, 320, 240, 0, 2, 1, 0},
    {"I420->YUYV 1:1 pair", kColorConvYuyv, kColorConvI420, 320, 240, 320, 240, 0, 2, 1, 0},
    {"I420->YUYV 1:1 any rectangle", kColorConvYuyv, kColorConvI420, 320, 240, 320, 240, 0, 1, 1,
     0},
    {"I420->YUYV 1:1 swapped pair", kColorConvYuyv, kColorConvI420, 240, 320, 320, 240, 1, 3, 1, 0},
    {"I420->YUYV 1:1 mirrored pair", kColorConvYuyv, kColorConvI420, 320, 240, 320, 240, 2, 3, 1,
     0},
    {"I420->YUYV 1:1 swapped-mirrored quad", kColorConvYuyv, kColorConvI420, 240, 320, 320, 240, 3,
     3, 1, 0},
    {"I422->YUYV 1:1 swapped-mirrored pair", kColorConvYuyv, kColorConvI422, 240, 320, 320, 240, 3,
     3, 1, 0},
    {"I420->YUYV scaled quad", kColorConvYuyv, kColorConvI420, 640, 480, 320, 240, 0, 3, 1, 0},
    {"I420->YUYV scaled pair", kColorConvYuyv, kColorConvI420, 640, 480, 320, 240, 0, 2, 1, 0},
    {"I420->YUYV scaled flipped pair", kColorConvYuyv, kColorConvI420, 640, 480, 320, 240, 4, 3, 1,
     0},
    {"I420->YUYV scaled swapped pair", kColorConvYuyv, kColorConvI420, 480, 640, 320, 240, 1, 3, 1,
     0},
    {"I420->YUYV scaled mirrored pair", kColorConvYuyv, kColorConvI420, 640, 480, 320, 240, 2, 3, 1,
     0},
    {"I420->YUYV scaled swapped-mirrored pair", kColorConvYuyv, kColorConvI420, 480, 640, 320, 240,
     3, 3, 1, 0},
    {"I420->YUYV scaled any rectangle", kColorConvYuyv, kColorConvI420, 640, 480, 320, 240, 0, 1, 1,
     0},
    {"GREY->YUYV 1:1 quad", kColorConvYuyv, kColorConvGrey, 320, 240, 320, 240, 0, 3, 1, 0},
    {"GREY->YUYV 1:1 swapped-mirrored", kColorConvYuyv, kColorConvGrey, 240, 320, 320, 240, 3, 3, 1,
     0},
    {"GREY->YUYV scaled quad", kColorConvYuyv, kColorConvGrey, 640, 480, 320, 240, 0, 3, 1, 0},
    {"BGR24->YUYV 1:1 quad", kColorConvYuyv, kColorConvBgr24, 320, 240, 320, 240, 0, 3, 1, 0},
    {"BGR24->YUYV 1:1 swapped-mirrored", kColorConvYuyv, kColorConvBgr24, 240, 320, 320, 240, 3, 3,
     1, 0},
    {"BGR24->YUYV scaled quad", kColorConvYuyv, kColorConvBgr24, 640, 480, 320, 240, 0, 3, 1, 0},
    {"BGR24->YUYV 1:1 pair", kColorConvYuyv, kColorConvBgr24, 320, 240, 320, 240, 0, 2, 1, 0},
    {"YUYV 1:1 copy", kColorConvYuyv, kColorConvYuyv, 320, 240, 320, 240, 0, 3, 1, 0},
    {"YUYV 1:1 swapped-mirrored copy", kColorConvYuyv, kColorConvYuyv, 240, 320, 320, 240, 3, 3, 1,
     0},
    {"YUYV 1:1 mirrored-flipped copy", kColorConvYuyv, kColorConvYuyv, 320, 240, 320, 240, 6, 3, 1,
     0},
    {"YUYV 1:1 swapped-flipped copy", kColorConvYuyv, kColorConvYuyv, 240, 320, 320, 240, 5, 3, 1,
     0},
    {"I420->RGB565 1:1 block", kColorConvRgb565, kColorConvI420, 320, 240, 320, 240, 0, 3, 1, 0},
    {"I420->RGB565 1:1 dithered blocks", kColorConvRgb565, kColorConvI420, 320, 240, 320, 240, 0, 3,
     1, 1},
    {"I420->RGB565 1:1 any rectangle", kColorConvRgb565, kColorConvI420, 320, 240, 320, 240, 0, 1,
     1, 0},
    {"I420->RGB565 nearest", kColorConvRgb565, kColorConvI420, 640, 480, 320, 240, 0, 3, 1, 0},
    {"I420->RGB565 bilinear luma", kColorConvRgb565, kColorConvI420, 640, 480, 480, 360, 0, 3, 2,
     0},
    {"I420->BGR565 1:1 block", kColorConvBgr565, kColorConvI420, 320, 240, 320, 240, 0, 3, 1, 0},
    {"NV21->RGB565 1:1 block", kColorConvRgb565, kColorConvNv21, 320, 240, 320, 240, 0, 2, 1, 0},
    {"NV21->RGB565 1:1 dithered class 2", kColorConvRgb565, kColorConvNv21, 320, 240, 320, 240, 0,
     2, 1, 1},
    {"NV21->RGB565 1:1 turned", kColorConvRgb565, kColorConvNv21, 240, 320, 320, 240, 5, 3, 1, 0},
    {"RGB565 1:1 copy", kColorConvRgb565, kColorConvRgb565, 320, 240, 320, 240, 0, 3, 1, 0},
    {"RGB565 1:1 turned pair copy", kColorConvRgb565, kColorConvRgb565, 240, 320, 320, 240, 3, 3, 1,
     0},
    {"RGB565 nearest", kColorConvRgb565, kColorConvRgb565, 640, 480, 320, 240, 0, 1, 1, 0},
    {"RGB565 nearest words", kColorConvRgb565, kColorConvRgb565, 640, 480, 320, 240, 0, 3, 1, 0},
    {"RGB565 bilinear", kColorConvRgb565, kColorConvRgb565, 640, 480, 480, 360, 0, 1, 2, 0},
    {"RGB565 bilinear pair", kColorConvRgb565, kColorConvRgb565, 640, 480, 480, 360, 0, 2, 2, 0},
    {"RGB565->I420 1:1 quad", kColorConvI420, kColorConvRgb565, 320, 240, 320, 240, 0, 3, 1, 0},
    {"RGB565->I420 1:1 pixel", kColorConvI420, kColorConvRgb565, 320, 240, 320, 240, 0, 1, 1, 0},
    {"RGB565->I420 bilinear", kColorConvI420, kColorConvRgb565, 640, 480, 480, 360, 0, 3, 2, 0},
    {"BGR24->RGB565 1:1", kColorConvRgb565, kColorConvBgr24, 320, 240, 320, 240, 0, 3, 1, 0},
    {"BGR24->RGB565 1:1 dithered", kColorConvRgb565, kColorConvBgr24, 320, 240, 320, 240, 0, 3, 1,
     1},
    {"BGR24->RGB565 nearest upright", kColorConvRgb565, kColorConvBgr24, 640, 480, 320, 240, 0, 3,
     1, 0},
    {"BGR24->RGB565 nearest turned", kColorConvRgb565, kColorConvBgr24, 480, 640, 320, 240, 3, 1, 1,
     0},
    {"BGR24->RGB565 nearest pair turned", kColorConvRgb565, kColorConvBgr24, 480, 640, 320, 240, 3,
     3, 1, 0},
    {"BGR24->RGB565 bilinear", kColorConvRgb565, kColorConvBgr24, 640, 480, 480, 360, 0, 1, 2, 0},
    {"BGR24->RGB565 bilinear pair", kColorConvRgb565, kColorConvBgr24, 640, 480, 480, 360, 0, 2, 2,
     0},
    {"RGB24->BGR565 nearest pair", kColorConvBgr565, kColorConvRgb24, 640, 480, 320, 240, 0, 3, 1,
     0},
    {"RGB24->BGR565 bilinear pair", kColorConvBgr565, kColorConvRgb24, 640, 480, 480, 360, 0, 2, 2,
     0},
    {"RGB24->RGB565 exchanging pair", kColorConvRgb565, kColorConvRgb24, 640, 480, 320, 240, 0, 3,
     1, 0},
};

// Works by a side channel: ColorConvWatchGeneral is given a flag, the conversion runs, and the
// flag tells whether the general kernel was entered. The converted pixels are not looked at here,
// so a kernel that is selected but computes wrong values would still pass this test.
TEST(ColorConvSelection, NoRowFallsToTheGeneralKernel) {
    // Both passes over a row build everything afresh, so neither the handle nor the pictures of
    // the vector pass carry over into the C++ pass.
    for (const Row& row : kRows)
        for (bool simd : {true, false}) {
            // The pictures have exactly the sizes of the row, and the formats given to the
            // converter come from them, so the buffers and the descriptions agree.
            Picture src(row.src, row.sw, row.sh), dst(row.dst, row.dw, row.dh);
            src.Randomise(5);
            ColorConvFormat d = dst.Format(), s = src.Format();
            // Value initialisation sets all other fields to zero, among them the levels and the
            // origins. The four assignments that follow are therefore the whole difference between
            // one row's settings and another's.
            ColorConvParam p{};
            p.sampling = row.sampling;
            p.rotation = row.rotation;
            p.alignment = row.alignment;
            p.dither = row.dither;
            ColorConvHandle* h = nullptr;
            // An ASSERT, because the following lines use the handle. It leaves the test body at
            // once, so after a failed creation the remaining rows are not tried.
            ASSERT_EQ(ColorConvCreate(&d, &s, &p, &h), 0) << row.name;
            // The switch belongs to the handle, so it has to come after the creation, and before
            // the conversion it is meant to affect.
            ColorConvSetSimd(h, simd);
            // Declared inside the loop so that it starts false for every conversion; a flag kept
            // across rows would blame later rows for an earlier one.
            bool general = false;
            // The watcher receives the address of a local variable. It has to be in place before
            // the conversion and withdrawn before this pass of the loop ends.
            ColorConvWatchGeneral(&general);
            // An EXPECT, so that a failed conversion still reaches the two lines that withdraw the
            // watcher and destroy the handle. The null argument is the rectangle, which means that
            // no part of the destination is singled out.
            EXPECT_EQ(
                ColorConvConvert(h, dst.Planes(), nullptr, dst.pitch, src.CPlanes(), src.pitch), 0);
            // Withdraws the pointer to the local flag; left in place, it would dangle once the
            // flag goes out of scope, and a later conversion could write through it. The flag
            // keeps its value and is read below.
            ColorConvWatchGeneral(nullptr);
            ColorConvDestroy(h);
            // The suffix tells the two passes of a row apart: a failure without it comes from the
            // pass with vector kernels, one with "(C++ rows)" from the pass without.
            EXPECT_FALSE(general) << row.name << (simd ? "" : " (C++ rows)");
        }
}

// 24-bit layouts whose channels are not 8 bits wide (here 5-6-5 fields in
// three bytes) are neither byte order: the group's kernels, which write or
// copy whole B, G, R bytes, leave them to the general kernel, which places
// each field. The pixels equal those of the 16-bit layout with the same
// fields.
TEST(ColorConvSelection, NarrowChannel24BitLayoutsTakeTheGeneralKernel) {
    // The layout is the destination of the first three rows and the source of the last, so both
    // writing and reading it are covered. The loop also compares against this constant to decide
    // whether there are 5-6-5 pixels to check.
    const uint32_t k565in24 = 0x16000454;
    // At 1:1 source and destination are both 32x16; the nearest rows halve 64x32 to the same size.
    // A destination thus has 512 pixels, few enough to compare one by one.
    const Row rows[] = {
        {"I420->565-in-24 1:1", k565in24, kColorConvI420, 32, 16, 32, 16, 0, 3, 1, 0},
        {"I420->565-in-24 nearest", k565in24, kColorConvI420, 64, 32, 32, 16, 0, 3, 1, 0},
        {"BGR24->565-in-24 1:1", k565in24, kColorConvBgr24, 32, 16, 32, 16, 0, 3, 1, 0},
        {"565-in-24->BGR24 nearest", kColorConvBgr24, k565in24, 64, 32, 32, 16, 0, 3, 1, 0},
    };
    // Rotation and dither are not copied into the settings, which is right while those columns are
    // zero in this table. A row with another value there would run as if it were zero.
    for (const Row& row : rows) {
        Picture src(row.src, row.sw, row.sh), dst(row.dst, row.dw, row.dh);
        src.Randomise(11);
        ColorConvFormat d = dst.Format(), s = src.Format();
        ColorConvParam p{};
        p.sampling = row.sampling;
        p.alignment = row.alignment;
        ColorConvHandle* h = nullptr;
        ASSERT_EQ(ColorConvCreate(&d, &s, &p, &h), 0) << row.name;
        bool general = false;
        // Here the flag is expected to become true, the opposite of the test above. The handle
        // keeps its default choice of vector or C++ kernels, as ColorConvSetSimd is not called.
        ColorConvWatchGeneral(&general);
        EXPECT_EQ(ColorConvConvert(h, dst.Planes(), nullptr, dst.pitch, src.CPlanes(), src.pitch),
                  0);
        ColorConvWatchGeneral(nullptr);
        ColorConvDestroy(h);
        EXPECT_TRUE(general) << row.name;
        // The last row writes BGR24, so it has no 5-6-5 fields to compare and ends with the check
        // of the flag.
        if (row.dst != k565in24) continue;
        // The same conversion into 16-bit 5-6-5 pixels (one pixel per step,
        // its own chroma).
        Picture ref(kColorConvRgb565, row.dw, row.dh);
        // The reference reuses the source picture, its format s and the settings p; the
        // destination format and the alignment are all that differ. Any difference in the pixels
        // then comes from the way the two layouts are converted.
        ColorConvFormat rd = ref.Format();
        p.alignment = 1;
        // The handle variable is free for reuse because the first handle was destroyed above.
        // Creating the second one earlier would overwrite the pointer and leak the first.
        ASSERT_EQ(ColorConvCreate(&rd, &s, &p, &h), 0);
        // No watcher is installed for this conversion: the reference may be made by any kernel, as
        // its pixels alone matter.
        EXPECT_EQ(ColorConvConvert(h, ref.Planes(), nullptr, ref.pitch, src.CPlanes(), src.pitch),
                  0);
        ColorConvDestroy(h);
        for (int32_t y = 0; y < row.dh; ++y)
            for (int32_t x = 0; x < row.dw; ++x) {
                // Pixels take three bytes here and two in the reference, and both rows are
                // addressed from their own start. Column 5 is at byte 15 of this row and at byte
                // 10 of the reference row.
                const uint8_t* q = dst.Row(0, y) + 3 * x;
                uint16_t want;
                // Copying the two bytes avoids reading a 16-bit value through a byte pointer, with
                // its demands on alignment and type. The value comes out in the byte order of the
                // machine.
                std::memcpy(&want, ref.Row(0, y) + 2 * x, 2);
                // The first byte is the low half, so bytes 0x34 and 0x12 give 0x1234; the shift
                // binds tighter than the OR. That matches the copied value on a little-endian
                // machine. The ASSERT stops at the first wrong pixel instead of reporting up to
                // 512 of them.
                ASSERT_EQ(q[0] | q[1] << 8, want) << row.name << " at " << x << "," << y;
                // The sixteen bits of the fields fill the first two bytes, so the third must be
                // written as zero and not left with whatever the buffer held.
                ASSERT_EQ(q[2], 0) << row.name << " at " << x << "," << y;
            }
    }
}

}  // namespace
