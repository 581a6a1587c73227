#pragma once
// The drawing surface of one GL view: its own context, a framebuffer object
// with a colour renderbuffer (and an optional depth renderbuffer), and the
// frames it presents. There is no screen: a presented frame can be read back.

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gl/GLContext.h"

namespace plat::gl {

// RGBA pixels, 8 bits per channel, top row first.
struct Frame {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;

    bool empty() const { return width <= 0 || height <= 0; }
    const std::uint8_t* Pixel(int x, int y) const {
        return &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
    }
    // 0xRRGGBBAA of the pixel at (x, y), y counted from the top.
    std::uint32_t At(int x, int y) const;
};

// Writes the frame as an 8-bit RGBA PNG; false when the file cannot be written.
bool WritePng(const Frame& frame, const std::string& path);

struct SurfaceOptions {
    GLenum colorFormat = GL_RGBA8_OES;  // or GL_RGB565
    GLenum depthFormat =
        0;  // 0, GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT24_OES, GL_DEPTH24_STENCIL8_OES
    const GLContext* share = nullptr;  // share textures and programs with this context
};

class GLSurface {
  public:
    // Creates the context (made current on the calling thread), the framebuffer
    // and its colour renderbuffer, bound. The buffers get storage with Resize().
    // Null when no context can be had.
    static std::unique_ptr<GLSurface> Create(const SurfaceOptions& options = {});
    ~GLSurface();

    GLSurface(const GLSurface&) = delete;
    GLSurface& operator=(const GLSurface&) = delete;

    GLContext& context() { return *context_; }
    bool MakeCurrent();

    GLuint framebuffer() const { return framebuffer_; }
    GLuint colorRenderbuffer() const { return colorRenderbuffer_; }
    GLuint depthRenderbuffer() const { return depthRenderbuffer_; }
    GLenum colorFormat() const { return options_.colorFormat; }
    GLenum depthFormat() const { return options_.depthFormat; }

    // Gives the buffers storage of width x height pixels and binds the
    // framebuffer; returns whether the framebuffer is complete.
    bool Resize(int width, int height);
    int width() const { return width_; }
    int height() const { return height_; }

    // Ends a frame: the colour buffer's content is the presented frame.
    void Present();
    std::uint64_t presentCount() const { return presentCount_; }
    // Presents that may have shown a new picture. A frame that drew nothing
    // and only cleared to the solid colour it showed before is the same
    // picture: it is neither flushed nor captured again, and does not count
    // here, so a viewer of an idle engine need not read it back.
    std::uint64_t pictureCount() const { return pictureCount_; }
    // For writes made outside the GL wrappers (a blit from another buffer):
    // the next frame counts as a new picture.
    void MarkWritten() {
        written_ = true;
        solid_ = false;
    }
    // A clear of the current context's bound framebuffer (through the GL
    // wrappers), told to the surface it belongs to.
    static void NoteClear(GLbitfield mask);

    // With capture on, every Present() keeps a copy of the frame, so drawing
    // after it does not change what LastPresentedFrame() returns. Off by
    // default: a read-back costs a full copy per frame.
    void SetCaptureOnPresent(bool on) { capture_ = on; }
    // Called after each Present(), with the surface's context current.
    void SetPresentObserver(std::function<void(GLSurface&)> observer) {
        observer_ = std::move(observer);
    }

    // The last presented frame: the captured copy when capture is on, else the
    // colour buffer as it is now. Empty before the first Present().
    Frame LastPresentedFrame();
    // The colour buffer as it is now.
    Frame ReadPixels();

  private:
    GLSurface(std::unique_ptr<GLContext> context, const SurfaceOptions& options)
        : context_(std::move(context)), options_(options) {}

    std::unique_ptr<GLContext> context_;
    SurfaceOptions options_;
    GLuint framebuffer_ = 0;
    GLuint colorRenderbuffer_ = 0;
    GLuint depthRenderbuffer_ = 0;
    int width_ = 0;
    int height_ = 0;
    std::uint64_t presentCount_ = 0;
    std::uint64_t pictureCount_ = 0;
    // Since the last picture: whether something was written that may change
    // it (draw calls anywhere count), and whether the buffer holds one colour.
    std::uint64_t drawsSeen_ = 0;
    bool written_ = true;
    bool solid_ = false;
    std::array<GLfloat, 4> solidColour_{};
    bool capture_ = false;
    Frame captured_;
    std::function<void(GLSurface&)> observer_;
};

}  // namespace plat::gl
