/*
 * Checks textures made from PNG, JPEG, raw pixels and rendered text, mostly by drawing them as a
 * quad and comparing pixels of the presented frame with values worked out beforehand. Other tests
 * look at recorded GL calls, reported sizes and what the cache holds. Textures made with new are
 * released by the test, while those from the cache are left to it. The default pixel format and
 * the search paths outlive a test, so the tests that change them undo this at their end.
 */
#include <gtest/gtest.h>

#include "engine/GxDirector.h"
#include "engine/GxFileUtils.h"
#include "engine/GxImage.h"
#include "engine/GxTexture2D.h"
#include "engine/GxTextureCache.h"
#include "tests/engine/TextureTestSupport.h"

namespace gl = plat::gl;
using namespace gx;
using gxtest::glPixel;
using gxtest::Near;

namespace {

class Texture : public gxtest::TextureTest {
  protected:
    std::string dir_ = gxtest::TempDir("texture");
};

// Colours become RRGGBBAA text, so a failed comparison shows the channels instead of a decimal
// number.
std::string Hex(std::uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08X", v);
    return buf;
}

}  // namespace

TEST_F(Texture, PngDrawnAsQuadReadsBackItsPixels) {
    GxTexture2D* t =
        GxTextureCache::sharedTextureCache()->addImage(gxtest::WriteFourBlocksPng(dir_).c_str());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->getPixelsWide(), 32u);
    EXPECT_EQ(t->getPixelsHigh(), 32u);
    EXPECT_EQ(t->getPixelFormat(), kGxTexture2DPixelFormat_RGBA8888);
    EXPECT_TRUE(t->hasPremultipliedAlpha()) << "a PNG with alpha is premultiplied";
    EXPECT_FLOAT_EQ(t->getMaxS(), 1.0f);

    // The quad covers 32 x 32 pixels one to one from the bottom left corner, so the centres of the
    // 16 x 16 blocks lie at 8 and 24.
    drawTexture(t, 0, 0, 32, 32);
    const gl::Frame f = present();
    // Block centres, away from filtered edges; y counted from the bottom.
    EXPECT_EQ(Hex(glPixel(f, 8, 24)), "FF0000FF");   // red, top left
    EXPECT_EQ(Hex(glPixel(f, 24, 24)), "00FF00FF");  // green, top right
    EXPECT_EQ(Hex(glPixel(f, 8, 8)), "0000FFFF");    // blue, bottom left
    // White at alpha 128 over transparent black, premultiplied: 128 everywhere.
    EXPECT_TRUE(Near(glPixel(f, 24, 8), 0x80808080u, 1)) << Hex(glPixel(f, 24, 8));
    EXPECT_EQ(glPixel(f, 40, 40), 0u) << "nothing outside the quad";
}

TEST_F(Texture, BlendedQuadGivesTheBlendEquation) {
    GxTexture2D* t =
        GxTextureCache::sharedTextureCache()->addImage(gxtest::WriteFourBlocksPng(dir_).c_str());
    ASSERT_NE(t, nullptr);
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // Half opacity: premultiplied vertex colour (128, 128, 128, 128).
    drawTexture(t, 0, 0, 32, 32, 128);
    const gl::Frame f = present();
    // result = src + dst * (1 - src.a), per channel, in 0..255.
    auto blend = [](double src[4], const double dst[4]) {
        std::uint32_t out = 0;
        for (int c = 0; c < 4; ++c) {
            // Red at half opacity over blue gives red 128, green 0, blue 255 * (127 / 255) = 127
            // and alpha 128 + 127 = 255, so 0x80007FFF. The cap at 255 keeps an excess from
            // spilling into the neighbouring channel's byte.
            const double v = src[c] + dst[c] * (1.0 - src[3] / 255.0);
            out = (out << 8) | static_cast<std::uint32_t>(std::lround(std::min(255.0, v)));
        }
        return out;
    };
    const double blue[4] = {0, 0, 255, 255};
    const double k = 128.0 / 255.0;
    double red[4] = {255 * k, 0, 0, 255 * k};
    // The white block's texel is already premultiplied to 128 in each channel, and the vertex
    // colour scales it again to about 64. Over blue that gives 0x4040FFFF.
    double halfWhite[4] = {128 * k, 128 * k, 128 * k, 128 * k};
    EXPECT_TRUE(Near(glPixel(f, 8, 24), blend(red, blue), 2))
        << Hex(glPixel(f, 8, 24)) << " vs " << Hex(blend(red, blue));
    EXPECT_TRUE(Near(glPixel(f, 24, 8), blend(halfWhite, blue), 2))
        << Hex(glPixel(f, 24, 8)) << " vs " << Hex(blend(halfWhite, blue));
    EXPECT_EQ(Hex(glPixel(f, 50, 50)), "0000FFFF");
}

