/*
 * Loads images by name or level, redraws them at other sizes, angles or in grey, and clears the
 * cached gift folder, all in static functions that keep no state between calls. The lookups turn a
 * level or index into a file name; the drawing functions render into a bitmap context and return a
 * new image, leaving the one passed in as it was. The image view and button helpers both go
 * through scaleStretchableImageWithControlSize with the control's current frame size. Functions
 * that take an image answer a null one with null.
 */
#include "app/RUXOIconManager.h"

#include <cmath>
#include <filesystem>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/NamedImages.h"
#include "platform/ui/Controls.h"

namespace {

// An emoticon's index is its position here, so reordering the rows changes what an index shows.
// The array's size is fixed by kEmotionCount: an extra name does not compile, while a missing one
// would leave a null pointer that getEmotionIconName turns into a string.
const char* const kEmotionFiles[RUXOIconManager::kEmotionCount] = {
    "01good.gif",  "02up.gif",      "03kiss.gif",      "04fil.gif",      "05trick.gif",
    "06revel.gif", "07excited.gif", "08laugh.gif",     "09indecent.gif", "10badluck.gif",
    "11drop.gif",  "12grief.gif",   "13grimace.gif",   "14laughing.gif", "15lovely.gif",
    "16rage.gif",  "17scare.gif",   "18sleep.gif",     "19bye.gif",      "20moving.gif",
    "21dizzy.gif", "22awesome.gif", "23jiong.gif",     "24snicker.gif",  "25doubt.gif",
    "26guise.gif", "27sorry.gif",   "28nosebleed.gif",
};

// The pattern must hold exactly one %d: "lv%d.png" with 7 gives "lv7.png". Names longer than 31
// characters would be cut off.
gfx::ImagePtr LevelIcon(const char* pattern, int level) {
    char name[32];
    std::snprintf(name, sizeof name, pattern, level);
    return gfx::ImageNamed(name);
}

// A size in points as a context's pixel size: whole numbers stay whole even
// when trigonometry leaves them a hair off.
double Side(double v) {
    // 50.00000000000001 becomes 50, where a plain ceil would add an empty pixel column; 70.71
    // becomes 71, so nothing is cut off.
    double r = std::round(v);
    return std::fabs(v - r) < 1e-6 ? r : std::ceil(v);
}

}  // namespace

// Levels start at 1 and those past the last icon share it: 40 loads lv36.png, 0 gives no icon.
gfx::ImagePtr RUXOIconManager::getActorLevelIcon(int level) {
    if (level <= 0) return nullptr;
    return LevelIcon("lv%d.png", std::min(level, 36));
}

// Same rule as getActorLevelIcon, but this series is capped at 35.
gfx::ImagePtr RUXOIconManager::getMainPageActorLevelIcon(int level) {
    if (level <= 0) return nullptr;
    return LevelIcon("mlv%d.png", std::min(level, 35));
}

// Unlike the actor levels, 0 has an icon of its own here (v0.png); only negative levels give none,
// and levels above 26 use v26.png.
gfx::ImagePtr RUXOIconManager::getRichLevelIcon(int level) {
    if (level < 0) return nullptr;
    return LevelIcon("v%d.png", std::min(level, 26));
}

std::optional<std::string> RUXOIconManager::getEmotionIconName(int index) {
    if (index < 0 || index >= kEmotionCount) return std::nullopt;
    return std::string(kEmotionFiles[index]);
}

gfx::ImagePtr RUXOIconManager::getEmotionIcon(int index) {
    auto name = getEmotionIconName(index);
    return name ? gfx::ImageNamed(*name) : nullptr;  // the GIF's first frame
}

// Removes the gift folder itself with all it holds, so whoever writes there next has to create it
// again. The error_code overloads keep a file system failure from throwing, and the failure is
// ignored.
void RUXOIconManager::clearOldGiftFiles() {
    std::error_code ec;
    std::filesystem::path dir =
        std::filesystem::path(plat::Bundle::Main().CachesDirectory()) / "gift";
    if (std::filesystem::exists(dir, ec)) std::filesystem::remove_all(dir, ec);
}

