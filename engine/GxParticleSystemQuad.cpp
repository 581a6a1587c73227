/*
 * Turns simulated particles into textured quads and draws them with one indexed call. During
 * update the base class hands over each living particle, whose corners and colour are written to a
 * CPU array; postStep then uploads that array, and draw renders as many quads as the cursor
 * counted. With a batch node the quads go into its atlas instead, and the private arrays and GL
 * objects are given up. The private arrays must be sized and indexed before the GL buffers are
 * built from them, an order that initialisation, growth and leaving a batch all follow.
 */
#include "engine/GxParticleSystemQuad.h"

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "engine/GxDirector.h"
#include "engine/GxGLProgram.h"
#include "engine/GxNotificationCenter.h"
#include "engine/GxParticleBatchNode.h"
#include "engine/GxShaderCache.h"
#include "engine/GxTexture2D.h"
#include "engine/GxTextureAtlas.h"
#include "engine/gxGLStateCache.h"
#include "platform/gl/GLDispatch.h"

namespace gl = plat::gl;

namespace gx {

namespace {
constexpr const char* kEventComeToForeground = "event_come_to_foreground";

// Falls back to 1 when no director exists, so points and pixels are then the same.
float ContentScaleFactor() {
    return GxDirector::hasSharedDirector() ? GxDirector::sharedDirector()->getContentScaleFactor()
                                           : 1.0f;
}
}  // namespace

GxParticleSystemQuad::GxParticleSystemQuad() = default;

GxParticleSystemQuad::~GxParticleSystemQuad() {
    // With a batch node set, setBatchNode has already freed the arrays and the GL objects.
    if (!m_pBatchNode) {
        std::free(m_pQuads);
        std::free(m_pIndices);
        m_pQuads = nullptr;
        m_pIndices = nullptr;
        freeGLObjects();
    }
    // Undoes the registration made at initialisation, so that no foreground event reaches a
    // destroyed emitter.
    if (GxNotificationCenter::hasSharedNotificationCenter()) {
        GxNotificationCenter::sharedNotificationCenter()->removeObserver(this,
                                                                         kEventComeToForeground);
    }
}

void GxParticleSystemQuad::freeGLObjects() {
    // GL ignores the name 0, so both can be passed even if one was never created. All names are
    // zeroed afterwards, which makes a repeated call do nothing.
    if (m_pBuffersVBO[0] || m_pBuffersVBO[1]) gl::DeleteBuffers(2, m_pBuffersVBO);
    m_pBuffersVBO[0] = m_pBuffersVBO[1] = 0;
    if (m_uVAOname) {
        // Never leave a deleted name cached as bound: GL hands names out again.
        gxGLBindVAO(0);
        gl::DeleteVertexArraysOES(1, &m_uVAOname);
    }
    m_uVAOname = 0;
}

GxParticleSystemQuad* GxParticleSystemQuad::createWithTotalParticles(
    unsigned int numberOfParticles) {
    auto* system = new GxParticleSystemQuad();
    if (!system->initWithTotalParticles(numberOfParticles)) return nullptr;  // released itself
    system->autorelease();
    return system;
}

bool GxParticleSystemQuad::initWithTotalParticles(unsigned int numberOfParticles) {
    // Each particle takes four vertices and a 16-bit index reaches 65535, so no more than 16384
    // quads could be addressed.
    if (numberOfParticles > kMaxParticles) {
        release();
        return false;
    }
    if (!GxParticleSystem::initWithTotalParticles(numberOfParticles)) return false;
    // Runs after the base initialisation because the arrays are sized from m_uTotalParticles,
    // which is set there.
    if (!allocMemory()) {
        release();
        return false;
    }
    setupIndices();
    setupVBOandVAO();
    setShaderProgram(
        GxShaderCache::sharedShaderCache()->programForKey(kGxShader_PositionTextureColor));
    // GL objects may not survive a stay in the background, so the emitter asks to be told when the
    // app returns.
    GxNotificationCenter::sharedNotificationCenter()->addObserver(
        this, callfuncO_selector(GxParticleSystemQuad::listenBackToForeground),
        kEventComeToForeground, nullptr);
    return true;
}

// Replaces both arrays with zeroed ones and succeeds only if both were obtained. On failure
// neither pointer is left set, so later frees have nothing stale to act on.
bool GxParticleSystemQuad::allocMemory() {
    std::free(m_pQuads);
    std::free(m_pIndices);
    const unsigned int n = m_uTotalParticles ? m_uTotalParticles : 1;
    m_pQuads = static_cast<gxV3F_C4B_T2F_Quad*>(std::calloc(n, sizeof(gxV3F_C4B_T2F_Quad)));
    m_pIndices = static_cast<GLushort*>(std::calloc(n * 6, sizeof(GLushort)));
    if (!m_pQuads || !m_pIndices) {
        std::free(m_pQuads);
        std::free(m_pIndices);
        m_pQuads = nullptr;
        m_pIndices = nullptr;
        return false;
    }
    return true;
}

// Splits each quad into two triangles sharing the edge between its second and third vertices. Quad
// 0 gets 0, 1, 2 and 3, 2, 1; quad 1 gets 4, 5, 6 and 7, 6, 5. The pattern depends only on the
// slot, so it is uploaded once and not touched per frame.
void GxParticleSystemQuad::setupIndices() {
    for (unsigned int i = 0; i < m_uTotalParticles; ++i) {
        const unsigned int i6 = i * 6;
        const unsigned int i4 = i * 4;
        m_pIndices[i6 + 0] = static_cast<GLushort>(i4 + 0);
        m_pIndices[i6 + 1] = static_cast<GLushort>(i4 + 1);
        m_pIndices[i6 + 2] = static_cast<GLushort>(i4 + 2);
        m_pIndices[i6 + 5] = static_cast<GLushort>(i4 + 1);
        m_pIndices[i6 + 4] = static_cast<GLushort>(i4 + 2);
        m_pIndices[i6 + 3] = static_cast<GLushort>(i4 + 3);
    }
}

// Rebuilds the GL side from the CPU arrays, discarding earlier objects first, so it serves
// initialisation, growth and a return from the background alike.
void GxParticleSystemQuad::setupVBOandVAO() {
    freeGLObjects();
    gl::GenVertexArraysOES(1, &m_uVAOname);
    gxGLBindVAO(m_uVAOname);
    gl::GenBuffers(2, m_pBuffersVBO);
    gl::BindBuffer(GL_ARRAY_BUFFER, m_pBuffersVBO[0]);
    // Dynamic because postStep rewrites the contents after each update; this call also fixes the
    // size that those uploads must fit.
    gl::BufferData(GL_ARRAY_BUFFER,
                   static_cast<GLsizeiptr>(sizeof(gxV3F_C4B_T2F_Quad) * m_uTotalParticles),
                   m_pQuads, GL_DYNAMIC_DRAW);
    gl::EnableVertexAttribArray(kGxVertexAttrib_Position);
    // Only x and y are read from each vertex; the stride skips over the third coordinate.
    gl::VertexAttribPointer(kGxVertexAttrib_Position, 2, GL_FLOAT, GL_FALSE, sizeof(gxV3F_C4B_T2F),
                            reinterpret_cast<const GLvoid*>(offsetof(gxV3F_C4B_T2F, vertices)));
    gl::EnableVertexAttribArray(kGxVertexAttrib_Color);
    // Normalised, so bytes from 0 to 255 reach the shader as 0 to 1.
    gl::VertexAttribPointer(kGxVertexAttrib_Color, 4, GL_UNSIGNED_BYTE, GL_TRUE,
                            sizeof(gxV3F_C4B_T2F),
                            reinterpret_cast<const GLvoid*>(offsetof(gxV3F_C4B_T2F, colors)));
    gl::EnableVertexAttribArray(kGxVertexAttrib_TexCoords);
    gl::VertexAttribPointer(kGxVertexAttrib_TexCoords, 2, GL_FLOAT, GL_FALSE, sizeof(gxV3F_C4B_T2F),
                            reinterpret_cast<const GLvoid*>(offsetof(gxV3F_C4B_T2F, texCoords)));
    // The element buffer binding is recorded in the bound vertex array, which is why draw needs to
    // bind nothing but that array.
    gl::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_pBuffersVBO[1]);
    gl::BufferData(GL_ELEMENT_ARRAY_BUFFER,
                   static_cast<GLsizeiptr>(sizeof(GLushort) * m_uTotalParticles * 6), m_pIndices,
                   GL_STATIC_DRAW);
    // The vertex array must be unbound first; clearing the element buffer while it was still bound
    // would erase the binding just recorded.
    gxGLBindVAO(0);
    gl::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    gl::BindBuffer(GL_ARRAY_BUFFER, 0);
}