TEST_F(Texture, JpegIsOpaqueAndNotPremultiplied) {
    GxTexture2D* t = GxTextureCache::sharedTextureCache()->addImage(
        SHOWROOM_FIXTURES_DIR "/engine/textures/flat_3366cc.jpg");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->getPixelFormat(), kGxTexture2DPixelFormat_RGBA8888);
    EXPECT_FALSE(t->hasPremultipliedAlpha());
    drawTexture(t, 0, 0, 16, 16);
    // JPEG is lossy, so the colour may be off by a little. It stores no alpha, and the texel reads
    // back as opaque.
    EXPECT_TRUE(Near(glPixel(present(), 8, 8), 0x3366CCFFu, 3)) << Hex(glPixel(present(), 8, 8));
}

TEST_F(Texture, UploadAlignmentFollowsFormatAndSize) {
    struct Case {
        GxTexture2DPixelFormat format;
        unsigned int w, h;
        int alignment;
    };
    // GL takes each row as padded to the alignment, so the 3-byte rows of the A8 case need 1.
    // RGB565 at 100 x 60 also expects 1 although its 200-byte rows divide by 4, while 64 x 32
    // expects 4: the row length alone does not decide.
    const Case cases[] = {
        {kGxTexture2DPixelFormat_RGBA8888, 100, 60, 4},
        {kGxTexture2DPixelFormat_RGB565, 100, 60, 1},
        {kGxTexture2DPixelFormat_RGB565, 64, 32, 4},
        {kGxTexture2DPixelFormat_A8, 3, 5, 1},
    };
    std::vector<std::uint8_t> pixels(100 * 60 * 4);
    for (const Case& c : cases) {
        auto* t = new GxTexture2D();
        // The recorder has to exist before the upload to see its calls.
        gl::ScopedCallRecorder rec;
        ASSERT_TRUE(t->initWithData(pixels.data(), c.format, c.w, c.h, GxSize(c.w, c.h)));
        EXPECT_EQ(rec.Count("PixelStorei", {GL_UNPACK_ALIGNMENT, static_cast<double>(c.alignment)}),
                  1u)
            << c.format << " " << c.w << "x" << c.h << "\n"
            << rec.Dump();
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        t->release();
    }
}

TEST_F(Texture, ContentSmallerThanTheTextureSetsMaxS) {
    std::vector<std::uint8_t> pixels(128 * 64 * 4);
    auto* t = new GxTexture2D();
    t->initWithData(pixels.data(), kGxTexture2DPixelFormat_RGBA8888, 128, 64, GxSize(100, 64));
    // 100 of the 128 columns hold content, and 100 / 128 = 0.78125. All 64 rows are used, so T
    // reaches 1.
    EXPECT_FLOAT_EQ(t->getMaxS(), 0.78125f);
    EXPECT_FLOAT_EQ(t->getMaxT(), 1.0f);
    EXPECT_EQ(t->getContentSize().width, 100.0f);
    EXPECT_NE(t->getShaderProgram(), nullptr);
    t->release();
}

