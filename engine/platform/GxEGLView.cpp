/*
 * Ties the engine's point-based view geometry to the shared GL view. Viewport and scissor boxes
 * are converted to pixels by the base class and then handed to GL, while presenting and the
 * keyboard are forwarded to the shared view. That view is looked up anew in each call, so once it
 * is gone these calls do nothing or return an empty result.
 */
#include "engine/platform/GxEGLView.h"

#include "engine/GxMacros.h"
#include "engine/platform/EAGLView.h"
#include "engine/platform/GxApplication.h"
#include "platform/gl/GLDispatch.h"

namespace gx {

GxEGLView* GxEGLView::sharedOpenGLView() {
    static GxEGLView instance;
    return &instance;
}

// Reads the size once, at the first sharedOpenGLView(). The GL view must exist by then, or both
// sizes start at 0 x 0.
GxEGLView::GxEGLView() {
    EAGLView* view = EAGLView::sharedEGLView();
    float w = view ? static_cast<float>(view->getWidth()) : 0.0f;
    float h = view ? static_cast<float>(view->getHeight()) : 0.0f;
    m_obScreenSize = m_obDesignResolutionSize = GxSize(w, h);
}

bool GxEGLView::isOpenGLReady() {
    return EAGLView::sharedEGLView() != nullptr;
}

// The frame loop stops first, so no refresh draws while the view is being taken from its parent.
void GxEGLView::end() {
    GxDirectorCaller::destroy();
    if (EAGLView* view = EAGLView::sharedEGLView()) view->removeFromSuperview();
}

void GxEGLView::swapBuffers() {
    if (isOpenGLReady()) EAGLView::sharedEGLView()->swapBuffers();
}

void GxEGLView::setKeyboardOpen(bool open) {
    EAGLView* view = EAGLView::sharedEGLView();
    if (!view) return;
    if (open) {
        view->becomeFirstResponder();
    } else {
        view->resignFirstResponder();
    }
}

// Meant for use before setDesignResolutionSize, which stores a policy and computes its own scales
// over these.
bool GxEGLView::setContentScaleFactor(float contentScaleFactor) {
    GX_ASSERT(m_eResolutionPolicy == kResolutionUnKnown,
              "m_eResolutionPolicy == kResolutionUnKnown");
    m_fScaleX = m_fScaleY = contentScaleFactor;
    if (EAGLView* view = EAGLView::sharedEGLView()) view->setNeedsLayout();
    return true;
}

void GxEGLView::applyViewportInPoints(float x, float y, float w, float h) {
    int box[4];
    viewportInPixels(x, y, w, h, box);
    if (isOpenGLReady()) plat::gl::Viewport(box[0], box[1], box[2], box[3]);
}

void GxEGLView::applyScissorInPoints(float x, float y, float w, float h) {
    int box[4];
    viewportInPixels(x, y, w, h, box);
    if (isOpenGLReady()) plat::gl::Scissor(box[0], box[1], box[2], box[3]);
}

bool GxEGLView::isScissorOn() {
    return isOpenGLReady() && plat::gl::IsEnabled(GL_SCISSOR_TEST) != GL_FALSE;
}

// The inverse of viewportInPixels. Pixels were truncated on the way in, so a box may come back
// smaller: at scale 1.5 a width of 3 becomes 4 pixels and returns as about 2.67.
GxRect GxEGLView::getScissorRectInPoints() {
    if (!isOpenGLReady()) return GxRectZero;
    GLfloat params[4];
    plat::gl::GetFloatv(GL_SCISSOR_BOX, params);
    return GxRect((params[0] - m_obViewPortRect.origin.x) / m_fScaleX,
                  (params[1] - m_obViewPortRect.origin.y) / m_fScaleY, params[2] / m_fScaleX,
                  params[3] / m_fScaleY);
}

}  // namespace gx
