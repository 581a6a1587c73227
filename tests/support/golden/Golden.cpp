/*
 * Compares a drawn view with a stored PNG and turns the result into a test assertion. A view
 * passes through the contrast check first, then its picture is either written as the new reference
 * or compared pixel by pixel with the old one. Failed comparisons leave pictures in the output
 * folder, while passing ones write none.
 */
#include "tests/support/golden/Golden.h"

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/graphics/Image.h"
#include "platform/ui/Render.h"
#include "platform/ui/Window.h"
#include "tests/support/golden/Contrast.h"

namespace testsupport {

namespace fs = std::filesystem;

// Fixes the clock text, which is shared by all windows, so that pictures do not depend on the time
// of day. The scene has to stay alive while the view is drawn.
GoldenScene::GoldenScene() {
    ui::Window::statusBarClockText() = "9:41";
}

// Clears the text instead of restoring an earlier one, so nested scenes would lose the fixed clock
// when the inner one ends.
GoldenScene::~GoldenScene() {
    ui::Window::statusBarClockText().clear();
}

namespace {

fs::path OutputDir() {
    // An unset and an empty variable both mean the current directory.
    const char* build = std::getenv("SHOWROOM_BUILD_DIR");
    fs::path dir = fs::path(build && *build ? build : ".") / "pictures" / "golden";
    std::error_code ec;
    // The error code overload does not throw, so a folder that cannot be made does not abort the
    // test.
    fs::create_directories(dir, ec);
    return dir;
}

}  // namespace

::testing::AssertionResult MatchesGolden(ui::View* view, const std::string& name) {
    ui::ImagePtr actual = ui::RenderView(view, 1, true);
    if (!actual) return ::testing::AssertionFailure() << "the view could not be drawn";
    // Runs before the update branch too, so a view with faint text is not written as a reference
    // from here.
    const std::string faults = TextContrastFaults(view);
    if (!faults.empty())
        return ::testing::AssertionFailure() << name << ": text too faint to read:\n" << faults;
    return MatchesGoldenImage(actual, name);
}

::testing::AssertionResult MatchesGoldenImage(const ui::ImagePtr& actual, const std::string& name) {
    if (!actual) return ::testing::AssertionFailure() << "no picture of " << name;
    const fs::path reference = fs::path(SHOWROOM_GOLDEN_DIR) / (name + ".png");
    const char* update = std::getenv("SHOWROOM_UPDATE_GOLDEN");
    // Only the exact value "1" rewrites references; "0" or "true" still compares.
    if (update && std::string(update) == "1") {
        std::error_code ec;
        // Needed when the name itself contains a folder, as in "shop/list".
        fs::create_directories(reference.parent_path(), ec);
        if (!actual->WritePNG(reference.string()))
            return ::testing::AssertionFailure() << "could not write " << reference;
        return ::testing::AssertionSuccess() << "reference written";
    }
    ui::ImagePtr expected = gfx::Image::FromFile(reference.string());
    const fs::path out = OutputDir();
    if (!expected) {
        actual->WritePNG((out / (name + ".actual.png")).string());
        return ::testing::AssertionFailure()
               << "no reference " << reference << " (scripts/update-golden makes it)";
    }
    // Has to precede the loop, which uses offsets from the actual picture to index the reference.
    if (expected->PixelWidth() != actual->PixelWidth() ||
        expected->PixelHeight() != actual->PixelHeight()) {
        actual->WritePNG((out / (name + ".actual.png")).string());
        return ::testing::AssertionFailure()
               << name << ": size " << actual->PixelWidth() << "x" << actual->PixelHeight()
               << ", reference " << expected->PixelWidth() << "x" << expected->PixelHeight();
    }
    const std::vector<uint8_t>& a = actual->RGBA();
    const std::vector<uint8_t>& e = expected->RGBA();
    std::vector<uint8_t> diff(a.size());
    size_t bad = 0;
    for (size_t i = 0; i < a.size(); i += 4) {
        int worst = 0;
        // Takes the largest difference of the four channels, alpha included, so one channel alone
        // can make a pixel count as off.
        for (int c = 0; c < 4; ++c)
            worst = std::max(worst, std::abs(int(a[i + c]) - int(e[i + c])));
        const bool off = worst > kChannelTolerance;
        bad += off;
        // Matching pixels faded grey, mismatching ones red.
        const uint8_t grey = static_cast<uint8_t>(160 + (a[i] + a[i + 1] + a[i + 2]) / 12);
        // The grey runs from 160 for black to 160 + 765 / 12 = 223 for white, which keeps the
        // shapes faintly visible around the red.
        diff[i] = off ? 255 : grey;
        diff[i + 1] = off ? 0 : grey;
        diff[i + 2] = off ? 0 : grey;
        diff[i + 3] = 255;
    }
    const size_t total = a.size() / 4;
    // The allowance is cut to whole pixels, so a product of 12.7 lets 12 differ and fails at 13.
    if (bad <= static_cast<size_t>(kMismatchShare * total)) return ::testing::AssertionSuccess();
    actual->WritePNG((out / (name + ".actual.png")).string());
    // The buffer is moved into the picture and must not be used after this. If no image can be
    // made, the test still fails with its message, just without the difference picture.
    if (auto d = gfx::Image::Create(actual->PixelWidth(), actual->PixelHeight(), std::move(diff)))
        d->WritePNG((out / (name + ".diff.png")).string());
    return ::testing::AssertionFailure()
           << name << ": " << bad << " of " << total << " pixels differ by more than "
           << kChannelTolerance << " (allowed " << kMismatchShare * 100
           << "%); actual and difference pictures in " << out;
}

}  // namespace testsupport
