/*
 * Checks the icon manager's lookup tables, its image fitting, rotation, grey conversion and
 * scaling, and the clearing of the gift folder. The image tests build small pictures whose pixel
 * values tell where each pixel came from, then read single pixels of the result. Lookups are
 * compared with the image loaded by name, and the folder test points the app bundle at a caches
 * directory of its own.
 */
#include <fstream>

#include "AppTestSupport.h"
#include "app/RUXOIconManager.h"
#include "platform/ui/Controls.h"

using IconManagerTest = AppTest;

namespace {

// Row y of the image has grey 10 * y; every pixel opaque.
gfx::ImagePtr Rows(int w, int h) {
    std::vector<uint8_t> px(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &px[(size_t(y) * w + x) * 4];
            // The grey wraps past row 25, since 10 * 26 no longer fits a byte. The tests that work
            // out a grey from its row number use 20 rows, which end at 190.
            p[0] = p[1] = p[2] = uint8_t(10 * y), p[3] = 255;
        }
    return gfx::Image::Create(w, h, std::move(px));
}

}  // namespace

// Levels past the end of a table get its last icon: 37 gives lv36, 36 on the main page gives
// mlv35, and 30 gives v26. Below the start there is no icon; actor levels start at 1, rich levels
// at 0.
TEST_F(IconManagerTest, LevelIconTables) {
    EXPECT_FALSE(RUXOIconManager::getActorLevelIcon(0));
    EXPECT_FALSE(RUXOIconManager::getActorLevelIcon(-3));
    EXPECT_EQ(RUXOIconManager::getActorLevelIcon(1), gfx::ImageNamed("lv1.png"));
    EXPECT_EQ(RUXOIconManager::getActorLevelIcon(37), gfx::ImageNamed("lv36.png"));
    EXPECT_FALSE(RUXOIconManager::getMainPageActorLevelIcon(0));
    EXPECT_EQ(RUXOIconManager::getMainPageActorLevelIcon(36), gfx::ImageNamed("mlv35.png"));
    EXPECT_EQ(RUXOIconManager::getRichLevelIcon(0), gfx::ImageNamed("v0.png"));
    EXPECT_EQ(RUXOIconManager::getRichLevelIcon(30), gfx::ImageNamed("v26.png"));
    EXPECT_FALSE(RUXOIconManager::getRichLevelIcon(-1));
    // Comparing with ImageNamed would also pass if both sides were null, so these loops make sure
    // that the art is there for each level.
    for (int lv = 1; lv <= 36; ++lv) EXPECT_TRUE(RUXOIconManager::getActorLevelIcon(lv)) << lv;
    for (int lv = 0; lv <= 26; ++lv) EXPECT_TRUE(RUXOIconManager::getRichLevelIcon(lv)) << lv;
}

TEST_F(IconManagerTest, EmoticonTable) {
    EXPECT_EQ(RUXOIconManager::getEmotionIconName(0), "01good.gif");
    // Indexes count from 0 and file names from 01, so the last valid index, 27, names file 28.
    EXPECT_EQ(RUXOIconManager::getEmotionIconName(27), "28nosebleed.gif");
    EXPECT_FALSE(RUXOIconManager::getEmotionIconName(28));
    EXPECT_FALSE(RUXOIconManager::getEmotionIconName(-1));
    EXPECT_FALSE(RUXOIconManager::getEmotionIcon(28));
    for (int i = 0; i < 28; ++i) {
        gfx::ImagePtr icon = RUXOIconManager::getEmotionIcon(i);
        ASSERT_TRUE(icon) << i;
        EXPECT_EQ(icon->PointSize(), (gfx::Size{24, 24}));
    }
}

TEST_F(IconManagerTest, FittingBackgroundsByTheFourBranches) {
    // Image larger both ways: the image itself.
    auto big = Rows(200, 60);
    EXPECT_EQ(RUXOIconManager::scaleStretchableImageWithControlSize(big, {100, 40}), big);
    // Smaller both ways: stretchable with caps 9 and 9, not scaled.
    auto small = RUXOIconManager::scaleStretchableImageWithControlSize(Rows(20, 20), {100, 40});
    EXPECT_TRUE(small->IsStretchable());
    EXPECT_EQ(small->LeftCapWidth(), 9);
    EXPECT_EQ(small->TopCapHeight(), 9);
    EXPECT_EQ(small->PointSize(), (gfx::Size{20, 20}));
    // Wide enough, too low: 200 x 80, stretched around its middle row only.
    auto wide = RUXOIconManager::scaleStretchableImageWithControlSize(Rows(200, 20), {100, 40});
    ASSERT_TRUE(wide);
    // The control's shape is kept at the image's width: 200 / 100 = 2, and 40 * 2 = 80.
    EXPECT_EQ(wide->PointSize(), (gfx::Size{200, 80}));
    for (int y : {0, 8}) EXPECT_EQ(wide->PixelAt(50, y) >> 24, uint32_t(10 * y));
    // Rows 0 to 8 stay as they are, row 9 fills 9 to 69, and the last ten source rows follow. Row
    // 70 therefore shows source row 10, which is y - 60.
    for (int y : {9, 40, 69}) EXPECT_EQ(wide->PixelAt(150, y) >> 24, 90u) << y;
    for (int y : {70, 79}) EXPECT_EQ(wide->PixelAt(199, y) >> 24, uint32_t(10 * (y - 60))) << y;
    // Tall enough, too narrow: width stretched around its middle column.
    auto tall = RUXOIconManager::scaleStretchableImageWithControlSize(Rows(40, 40), {100, 40});
    ASSERT_TRUE(tall);
    EXPECT_EQ(tall->PointSize(), (gfx::Size{100, 40}));
    EXPECT_EQ(tall->PixelAt(0, 20), Rows(40, 40)->PixelAt(0, 20));
    // A control without an area gets the image itself (no division by zero).
    EXPECT_EQ(RUXOIconManager::scaleStretchableImageWithControlSize(big, {0, 0}), big);

    auto button = std::make_shared<ui::Button>(ui::Rect(0, 0, 100, 40));
    RUXOIconManager::setBackgroundImageForButton(button.get(), "sfcw-btn5-n", "sfcw-btn5-p");
    // 40 x 40 art on a 100 x 40 button: widened around its middle column.
    EXPECT_EQ(button->backgroundImageForState(ui::ControlStateNormal)->PointSize(),
              (gfx::Size{100, 40}));
    EXPECT_NE(button->backgroundImageForState(ui::ControlStateHighlighted),
              button->backgroundImageForState(ui::ControlStateNormal));
    EXPECT_EQ(button->backgroundImageForState(ui::ControlStateSelected),
              button->backgroundImageForState(ui::ControlStateNormal));  // left alone: falls back
}

