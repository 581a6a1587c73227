/*
 * Keeps a CPU array of quads for one texture, copies it into a vertex buffer and draws from that
 * with one indexed call. updateQuad, insertQuad and removeQuadAtIndex change only the array and
 * the count and set m_bDirty; the next draw of at least one quad uploads the data and clears the
 * flag. The index array follows a fixed pattern, so it is recomputed only when the capacity
 * changes. initWithTexture must succeed before drawing, since it allocates both arrays and creates
 * the buffers and the VAO.
 */
#include "engine/GxTextureAtlas.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "engine/GxDirector.h"
#include "engine/GxNotificationCenter.h"
#include "engine/GxTexture2D.h"
#include "engine/gxGLStateCache.h"
#include "platform/gl/GLDispatch.h"

namespace gl = plat::gl;

namespace gx {

namespace {
constexpr const char* kEventComeToForeground = "event_come_to_foreground";
// This size is the stride of the attribute pointers: 3 floats, 4 bytes and 2 floats make 12 + 4 +
// 8 = 24, which leaves no room for padding.
static_assert(sizeof(gxV3F_C4B_T2F) == 24, "the vertex layout is 24 bytes");
static_assert(sizeof(gxV3F_C4B_T2F_Quad) == 96, "a quad is 96 bytes");
}  // namespace

GxTextureAtlas::GxTextureAtlas() = default;

GxTextureAtlas::~GxTextureAtlas() {
    std::free(m_pQuads);
    std::free(m_pIndices);
    freeGLObjects();
    if (m_pTexture) m_pTexture->release();
    // Without this a later foreground event would call into a deleted atlas.
    if (GxNotificationCenter::hasSharedNotificationCenter()) {
        GxNotificationCenter::sharedNotificationCenter()->removeObserver(this,
                                                                         kEventComeToForeground);
    }
}

void GxTextureAtlas::freeGLObjects() {
    // GL ignores the name 0 here, so one call serves even if only one buffer exists.
    if (m_pBuffersVBO[0] || m_pBuffersVBO[1]) gl::DeleteBuffers(2, m_pBuffersVBO);
    if (m_uVAOname) {
        // GL reuses names: the cache must not keep a deleted object as bound,
        // or the next atlas given the same name would draw unbound.
        gxGLBindVAO(0);
        gl::DeleteVertexArraysOES(1, &m_uVAOname);
    }
    m_pBuffersVBO[0] = m_pBuffersVBO[1] = 0;
    m_uVAOname = 0;
}

GxTextureAtlas* GxTextureAtlas::createWithTexture(GxTexture2D* texture, unsigned int capacity) {
    auto* atlas = new GxTextureAtlas();
    if (atlas->initWithTexture(texture, capacity)) {
        atlas->autorelease();
        return atlas;
    }
    // Drops the reference from new. The arrays are null after either kind of failure, so the
    // destructor frees nothing twice.
    atlas->release();
    return nullptr;
}

void GxTextureAtlas::setTexture(GxTexture2D* texture) {
    // Retaining first matters when the same texture is set again: releasing first could destroy
    // it.
    if (texture) texture->retain();
    if (m_pTexture) m_pTexture->release();
    m_pTexture = texture;
}

gxV3F_C4B_T2F_Quad* GxTextureAtlas::getQuads() {
    // The flag is set before the caller writes. After a draw has cleared it, call this again
    // before further changes, or they stay out of the vertex buffer.
    m_bDirty = true;
    return m_pQuads;
}

bool GxTextureAtlas::initWithTexture(GxTexture2D* texture, unsigned int capacity) {
    // 16384 quads use vertices 0 to 65535, the full range of a 16-bit index.
    if (capacity > kMaxQuads) return false;
    m_uCapacity = capacity;
    m_uTotalQuads = 0;
    setTexture(texture);
    // A capacity of 0 still asks for one element, because calloc may return null for a zero size.
    m_pQuads = static_cast<gxV3F_C4B_T2F_Quad*>(
        std::calloc(capacity ? capacity : 1, sizeof(gxV3F_C4B_T2F_Quad)));
    m_pIndices = static_cast<GLushort*>(std::calloc(capacity ? capacity * 6 : 1, sizeof(GLushort)));
    if (capacity > 0 && (!m_pQuads || !m_pIndices)) {
        std::free(m_pQuads);
        std::free(m_pIndices);
        m_pQuads = nullptr;
        m_pIndices = nullptr;
        setTexture(nullptr);
        return false;
    }
    GxNotificationCenter::sharedNotificationCenter()->addObserver(
        this, callfuncO_selector(GxTextureAtlas::listenBackToForeground), kEventComeToForeground,
        nullptr);
    // The indices must be filled in before setupVBOandVAO copies them into the index buffer.
    setupIndices();
    setupVBOandVAO();
    m_bDirty = true;
    return true;
}

void GxTextureAtlas::listenBackToForeground(GxObject*) {
    // The CPU arrays do not depend on the GL context, so both buffers can be refilled from them.
    setupVBOandVAO();
    m_bDirty = true;
}

void GxTextureAtlas::setupIndices() {
    for (unsigned int i = 0; i < m_uCapacity; ++i) {
        // Two triangles share the edge between vertices 1 and 2 and run along it in opposite
        // directions, which gives both the same winding. Quad 1 gets 4, 5, 6 and 7, 6, 5.
        m_pIndices[i * 6 + 0] = static_cast<GLushort>(i * 4 + 0);
        m_pIndices[i * 6 + 1] = static_cast<GLushort>(i * 4 + 1);
        m_pIndices[i * 6 + 2] = static_cast<GLushort>(i * 4 + 2);
        m_pIndices[i * 6 + 3] = static_cast<GLushort>(i * 4 + 3);
        m_pIndices[i * 6 + 4] = static_cast<GLushort>(i * 4 + 2);
        m_pIndices[i * 6 + 5] = static_cast<GLushort>(i * 4 + 1);
    }
}

void GxTextureAtlas::setupVBOandVAO() {
    gl::GenVertexArraysOES(1, &m_uVAOname);
    gxGLBindVAO(m_uVAOname);
    gl::GenBuffers(2, m_pBuffersVBO);
    // Each attribute pointer below records the buffer bound at that moment, so this bind has to
    // come first.
    gl::BindBuffer(GL_ARRAY_BUFFER, m_pBuffersVBO[0]);
    gl::BufferData(GL_ARRAY_BUFFER,
                   static_cast<GLsizeiptr>(sizeof(gxV3F_C4B_T2F_Quad) * m_uCapacity), m_pQuads,
                   GL_DYNAMIC_DRAW);
    gl::EnableVertexAttribArray(kGxVertexAttrib_Position);
    gl::VertexAttribPointer(kGxVertexAttrib_Position, 3, GL_FLOAT, GL_FALSE, sizeof(gxV3F_C4B_T2F),
                            reinterpret_cast<const GLvoid*>(offsetof(gxV3F_C4B_T2F, vertices)));
    gl::EnableVertexAttribArray(kGxVertexAttrib_Color);
    // GL_TRUE scales the bytes to 0..1, so 255 reaches the shader as 1.0.
    gl::VertexAttribPointer(kGxVertexAttrib_Color, 4, GL_UNSIGNED_BYTE, GL_TRUE,
                            sizeof(gxV3F_C4B_T2F),
                            reinterpret_cast<const GLvoid*>(offsetof(gxV3F_C4B_T2F, colors)));
    gl::EnableVertexAttribArray(kGxVertexAttrib_TexCoords);
    gl::VertexAttribPointer(kGxVertexAttrib_TexCoords, 2, GL_FLOAT, GL_FALSE, sizeof(gxV3F_C4B_T2F),
                            reinterpret_cast<const GLvoid*>(offsetof(gxV3F_C4B_T2F, texCoords)));
    gl::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_pBuffersVBO[1]);
    gl::BufferData(GL_ELEMENT_ARRAY_BUFFER,
                   static_cast<GLsizeiptr>(sizeof(GLushort) * m_uCapacity * 6), m_pIndices,
                   GL_STATIC_DRAW);
    // The VAO remembers the index buffer binding. It is unbound first, or clearing that binding
    // below would strip the indices from it.
    gxGLBindVAO(0);
    gl::BindBuffer(GL_ARRAY_BUFFER, 0);
    gl::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void GxTextureAtlas::mapBuffers() {
    // With a VAO still bound, the index buffer binds below would change that VAO's state.
    gxGLBindVAO(0);
    gl::BindBuffer(GL_ARRAY_BUFFER, m_pBuffersVBO[0]);
    gl::BufferData(GL_ARRAY_BUFFER,
                   static_cast<GLsizeiptr>(sizeof(gxV3F_C4B_T2F_Quad) * m_uCapacity), m_pQuads,
                   GL_DYNAMIC_DRAW);
    gl::BindBuffer(GL_ARRAY_BUFFER, 0);
    gl::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_pBuffersVBO[1]);
    gl::BufferData(GL_ELEMENT_ARRAY_BUFFER,
                   static_cast<GLsizeiptr>(sizeof(GLushort) * m_uCapacity * 6), m_pIndices,
                   GL_STATIC_DRAW);
    gl::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void GxTextureAtlas::updateQuad(const gxV3F_C4B_T2F_Quad* quad, unsigned int index) {
    if (index >= m_uCapacity) return;
    // Writing past the end extends the count: index 5 with 2 quads gives 6, and slots 2 to 4 are
    // drawn with whatever they hold.
    if (index + 1 > m_uTotalQuads) m_uTotalQuads = index + 1;
    m_pQuads[index] = *quad;
    m_bDirty = true;
}

void GxTextureAtlas::insertQuad(const gxV3F_C4B_T2F_Quad* quad, unsigned int index) {
    if (m_uTotalQuads + 1 > m_uCapacity || index > m_uTotalQuads) return;
    // With 3 quads and index 1, quads 1 and 2 move to 2 and 3; memmove is needed because the
    // ranges overlap. Inserting at the end moves nothing.
    const unsigned int remaining = m_uTotalQuads - index;
    ++m_uTotalQuads;
    if (remaining > 0)
        std::memmove(&m_pQuads[index + 1], &m_pQuads[index], sizeof(m_pQuads[0]) * remaining);
    m_pQuads[index] = *quad;
    m_bDirty = true;
}

void GxTextureAtlas::removeQuadAtIndex(unsigned int index) {
    if (index >= m_uTotalQuads) return;
    const unsigned int remaining = m_uTotalQuads - 1 - index;
    if (remaining > 0)
        std::memmove(&m_pQuads[index], &m_pQuads[index + 1], sizeof(m_pQuads[0]) * remaining);
    --m_uTotalQuads;
    m_bDirty = true;
}

void GxTextureAtlas::removeAllQuads() {
    // The dirty flag can stay as it is: a count of 0 draws nothing, and adding a quad sets it.
    m_uTotalQuads = 0;
}

bool GxTextureAtlas::resizeCapacity(unsigned int newCapacity) {
    if (newCapacity == m_uCapacity) return true;
    const unsigned int oldCapacity = m_uCapacity;
    m_uTotalQuads = m_uTotalQuads < newCapacity ? m_uTotalQuads : newCapacity;
    m_uCapacity = newCapacity;

    const std::size_t quadBytes = sizeof(gxV3F_C4B_T2F_Quad) * (newCapacity ? newCapacity : 1);
    const std::size_t indexBytes = sizeof(GLushort) * (newCapacity ? newCapacity * 6 : 1);
    auto* quads = static_cast<gxV3F_C4B_T2F_Quad*>(m_pQuads ? std::realloc(m_pQuads, quadBytes)
                                                            : std::calloc(1, quadBytes));
    // Stored at once, since a successful realloc has already given up the old block. After a
    // failure the old block is still owned and is freed below.
    if (quads) m_pQuads = quads;
    auto* indices = static_cast<GLushort*>(m_pIndices ? std::realloc(m_pIndices, indexBytes)
                                                      : std::calloc(1, indexBytes));
    if (indices) m_pIndices = indices;
    if (!quads || !indices || newCapacity > kMaxQuads) {
        std::free(m_pQuads);
        std::free(m_pIndices);
        m_pQuads = nullptr;
        m_pIndices = nullptr;
        m_uCapacity = 0;
        m_uTotalQuads = 0;
        return false;
    }
    if (newCapacity > oldCapacity) {
        // realloc leaves the added part uninitialised, and updateQuad may skip over slots in it.
        std::memset(&m_pQuads[oldCapacity], 0,
                    sizeof(gxV3F_C4B_T2F_Quad) * (newCapacity - oldCapacity));
        std::memset(&m_pIndices[oldCapacity * 6], 0,
                    sizeof(GLushort) * 6 * (newCapacity - oldCapacity));
    }
    setupIndices();
    // The GL stores still have the old size; this gives both the new capacity and uploads the new
    // indices.
    mapBuffers();
    m_bDirty = true;
    return true;
}

void GxTextureAtlas::drawQuads() {
    drawNumberOfQuads(m_uTotalQuads, 0);
}

void GxTextureAtlas::drawNumberOfQuads(unsigned int n, unsigned int start) {
    if (n == 0) return;
    if (m_pTexture) gxGLBindTexture2D(m_pTexture->getName());
    if (m_bDirty) {
        gl::BindBuffer(GL_ARRAY_BUFFER, m_pBuffersVBO[0]);
        // Passing null gives the buffer fresh storage, so the driver need not wait for earlier
        // draws that still read the old contents.
        gl::BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(sizeof(gxV3F_C4B_T2F_Quad) * n),
                       nullptr, GL_DYNAMIC_DRAW);
        void* buf = gl::MapBufferOES(GL_ARRAY_BUFFER, GL_WRITE_ONLY_OES);
        if (buf) {
            std::memcpy(buf, m_pQuads, sizeof(gxV3F_C4B_T2F_Quad) * n);
            gl::UnmapBufferOES(GL_ARRAY_BUFFER);
        } else {
            // Without buffer mapping the data goes up as a plain copy.
            gl::BufferSubData(GL_ARRAY_BUFFER, 0,
                              static_cast<GLsizeiptr>(sizeof(gxV3F_C4B_T2F_Quad) * n), m_pQuads);
        }
        gl::BindBuffer(GL_ARRAY_BUFFER, 0);
        m_bDirty = false;
    }
    gxGLBindVAO(m_uVAOname);
    // The last argument is a byte offset into the index buffer bound by the VAO: start 2 gives 2 *
    // 2 * 6 = 24.
    gl::DrawElements(GL_TRIANGLES, static_cast<GLsizei>(n * 6), GL_UNSIGNED_SHORT,
                     reinterpret_cast<const GLvoid*>(sizeof(m_pIndices[0]) * start * 6));
    GxDirector::drawCounter()++;
}

}  // namespace gx