TEST_F(Texture, ConversionsKeepTheTopBitsOfEachChannel) {
    // Drawn with blending off, the texel reaches the framebuffer as GL
    // expands the packed value.
    struct Case {
        GxTexture2DPixelFormat format;
        std::uint32_t expected;  // 0xRRGGBBAA after expansion
    };
    // From 255, 128, 15, 200, RGBA4444 keeps the digits F, 8, 0, C and GL repeats each one. RGB5A1
    // keeps 31, 16, 1 and alpha 1; 16 of 31 expands to 132 (0x84) and 1 of 31 to 8. RGB888 keeps
    // the colours whole and reads back alpha 255.
    const Case cases[] = {
        {kGxTexture2DPixelFormat_RGBA4444, 0xFF8800CCu},  // 0xF80C
        {kGxTexture2DPixelFormat_RGB5A1, 0xFF8408FFu},
        {kGxTexture2DPixelFormat_RGB888, 0xFF800FFFu},
    };
    const std::uint8_t px[4] = {255, 128, 15, 200};
    std::vector<std::uint8_t> raw;
    for (int i = 0; i < 16 * 16; ++i) raw.insert(raw.end(), px, px + 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        // Must come before initWithImage(), which takes the texture's format from this setting.
        GxTexture2D::setDefaultAlphaPixelFormat(c.format);
        auto* image = new GxImage();
        ASSERT_TRUE(image->initWithImageData(raw.data(), static_cast<int>(raw.size()),
                                             GxImage::kFmtRawData, 16, 16, 8));
        auto* t = new GxTexture2D();
        ASSERT_TRUE(t->initWithImage(image));
        EXPECT_EQ(t->getPixelFormat(), c.format);
        drawTexture(t, 0, 0, 16, 16, 255, false);
        const std::uint32_t got = glPixel(present(), 8, 8);
        EXPECT_TRUE(Near(got, c.expected, 1)) << Hex(got) << " vs " << Hex(c.expected);
        t->release();
        image->release();
    }
    // The default is static, so RGB888 from the last case would otherwise carry over into later
    // tests that expect RGBA8888.
    GxTexture2D::setDefaultAlphaPixelFormat(kGxTexture2DPixelFormat_RGBA8888);
}

TEST_F(Texture, ImagesBeyondTheMaximumSizeAreRefused) {
    const int max = GxConfiguration::sharedConfiguration()->getMaxTextureSize();
    ASSERT_GT(max, 0);
    ASSERT_LT(max, 0xFFFF);
    // One row of max + 1 pixels goes over the limit in width alone and needs little memory.
    std::vector<std::uint8_t> raw(static_cast<std::size_t>(max + 1) * 4);
    auto* image = new GxImage();
    ASSERT_TRUE(image->initWithRawData(raw.data(), static_cast<int>(raw.size()), max + 1, 1, 8));
    auto* t = new GxTexture2D();
    EXPECT_FALSE(t->initWithImage(image));
    EXPECT_EQ(t->getName(), 0u) << "nothing was created";
    EXPECT_FALSE(t->initWithImage(nullptr));
    t->release();
    image->release();
    // Raw pixels shorter than width x height x 4 are refused, never read past.
    auto* shortImage = new GxImage();
    // 2 x 2 pixels need 16 bytes, one more than given here.
    EXPECT_FALSE(shortImage->initWithRawData(raw.data(), 15, 2, 2, 8));
    EXPECT_FALSE(shortImage->initWithImageData(nullptr, 10));
    EXPECT_FALSE(shortImage->initWithImageData(raw.data(), 0));
    shortImage->release();
}

