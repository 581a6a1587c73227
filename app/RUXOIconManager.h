#pragma once
// Image utilities: level icons, the chat's emoticon table, clearing cached
// gift files, scaling, rotating, grey copies and backgrounds fitted to a
// control's size.

#include <optional>
#include <string>

#include "platform/graphics/Image.h"

namespace ui {
class Button;
class ImageView;
}  // namespace ui

class RUXOIconManager {
  public:
    static gfx::ImagePtr getActorLevelIcon(int level);
    static gfx::ImagePtr getMainPageActorLevelIcon(int level);
    static gfx::ImagePtr getRichLevelIcon(int level);

    static constexpr int kEmotionCount = 28;
    static std::optional<std::string> getEmotionIconName(int index);
    static gfx::ImagePtr getEmotionIcon(int index);

    static void clearOldGiftFiles();

    // A small framed picture (a panel or band with rounded corners) made to
    // stretch by its middle, so its corners and border keep their size.
    static gfx::ImagePtr frameImage(const std::string& name, int cap = 12);
    static gfx::ImagePtr scaleImageToSize(const gfx::ImagePtr& image, gfx::Size size);
    static gfx::ImagePtr rotateImageByDegrees(const gfx::ImagePtr& image, double degrees);
    static gfx::ImagePtr convertToGrayscale(const gfx::ImagePtr& image);
    static gfx::ImagePtr scaleStretchableImageWithControlSize(const gfx::ImagePtr& image,
                                                              gfx::Size controlSize);
    static void setImageViewWithImageName(ui::ImageView* imageView, const std::string& name);
    static void setBackgroundImageForButton(
        ui::Button* button, const std::optional<std::string>& normal,
        const std::optional<std::string>& highlight,
        const std::optional<std::string>& selected = std::nullopt,
        const std::optional<std::string>& disabled = std::nullopt);
    static gfx::ImagePtr scaleImageProportionallyToMinimumSize(const gfx::ImagePtr& image,
                                                               gfx::Size size);
};
