/*
 * Checks that a text label turns its string into a texture, takes its size from it, and draws it
 * where expected. The first test works on sizes and on counted texture uploads; the second draws a
 * letter and reads the pixels back. Both need the GL context that the fixture provides.
 */
#include <gtest/gtest.h>

#include "engine/GxLabelTTF.h"
#include "tests/engine/TextureTestSupport.h"

namespace gl = plat::gl;
using namespace gx;
using gxtest::glPixel;

namespace {
class LabelTTF : public gxtest::TextureTest {};
}  // namespace

TEST_F(LabelTTF, TextureHasTheMeasuredSizeAndRendersOnce) {
    GxLabelTTF* one = GxLabelTTF::create("00.0", "Arial", 24);
    ASSERT_NE(one, nullptr);
    GxTexture2D* texture = one->getTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_TRUE(texture->hasPremultipliedAlpha());
    EXPECT_EQ(one->getBlendFunc().src, static_cast<unsigned>(GL_ONE))
        << "rendered text is premultiplied";
    // Without a requested box, the label is as large as its rendered texture.
    EXPECT_EQ(one->getContentSize().width, static_cast<float>(texture->getPixelsWide()));
    EXPECT_EQ(one->getContentSize().height, static_cast<float>(texture->getPixelsHigh()));
    EXPECT_GT(texture->getPixelsWide(), 20u);
    EXPECT_EQ(one->getHorizontalAlignment(), kGxTextAlignmentCenter);

    // The same text again renders nothing; another text renders anew.
    const float oneLine = static_cast<float>(texture->getPixelsHigh());
    {
        // The recorder counts GL calls made within this scope, so the upload for the first text is
        // not included. Setting an equal string must cost no upload and keep the same texture
        // object; a changed one costs exactly one upload.
        gl::ScopedCallRecorder rec;
        one->setString("00.0");
        EXPECT_EQ(rec.Count("TexImage2D"), 0u);
        EXPECT_EQ(one->getTexture(), texture);
        one->setString("00.0\n0.000");
        EXPECT_EQ(rec.Count("TexImage2D"), 1u);
    }
    EXPECT_STREQ(one->getString(), "00.0\n0.000");
    EXPECT_GT(one->getContentSize().height, oneLine * 1.5f) << "two lines are about twice as high";

    // With a requested box, the content size is the box itself, however little of it the text
    // fills.
    GxLabelTTF* boxed = GxLabelTTF::create("ab", "Arial", 12, GxSize(200, 100),
                                           kGxTextAlignmentRight, kGxVerticalTextAlignmentCenter);
    ASSERT_NE(boxed, nullptr);
    EXPECT_EQ(boxed->getContentSize().width, 200.0f);
    EXPECT_EQ(boxed->getContentSize().height, 100.0f);

    // A label made by plain init() has an empty string, no texture and a default font, so code
    // using getTexture() must expect null.
    auto* empty = new GxLabelTTF();
    ASSERT_TRUE(empty->init());
    EXPECT_STREQ(empty->getString(), "");
    EXPECT_EQ(empty->getTexture(), nullptr) << "an empty text renders nothing";
    EXPECT_STREQ(empty->getFontName(), "Helvetica");
    empty->release();
}

TEST_F(LabelTTF, DrawnLabelShowsWhiteTextInsideItsBounds) {
    GxLabelTTF* label = GxLabelTTF::create("W", "Arial", 40, GxSize(48, 48), kGxTextAlignmentCenter,
                                           kGxVerticalTextAlignmentCenter);
    ASSERT_NE(label, nullptr);
    label->setPosition(GxPoint(32, 32));
    // The projection has to be set before the visit, so that label units match the pixels counted
    // below.
    setPixelProjection();
    label->visit();
    const gl::Frame f = present();
    int inside = 0;
    int outside = 0;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const std::uint32_t px = glPixel(f, x, y);
            // Skips the background and the softer glyph edges, leaving the nearly full-strength
            // pixels.
            if ((px & 0xFF) < 200) continue;
            EXPECT_EQ(px >> 24, px & 0xFF) << "white, premultiplied";
            // The 48 x 48 box is centred on (32, 32), so it spans 32 - 24 = 8 up to, but not
            // including, 32 + 24 = 56 on both axes.
            const bool in = x >= 8 && x < 56 && y >= 8 && y < 56;
            (in ? inside : outside)++;
        }
    }
    EXPECT_GT(inside, 30);
    EXPECT_EQ(outside, 0);
}
