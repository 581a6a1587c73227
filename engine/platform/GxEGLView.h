#pragma once
// The one engine view object: binds the view geometry to the shared GL view.

#include "engine/platform/GxEGLViewProtocol.h"

namespace gx {

class GxEGLView : public GxEGLViewProtocol {
  public:
    static GxEGLView* sharedOpenGLView();

    void end() override;
    bool isOpenGLReady() override;
    void swapBuffers() override;
    void setKeyboardOpen(bool open) override;
    void applyViewportInPoints(float x, float y, float w, float h) override;
    void applyScissorInPoints(float x, float y, float w, float h) override;
    bool isScissorOn() override;
    GxRect getScissorRectInPoints() override;
    virtual bool setContentScaleFactor(float contentScaleFactor);

  private:
    GxEGLView();
};

}  // namespace gx
