#pragma once
// The view the engine draws in: a view of the view toolkit backed by a GL ES 2
// surface (no screen; frames can be read back), with its renderer, touch
// forwarding in pixels and the keyboard flags. One view at a time is the
// shared view; its parent holds the only lasting reference.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/GxGeometry.h"
#include "platform/gl/GLSurface.h"
#include "platform/ui/KeyInput.h"
#include "platform/ui/View.h"

namespace gx {

extern const char* const kEAGLColorFormatRGBA8;
extern const char* const kEAGLColorFormatRGB565;

// What the view needs of a renderer.
class GxESRenderer {
  public:
    virtual ~GxESRenderer() = default;
    virtual bool resizeFromLayer(int width, int height) = 0;
    virtual plat::gl::GLContext& context() = 0;
    virtual GxSize backingSize() const = 0;
    virtual unsigned int colorRenderBuffer() const = 0;
    virtual unsigned int defaultFrameBuffer() const = 0;
    virtual unsigned int msaaFrameBuffer() const = 0;
    virtual unsigned int msaaColorBuffer() const = 0;
    virtual std::string description() const = 0;
};

// The surface and its buffers; wraps the platform GL surface.
class GxES2Renderer : public GxESRenderer {
  public:
    // Null when no GL ES 2 context can be had.
    static std::unique_ptr<GxES2Renderer> initWithDepthFormat(unsigned int depthFormat,
                                                              unsigned int pixelFormat,
                                                              const plat::gl::GLContext* sharegroup,
                                                              bool multiSampling,
                                                              unsigned int samples);
    ~GxES2Renderer() override;

    bool resizeFromLayer(int width, int height) override;
    GxSize backingSize() const override {
        return GxSize(static_cast<float>(backingWidth_), static_cast<float>(backingHeight_));
    }
    plat::gl::GLContext& context() override { return surface_->context(); }
    plat::gl::GLSurface& surface() { return *surface_; }
    unsigned int defaultFrameBuffer() const override { return surface_->framebuffer(); }
    unsigned int colorRenderBuffer() const override { return surface_->colorRenderbuffer(); }
    unsigned int msaaFrameBuffer() const override { return msaaFramebuffer_; }
    unsigned int msaaColorBuffer() const override { return msaaColorbuffer_; }
    // "<GxES2Renderer = ADDRESS | size = WxH>"
    std::string description() const override;
    bool multiSampling() const { return multiSampling_; }
    unsigned int samplesToUse() const { return samplesToUse_; }
    // With multisampling: resolves the drawn frame into the default
    // framebuffer (before presenting) and makes the multisampled one the
    // draw target again (after).
    void resolveMultisample();
    void bindDrawTarget();

  private:
    explicit GxES2Renderer(std::unique_ptr<plat::gl::GLSurface> surface)
        : surface_(std::move(surface)) {}
    bool setUpMultisampling(unsigned int requested);

    std::unique_ptr<plat::gl::GLSurface> surface_;
    int backingWidth_ = 0;
    int backingHeight_ = 0;
    bool multiSampling_ = false;
    unsigned int samplesToUse_ = 0;
    unsigned int depthFormat_ = 0;
    unsigned int pixelFormat_ = 0;
    unsigned int msaaFramebuffer_ = 0;
    unsigned int msaaColorbuffer_ = 0;
    unsigned int msaaDepthbuffer_ = 0;
};

class EAGLView : public ::ui::View, public ::ui::KeyInput {
  public:
    static std::shared_ptr<EAGLView> viewWithFrame(const GxRect& frame);
    static std::shared_ptr<EAGLView> viewWithFrame(const GxRect& frame,
                                                   const std::string& pixelFormat);
    static std::shared_ptr<EAGLView> viewWithFrame(const GxRect& frame,
                                                   const std::string& pixelFormat,
                                                   unsigned int depthFormat);
    static std::shared_ptr<EAGLView> viewWithFrame(
        const GxRect& frame, const std::string& pixelFormat, unsigned int depthFormat,
        bool preserveBackbuffer, const plat::gl::GLContext* sharegroup, bool multiSampling,
        unsigned int numberOfSamples);
    static EAGLView* sharedEGLView();
    static unsigned int convertPixelFormat(const std::string& pixelFormat);

    explicit EAGLView(const ::ui::Rect& frame);
    ~EAGLView() override;

    // Pixels: bounds size x content scale factor, truncated.
    int getWidth() const;
    int getHeight() const;
    void swapBuffers();
    // Layout runs on the next pass of the main run loop (or at once with
    // layoutIfNeeded): the buffers are resized and the director draws a frame.
    void setNeedsLayout();
    void layoutSubviews() override;
    // Asking also ends a composition in progress.
    bool canBecomeFirstResponder() const override {
        markedText_.reset();
        return !isUseUITextField_;
    }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;

    float contentScaleFactor() const { return contentScaleFactor_; }
    void setContentScaleFactor(float scale) { contentScaleFactor_ = scale > 0 ? scale : 1.0f; }