void GxParticleSystemQuad::listenBackToForeground(GxObject*) {
    setupVBOandVAO();
}

// Converts a rectangle in points to texture coordinates and writes them to all of this emitter's
// quads. With a scale of 1 and a texture 64 pixels square, the rectangle (16, 0, 16, 16) gives
// 0.25 to 0.5 across and 0 to 0.25 down.
void GxParticleSystemQuad::initTexCoordsWithRect(const GxRect& pointRect) {
    const float s = ContentScaleFactor();
    const GxRect rect(pointRect.origin.x * s, pointRect.origin.y * s, pointRect.size.width * s,
                      pointRect.size.height * s);
    // Without a texture the rectangle's own size stands in for the divisor.
    float wide = pointRect.size.width;
    float high = pointRect.size.height;
    if (m_pTexture) {
        wide = static_cast<float>(m_pTexture->getPixelsWide());
        high = static_cast<float>(m_pTexture->getPixelsHigh());
    }
    // Image rows run top-down: the top corners take the smaller v.
    const float left = rect.origin.x / wide;
    const float vTop = rect.origin.y / high;
    const float right = left + rect.size.width / wide;
    const float vBottom = vTop + rect.size.height / high;
    gxV3F_C4B_T2F_Quad* quads;
    unsigned int start;
    unsigned int end;
    // In a shared atlas only this emitter's own range is written, cut off at the atlas capacity.
    if (m_pBatchNode && m_pBatchNode->getTextureAtlas()) {
        quads = m_pBatchNode->getTextureAtlas()->getQuads();
        start = m_uAtlasIndex;
        end = m_uAtlasIndex + m_uTotalParticles;
        if (end > m_pBatchNode->getTextureAtlas()->getCapacity())
            end = m_pBatchNode->getTextureAtlas()->getCapacity();
    } else {
        quads = m_pQuads;
        start = 0;
        end = m_uTotalParticles;
    }
    if (!quads) return;
    for (unsigned int i = start; i < end; ++i) {
        quads[i].bl.texCoords = {left, vBottom};
        quads[i].br.texCoords = {right, vBottom};
        quads[i].tl.texCoords = {left, vTop};
        quads[i].tr.texCoords = {right, vTop};
    }
}

