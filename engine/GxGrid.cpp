/*
 * Draws a node into a texture and then hands that texture to blit. initWithTexture pairs the
 * texture with a grabber; beforeDraw sets a flat projection and redirects output to the grabber's
 * framebuffer, and afterDraw undoes both before calling blit. The two draw hooks must run as a
 * pair, because the saved framebuffer, clear colour and projection have one slot each.
 */
#include "engine/GxGrid.h"

#include "engine/GxCamera.h"
#include "engine/GxMacros.h"
#include "engine/GxNode.h"
#include "engine/GxTexture2D.h"
#include "engine/gxGLStateCache.h"
#include "engine/math/GLMatrix.h"
#include "engine/math/mat4.h"
#include "platform/gl/GLDispatch.h"

namespace gx {

GxGrabber::GxGrabber() {
    plat::gl::GenFramebuffers(1, &m_FBO);
}

GxGrabber::~GxGrabber() {
    if (m_FBO) plat::gl::DeleteFramebuffers(1, &m_FBO);
}

void GxGrabber::grab(GxTexture2D* texture) {
    // Attaching needs the framebuffer bound, so the caller's binding is saved and put back. A null
    // texture detaches by attaching name 0.
    GLint previous = 0;
    plat::gl::GetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    plat::gl::BindFramebuffer(GL_FRAMEBUFFER, m_FBO);
    plat::gl::FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                                   texture ? texture->getName() : 0, 0);
    plat::gl::BindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
}

void GxGrabber::beforeRender(GxTexture2D*) {
    plat::gl::GetIntegerv(GL_FRAMEBUFFER_BINDING, &m_oldFBO);
    plat::gl::BindFramebuffer(GL_FRAMEBUFFER, m_FBO);
    plat::gl::GetFloatv(GL_COLOR_CLEAR_VALUE, m_oldClearColor);
    // Transparent black, so parts the node leaves undrawn stay see-through in the texture.
    plat::gl::ClearColor(0, 0, 0, 0);
    plat::gl::Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void GxGrabber::afterRender(GxTexture2D*) {
    plat::gl::BindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(m_oldFBO));
    plat::gl::ClearColor(m_oldClearColor[0], m_oldClearColor[1], m_oldClearColor[2],
                         m_oldClearColor[3]);
}

GxGridBase::~GxGridBase() {
    GX_SAFE_RELEASE(m_pTexture);
    GX_SAFE_RELEASE(m_pGrabber);
}

bool GxGridBase::initWithTexture(GxTexture2D* texture) {
    if (!texture) return false;
    // Retained before the old one is released, so passing the texture already held cannot destroy
    // it in between.
    GX_SAFE_RETAIN(texture);
    GX_SAFE_RELEASE(m_pTexture);
    m_pTexture = texture;
    GX_SAFE_RELEASE(m_pGrabber);
    m_pGrabber = new GxGrabber();
    m_pGrabber->grab(m_pTexture);
    return true;
}

void GxGridBase::set2DProjection() {
    GxDirector* director = GxDirector::sharedDirector();
    const GxSize size = director->getWinSizeInPixels();
    const float scale = director->getContentScaleFactor();
    const float w = size.width * scale, h = size.height * scale;
    plat::gl::Viewport(0, 0, static_cast<GLsizei>(w), static_cast<GLsizei>(h));
    mxGLMatrixMode(MX_GL_PROJECTION);
    mxGLLoadIdentity();
    mxMat4 ortho;
    mxMat4OrthographicProjection(&ortho, 0, w, 0, h, -1, 1);
    mxGLMultMatrix(&ortho);
    // Leaves the model-view matrix selected and reset, ready for the node's own transforms.
    mxGLMatrixMode(MX_GL_MODELVIEW);
    mxGLLoadIdentity();
}

void GxGridBase::beforeDraw() {
    m_directorProjection = GxDirector::sharedDirector()->getProjection();
    set2DProjection();
    if (m_pGrabber) m_pGrabber->beforeRender(m_pTexture);
}

void GxGridBase::afterDraw(GxNode* target) {
    if (m_pGrabber) m_pGrabber->afterRender(m_pTexture);
    GxDirector::sharedDirector()->setProjection(m_directorProjection);
    if (target && target->getCamera()->isDirty()) {
        const GxPoint& anchor = target->getAnchorPointInPoints();
        // Moves the origin to the anchor point and back, so the camera transform acts about the
        // anchor.
        mxGLTranslatef(anchor.x, anchor.y, 0);
        target->getCamera()->locate();
        mxGLTranslatef(-anchor.x, -anchor.y, 0);
    }
    if (m_pTexture) gxGLBindTexture2D(m_pTexture->getName());
    blit();
}

}  // namespace gx
