#include "engine/platform/EAGLView.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <cstdint>

#include "engine/GxDirector.h"
#include "engine/platform/GxDirectorGL.h"
#include "engine/platform/GxEGLView.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/gl/GLDispatch.h"

namespace gx {

const char* const kEAGLColorFormatRGBA8 = "EAGLColorFormatRGBA8";
const char* const kEAGLColorFormatRGB565 = "EAGLColorFormat565";

namespace {
EAGLView* s_sharedView = nullptr;
float s_mainScreenScale = 1.0f;
constexpr size_t kMaxTouchesPerCall = 10;
}  // namespace

std::unique_ptr<GxES2Renderer> GxES2Renderer::initWithDepthFormat(
    unsigned int depthFormat, unsigned int pixelFormat, const plat::gl::GLContext* sharegroup,
    bool multiSampling, unsigned int samples) {
    plat::gl::SurfaceOptions options;
    options.colorFormat = pixelFormat;
    options.depthFormat = depthFormat;
    options.share = sharegroup;
    std::unique_ptr<plat::gl::GLSurface> surface = plat::gl::GLSurface::Create(options);
    if (!surface) return nullptr;
    std::unique_ptr<GxES2Renderer> r(new GxES2Renderer(std::move(surface)));
    // The headless surface has no multisampled buffers; frames resolve as drawn.
    r->multiSampling_ = false;
    r->samplesToUse_ = multiSampling ? samples : 0;
    plat::gl::CheckError("initWithDepthFormat");
    return r;
}

GxES2Renderer::~GxES2Renderer() {
    plat::Logf(plat::LogLevel::Debug, "gx", "gx: deallocing renderer %dx%d", backingWidth_,
               backingHeight_);
    surface_->MakeCurrent();
}

bool GxES2Renderer::resizeFromLayer(int width, int height) {
    bool complete = surface_->Resize(width, height);
    backingWidth_ = surface_->width();
    backingHeight_ = surface_->height();
    plat::Logf(plat::LogLevel::Debug, "gx", "gx: surface size: %dx%d", backingWidth_,
               backingHeight_);
    if (!complete) {
        plat::Logf(plat::LogLevel::Error, "gx", "Failed to make complete framebuffer object 0x%X",
                   plat::gl::CheckFramebufferStatus(GL_FRAMEBUFFER));
    }
    return complete;
}

unsigned int EAGLView::convertPixelFormat(const std::string& pixelFormat) {
    return pixelFormat == kEAGLColorFormatRGB565 ? GL_RGB565 : GL_RGBA8_OES;
}

void EAGLView::setMainScreenScale(float scale) {
    s_mainScreenScale = scale > 0 ? scale : 1.0f;
}

EAGLView* EAGLView::viewWithFrame(const GxRect& frame) {
    return viewWithFrame(frame, kEAGLColorFormatRGB565, 0, false, nullptr, false, 0);
}

EAGLView* EAGLView::viewWithFrame(const GxRect& frame, const std::string& pixelFormat) {
    return viewWithFrame(frame, pixelFormat, 0, false, nullptr, false, 0);
}

EAGLView* EAGLView::viewWithFrame(const GxRect& frame, const std::string& pixelFormat,
                                  unsigned int depthFormat) {
    return viewWithFrame(frame, pixelFormat, depthFormat, false, nullptr, false, 0);
}

EAGLView* EAGLView::viewWithFrame(const GxRect& frame, const std::string& pixelFormat,
                                  unsigned int depthFormat, bool preserveBackbuffer,
                                  const plat::gl::GLContext* sharegroup, bool multiSampling,
                                  unsigned int numberOfSamples) {
    EAGLView* view = new EAGLView();
    if (!view->init(frame, pixelFormat, depthFormat, preserveBackbuffer, sharegroup, multiSampling,
                    numberOfSamples)) {
        delete view;
        return nullptr;
    }
    return view;
}

EAGLView* EAGLView::sharedEGLView() {
    return s_sharedView;
}

bool EAGLView::init(const GxRect& frame, const std::string& pixelFormat, unsigned int depthFormat,
                    bool preserve, const plat::gl::GLContext* sharegroup, bool multiSampling,
                    unsigned int samples) {
    frame_ = frame;
    isUseUITextField_ = true;
    pixelformat_ = pixelFormat;
    depthFormat_ = depthFormat;
    multiSampling_ = multiSampling;
    requestedSamples_ = samples;
    preserveBackbuffer_ = preserve;
    if (!setupSurfaceWithSharegroup(sharegroup)) return false;
    gxInstallDirectorGLHooks();
    s_sharedView = this;
    originalRect_ = frame_;
    contentScaleFactor_ = s_mainScreenScale;
    return true;
}

bool EAGLView::setupSurfaceWithSharegroup(const plat::gl::GLContext* sharegroup) {
    renderer_ = GxES2Renderer::initWithDepthFormat(depthFormat_, convertPixelFormat(pixelformat_),
                                                   sharegroup, multiSampling_, requestedSamples_);
    if (!renderer_) {
        plat::Log(plat::LogLevel::Error, "gx", "OpenGL ES 2.O is required.");
        return false;
    }
    plat::gl::CheckError("setupSurfaceWithSharegroup");
    return true;
}

EAGLView::~EAGLView() {
    *alive_ = false;
    renderer_.reset();
    if (s_sharedView == this) s_sharedView = nullptr;
}

int EAGLView::getWidth() const {
    return static_cast<int>(frame_.size.width * contentScaleFactor_);
}

int EAGLView::getHeight() const {
    return static_cast<int>(frame_.size.height * contentScaleFactor_);
}

void EAGLView::swapBuffers() {
    if (renderer_) renderer_->surface().Present();
}

void EAGLView::setNeedsLayout() {
    if (layoutPending_) return;
    layoutPending_ = true;
    std::shared_ptr<bool> alive = alive_;
    plat::RunLoop::Main().Post([this, alive] {
        if (*alive) layoutIfNeeded();
    });
}

void EAGLView::layoutIfNeeded() {
    layoutPending_ = false;
    layoutSubviews();
}

void EAGLView::layoutSubviews() {
    renderer_->surface().MakeCurrent();
    renderer_->resizeFromLayer(getWidth(), getHeight());
    size_ = renderer_->backingSize();
    // A resized view must not show stale content.
    if (GxDirector::hasSharedDirector()) GxDirector::sharedDirector()->drawScene();
}

void EAGLView::removeFromSuperview() {
    delete this;
}

bool EAGLView::becomeFirstResponder() {
    isUseUITextField_ = false;
    return true;
}

bool EAGLView::resignFirstResponder() {
    isUseUITextField_ = true;
    return true;
}

void EAGLView::forwardTouches(const std::vector<EAGLTouch>& touches, Phase phase) {
    if (isKeyboardShown_) return;  // the keyboard owns the touches meanwhile
    int ids[kMaxTouchesPerCall];
    float xs[kMaxTouchesPerCall];
    float ys[kMaxTouchesPerCall];
    int n = 0;
    float scale = s_sharedView ? s_sharedView->contentScaleFactor_ : contentScaleFactor_;
    for (const EAGLTouch& t : touches) {
        if (static_cast<size_t>(n) >= kMaxTouchesPerCall) break;
        // The engine's ids are ints: fold the identity's address.
        uintptr_t a = reinterpret_cast<uintptr_t>(t.identity);
        ids[n] = static_cast<int>(a ^ (a >> 32));
        xs[n] = t.x * scale;
        ys[n] = t.y * scale;
        ++n;
    }
    GxEGLView* view = GxEGLView::sharedOpenGLView();
    switch (phase) {
        case Phase::Began:
            view->onTouchesBegin(n, ids, xs, ys);
            break;
        case Phase::Moved:
            view->onTouchesMove(n, ids, xs, ys);
            break;
        case Phase::Ended:
            view->onTouchesEnd(n, ids, xs, ys);
            break;
        case Phase::Cancelled:
            view->onTouchesCancel(n, ids, xs, ys);
            break;
    }
}

void EAGLView::touchesBegan(const std::vector<EAGLTouch>& t) {
    forwardTouches(t, Phase::Began);
}
void EAGLView::touchesMoved(const std::vector<EAGLTouch>& t) {
    forwardTouches(t, Phase::Moved);
}
void EAGLView::touchesEnded(const std::vector<EAGLTouch>& t) {
    forwardTouches(t, Phase::Ended);
}
void EAGLView::touchesCancelled(const std::vector<EAGLTouch>& t) {
    forwardTouches(t, Phase::Cancelled);
}

void EAGLView::onUIKeyboardNotification(const std::string& name) {
    // No text-input receiver exists, so only the shown flag matters.
    if (name == "UIKeyboardDidShowNotification") {
        isKeyboardShown_ = true;
    } else if (name == "UIKeyboardDidHideNotification") {
        isKeyboardShown_ = false;
    }
}

}  // namespace gx
