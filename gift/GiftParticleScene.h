#pragma once
// The default gift: a fountain of the gift's small icon bursting from the
// middle of the window, emitting until the gift view ends the scene.

#include <string>

#include "engine/GxLayer.h"
#include "engine/GxScene.h"

namespace gift {

class GiftParticleScene : public gx::GxLayerColor {
  public:
    // Null when the icon cannot be loaded. `count` is not used.
    static gx::GxScene* createScene(const std::string& iconPath, int count);
    bool init(const std::string& iconPath);

  private:
    using gx::GxLayerColor::init;
};

}  // namespace gift
