/*
 * Feeds hand-built I420 frames through a renderer attached to a view and reads back the RGB image
 * the view ends up holding. Return codes, the presented count and sampled pixels are checked
 * together, so a frame accepted but not shown is told apart from one shown. A second test needs no
 * view: it pins the rotation codes and the results of the parameter and surface calls.
 */
#include <gtest/gtest.h>

#include <vector>

#include "player/CVideoRenderer.h"
#include "player/VideoView.h"

namespace {

// A flat I420 picture of one colour.
struct Picture {
    Picture(int w, int h, uint8_t y, uint8_t u, uint8_t v)
        : luma(static_cast<size_t>(w * h), y),
          cb(static_cast<size_t>(w * h / 4), u),
          cr(static_cast<size_t>(w * h / 4), v) {
        desc = H264FrameDesc{};
        desc.width = w;
        desc.height = h;
        desc.pitchY = w;
        desc.pitchUV = w / 2;
        // Full-size luma plus two quarter-size chroma planes: 320 x 240 gives 76800 + 2 * 19200 =
        // 115200 bytes.
        desc.frameBytes = w * h * 3 / 2;
        desc.kindCode = 2;
        desc.planeY = luma.data();
        desc.planeU = cb.data();
        desc.planeV = cr.data();
    }
    // desc points into these vectors, so the Picture must outlive each Render; a copy's desc would
    // still point at the original's planes.
    std::vector<uint8_t> luma, cb, cr;
    H264FrameDesc desc;
};

}  // namespace

TEST(VideoOutput, PresentsEachPictureAs320x240RgbAndRebuildsOnNewSizes) {
    VideoView view;
    CVideoRenderer renderer;
    ASSERT_EQ(renderer.Setup(&view, 320, 240, 1), 0);
    VideoRect rect{0, 0, 320, 240};
    renderer.SetOutput(&rect, 1, 0);

    H264FrameDesc empty{};
    empty.emptyCode = empty.kindCode = 2;
    EXPECT_EQ(renderer.Render(&empty), 0);  // no picture yet: nothing shown
    EXPECT_EQ(renderer.PresentedCount(), 0);
    EXPECT_EQ(view.imageForUpdate(), nullptr);

    // Studio-range red, then the same at twice the size (scaled down), then
    // blue: the view gets red, red and blue images of 320 x 240.
    Picture red(320, 240, 81, 90, 240), bigRed(640, 480, 81, 90, 240), blue(320, 240, 41, 240, 110);
    struct Case {
        Picture* picture;
        bool redWins;
    } cases[] = {{&red, true}, {&bigRed, true}, {&blue, false}};
    int count = 0;
    for (const Case& c : cases) {
        ASSERT_EQ(renderer.Render(&c.picture->desc), 0);
        EXPECT_EQ(renderer.PresentedCount(), ++count);
        auto image = view.image();
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->width, 320);
        EXPECT_EQ(image->height, 240);
        // Byte offsets of the first, centre (154240) and last (307196) pixels, at four bytes each.
        for (size_t at : {size_t{0}, size_t{(120 * 320 + 160) * 4}, image->pixels.size() - 4}) {
            const uint8_t* px = &image->pixels[at];
            // By the BT.601 formula Y 81, U 90, V 240 gives red near 254 and blue near 0; the
            // bounds leave room for rounding.
            if (c.redWins) {
                EXPECT_GT(px[0], 200) << count;
                EXPECT_LT(px[2], 40) << count;
            } else {
                EXPECT_LT(px[0], 40) << count;
                EXPECT_GT(px[2], 200) << count;
            }
            EXPECT_EQ(px[3], 0);
        }
    }
    EXPECT_EQ(renderer.Release(), 0);
    EXPECT_EQ(renderer.Render(&red.desc), 0);  // released: nothing more is shown
    EXPECT_EQ(renderer.PresentedCount(), count);
}

TEST(VideoOutput, RotationCodesAndParameters) {
    CVideoRenderer renderer;
    struct Case {
        int32_t kind, code;
    } cases[] = {{0, 0}, {1, 3}, {2, 6}, {3, 5}, {7, 0}};
    for (const Case& c : cases) {
        renderer.SetOutput(nullptr, 1, c.kind);
        EXPECT_EQ(renderer.Rotation(), c.code);
    }
    int32_t one = 1;
    EXPECT_EQ(renderer.SetParam(4199, &one), 0);
    EXPECT_EQ(renderer.SetParam(11, nullptr), 0);
    EXPECT_EQ(renderer.SetParam(12, &one), 3);
    EXPECT_EQ(VideoSurfaceCreate(nullptr), nullptr);
    EXPECT_EQ(VideoSurfaceDestroy(nullptr), 2);
}
