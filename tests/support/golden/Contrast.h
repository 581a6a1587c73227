#pragma once
// Text contrast measured from a drawn screen: every label the toolkit draws
// (button titles included) is drawn once as it is and once with its text made
// transparent; the pixels that differ are the text, the second picture gives
// the background under them. A label passes when the contrast ratio between
// its text colour and that background reaches 4.5:1, or 3:1 for text of 18
// points and more. Labels covered by something else (a dimming layer behind a
// dialog) and disabled ones are not judged.

#include <string>
#include <vector>

#include "platform/ui/View.h"

namespace testsupport {

inline constexpr double kTextContrast = 4.5;
inline constexpr double kLargeTextContrast = 3;
inline constexpr double kLargeTextPoints = 18;

// The relative luminance contrast of two opaque colours (components 0..255).
double ContrastRatio(const uint8_t a[3], const uint8_t b[3]);

struct TextContrast {
    std::string text;
    ui::Rect frame;  // in the root view's coordinates
    double ratio = 0;
    double needed = 0;
    bool passes() const { return ratio >= needed; }
};

// Every visible label with text under `root` that is drawn as itself, with
// the contrast measured: the ratio reached by nine in ten of its text pixels.
std::vector<TextContrast> MeasureTextContrast(ui::View* root);

// The labels of MeasureTextContrast that fall short, one line each; "" when
// every one passes.
std::string TextContrastFaults(ui::View* root);

}  // namespace testsupport