TEST_F(Texture, CacheKeysByFullPathAndDropsUnusedTextures) {
    const std::string a = gxtest::WriteFourBlocksPng(dir_, "a.png");
    gxtest::WriteFourBlocksPng(dir_, "b.png");
    // With this search path "a.png" resolves to the same full path that a holds, so both calls
    // meet at one cache entry.
    GxFileUtils::sharedFileUtils()->setSearchPaths({dir_ + "/"});
    GxTextureCache* cache = GxTextureCache::sharedTextureCache();
    GxTexture2D* byName = cache->addImage("a.png");
    ASSERT_NE(byName, nullptr);
    EXPECT_EQ(cache->addImage(a.c_str()), byName) << "one full path, one texture";
    GxTexture2D* other = cache->addImage("b.png");
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(cache->textureCount(), 2u);

    byName->retain();  // held by someone else, as a sprite would
    // The name is saved first, because other must not be used once the cache has dropped the last
    // reference to it.
    const GLuint otherName = other->getName();
    cache->removeUnusedTextures();
    EXPECT_EQ(cache->textureCount(), 1u);
    EXPECT_EQ(cache->addImage("a.png"), byName);
    EXPECT_FALSE(glIsTexture(otherName)) << "the texture only the cache held is gone";
    byName->release();

    // A missing file, five bytes that are no image and an empty name all give null and add no
    // entry, so the count stays at 1.
    EXPECT_EQ(cache->addImage("missing.png"), nullptr);
    ASSERT_TRUE(gxtest::WriteBytes(dir_ + "/junk.png", {1, 2, 3, 4, 5}));
    EXPECT_EQ(cache->addImage("junk.png"), nullptr);
    EXPECT_EQ(cache->addImage(""), nullptr);
    EXPECT_EQ(cache->textureCount(), 1u);
    // Drops the shared instance that carries this test's search path.
    GxFileUtils::purgeSharedFileUtils();
}

TEST_F(Texture, TextRendersIntoATextureOfTheMeasuredSize) {
    auto* one = new GxTexture2D();
    ASSERT_TRUE(one->initWithString("Wide line here", "Arial", 20));
    auto* two = new GxTexture2D();
    ASSERT_TRUE(two->initWithString("Wide line here\nab", "Arial", 20));
    auto* shortLine = new GxTexture2D();
    ASSERT_TRUE(shortLine->initWithString("ab", "Arial", 20));
    EXPECT_TRUE(two->hasPremultipliedAlpha());
    EXPECT_EQ(two->getPixelsWide(), one->getPixelsWide()) << "as wide as the wider line";
    EXPECT_EQ(two->getPixelsHigh(), one->getPixelsHigh() + shortLine->getPixelsHigh())
        << "as high as both lines";
    EXPECT_GT(one->getPixelsWide(), shortLine->getPixelsWide());

    auto* boxed = new GxTexture2D();
    ASSERT_TRUE(boxed->initWithString("ab", "Arial", 20, GxSize(200, 100), kGxTextAlignmentRight,
                                      kGxVerticalTextAlignmentBottom));
    EXPECT_EQ(boxed->getPixelsWide(), 200u);
    EXPECT_EQ(boxed->getPixelsHigh(), 100u);
    // The text sits in the bottom right corner of the box.
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glViewport(0, 0, kSize, kSize);
    drawTexture(boxed, -136, 0, 200, 100);  // the box's right 64 x 64 corner fills the surface
    const gl::Frame f = present();
    int lit = 0;
    int litTop = 0;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            // The top byte is red, which white text lights up and the black background leaves at
            // 0.
            const bool on = (glPixel(f, x, y) >> 24) > 128;
            lit += on;
            // y counts from the bottom, so this takes rows 45 to 63. The quad starts at row 0, so
            // they are the same rows of the box, well above one line of size 20 at its bottom.
            if (on && y > kSize - 20) ++litTop;
        }
    }
    EXPECT_GT(lit, 20) << "white text pixels in the bottom right of the box";
    EXPECT_EQ(litTop, 0) << "none near the top";

    auto* bad = new GxTexture2D();
    EXPECT_FALSE(bad->initWithString("x", "Arial", 12, GxSizeZero, kGxTextAlignmentLeft,
                                     static_cast<GxVerticalTextAlignment>(7)));
    EXPECT_FALSE(bad->initWithString(nullptr, "Arial", 12));
    // A failed init still leaves an object to release, so bad is in the list too.
    for (auto* t : {one, two, shortLine, boxed, bad}) t->release();
}
