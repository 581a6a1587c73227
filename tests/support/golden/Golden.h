#pragma once
// Golden pictures: a view tree drawn and compared with a committed reference
// (tests/fixtures/golden/NAME.png). A pixel matches when no channel differs
// by more than kChannelTolerance; the picture matches when at most
// kMismatchShare of its pixels do not (anti-aliasing and text rasterising
// vary a little between library versions). On a mismatch the actual picture
// and a difference picture (mismatching pixels red) are written under
// <build>/pictures/golden/. With SHOWROOM_UPDATE_GOLDEN=1 the reference is
// written instead (scripts/update-golden). MatchesGolden also measures the
// contrast of every label's text on the screen (Contrast.h).

#include <gtest/gtest.h>

#include <string>

#include "platform/ui/View.h"

namespace testsupport {

inline constexpr int kChannelTolerance = 40;
inline constexpr double kMismatchShare = 0.005;

// Fixes what changes between runs (the status bar clock) while it lives.
struct GoldenScene {
    GoldenScene();
    ~GoldenScene();
};

::testing::AssertionResult MatchesGolden(ui::View* view, const std::string& name);
// A picture taken elsewhere (a window's own pixels) against the same reference.
::testing::AssertionResult MatchesGoldenImage(const ui::ImagePtr& picture, const std::string& name);

}  // namespace testsupport