void GxParticleSystemQuad::setTextureWithRect(GxTexture2D* texture, const GxRect& rect) {
    // Textures are compared by GL name, so a different object with the same name does not replace
    // the one held. The coordinates are recomputed either way, since the rectangle may differ.
    if (!m_pTexture || texture->getName() != m_pTexture->getName())
        GxParticleSystem::setTexture(texture);
    initTexCoordsWithRect(rect);
}

// Uses the whole texture as the frame. The texture must not be null, as its size is read straight
// away.
void GxParticleSystemQuad::setTexture(GxTexture2D* texture) {
    const GxSize s = texture->getContentSize();
    setTextureWithRect(texture, GxRect(0, 0, s.width, s.height));
}

void GxParticleSystemQuad::updateQuadWithParticle(GxParticle* particle,
                                                  const GxPoint& newPosition) {
    gxV3F_C4B_T2F_Quad* quad;
    if (m_pBatchNode && m_pBatchNode->getTextureAtlas()) {
        // Atlas slots follow the particle's own index, since its record may have moved within the
        // pool.
        const unsigned int index = m_uAtlasIndex + particle->atlasIndex;
        if (index >= m_pBatchNode->getTextureAtlas()->getCapacity()) return;
        quad = &m_pBatchNode->getTextureAtlas()->getQuads()[index];
    } else {
        // The cursor is the particle's place among the living, so the quads fill the front of the
        // array without gaps.
        quad = &m_pQuads[m_uParticleIndex];
    }
    const gxColor4F& c = particle->color;
    gxColor4B color;
    // With premultiplied textures the colour is scaled by alpha too: red 1 at alpha 0.5 is stored
    // as 127 for both. The casts drop the fraction and rely on channels between 0 and 1, which
    // clamping at birth provides.
    if (m_bOpacityModifyRGB) {
        color = {static_cast<GLubyte>(c.r * c.a * 255), static_cast<GLubyte>(c.g * c.a * 255),
                 static_cast<GLubyte>(c.b * c.a * 255), static_cast<GLubyte>(c.a * 255)};
    } else {
        color = {static_cast<GLubyte>(c.r * 255), static_cast<GLubyte>(c.g * 255),
                 static_cast<GLubyte>(c.b * 255), static_cast<GLubyte>(c.a * 255)};
    }
    quad->bl.colors = color;
    quad->br.colors = color;
    quad->tl.colors = color;
    quad->tr.colors = color;

    const float size2 = particle->size / 2;
    const float x = newPosition.x;
    const float y = newPosition.y;
    // An unrotated particle skips the sine and cosine and gets an axis-aligned square.
    if (particle->rotation) {
        const float x1 = -size2;
        const float y1 = -size2;
        const float x2 = size2;
        const float y2 = size2;
        // Rotation is clockwise in degrees while the formulas turn counter-clockwise, hence the
        // minus sign. At 90 degrees a size of 10 moves the lower left corner from (-5, -5) to (-5,
        // 5) about the centre.
        const float r = -particle->rotation * 0.017453292f;
        const float cr = std::cos(r);
        const float sr = std::sin(r);
        quad->bl.vertices.x = x1 * cr - y1 * sr + x;
        quad->bl.vertices.y = x1 * sr + y1 * cr + y;
        quad->br.vertices.x = x2 * cr - y1 * sr + x;
        quad->br.vertices.y = x2 * sr + y1 * cr + y;
        quad->tr.vertices.x = x2 * cr - y2 * sr + x;
        quad->tr.vertices.y = x2 * sr + y2 * cr + y;
        quad->tl.vertices.x = x1 * cr - y2 * sr + x;
        quad->tl.vertices.y = x1 * sr + y2 * cr + y;
    } else {
        quad->bl.vertices.x = x - size2;
        quad->bl.vertices.y = y - size2;
        quad->br.vertices.x = x + size2;
        quad->br.vertices.y = y - size2;
        quad->tl.vertices.x = x - size2;
        quad->tl.vertices.y = y + size2;
        quad->tr.vertices.x = x + size2;
        quad->tr.vertices.y = y + size2;
    }
}

