#pragma once
// The view the engine draws in: a GL ES 2 surface (no screen; frames can be
// read back), its renderer, touch forwarding in pixels, and the keyboard
// flags. One view at a time is the shared view.

#include <memory>
#include <string>
#include <vector>

#include "engine/GxGeometry.h"
#include "platform/gl/GLSurface.h"

namespace gx {

extern const char* const kEAGLColorFormatRGBA8;
extern const char* const kEAGLColorFormatRGB565;

// The surface and its buffers; wraps the platform GL surface.
class GxES2Renderer {
  public:
    // Null when no GL ES 2 context can be had.
    static std::unique_ptr<GxES2Renderer> initWithDepthFormat(unsigned int depthFormat,
                                                              unsigned int pixelFormat,
                                                              const plat::gl::GLContext* sharegroup,
                                                              bool multiSampling,
                                                              unsigned int samples);
    ~GxES2Renderer();

    bool resizeFromLayer(int width, int height);
    GxSize backingSize() const {
        return GxSize(static_cast<float>(backingWidth_), static_cast<float>(backingHeight_));
    }
    plat::gl::GLContext& context() { return surface_->context(); }
    plat::gl::GLSurface& surface() { return *surface_; }
    unsigned int defaultFrameBuffer() const { return surface_->framebuffer(); }
    unsigned int colorRenderBuffer() const { return surface_->colorRenderbuffer(); }
    unsigned int msaaFrameBuffer() const { return 0; }
    unsigned int msaaColorBuffer() const { return 0; }

  private:
    explicit GxES2Renderer(std::unique_ptr<plat::gl::GLSurface> surface)
        : surface_(std::move(surface)) {}

    std::unique_ptr<plat::gl::GLSurface> surface_;
    int backingWidth_ = 0;
    int backingHeight_ = 0;
    bool multiSampling_ = false;
    unsigned int samplesToUse_ = 0;
};

// A platform touch as the view receives it: an identity stable from begin to
// end of one finger, and its location in view points.
struct EAGLTouch {
    const void* identity;
    float x;
    float y;
};

class EAGLView {
  public:
    static EAGLView* viewWithFrame(const GxRect& frame);
    static EAGLView* viewWithFrame(const GxRect& frame, const std::string& pixelFormat);
    static EAGLView* viewWithFrame(const GxRect& frame, const std::string& pixelFormat,
                                   unsigned int depthFormat);
    static EAGLView* viewWithFrame(const GxRect& frame, const std::string& pixelFormat,
                                   unsigned int depthFormat, bool preserveBackbuffer,
                                   const plat::gl::GLContext* sharegroup, bool multiSampling,
                                   unsigned int numberOfSamples);
    static EAGLView* sharedEGLView();
    static unsigned int convertPixelFormat(const std::string& pixelFormat);

    // Pixels: bounds size x content scale factor, truncated.
    int getWidth() const;
    int getHeight() const;
    void swapBuffers();
    // Layout happens on the next pass of the main run loop (or at once with
    // layoutIfNeeded): the buffers are resized and the director draws a frame.
    void setNeedsLayout();
    void layoutIfNeeded();
    void layoutSubviews();
    // Leaves its parent; the parent held the only lasting reference, so the
    // view is freed here.
    void removeFromSuperview();
    bool becomeFirstResponder();
    bool resignFirstResponder();
    bool canBecomeFirstResponder() const { return !isUseUITextField_; }

    const GxRect& frame() const { return frame_; }
    void setFrame(const GxRect& frame) { frame_ = frame; }
    float contentScaleFactor() const { return contentScaleFactor_; }
    void setContentScaleFactor(float scale) { contentScaleFactor_ = scale; }
    // The screen's scale that new views take (2 on a high-density tablet).
    static void setMainScreenScale(float scale);

    GxSize surfaceSize() const { return size_; }
    const std::string& pixelFormat() const { return pixelformat_; }
    unsigned int depthFormat() const { return depthFormat_; }
    bool multiSampling() const { return multiSampling_; }
    void setMultiSampling(bool on) { multiSampling_ = on; }
    GxES2Renderer* renderer() { return renderer_.get(); }
    bool isKeyboardShown() const { return isKeyboardShown_; }

    void touchesBegan(const std::vector<EAGLTouch>& touches);
    void touchesMoved(const std::vector<EAGLTouch>& touches);
    void touchesEnded(const std::vector<EAGLTouch>& touches);
    void touchesCancelled(const std::vector<EAGLTouch>& touches);

    // Keyboard notifications by name: "UIKeyboardWillShowNotification",
    // "UIKeyboardDidShowNotification", "UIKeyboardWillHideNotification",
    // "UIKeyboardDidHideNotification".
    void onUIKeyboardNotification(const std::string& name);

  private:
    EAGLView() = default;
    ~EAGLView();
    bool init(const GxRect& frame, const std::string& pixelFormat, unsigned int depthFormat,
              bool preserve, const plat::gl::GLContext* sharegroup, bool multiSampling,
              unsigned int samples);
    bool setupSurfaceWithSharegroup(const plat::gl::GLContext* sharegroup);
    enum class Phase { Began, Moved, Ended, Cancelled };
    void forwardTouches(const std::vector<EAGLTouch>& touches, Phase phase);

    std::unique_ptr<GxES2Renderer> renderer_;
    std::string pixelformat_;
    unsigned int depthFormat_ = 0;
    bool preserveBackbuffer_ = false;
    GxSize size_;
    unsigned int requestedSamples_ = 0;
    bool multiSampling_ = false;
    bool isUseUITextField_ = true;
    bool isKeyboardShown_ = false;
    GxRect frame_;
    GxRect originalRect_;
    float contentScaleFactor_ = 1.0f;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool layoutPending_ = false;
};

}  // namespace gx
