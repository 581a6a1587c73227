/*
 * Keeps a counted reference to one shared atlas and hides a dead particle by flattening its quad.
 */
#include "engine/GxParticleBatchNode.h"

#include "engine/GxTextureAtlas.h"

namespace gx {

GxParticleBatchNode::~GxParticleBatchNode() {
    if (m_pTextureAtlas) m_pTextureAtlas->release();
}

void GxParticleBatchNode::setTextureAtlas(GxTextureAtlas* atlas) {
    // Retaining before releasing keeps the atlas alive when the same one is set again and this
    // node holds the last reference.
    if (atlas) atlas->retain();
    if (m_pTextureAtlas) m_pTextureAtlas->release();
    m_pTextureAtlas = atlas;
}

GxTexture2D* GxParticleBatchNode::getTexture() const {
    return m_pTextureAtlas ? m_pTextureAtlas->getTexture() : nullptr;
}

void GxParticleBatchNode::disableParticle(unsigned int particleIndex) {
    // The index counts from the start of the atlas, so an emitter adds its own offset first.
    if (!m_pTextureAtlas || particleIndex >= m_pTextureAtlas->getCapacity()) return;
    gxV3F_C4B_T2F_Quad* quad = &m_pTextureAtlas->getQuads()[particleIndex];
    quad->br.vertices.x = quad->br.vertices.y = 0;
    quad->tr.vertices.x = quad->tr.vertices.y = 0;
    quad->tl.vertices.x = quad->tl.vertices.y = 0;
    quad->bl.vertices.x = quad->bl.vertices.y = 0;
}

}  // namespace gx