gfx::ImagePtr RUXOIconManager::frameImage(const std::string& name, int cap) {
    auto image = gfx::ImageNamed(name);
    if (!image) return nullptr;
    const gfx::Size s = image->PointSize();
    // The caps need at least something between them to stretch: with cap 12 an image 24 points
    // wide is returned as it is, while one of 25 keeps a middle of 1 point.
    if (s.width <= 2 * cap || s.height <= 2 * cap) return image;
    return image->StretchableCopy(cap, cap);
}

// Fills the size exactly without keeping the proportions, at one pixel per point. The negated
// comparisons also turn away NaN, which a test for <= 0 would let through.
gfx::ImagePtr RUXOIconManager::scaleImageToSize(const gfx::ImagePtr& image, gfx::Size size) {
    if (!image || !(size.width > 0) || !(size.height > 0)) return nullptr;
    gfx::BitmapContext ctx(size, 1);
    if (!ctx.Valid()) return nullptr;
    ctx.DrawImage(*image, gfx::Rect(gfx::Point{}, size));
    return ctx.MakeImage();
}

gfx::ImagePtr RUXOIconManager::rotateImageByDegrees(const gfx::ImagePtr& image, double degrees) {
    if (!image || !std::isfinite(degrees)) return nullptr;
    const double radians = degrees * M_PI / 180;
    const gfx::Size s = image->PointSize();
    gfx::Rect box =
        gfx::AffineTransform::MakeRotation(radians).ApplyRect(gfx::Rect(gfx::Point{}, s));
    // The canvas is the bounding box of the turned image, so no corner is cut: 100 x 50 turned by
    // 90 degrees needs 50 x 100. Only the box's size is used, as its origin can be negative.
    gfx::Size canvas{Side(box.Width()), Side(box.Height())};
    gfx::BitmapContext ctx(canvas, image->Scale());
    if (!ctx.Valid()) return nullptr;
    // The origin moves to the canvas centre before the rotation, and the image is then drawn
    // centred on it. In another order the image would swing about a corner and partly leave the
    // canvas.
    ctx.Translate(canvas.width / 2, canvas.height / 2);
    ctx.Rotate(radians);
    ctx.DrawImage(*image, gfx::Rect(-s.width / 2, -s.height / 2, s.width, s.height));
    return ctx.MakeImage();
}

gfx::ImagePtr RUXOIconManager::convertToGrayscale(const gfx::ImagePtr& image) {
    if (!image) return nullptr;
    // Fractions of a point are dropped, so a width of 20.5 gives 20 pixels, and a side below 1
    // gives no image.
    const int w = int(image->PointSize().width), h = int(image->PointSize().height);
    if (w <= 0 || h <= 0) return nullptr;
    gfx::BitmapContext ctx(gfx::Size{double(w), double(h)}, 1);
    if (!ctx.Valid()) return nullptr;
    ctx.DrawImage(*image, gfx::Rect(0, 0, w, h));
    gfx::ImagePtr drawn = ctx.MakeImage();
    std::vector<uint8_t> px = drawn->RGBA();
    for (size_t i = 0; i < px.size(); i += 4) {
        // The weights add up to 1, so the grey stays within a byte: pure red (255, 0, 0) gives
        // 76.5, stored as 76. The fourth byte of each pixel, the alpha, is left alone.
        const double g = 0.3 * px[i] + 0.59 * px[i + 1] + 0.11 * px[i + 2];
        px[i] = px[i + 1] = px[i + 2] = static_cast<uint8_t>(g);
    }
    return gfx::Image::Create(w, h, std::move(px));
}

