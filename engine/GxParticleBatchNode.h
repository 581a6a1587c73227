#pragma once
// What remains of a batch node for particles: an atlas into which emitters
// can draw, and the operation that hides one dead particle's quad. No emitter
// of this client is ever given one.

#include "engine/GxNode.h"

namespace gx {

class GxTextureAtlas;
class GxTexture2D;

class GxParticleBatchNode : public GxNode {
  public:
    GxParticleBatchNode() = default;
    ~GxParticleBatchNode() override;

    // Retains the atlas.
    void setTextureAtlas(GxTextureAtlas* atlas);
    GxTextureAtlas* getTextureAtlas() const { return m_pTextureAtlas; }
    GxTexture2D* getTexture() const;

    // Collapses the quad to an invisible point (x and y of all four corners 0).
    void disableParticle(unsigned int particleIndex);

  private:
    GxTextureAtlas* m_pTextureAtlas = nullptr;
};

}  // namespace gx
