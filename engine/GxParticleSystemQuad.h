#pragma once
// Draws every live particle as one textured, coloured, rotated square: the
// quads are written in place each frame, uploaded once and drawn with one
// indexed call.

#include <GLES2/gl2.h>

#include "engine/GxParticleSystem.h"

namespace gx {

class GxParticleSystemQuad : public GxParticleSystem {
  public:
    // 16-bit indices address at most this many particles.
    static constexpr unsigned int kMaxParticles = 16384;

    GxParticleSystemQuad();
    ~GxParticleSystemQuad() override;

    static GxParticleSystemQuad* createWithTotalParticles(unsigned int numberOfParticles);

    bool initWithTotalParticles(unsigned int numberOfParticles) override;
    void draw() override;
    void setBatchNode(GxParticleBatchNode* batchNode) override;
    void setTotalParticles(unsigned int tp) override;
    void setTexture(GxTexture2D* texture) override;
    void updateQuadWithParticle(GxParticle* particle, const GxPoint& newPosition) override;
    void postStep() override;

    void initTexCoordsWithRect(const GxRect& rect);
    void setTextureWithRect(GxTexture2D* texture, const GxRect& rect);
    void listenBackToForeground(GxObject* obj);

    const gxV3F_C4B_T2F_Quad* getQuads() const { return m_pQuads; }
    const GLushort* getIndices() const { return m_pIndices; }
    GLuint getVAO() const { return m_uVAOname; }

  private:
    bool allocMemory();
    void setupIndices();
    void setupVBOandVAO();
    void freeGLObjects();

    gxV3F_C4B_T2F_Quad* m_pQuads = nullptr;
    GLushort* m_pIndices = nullptr;
    GLuint m_uVAOname = 0;
    GLuint m_pBuffersVBO[2] = {0, 0};
};

}  // namespace gx
