/*
 * Draws one view into an offscreen framebuffer and decides at each Present() whether the picture
 * may have changed. Draw calls show through the shared counter g_draws and clears through
 * NoteClear(), while Resize() and MarkWritten() force a new picture. Create() gives the buffers no
 * storage, so Resize() must come before any drawing. The surface owns its context, and its GL
 * names have to be deleted while that context is current. GL calls made here go straight to the
 * library, so they are neither recorded nor counted.
 */
#include "platform/gl/GLSurface.h"

#include <GLES2/gl2ext.h>

#include <algorithm>
#include <cstring>

#include "platform/foundation/Log.h"
#include "platform/gl/GLDispatch.h"

namespace plat::gl {

namespace {
// Surfaces alive (GL is used from the main thread only).
std::vector<GLSurface*>& LiveSurfaces() {
    // The pointers do not own: Create() adds a surface and the destructor removes it, so
    // NoteClear() can walk the list without meeting a dead one.
    static std::vector<GLSurface*> surfaces;
    return surfaces;
}
}  // namespace

namespace detail {
void NoteClear(GLbitfield mask) {
    GLSurface::NoteClear(mask);
}
}  // namespace detail

void GLSurface::NoteClear(GLbitfield mask) {
    // A clear of depth or stencil alone leaves the picture as it is.
    if (!(mask & GL_COLOR_BUFFER_BIT) || LiveSurfaces().empty()) return;
    GLContext* current = GLContext::Current();
    if (!current) return;
    // The wrapper reports a clear before it runs, so the binding, mask, scissor and colour read
    // here are the ones the clear will use.
    GLint bound = 0;
    ::glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    for (GLSurface* s : LiveSurfaces()) {
        // Other framebuffers (render targets) show only through a draw call.
        if (s->context_.get() != current || static_cast<GLuint>(bound) != s->framebuffer_) continue;
        GLboolean writeMask[4] = {GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE};
        ::glGetBooleanv(GL_COLOR_WRITEMASK, writeMask);
        // Only a clear that writes all four channels without a scissor leaves the buffer in one
        // colour. After a partial one solid_ is false, so the next colour clear counts as a write.
        const bool whole = writeMask[0] && writeMask[1] && writeMask[2] && writeMask[3] &&
                           !::glIsEnabled(GL_SCISSOR_TEST);
        std::array<GLfloat, 4> colour{};
        ::glGetFloatv(GL_COLOR_CLEAR_VALUE, colour.data());
        // The buffer already holds just this colour, so the clear changes nothing. Draws made
        // since the last Present() are not seen here, but Present() finds them through the
        // counter.
        if (whole && s->solid_ && colour == s->solidColour_) return;
        s->written_ = true;
        s->solid_ = whole;
        s->solidColour_ = colour;
        return;
    }
}

std::uint32_t Frame::At(int x, int y) const {
    const std::uint8_t* p = Pixel(x, y);
    // Each byte is widened before its shift, so bytes 11 22 33 44 (hex) give 0x11223344 whatever
    // the machine's byte order. The coordinates are not range-checked.
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           p[3];
}

std::unique_ptr<GLSurface> GLSurface::Create(const SurfaceOptions& options) {
    auto context = GLContext::Create(options.share);
    if (!context) return nullptr;
    std::unique_ptr<GLSurface> surface(new GLSurface(std::move(context), options));
    // Draws made before this surface existed (into others) change nothing here.
    surface->drawsSeen_ = detail::g_draws;
    LiveSurfaces().push_back(surface.get());
    // Set-up goes on after a failure: the framebuffer is then reported
    // incomplete at the first resize.
    glGenFramebuffers(1, &surface->framebuffer_);
    if (!surface->framebuffer_)
        plat::Log(plat::LogLevel::Error, "gl", "Can't create default frame buffer");
    glGenRenderbuffers(1, &surface->colorRenderbuffer_);
    if (!surface->colorRenderbuffer_)
        plat::Log(plat::LogLevel::Error, "gl", "Can't create default render buffer");
    glBindFramebuffer(GL_FRAMEBUFFER, surface->framebuffer_);
    glBindRenderbuffer(GL_RENDERBUFFER, surface->colorRenderbuffer_);
    // Attaching once is enough: Resize() gives new storage to this same renderbuffer, and the
    // attachment stays.
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                              surface->colorRenderbuffer_);
    return surface;
}

GLSurface::~GLSurface() {
    auto& live = LiveSurfaces();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    // The GL names belong to this context: delete them with it current, then
    // hand the thread back to whichever context was current before.
    GLContext* previous = GLContext::Current();
    // The raw handle is kept as well because the current context may be one that GLContext did not
    // make current; previous is null then.
    EGLContext previousRaw = eglGetCurrentContext();
    EGLDisplay display = eglGetCurrentDisplay();
    if (context_->MakeCurrent()) {
        if (depthRenderbuffer_) glDeleteRenderbuffers(1, &depthRenderbuffer_);
        if (colorRenderbuffer_) glDeleteRenderbuffers(1, &colorRenderbuffer_);
        if (framebuffer_) glDeleteFramebuffers(1, &framebuffer_);
    }
    // Worked out before reset(), while context_ can still be asked for its handle. If this
    // surface's own context was current, there is nothing to go back to.
    const bool restore = previousRaw != EGL_NO_CONTEXT && previousRaw != context_->handle();
    context_.reset();
    if (!restore) return;
    if (previous) {
        previous->MakeCurrent();
    } else {
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, previousRaw);
    }
}