void GxParticleSystemQuad::postStep() {
    gl::BindBuffer(GL_ARRAY_BUFFER, m_pBuffersVBO[0]);
    // The whole array is sent, dead quads included; draw limits what is shown. The buffer was
    // created for the same m_uTotalParticles, so the upload fits.
    gl::BufferSubData(GL_ARRAY_BUFFER, 0,
                      static_cast<GLsizeiptr>(sizeof(gxV3F_C4B_T2F_Quad) * m_uTotalParticles),
                      m_pQuads);
    gl::BindBuffer(GL_ARRAY_BUFFER, 0);
}

void GxParticleSystemQuad::draw() {
    gxGLEnable(static_cast<gxGLServerState>(m_eGLServerState));
    auto* program = getShaderProgram<GxGLProgram>();
    program->use();
    program->setUniformsForBuiltins();
    if (m_pTexture) gxGLBindTexture2D(m_pTexture->getName());
    gxGLBlendFunc(m_tBlendFunc.src, m_tBlendFunc.dst);
    gxGLBindVAO(m_uVAOname);
    // Six indices for each quad the last update counted. A hidden update leaves the count at 0,
    // and the null pointer is an offset into the bound element buffer.
    gl::DrawElements(GL_TRIANGLES, static_cast<GLsizei>(m_uParticleIndex * 6), GL_UNSIGNED_SHORT,
                     nullptr);
    GxDirector::drawCounter()++;
}

