/*
 * Writes small PNG files into a scratch directory, registers it and its subdirectory for lookup,
 * then checks how names resolve to images. The steps share one cache and one directory list, so
 * their order matters: the cached image is compared before and after the cache is cleared.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/graphics/NamedImages.h"

using namespace gfx;
namespace fs = std::filesystem;

namespace {

// A failed ASSERT leaves only this helper, not the calling test.
void WriteImage(const fs::path& p, int w, int h) {
    ASSERT_TRUE(Image::CreateBlank(w, h)->WritePNG(p.string()));
}

}  // namespace

TEST(NamedImages, FindsByNameExtensionAndHighResolutionForm) {
    fs::path dir = fs::path(SHOWROOM_BUILD_DIR) / "named_images_test";
    // Leftovers of an earlier run would include late.png, which must not exist until it is written
    // below.
    fs::remove_all(dir);
    fs::create_directories(dir / "images");
    WriteImage(dir / "plain.png", 4, 3);
    WriteImage(dir / "images" / "sub.png", 2, 2);
    WriteImage(dir / "retina@2x.png", 8, 6);
    SetResourceDirectories({dir.string(), (dir / "images").string()});

    ImagePtr a = ImageNamed("plain");
    ASSERT_TRUE(a);
    EXPECT_EQ(a, ImageNamed("plain"));  // cached
    EXPECT_TRUE(ImageNamed("plain.png"));
    EXPECT_TRUE(ImageNamed("sub"));
    ImagePtr r = ImageNamed("retina.png");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Scale(), 2);
    EXPECT_EQ(r->PointSize(), (Size{4, 3}));
    EXPECT_TRUE(IsPlaceholderImage(ImageNamed("missing")));  // drawn visibly
    EXPECT_FALSE(IsPlaceholderImage(a));
    // The path leads to an existing file, yet the step upwards gives null rather than the
    // placeholder.
    EXPECT_FALSE(ImageNamed("../named_images_test/plain.png"));
    EXPECT_FALSE(ImageNamed(""));
    EXPECT_EQ(PathForResource("plain.png"), (dir / "plain.png").string());

    // A file appearing later is found (misses are not cached).
    WriteImage(dir / "late.png", 1, 1);
    EXPECT_FALSE(IsPlaceholderImage(ImageNamed("late")));
    ClearImageCache();
    EXPECT_NE(a, ImageNamed("plain"));
}
