#pragma once
// Grid hooks a node calls around its drawing when it carries an active grid:
// the node draws into the grid's texture through the grabber's framebuffer,
// then the grid blits the texture in its place. Nothing in this system
// attaches a grid; a concrete grid supplies the blit.

#include <GLES2/gl2.h>

#include "engine/GxDirector.h"
#include "engine/GxObject.h"

namespace gx {

class GxNode;
class GxTexture2D;

// Redirects drawing into a texture.
class GxGrabber : public GxObject {
  public:
    GxGrabber();
    ~GxGrabber() override;
    // Attaches the texture as the framebuffer's colour buffer.
    void grab(GxTexture2D* texture);
    void beforeRender(GxTexture2D* texture);
    void afterRender(GxTexture2D* texture);
    GLuint getFrameBuffer() const { return m_FBO; }

  private:
    GLuint m_FBO = 0;
    GLint m_oldFBO = 0;
    GLfloat m_oldClearColor[4] = {0, 0, 0, 0};
};

class GxGridBase : public GxObject {
  public:
    ~GxGridBase() override;
    // Takes the texture to draw into and a grabber on it; false without one.
    bool initWithTexture(GxTexture2D* texture);

    bool isActive() const { return m_bActive; }
    virtual void setActive(bool active) { m_bActive = active; }
    virtual void beforeDraw();
    virtual void afterDraw(GxNode* target);
    // Draws the grabbed texture (bound on unit 0); the concrete grid's part.
    virtual void blit() {}
    // A pixel-exact orthographic projection of the whole window.
    void set2DProjection();

    GxTexture2D* getTexture() const { return m_pTexture; }
    GxGrabber* getGrabber() const { return m_pGrabber; }

  protected:
    bool m_bActive = false;
    GxTexture2D* m_pTexture = nullptr;
    GxGrabber* m_pGrabber = nullptr;
    gxDirectorProjection m_directorProjection = kGxDirectorProjectionDefault;
};

}  // namespace gx