bool GLSurface::MakeCurrent() {
    return context_->MakeCurrent();
}

bool GLSurface::Resize(int width, int height) {
    // An attachment of zero width or height would make the framebuffer incomplete.
    if (width < 1) width = 1;
    if (height < 1) height = 1;
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glBindRenderbuffer(GL_RENDERBUFFER, colorRenderbuffer_);
    // Drains errors left by earlier calls, so the check after the storage call reports on that
    // call alone.
    while (glGetError() != GL_NO_ERROR) {
    }
    glRenderbufferStorage(GL_RENDERBUFFER, options_.colorFormat, width, height);
    if (glGetError() != GL_NO_ERROR)
        plat::Log(plat::LogLevel::Error, "gl", "failed to call context");
    if (options_.depthFormat) {
        if (!depthRenderbuffer_) {
            glGenRenderbuffers(1, &depthRenderbuffer_);
            if (!depthRenderbuffer_)
                plat::Log(plat::LogLevel::Error, "gl", "Can't create depth buffer");
        }
        glBindRenderbuffer(GL_RENDERBUFFER, depthRenderbuffer_);
        glRenderbufferStorage(GL_RENDERBUFFER, options_.depthFormat, width, height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                  depthRenderbuffer_);
        // The packed format carries both depth and stencil, so the one renderbuffer is attached at
        // both points.
        if (options_.depthFormat == GL_DEPTH24_STENCIL8_OES) {
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                      depthRenderbuffer_);
        }
        // The size queries below read whichever renderbuffer is bound, so the colour one has to be
        // bound again.
        glBindRenderbuffer(GL_RENDERBUFFER, colorRenderbuffer_);
    }
    GLint w = 0;
    GLint h = 0;
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &w);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &h);
    width_ = w;
    height_ = h;
    // The old copy has the old size. Until a Present() captures again, LastPresentedFrame() reads
    // the live buffer.
    captured_ = Frame{};
    MarkWritten();
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        plat::Logf(plat::LogLevel::Error, "gl", "framebuffer incomplete 0x%X at %dx%d", status,
                   width, height);
        return false;
    }
    return true;
}

void GLSurface::Present() {
    ++presentCount_;
    // The counter is shared, so a draw into another surface or a render target also counts as
    // drawing here. That may cost a needless picture, but a draw into this surface is not missed.
    const bool drew = detail::g_draws != drawsSeen_;
    drawsSeen_ = detail::g_draws;
    // A draw may have painted anything, so the next clear must count as a write even if its colour
    // is the same as before.
    if (drew) solid_ = false;
    // Three frames that only clear the whole buffer to black end with presentCount_ 3 and
    // pictureCount_ 1: the first clear sets written_, and the next two return early from
    // NoteClear().
    if (drew || written_ || pictureCount_ == 0) {
        written_ = false;
        ++pictureCount_;
        // Reading the pixels makes GL finish the pending drawing, so a flush is needed only
        // without capture.
        if (capture_) {
            captured_ = ReadPixels();
        } else {
            glFlush();
        }
    }
    // Runs for unchanged frames too; an observer can compare pictureCount() with its last value to
    // skip them.
    if (observer_) observer_(*this);
}

Frame GLSurface::LastPresentedFrame() {
    if (presentCount_ == 0) return {};
    // The copy is empty when capture was switched on after the last new picture, or when Resize()
    // dropped it; the live buffer is read instead.
    if (capture_ && !captured_.empty()) return captured_;
    return ReadPixels();
}

Frame GLSurface::ReadPixels() {
    Frame frame;
    // Makes this surface's context current and leaves it so; only the framebuffer binding and the
    // pack alignment are put back afterwards.
    if (width_ <= 0 || height_ <= 0 || !MakeCurrent()) return frame;
    frame.width = width_;
    frame.height = height_;
    const std::size_t row = static_cast<std::size_t>(width_) * 4;
    frame.rgba.resize(row * height_);
    GLint previousFbo = 0;
    GLint previousAlign = 4;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previousFbo);
    glGetIntegerv(GL_PACK_ALIGNMENT, &previousAlign);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    // Rows must be packed without padding to fit the buffer. With an alignment of 8, a row 3
    // pixels wide would take 16 bytes instead of 12.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, frame.rgba.data());
    glPixelStorei(GL_PACK_ALIGNMENT, previousAlign);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previousFbo));
    // GL's rows run bottom-up; frames are kept top row first like images.
    std::vector<std::uint8_t> tmp(row);
    // Swaps each row with its mirror and stops halfway, or the rows would be swapped back. With 5
    // rows, 0 trades with 4 and 1 with 3, and row 2 stays.
    for (int y = 0; y < height_ / 2; ++y) {
        std::uint8_t* a = &frame.rgba[y * row];
        std::uint8_t* b = &frame.rgba[(height_ - 1 - y) * row];
        std::memcpy(tmp.data(), a, row);
        std::memcpy(a, b, row);
        std::memcpy(b, tmp.data(), row);
    }
    return frame;
}

}  // namespace plat::gl