// Changes the cap and starts the effect over. Within the allocated size only the number changes;
// beyond it the three arrays grow together.
void GxParticleSystemQuad::setTotalParticles(unsigned int tp) {
    if (tp <= m_uAllocatedParticles) {
        m_uTotalParticles = tp;
        resetSystem();
        return;
    }
    if (tp > kMaxParticles) return;  // beyond what 16-bit indices address
    auto* particles = static_cast<GxParticle*>(std::realloc(m_pParticles, tp * sizeof(GxParticle)));
    // Each successful block is stored at once, because realloc has already freed the old one. If
    // any of the three fails, the counts stay as they were and the larger blocks do no harm.
    if (particles) m_pParticles = particles;
    auto* quads =
        static_cast<gxV3F_C4B_T2F_Quad*>(std::realloc(m_pQuads, tp * sizeof(gxV3F_C4B_T2F_Quad)));
    if (quads) m_pQuads = quads;
    auto* indices = static_cast<GLushort*>(std::realloc(m_pIndices, tp * 6 * sizeof(GLushort)));
    if (indices) m_pIndices = indices;
    if (!particles || !quads || !indices) return;
    // Records that were alive are cleared as well; with no life left, the next visible update
    // retires them.
    for (unsigned int i = 0; i < tp; ++i) m_pParticles[i] = GxParticle{};
    std::memset(m_pQuads, 0, tp * sizeof(gxV3F_C4B_T2F_Quad));
    std::memset(m_pIndices, 0, tp * 6 * sizeof(GLushort));
    m_uAllocatedParticles = m_uTotalParticles = tp;
    if (m_pBatchNode) {
        for (unsigned int i = 0; i < m_uTotalParticles; ++i) m_pParticles[i].atlasIndex = i;
    }
    setupIndices();
    // The buffers have a fixed size, so they are created again from the enlarged arrays.
    setupVBOandVAO();
    resetSystem();
}

// Moves the quads between private storage and a shared atlas. Replacing one batch node with
// another needs no storage work, since the private arrays are already gone.
void GxParticleSystemQuad::setBatchNode(GxParticleBatchNode* batchNode) {
    if (m_pBatchNode == batchNode) return;
    GxParticleBatchNode* oldBatch = m_pBatchNode;
    GxParticleSystem::setBatchNode(batchNode);
    if (!batchNode) {
        allocMemory();
        setupIndices();
        // The base call above has cleared the batch node, so this writes texture coordinates into
        // the new private quads. It has to come before the buffers are built from them.
        if (oldBatch && oldBatch->getTexture()) setTexture(oldBatch->getTexture());
        setupVBOandVAO();
    } else if (!oldBatch) {
        GxTextureAtlas* atlas = batchNode->getTextureAtlas();
        // The current quads carry over, so the effect appears in the atlas without waiting for an
        // update, but only if the whole range fits.
        if (atlas && m_pQuads && m_uAtlasIndex + m_uTotalParticles <= atlas->getCapacity()) {
            std::memcpy(&atlas->getQuads()[m_uAtlasIndex], m_pQuads,
                        sizeof(gxV3F_C4B_T2F_Quad) * m_uTotalParticles);
        }
        std::free(m_pQuads);
        std::free(m_pIndices);
        m_pQuads = nullptr;
        m_pIndices = nullptr;
        // From here the atlas supplies the vertices, and update no longer calls postStep, which
        // would need these buffers.
        freeGLObjects();
    }
}

}  // namespace gx