TEST_F(IconManagerTest, RotationGreyAndAspectFill) {
    // 100 x 50, red with a blue top-left corner.
    std::vector<uint8_t> px(100 * 50 * 4);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 100; ++x) {
            uint8_t* p = &px[(size_t(y) * 100 + x) * 4];
            bool corner = x < 10 && y < 10;
            // The right half is half transparent, so the grey and fill checks can also tell that
            // alpha came through.
            p[0] = corner ? 0 : 255, p[1] = 0, p[2] = corner ? 255 : 0, p[3] = x < 50 ? 255 : 128;
        }
    auto img = gfx::Image::Create(100, 50, px);
    auto turned = RUXOIconManager::rotateImageByDegrees(img, 90);
    ASSERT_TRUE(turned);
    EXPECT_EQ(turned->PointSize(), (gfx::Size{50, 100}));
    EXPECT_EQ(turned->PixelAt(45, 5), 0x0000FFFFu);  // clockwise: corner now top right
    // The shift drops the alpha byte and leaves the colour alone.
    EXPECT_EQ(turned->PixelAt(5, 5) >> 8, 0xFF0000u);
    auto diag = RUXOIconManager::rotateImageByDegrees(img, 45);
    // A turned box is as wide as the sum of both sides over the root of two: 150 / 1.414 is about
    // 106.07, rounded up to 107.
    EXPECT_NEAR(diag->PointSize().width, std::ceil(150 / std::sqrt(2.0)), 1);

    auto grey = RUXOIconManager::convertToGrayscale(img);
    ASSERT_TRUE(grey);
    EXPECT_EQ(grey->PixelAt(20, 20), 0x4C4C4CFFu);  // 0.3 * 255 = 76.5 -> 76
    EXPECT_EQ(grey->PixelAt(5, 5), 0x1C1C1CFFu);    // 0.11 * 255 = 28.05 -> 28
    for (int x : {0, 49, 50, 99}) EXPECT_EQ(grey->PixelAt(x, 30) & 0xFF, x < 50 ? 255u : 128u);

    // Takes the larger of the factors 50 / 100 and 50 / 50 so that the target is covered, then
    // crops the extra width equally on both sides.
    auto fill = RUXOIconManager::scaleImageProportionallyToMinimumSize(img, {50, 50});
    ASSERT_TRUE(fill);
    EXPECT_EQ(fill->PointSize(), (gfx::Size{50, 50}));
    // Factor 1, centred: columns 25..74 of the image.
    EXPECT_EQ(fill->PixelAt(0, 20), img->PixelAt(25, 20));
    // Column 49 comes from source column 74, in the half with alpha 128.
    EXPECT_EQ(fill->PixelAt(49, 20) & 0xFF, 128u);
    auto same = RUXOIconManager::scaleImageProportionallyToMinimumSize(img, {100, 50});
    EXPECT_EQ(same->RGBA(), img->RGBA());
    auto scaled = RUXOIconManager::scaleImageToSize(img, {10, 5});
    EXPECT_EQ(scaled->PointSize(), (gfx::Size{10, 5}));
    EXPECT_FALSE(RUXOIconManager::scaleImageProportionallyToMinimumSize(img, {0, 10}));
    EXPECT_FALSE(RUXOIconManager::convertToGrayscale(nullptr));
}

TEST_F(IconManagerTest, ClearsTheGiftFolder) {
    auto caches = std::filesystem::path(SHOWROOM_BUILD_DIR) / "icon_manager_caches";
    // Removes what an earlier run may have left, so the test starts from a known folder.
    std::filesystem::remove_all(caches);
    plat::Bundle::Main().SetCachesDirectory(caches.string());
    std::filesystem::create_directories(caches / "gift" / "sub");
    // The stream is a temporary, closed at the end of this statement, so the file is written
    // before the clearing starts. Lying in a subfolder, it shows that the whole tree is removed.
    std::ofstream(caches / "gift" / "sub" / "a.png") << "x";
    RUXOIconManager::clearOldGiftFiles();
    EXPECT_FALSE(std::filesystem::exists(caches / "gift"));
    RUXOIconManager::clearOldGiftFiles();  // nothing there: no fault
}
