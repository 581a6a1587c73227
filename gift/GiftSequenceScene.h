#pragma once
// The gift for small counts: a frame-by-frame animation from a gift package,
// played once on a sprite in the middle of the window.

#include <string>

#include "engine/GxLayer.h"
#include "engine/GxScene.h"

namespace gift {

class GiftSequenceScene : public gx::GxLayerColor {
  public:
    // `count` is not used.
    static gx::GxScene* createScene(const std::string& xmlPath, int count);
    bool init(const std::string& xmlPath);
    // The total play time of the package's animations, in seconds.
    float getDuration() const { return duration_; }

  private:
    using gx::GxLayerColor::init;
    float duration_ = 0;
};

}  // namespace gift