gfx::ImagePtr RUXOIconManager::scaleStretchableImageWithControlSize(const gfx::ImagePtr& image,
                                                                    gfx::Size control) {
    if (!image) return nullptr;
    const double iw = image->PointSize().width, ih = image->PointSize().height;
    const double W = control.width, H = control.height;
    // A control without an area gets the image as it is (no division by zero).
    if (!(W > 0) || !(H > 0)) return image;
    // Half the side less half a point, rounded down, leaves a middle of 1 or 2 points: a width of
    // 21 gives caps of 10, a width of 20 caps of 9.
    const int capW = int(std::floor(iw / 2 - 0.5)), capH = int(std::floor(ih / 2 - 0.5));
    const bool wideEnough = iw / W >= 1, tallEnough = ih / H >= 1;
    if (wideEnough && tallEnough) return image;
    // Only the height is short, so the image is stretched vertically to the control's proportions
    // at its own width. 100 x 20 for a 50 x 40 control becomes 100 x 80, which the control can
    // then shrink evenly without distorting the corners.
    if (wideEnough)
        return scaleImageToSize(image->StretchableCopy(0, capH), {iw, std::round(H * iw / W)});
    if (tallEnough)
        return scaleImageToSize(image->StretchableCopy(capW, 0), {std::round(W * ih / H), ih});
    // Both sides are short, so the control can stretch the middle itself when it draws.
    return image->StretchableCopy(capW, capH);
}

// The frame is read once, so set it before this call; a later resize does not refit the image.
void RUXOIconManager::setImageViewWithImageName(ui::ImageView* imageView, const std::string& name) {
    if (!imageView) return;
    imageView->setImage(
        scaleStretchableImageWithControlSize(gfx::ImageNamed(name), imageView->frame().size));
}

void RUXOIconManager::setBackgroundImageForButton(ui::Button* button,
                                                  const std::optional<std::string>& normal,
                                                  const std::optional<std::string>& highlight,
                                                  const std::optional<std::string>& selected,
                                                  const std::optional<std::string>& disabled) {
    if (!button) return;
    const gfx::Size size = button->frame().size;
    const std::pair<const std::optional<std::string>*, unsigned> states[] = {
        {&normal, ui::ControlStateNormal},
        {&highlight, ui::ControlStateHighlighted},
        {&selected, ui::ControlStateSelected},
        {&disabled, ui::ControlStateDisabled},
    };
    // A state without a name keeps the background it had.
    for (auto [name, state] : states)
        if (*name)
            button->setBackgroundImage(
                scaleStretchableImageWithControlSize(gfx::ImageNamed(**name), size), state);
}

gfx::ImagePtr RUXOIconManager::scaleImageProportionallyToMinimumSize(const gfx::ImagePtr& image,
                                                                     gfx::Size target) {
    gfx::ImagePtr out;
    if (image && target.width > 0 && target.height > 0 && image->PointSize().width > 0 &&
        image->PointSize().height > 0) {
        const double iw = image->PointSize().width, ih = image->PointSize().height;
        const double W = target.width, H = target.height;
        gfx::Rect draw(0, 0, W, H);
        if (!(gfx::Size{iw, ih} == target)) {
            // The larger factor covers the whole target and the overhang is split evenly. 100 x 50
            // into 80 x 80 has factors 0.8 and 1.6, so it is drawn 160 x 80 from x = -40 and loses
            // 40 at each side.
            const double fw = W / iw, fh = H / ih, f = std::max(fw, fh);
            draw.size = {iw * f, ih * f};
            if (fw > fh)
                draw.origin.y = (H - draw.Height()) / 2;
            else if (fh > fw)
                draw.origin.x = (W - draw.Width()) / 2;
        }
        gfx::BitmapContext ctx(target, 1);
        if (ctx.Valid()) {
            ctx.DrawImage(*image, draw);
            out = ctx.MakeImage();
        }
    }
    if (!out) plat::Log(plat::LogLevel::Warning, "RUXOIconManager", "could not scale image");
    return out;
}