    GxSize surfaceSize() const { return size_; }
    const std::string& pixelFormat() const { return pixelformat_; }
    unsigned int depthFormat() const { return depthFormat_; }
    bool multiSampling() const { return multiSampling_; }
    void setMultiSampling(bool on) { multiSampling_ = on; }
    GxES2Renderer* renderer() { return renderer_.get(); }
    bool isKeyboardShown() const { return isKeyboardShown_; }

    void touchesBegan(const ::ui::TouchSet& touches) override;
    void touchesMoved(const ::ui::TouchSet& touches) override;
    void touchesEnded(const ::ui::TouchSet& touches) override;
    void touchesCancelled(const ::ui::TouchSet& touches) override;

    // Keyboard notifications by name ("UIKeyboardWillShowNotification",
    // "UIKeyboardDidShowNotification", "UIKeyboardWillHideNotification",
    // "UIKeyboardDidHideNotification") with the keyboard's frames in view
    // points, already upright, and the animation's duration.
    void onUIKeyboardNotification(const std::string& name, const GxRect& begin = GxRectZero,
                                  const GxRect& end = GxRectZero, double duration = 0);
    // The last will-show announcement, as it came.
    struct KeyboardNotification {
        std::string name;
        GxRect begin, end;
        double duration = 0;
    };
    const std::optional<KeyboardNotification>& keyboardShowNotification() const {
        return keyboardShowNotification_;
    }

    // View points to surface pixels.
    GxPoint convertPointFromViewToSurface(const GxPoint& point) const;
    GxRect convertRectFromViewToSurface(const GxRect& rect) const;

    // Key input, handed to the engine's text-input dispatcher.
    void insertText(const std::string& text) override;
    void deleteBackward() override;
    // Empty text ends the composition without inserting it.
    void setMarkedText(const std::string& text) override;
    void unmarkText();
    bool hasText() const { return false; }
    const std::optional<std::string>& markedText() const { return markedText_; }

    // The text system's questions: the engine keeps no document of its own
    // (its text fields do), so positions and ranges are empty, the writing
    // direction natural and the caret the keyboard's.
    struct TextRange {
        int location = 0, length = 0;
    };
    int autocapitalizationType() const { return 0; }
    std::string textInRange(const TextRange&) const { return {}; }
    TextRange selectedTextRange() const { return {}; }
    std::optional<TextRange> markedTextRange() const { return std::nullopt; }
    std::optional<int> positionFromPosition(int, int) const { return std::nullopt; }
    int comparePosition(int, int) const { return 0; }
    int offsetFromPosition(int, int) const { return 0; }
    int baseWritingDirectionForPosition(int, int) const { return -1; }
    // The null rectangle: no glyph of the engine's is known here.
    GxRect firstRectForRange(const TextRange&) const;
    GxRect caretRectForPosition(int) const { return caretRect_; }
    void setSelectedTextRange(const TextRange&) {}
    void setBaseWritingDirection(int, const TextRange&) {}
    void replaceRangeWithText(const TextRange&, const std::string&) {}

    // The last presented frame, so the view shows in the toolkit's pictures
    // and in the desktop window at its place among its siblings.
    void drawRect(gfx::BitmapContext& ctx, const ::ui::Rect& rect) override;
    std::uint64_t contentSignature() const override;

    void setFrame(const ::ui::Rect& frame) override;

  private:
    bool init(const std::string& pixelFormat, unsigned int depthFormat, bool preserve,
              const plat::gl::GLContext* sharegroup, bool multiSampling, unsigned int samples);
    bool setupSurfaceWithSharegroup(const plat::gl::GLContext* sharegroup);
    // Follows the toolkit's keyboard announcements until the view is freed.
    void observeKeyboard();
    enum class Phase { Began, Moved, Ended, Cancelled };
    void forwardTouches(const ::ui::TouchSet& touches, Phase phase);

    std::unique_ptr<GxES2Renderer> renderer_;
    std::string pixelformat_;
    unsigned int depthFormat_ = 0;
    bool preserveBackbuffer_ = false;
    GxSize size_;
    unsigned int requestedSamples_ = 0;
    bool multiSampling_ = false;
    bool isUseUITextField_ = true;
    bool isKeyboardShown_ = false;
    ::ui::Rect originalRect_;
    float contentScaleFactor_ = 1.0f;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool layoutPending_ = false;
    mutable std::optional<std::string> markedText_;
    GxRect caretRect_;
    std::optional<KeyboardNotification> keyboardShowNotification_;
    // Takes the last presented frame when a new one was presented; a frame
    // equal to the one shown keeps it (and the look the display compares).
    void takePresentedFrame();
    ::ui::ImagePtr shownFrame_;
    std::uint64_t shownPresent_ = 0;
    std::vector<uint8_t> shownRaw_;  // the shown frame as presented
    std::uint64_t shownLook_ = 0;    // counts frames that differed
};

}  // namespace gx
