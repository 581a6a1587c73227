#pragma once
// Many textured quads of one texture in one vertex buffer with a fixed index
// buffer, drawn with a single call.

#include <GLES2/gl2.h>

#include "engine/GxObject.h"
#include "engine/GxTypes.h"

namespace gx {

class GxTexture2D;

class GxTextureAtlas : public GxObject {
  public:
    // Six 16-bit indices per quad address no more quads than this.
    static constexpr unsigned int kMaxQuads = 65536 / 4;

    GxTextureAtlas();
    ~GxTextureAtlas() override;

    static GxTextureAtlas* createWithTexture(GxTexture2D* texture, unsigned int capacity);
    bool initWithTexture(GxTexture2D* texture, unsigned int capacity);

    virtual unsigned int getTotalQuads() const { return m_uTotalQuads; }
    virtual unsigned int getCapacity() const { return m_uCapacity; }
    virtual GxTexture2D* getTexture() const { return m_pTexture; }
    virtual void setTexture(GxTexture2D* texture);
    // Marks the atlas dirty: the caller may change the quads.
    virtual gxV3F_C4B_T2F_Quad* getQuads();
    virtual void setQuads(gxV3F_C4B_T2F_Quad* quads) { m_pQuads = quads; }

    void updateQuad(const gxV3F_C4B_T2F_Quad* quad, unsigned int index);
    void insertQuad(const gxV3F_C4B_T2F_Quad* quad, unsigned int index);
    void removeQuadAtIndex(unsigned int index);
    void removeAllQuads();
    // False (atlas left empty, capacity 0) when the memory cannot be had.
    virtual bool resizeCapacity(unsigned int newCapacity);
    void drawQuads();
    void drawNumberOfQuads(unsigned int n, unsigned int start = 0);
    // Rebuilds the GL objects (after the context was lost).
    void listenBackToForeground(GxObject* obj);

    bool isDirty() const { return m_bDirty; }
    const GLushort* getIndices() const { return m_pIndices; }
    GLuint getVAO() const { return m_uVAOname; }

  private:
    void setupIndices();
    void setupVBOandVAO();
    void mapBuffers();
    void freeGLObjects();

    GLushort* m_pIndices = nullptr;
    GLuint m_uVAOname = 0;
    GLuint m_pBuffersVBO[2] = {0, 0};
    bool m_bDirty = false;
    unsigned int m_uTotalQuads = 0;
    unsigned int m_uCapacity = 0;
    GxTexture2D* m_pTexture = nullptr;
    gxV3F_C4B_T2F_Quad* m_pQuads = nullptr;
};

}  // namespace gx
