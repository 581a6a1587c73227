#pragma once
// Root node the director runs; fills the window.

#include "engine/GxNode.h"

namespace gx {

class GxScene : public GxNode {
  public:
    GxScene();

    static GxScene* create();
    bool init() override;
};

}  // namespace gx
