/*
 * Decodes PNG, JPEG and GIF fixtures and compares the pixels with raw RGBA dumps or known colours,
 * then feeds in damaged bytes and expects a null image. Tests load through Image::FromFile or, for
 * bytes built in the test, Image::FromMemory. The last tests cover encoding back to PNG, the
 * checks on creation and the caps of stretchable copies. Each test loads or creates its own
 * images, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/graphics/Image.h"

using namespace gfx;

namespace {

std::string Fixture(const std::string& name) {
    return std::string(SHOWROOM_FIXTURES_DIR) + "/graphics/" + name;
}

// A failed read marks the test as failed but does not stop it, because an ASSERT cannot be used in
// a function that returns a value.
std::vector<uint8_t> Bytes(const std::string& name) {
    std::vector<uint8_t> b;
    EXPECT_TRUE(ReadFileBytes(Fixture(name), b)) << name;
    return b;
}

}  // namespace

TEST(ImageDecode, PngMatchesSourcePixelsExactly) {
    ImagePtr img = Image::FromFile(Fixture("rgba.png"));
    ASSERT_TRUE(img);
    EXPECT_EQ(img->PixelWidth(), 8);
    EXPECT_EQ(img->PixelHeight(), 6);
    EXPECT_EQ(img->RGBA(), Bytes("rgba.rgba"));
    EXPECT_EQ(img->PointSize(), (Size{8, 6}));
}

TEST(ImageDecode, JpegMatchesReferenceDecoderClosely) {
    ImagePtr img = Image::FromFile(Fixture("photo.jpg"));
    ASSERT_TRUE(img);
    std::vector<uint8_t> ref = Bytes("photo.rgba");
    // The loop indexes both buffers with the same i, so a size mismatch has to end the test here.
    ASSERT_EQ(img->RGBA().size(), ref.size());
    int worst = 0;
    for (size_t i = 0; i < ref.size(); ++i)
        worst = std::max(worst, std::abs(img->RGBA()[i] - ref[i]));
    // JPEG decoders may round the inverse transform and colour conversion differently, so each
    // channel may be off by up to 2 levels.
    EXPECT_LE(worst, 2);
    EXPECT_EQ(img->Orientation(), ImageOrientation::Up);
}

TEST(ImageDecode, JpegExifOrientationTurnsThePicture) {
    ImagePtr plain = Image::FromFile(Fixture("photo.jpg"));
    ImagePtr turned = Image::FromFile(Fixture("photo_right.jpg"));
    ASSERT_TRUE(plain && turned);
    EXPECT_EQ(turned->Orientation(), ImageOrientation::Right);
    // The point size already follows the orientation: the stored 32 x 16 picture reports 16 x 32
    // before Upright moves any pixel.
    EXPECT_EQ(turned->PointSize(), (Size{16, 32}));
    ImagePtr up = turned->Upright();
    ASSERT_EQ(up->PixelWidth(), 16);
    ASSERT_EQ(up->PixelHeight(), 32);
    // Turned clockwise: the stored top-left corner ends at the top right.
    EXPECT_EQ(up->PixelAt(15, 0), plain->PixelAt(0, 0));
    // Stored (x, y) lands at (15 - y, x), so (31, 15) goes to (0, 31) and (0, 15) to (0, 0).
    EXPECT_EQ(up->PixelAt(0, 31), plain->PixelAt(31, 15));
    EXPECT_EQ(up->PixelAt(0, 0), plain->PixelAt(0, 15));
}

TEST(ImageDecode, GifGivesFirstFrameWithTransparency) {
    ImagePtr img = Image::FromFile(Fixture("two_frames.gif"));
    ASSERT_TRUE(img);
    EXPECT_EQ(img->PixelWidth(), 8);
    EXPECT_EQ(img->PixelHeight(), 6);
    // PixelAt packs red in the top byte and alpha in the lowest, so this looks at alpha alone and
    // 0x00FF00FF is opaque green.
    EXPECT_EQ(img->PixelAt(0, 0) & 0xFF, 0u);  // transparent index
    EXPECT_EQ(img->PixelAt(1, 0), 0x00FF00FFu);
    EXPECT_EQ(img->PixelAt(3, 5), 0x00FF00FFu);
    EXPECT_EQ(img->PixelAt(4, 0), 0x0000FFFFu);
    EXPECT_EQ(img->PixelAt(7, 5), 0x0000FFFFu);
}

TEST(ImageDecode, InterlacedGifRowsLandInPlace) {
    ImagePtr img = Image::FromFile(Fixture("interlaced.gif"));
    ASSERT_TRUE(img);
    // Interlaced rows are stored as 0, 8, then 4, then 2, 6, 10, then the odd ones. Left in stored
    // order, row 8 would sit at row 1 and show colour 0 instead of 1.
    const uint32_t colours[4] = {0x00FF00FF, 0x0000FFFF, 0xFF00FFFF, 0xFF0000FF};
    for (int y = 0; y < 11; ++y) EXPECT_EQ(img->PixelAt(2, y), colours[y % 4]) << "row " << y;
}

TEST(ImageDecode, BadFilesGiveNoImage) {
    std::vector<uint8_t> png = Bytes("rgba.png"), jpg = Bytes("photo.jpg"),
                         gif = Bytes("two_frames.gif");
    // A JPEG claiming 60000 x 60000 pixels: patch the frame header's sides.
    std::vector<uint8_t> hugeJpg = jpg;
    // The height starts 5 bytes after the marker and the width 7, both high byte first: 0xEA60 is
    // 60000. The loop bound keeps i + 8 inside the data.
    for (size_t i = 0; i + 8 < hugeJpg.size(); ++i) {
        if (hugeJpg[i] == 0xFF && (hugeJpg[i + 1] == 0xC0 || hugeJpg[i + 1] == 0xC2)) {
            hugeJpg[i + 5] = 0xEA, hugeJpg[i + 6] = 0x60, hugeJpg[i + 7] = 0xEA,
                        hugeJpg[i + 8] = 0x60;
            break;
        }
    }
    // A GIF whose first frame claims 60000 x 60000 pixels (screen and frame).
    std::vector<uint8_t> hugeGif = gif;
    hugeGif[6] = hugeGif[8] = 0x60, hugeGif[7] = hugeGif[9] = 0xEA;
    // Skips the 13 bytes of header and screen descriptor and a table of four 3-byte colours, so a
    // 0x2C among them is not taken for the frame's start. GIF sizes are low byte first, hence 0x60
    // before 0xEA.
    for (size_t i = 13 + 12; i + 9 < hugeGif.size(); ++i) {
        if (hugeGif[i] == 0x2C) {
            hugeGif[i + 5] = hugeGif[i + 7] = 0x60, hugeGif[i + 6] = hugeGif[i + 8] = 0xEA;
            break;
        }
    }
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"unknown kind", {'B', 'M', 1, 2, 3, 4, 5, 6, 7, 8}},
        {"png cut in half", {png.begin(), png.begin() + png.size() / 2}},
        {"png header only", {png.begin(), png.begin() + 33}},
        {"jpeg cut in half", {jpg.begin(), jpg.begin() + jpg.size() / 2}},
        {"jpeg huge", hugeJpg},
        {"gif cut before pixels", {gif.begin(), gif.begin() + 30}},
        {"gif huge frame", hugeGif},
        {"wide png", Bytes("wide.png")},
    };
    // An empty vector's data() may be null, so the first case can also pass a null pointer with
    // size 0.
    for (auto& c : cases) EXPECT_FALSE(Image::FromMemory(c.bytes.data(), c.bytes.size())) << c.what;
    EXPECT_FALSE(Image::FromFile(Fixture("missing.png")));
}

TEST(ImageDecode, PngRoundTripKeepsPixelsAndAlpha) {
    ImagePtr img = Image::FromFile(Fixture("rgba.png"));
    ASSERT_TRUE(img);
    std::vector<uint8_t> png = img->EncodePNG();
    // The scale of 2 only changes the point size: 8 x 6 pixels become 4 x 3 points.
    ImagePtr again = Image::FromMemory(png.data(), png.size(), 2);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->RGBA(), img->RGBA());
    EXPECT_EQ(again->PointSize(), (Size{4, 3}));
}

TEST(ImageDecode, CreateRefusesInconsistentBuffers) {
    // 2 x 2 RGBA pixels need 16 bytes, so 15 is one short. The next case has a buffer that fits
    // its zero area and is still refused.
    EXPECT_FALSE(Image::Create(2, 2, std::vector<uint8_t>(15)));
    EXPECT_FALSE(Image::Create(0, 2, {}));
    EXPECT_FALSE(Image::CreateBlank(kMaxImageSide + 1, 1));
    EXPECT_TRUE(Image::CreateBlank(3, 3));
}

TEST(ImageDecode, StretchableCopyCaps) {
    ImagePtr img = Image::CreateBlank(20, 20);
    ImagePtr s = img->StretchableCopy(9, 9);
    EXPECT_TRUE(s->IsStretchable());
    EXPECT_EQ(s->LeftCapWidth(), 9);
    EXPECT_EQ(s->TopCapHeight(), 9);
    // The order is top, left, bottom, right. One pixel between the caps stretches, so the far cap
    // is 20 - 9 - 1 = 10; a cap of 0 leaves both ends of that axis at 0.
    EXPECT_EQ(s->CapInsets(), (EdgeInsets{9, 9, 10, 10}));
    EXPECT_EQ(img->StretchableCopy(0, 9)->CapInsets(), (EdgeInsets{9, 0, 10, 0}));
}
