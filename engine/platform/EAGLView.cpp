/*
 * Hosts the engine's GL drawing inside a toolkit view and carries touches, keyboard slides and
 * text input the other way, to the engine. GxES2Renderer owns the surface and, when multisampling
 * is available, a second framebuffer that the scene is drawn to and resolved from. A layout pass
 * sizes both and redraws the scene; swapBuffers then presents the frame and asks for a display,
 * and drawRect reads the presented picture back and paints it as an image. Sizes come in points
 * from the toolkit, in pixels for the surface and in design points for the engine's keyboard
 * notices, so each crossing converts them.
 */
#include "engine/platform/EAGLView.h"

#include <limits>

#include <EGL/egl.h>
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

#include "engine/GxDirector.h"
#include "engine/GxIMEDispatcher.h"
#include "engine/platform/GxDirectorGL.h"
#include "engine/platform/GxEGLView.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/gl/GLDispatch.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/Image.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/Window.h"

namespace gx {

const char* const kEAGLColorFormatRGBA8 = "EAGLColorFormatRGBA8";
const char* const kEAGLColorFormatRGB565 = "EAGLColorFormat565";

namespace {
// The view that initialized last, not owned here; its destructor clears the pointer.
EAGLView* s_sharedView = nullptr;
constexpr size_t kMaxTouchesPerCall = 10;
}  // namespace

namespace {
// Multisampled storage and the resolve blit: core in the GL ES 3 contexts
// the driver hands out for an ES 2 request, looked up at run time since
// only the ES 2 headers are used.
using RenderbufferStorageMultisampleFn = void (*)(GLenum, GLsizei, GLenum, GLsizei, GLsizei);
using BlitFramebufferFn = void (*)(GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLint,
                                   GLbitfield, GLenum);
// Shared by all renderers and null until a multisampling setup looks them up. A renderer calls
// them only with multiSampling_ set, which requires both to be found.
RenderbufferStorageMultisampleFn s_storageMultisample = nullptr;
BlitFramebufferFn s_blitFramebuffer = nullptr;
}  // namespace

std::unique_ptr<GxES2Renderer> GxES2Renderer::initWithDepthFormat(
    unsigned int depthFormat, unsigned int pixelFormat, const plat::gl::GLContext* sharegroup,
    bool multiSampling, unsigned int samples) {
    plat::gl::SurfaceOptions options;
    options.colorFormat = pixelFormat;
    options.depthFormat = depthFormat;
    options.share = sharegroup;
    std::unique_ptr<plat::gl::GLSurface> surface = plat::gl::GLSurface::Create(options);
    // No surface means no renderer, whereas missing multisampling further down is merely logged
    // and drawing goes on without it.
    if (!surface) return nullptr;
    std::unique_ptr<GxES2Renderer> r(new GxES2Renderer(std::move(surface)));
    r->depthFormat_ = depthFormat;
    r->pixelFormat_ = pixelFormat;
    if (multiSampling && !r->setUpMultisampling(samples)) {
        plat::Log(plat::LogLevel::Info, "gx", "no multisampling here: frames are drawn without");
    }
    plat::gl::CheckError("initWithDepthFormat");
    return r;
}

bool GxES2Renderer::setUpMultisampling(unsigned int requested) {
    if (!s_storageMultisample || !s_blitFramebuffer) {
        s_storageMultisample = reinterpret_cast<RenderbufferStorageMultisampleFn>(
            eglGetProcAddress("glRenderbufferStorageMultisample"));
        s_blitFramebuffer =
            reinterpret_cast<BlitFramebufferFn>(eglGetProcAddress("glBlitFramebuffer"));
    }
    // Stays 0 when the query is not understood, which the test below treats as no multisampling.
    GLint maxSamples = 0;
    plat::gl::GetIntegerv(GL_MAX_SAMPLES_APPLE, &maxSamples);
    // Reading the error also clears it, so a later CheckError does not report this expected one.
    plat::gl::GetError();  // an ES 2 context does not know the query
    if (!s_storageMultisample || !s_blitFramebuffer || maxSamples <= 0 || requested == 0) {
        return false;
    }
    // The device limit wins: a request for 8 where 4 is the maximum gives 4.
    samplesToUse_ = std::min(static_cast<unsigned int>(maxSamples), requested);
    plat::gl::GenFramebuffers(1, &msaaFramebuffer_);
    if (!msaaFramebuffer_) {
        plat::Log(plat::LogLevel::Error, "gx", "Can't create default MSAA frame buffer");
        return false;
    }
    // Set last, once the functions and the framebuffer exist; resizeFromLayer and
    // resolveMultisample rely on that without checking again.
    multiSampling_ = true;
    plat::gl::BindFramebuffer(GL_FRAMEBUFFER, msaaFramebuffer_);
    return true;
}

std::string GxES2Renderer::description() const {
    char text[96];
    std::snprintf(text, sizeof text, "<GxES2Renderer = %08lX | size = %ix%i>",
                  static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(this)), backingWidth_,
                  backingHeight_);
    return text;
}

GxES2Renderer::~GxES2Renderer() {
    plat::Logf(plat::LogLevel::Debug, "gx", "gx: deallocing %s", description().c_str());
    // Our buffers are deleted in our context; the thread then goes back to
    // the context that was current before, which the surface's own release
    // keeps.
    plat::gl::GLContext* previous = plat::gl::GLContext::Current();
    // Names belong to a context, so ours has to be current for the deletions to hit the right
    // buffers.
    surface_->MakeCurrent();
    if (msaaFramebuffer_) plat::gl::DeleteFramebuffers(1, &msaaFramebuffer_);
    for (unsigned int* rb : {&msaaColorbuffer_, &msaaDepthbuffer_})
        if (*rb) plat::gl::DeleteRenderbuffers(1, rb);
    if (previous && previous != &surface_->context()) previous->MakeCurrent();
}

bool GxES2Renderer::resizeFromLayer(int width, int height) {
    bool complete = surface_->Resize(width, height);
    // The surface's own numbers are read back rather than trusting the request, since the
    // multisampled buffers must match it in size for the resolve.
    backingWidth_ = surface_->width();
    backingHeight_ = surface_->height();
    plat::Logf(plat::LogLevel::Debug, "gx", "gx: surface size: %dx%d", backingWidth_,
               backingHeight_);
    if (complete && multiSampling_) {
        // The colour buffer is made anew on each resize, while the depth buffer keeps its name and
        // just gets new storage.
        if (msaaColorbuffer_) plat::gl::DeleteRenderbuffers(1, &msaaColorbuffer_);
        plat::gl::BindFramebuffer(GL_FRAMEBUFFER, msaaFramebuffer_);
        plat::gl::GenRenderbuffers(1, &msaaColorbuffer_);
        if (!msaaColorbuffer_)
            plat::Log(plat::LogLevel::Error, "gx", "Can't create MSAA color buffer");
        plat::gl::BindRenderbuffer(GL_RENDERBUFFER, msaaColorbuffer_);
        s_storageMultisample(GL_RENDERBUFFER, static_cast<GLsizei>(samplesToUse_), pixelFormat_,
                             backingWidth_, backingHeight_);
        plat::gl::FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                          msaaColorbuffer_);
        if (depthFormat_) {
            if (!msaaDepthbuffer_) plat::gl::GenRenderbuffers(1, &msaaDepthbuffer_);
            plat::gl::BindRenderbuffer(GL_RENDERBUFFER, msaaDepthbuffer_);
            // Same sample count as the colour buffer; a framebuffer with differing counts is
            // incomplete.
            s_storageMultisample(GL_RENDERBUFFER, static_cast<GLsizei>(samplesToUse_), depthFormat_,
                                 backingWidth_, backingHeight_);
            plat::gl::FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                              msaaDepthbuffer_);
            // This format packs depth and stencil together, so the one buffer serves both
            // attachment points.
            if (depthFormat_ == GL_DEPTH24_STENCIL8_OES) {
                plat::gl::FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT,
                                                  GL_RENDERBUFFER, msaaDepthbuffer_);
            }
        }
        plat::gl::BindRenderbuffer(GL_RENDERBUFFER, surface_->colorRenderbuffer());
        // Checks the multisampled framebuffer, which is still bound and stays so for the drawing
        // that follows.
        complete = plat::gl::CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
    if (!complete) {
        plat::Logf(plat::LogLevel::Error, "gx", "Failed to make complete framebuffer object 0x%X",
                   plat::gl::CheckFramebufferStatus(GL_FRAMEBUFFER));
    }
    return complete;
}

void GxES2Renderer::resolveMultisample() {
    // Before the first resize there is no colour buffer, hence nothing to resolve.
    if (!multiSampling_ || !msaaColorbuffer_) return;
    plat::gl::BindFramebuffer(GL_READ_FRAMEBUFFER_APPLE, msaaFramebuffer_);
    plat::gl::BindFramebuffer(GL_DRAW_FRAMEBUFFER_APPLE, surface_->framebuffer());
    // Source and destination rectangles are equal, as GL ES requires when resolving samples; each
    // group of samples becomes one pixel.
    s_blitFramebuffer(0, 0, backingWidth_, backingHeight_, 0, 0, backingWidth_, backingHeight_,
                      GL_COLOR_BUFFER_BIT, GL_NEAREST);
    surface_->MarkWritten();
    // Leaves the surface's own framebuffer bound for presenting; bindDrawTarget switches back for
    // the next frame.
    plat::gl::BindFramebuffer(GL_FRAMEBUFFER, surface_->framebuffer());
}

void GxES2Renderer::bindDrawTarget() {
    if (multiSampling_) plat::gl::BindFramebuffer(GL_FRAMEBUFFER, msaaFramebuffer_);
}

unsigned int EAGLView::convertPixelFormat(const std::string& pixelFormat) {
    // Names other than the 565 one fall back to 8 bits per channel with alpha.
    return pixelFormat == kEAGLColorFormatRGB565 ? GL_RGB565 : GL_RGBA8_OES;
}

EAGLView::EAGLView(const ::ui::Rect& frame) : ::ui::View(frame) {}

std::shared_ptr<EAGLView> EAGLView::viewWithFrame(const GxRect& frame) {
    // Defaults to 16-bit colour without alpha, no depth buffer and no multisampling.
    return viewWithFrame(frame, kEAGLColorFormatRGB565, 0, false, nullptr, false, 0);
}

std::shared_ptr<EAGLView> EAGLView::viewWithFrame(const GxRect& frame,
                                                  const std::string& pixelFormat) {
    return viewWithFrame(frame, pixelFormat, 0, false, nullptr, false, 0);
}

std::shared_ptr<EAGLView> EAGLView::viewWithFrame(const GxRect& frame,
                                                  const std::string& pixelFormat,
                                                  unsigned int depthFormat) {
    return viewWithFrame(frame, pixelFormat, depthFormat, false, nullptr, false, 0);
}

std::shared_ptr<EAGLView> EAGLView::viewWithFrame(const GxRect& frame,
                                                  const std::string& pixelFormat,
                                                  unsigned int depthFormat, bool preserveBackbuffer,
                                                  const plat::gl::GLContext* sharegroup,
                                                  bool multiSampling,
                                                  unsigned int numberOfSamples) {
    auto view = std::make_shared<EAGLView>(
        ::ui::Rect(frame.origin.x, frame.origin.y, frame.size.width, frame.size.height));
    // Construction alone gives a view without a renderer; a failed init drops the view and the
    // caller gets null.
    if (!view->init(pixelFormat, depthFormat, preserveBackbuffer, sharegroup, multiSampling,
                    numberOfSamples)) {
        return nullptr;
    }
    return view;
}

EAGLView* EAGLView::sharedEGLView() {
    return s_sharedView;
}

bool EAGLView::init(const std::string& pixelFormat, unsigned int depthFormat, bool preserve,
                    const plat::gl::GLContext* sharegroup, bool multiSampling,
                    unsigned int samples) {
    isUseUITextField_ = true;
    pixelformat_ = pixelFormat;
    depthFormat_ = depthFormat;
    multiSampling_ = multiSampling;
    requestedSamples_ = samples;
    preserveBackbuffer_ = preserve;
    // Reads the format fields stored just above, so they have to be set first. Failing here leaves
    // the shared view and the director hooks untouched.
    if (!setupSurfaceWithSharegroup(sharegroup)) return false;
    gxInstallDirectorGLHooks();
    s_sharedView = this;
    originalRect_ = frame();
    setContentScaleFactor(static_cast<float>(::ui::Screen::mainScreen().scale()));
    observeKeyboard();
    return true;
}

// The toolkit's keyboard slides: its will and did announcements carry the
// slide's frames (window points) and length, as the tablet's do.
void EAGLView::observeKeyboard() {
    auto& center = plat::NotificationCenter::Default();
    const auto local = [this](const ::ui::Rect& r) {
        // Without a window there is nothing to convert against, so the rectangle passes unchanged.
        const ::ui::Rect l = window() ? convertRectFromView(r, nullptr) : r;
        return GxRect(static_cast<float>(l.origin.x), static_cast<float>(l.origin.y),
                      static_cast<float>(l.size.width), static_cast<float>(l.size.height));
    };
    // Pairs each toolkit notification with the name that onUIKeyboardNotification compares
    // against.
    const std::pair<const char*, const char*> names[] = {
        {::ui::kKeyboardWillShowNotification, "UIKeyboardWillShowNotification"},
        {::ui::kKeyboardDidShowNotification, "UIKeyboardDidShowNotification"},
        {::ui::kKeyboardWillHideNotification, "UIKeyboardWillHideNotification"},
        {::ui::kKeyboardDidHideNotification, "UIKeyboardDidHideNotification"},
    };
    for (const auto& [ours, theirs] : names) {
        const bool show = ours == ::ui::kKeyboardWillShowNotification ||
                          ours == ::ui::kKeyboardDidShowNotification;
        // The callback holds a plain this, so the observer is registered under this view and the
        // destructor removes it.
        center.AddObserver(
            this, ours, nullptr,
            [this, local, show, name = std::string(theirs)](const plat::Notification& n) {
                const ::ui::KeyboardInfo k = ::ui::KeyboardInfoOf(n.userInfo, show);
                onUIKeyboardNotification(name, local(k.frameBegin), local(k.frameEnd),
                                         k.animationDuration);
            });
    }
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
    // Stops keyboard callbacks first; clearing the alive flag then turns layouts still queued on
    // the run loop into no-ops.
    plat::NotificationCenter::Default().RemoveObserver(this);
    *alive_ = false;
    renderer_.reset();
    if (s_sharedView == this) s_sharedView = nullptr;
}

int EAGLView::getWidth() const {
    // Points to pixels, fraction cut off: 320 points at scale 2 give 640.
    return static_cast<int>(bounds().size.width * contentScaleFactor_);
}

int EAGLView::getHeight() const {
    return static_cast<int>(bounds().size.height * contentScaleFactor_);
}

void EAGLView::swapBuffers() {
    if (!renderer_) return;
    // The samples have to reach the surface before it is presented.
    renderer_->resolveMultisample();
    // Taken before Present, so that the comparison below shows whether this call brought a new
    // picture.
    const std::uint64_t pictures = renderer_->surface().pictureCount();
    renderer_->surface().Present();
    // Resolving left the surface's framebuffer bound; the next scene belongs in the multisampled
    // one.
    renderer_->bindDrawTarget();
    // A display shows the engine's new picture; the same one again needs nothing.
    if (renderer_->surface().pictureCount() != pictures) setNeedsDisplay();
}

void EAGLView::setNeedsLayout() {
    View::setNeedsLayout();
    // Several requests before the layout runs share one posted task.
    if (layoutPending_) return;
    layoutPending_ = true;
    // The task keeps its own reference to the flag, which therefore outlives the view and can be
    // read after the view is gone.
    std::shared_ptr<bool> alive = alive_;
    plat::RunLoop::Main().Post([this, alive] {
        if (*alive) layoutIfNeeded();
    });
}

void EAGLView::layoutSubviews() {
    // Cleared before the work, so a request made during this pass posts a new task.
    layoutPending_ = false;
    // The GL calls of the resize act on the current context, which may be another one by now. The
    // renderer must exist, so init has to have succeeded.
    renderer_->surface().MakeCurrent();
    renderer_->resizeFromLayer(getWidth(), getHeight());
    // The size in pixels that the view-to-surface conversions use.
    size_ = renderer_->backingSize();
    // A resized view must not show stale content.
    if (GxDirector::hasSharedDirector()) GxDirector::sharedDirector()->drawScene();
}

bool EAGLView::becomeFirstResponder() {
    // While this view itself takes the keyboard input the flag is off; resigning turns it back on.
    isUseUITextField_ = false;
    return View::becomeFirstResponder();
}

bool EAGLView::resignFirstResponder() {
    isUseUITextField_ = true;
    return View::resignFirstResponder();
}

void EAGLView::forwardTouches(const ::ui::TouchSet& touches, Phase phase) {
    if (isKeyboardShown_) return;  // the keyboard owns the touches meanwhile
    int ids[kMaxTouchesPerCall];
    float xs[kMaxTouchesPerCall];
    float ys[kMaxTouchesPerCall];
    int n = 0;
    float scale = s_sharedView ? s_sharedView->contentScaleFactor_ : contentScaleFactor_;
    for (const ::ui::Touch* t : touches) {
        // Touches beyond the tenth are left out of this call, which keeps the fixed arrays within
        // bounds.
        if (static_cast<size_t>(n) >= kMaxTouchesPerCall) break;
        // The touch object's address identifies the finger; the engine's ids are ints.
        uintptr_t a = reinterpret_cast<uintptr_t>(t);
        // Folds the upper half of the address into the lower one: 0x100000010 becomes 0x10 ^ 0x1 =
        // 0x11. The same touch object yields the same id in every phase, which lets the engine
        // match an end to its beginning.
        ids[n] = static_cast<int>(a ^ (a >> 32));
        ::ui::Point p = t->locationInView(this);
        // The engine gets pixels, while the toolkit reports points.
        xs[n] = static_cast<float>(p.x) * scale;
        ys[n] = static_cast<float>(p.y) * scale;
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

void EAGLView::touchesBegan(const ::ui::TouchSet& t) {
    forwardTouches(t, Phase::Began);
}
void EAGLView::touchesMoved(const ::ui::TouchSet& t) {
    forwardTouches(t, Phase::Moved);
}
void EAGLView::touchesEnded(const ::ui::TouchSet& t) {
    forwardTouches(t, Phase::Ended);
}
void EAGLView::touchesCancelled(const ::ui::TouchSet& t) {
    forwardTouches(t, Phase::Cancelled);
}

// Turns the slide's frames into engine units and passes them to the input method dispatcher. A 216
// point high keyboard at content scale 2 is 432 pixels, and at a design scale of 1.5 that makes
// 288 design points.
void EAGLView::onUIKeyboardNotification(const std::string& name, const GxRect& begin,
                                        const GxRect& end, double duration) {
    // Points to pixels, then to design points; a viewport that starts below
    // the surface shifts the frames with it.
    GxEGLView* glView = GxEGLView::sharedOpenGLView();
    // Works on copies, as the unconverted frames are stored further down.
    GxRect b = begin, e = end;
    float scale = contentScaleFactor_;
    for (GxRect* r : {&b, &e}) {
        *r = GxRect(r->origin.x * scale, r->origin.y * scale, r->size.width * scale,
                    r->size.height * scale);
    }
    float vy = glView->getViewportRect().origin.y;
    if (vy < 0) {
        b.origin.y += vy;
        b.size.height -= vy;
        e.size.height -= vy;
    }
    float sx = glView->getScaleX(), sy = glView->getScaleY();
    for (GxRect* r : {&b, &e}) {
        *r = GxRect(r->origin.x / sx, r->origin.y / sy, r->size.width / sx, r->size.height / sy);
    }
    GxIMEKeyboardNotificationInfo info;
    info.begin = b;
    info.end = e;
    info.duration = static_cast<float>(duration);
    GxIMEDispatcher* ime = GxIMEDispatcher::sharedDispatcher();
    if (name == "UIKeyboardWillShowNotification") {
        // Keeps the frames as they came, in view points, not the converted ones.
        keyboardShowNotification_ = KeyboardNotification{name, begin, end, duration};
        ime->dispatchKeyboardWillShow(info);
    } else if (name == "UIKeyboardDidShowNotification") {
        ime->dispatchKeyboardDidShow(info);
        caretRect_ =
            GxRect(e.origin.x,
                   static_cast<float>(bounds().size.height) - (e.origin.y + e.size.height + 12),
                   e.size.width, 0);
        // From here until the keyboard has fully hidden, forwardTouches drops what it gets.
        isKeyboardShown_ = true;
    } else if (name == "UIKeyboardWillHideNotification") {
        ime->dispatchKeyboardWillHide(info);
    } else if (name == "UIKeyboardDidHideNotification") {
        caretRect_ = GxRectZero;
        ime->dispatchKeyboardDidHide(info);
        isKeyboardShown_ = false;
    }
}

void EAGLView::insertText(const std::string& text) {
    // Inserted text takes the place of any marked text; left standing, that would be inserted as
    // well by a later unmarkText.
    markedText_.reset();
    GxIMEDispatcher::sharedDispatcher()->dispatchInsertText(text.c_str(),
                                                            static_cast<int>(text.size()));
}

void EAGLView::deleteBackward() {
    markedText_.reset();
    GxIMEDispatcher::sharedDispatcher()->dispatchDeleteBackward();
}

void EAGLView::setMarkedText(const std::string& text) {
    // Marked text is only held here and the engine hears of it in unmarkText. Empty text counts as
    // none, so unmarkText has nothing to send then.
    if (text.empty()) {
        markedText_.reset();
    } else {
        markedText_ = text;
    }
}

namespace {
// Its address serves as the mark of this class's own drawing; the value plays no part.
const char kEaglViewDrawing = 0;
}  // namespace

std::uint64_t EAGLView::contentSignature() const {
    // If drawRect here did not leave its mark last, shownLook_ says nothing about what is on
    // display.
    if (lastDrawnBy() != &kEaglViewDrawing) return kUnknownContent;
    // The display asks before drawing: take a new frame now to compare it.
    const_cast<EAGLView*>(this)->takePresentedFrame();
    ::ui::LookSignature s;
    // Uses the counter instead of hashing pixels: it goes up once per differing picture, so an
    // unchanged signature means an unchanged image.
    s << shownLook_ << (shownFrame_ ? 1 : 0);
    return s.value();
}

// Refreshes shownFrame_ from the surface, with the cheapest tests first: picture count, then an
// empty read, then a comparison of the pixels. Each early return keeps the image shown so far.
void EAGLView::takePresentedFrame() {
    if (!renderer_) return;
    plat::gl::GLSurface& surface = renderer_->surface();
    // Only a new picture is read back: an idle engine presents the same one.
    const std::uint64_t presents = surface.pictureCount();
    if (presents == 0 || (shownFrame_ && presents == shownPresent_)) return;
    plat::gl::Frame f = surface.LastPresentedFrame();
    if (f.empty()) return;
    // Noted before the pixels are compared, so an identical picture is not read back a second
    // time.
    shownPresent_ = presents;
    // Engines present every tick, mostly the same picture (an empty scene).
    if (shownFrame_ && f.rgba == shownRaw_ && shownFrame_->PixelWidth() == f.width &&
        shownFrame_->PixelHeight() == f.height)
        return;
    // Copied before the loop below changes f.rgba in place; the next comparison needs the colours
    // as they were read.
    shownRaw_ = f.rgba;
    ++shownLook_;
    // The director blends premultiplied colours; images hold straight ones.
    std::vector<uint8_t>& px = f.rgba;
    for (size_t i = 0; i + 3 < px.size(); i += 4) {
        const unsigned a = px[i + 3];
        // Alpha 0 cannot be divided by, and at 255 both forms are the same.
        if (a == 0 || a == 255) continue;
        // Divides by alpha with rounding: colour 64 at alpha 128 gives (64 * 255 + 64) / 128 =
        // 128. A colour above its alpha would pass 255 and is capped.
        for (int c = 0; c < 3; ++c)
            px[i + c] = static_cast<uint8_t>(std::min(255u, (px[i + c] * 255u + a / 2) / a));
    }
    shownFrame_ = gfx::Image::Create(f.width, f.height, std::move(px), contentScaleFactor_);
}

void EAGLView::drawRect(gfx::BitmapContext& ctx, const ::ui::Rect& rect) {
    // Marked ahead of the early return, so contentSignature also works while no picture has been
    // presented.
    noteDrawnBy(&kEaglViewDrawing);
    if (!renderer_ || renderer_->surface().pictureCount() == 0) return;
    takePresentedFrame();
    // When a read came back empty, the previous image is painted again.
    if (shownFrame_) ctx.DrawImage(*shownFrame_, rect);
}

GxPoint EAGLView::convertPointFromViewToSurface(const GxPoint& point) const {
    const ::ui::Rect b = bounds();
    // An empty view has no scale, and dividing by its size is avoided by returning the input.
    if (b.size.width <= 0 || b.size.height <= 0) return point;
    // Position as a share of the bounds, times the surface size: x = 80 in a 320 point wide view
    // over 640 pixels gives 160.
    return GxPoint(static_cast<float>((point.x - b.origin.x) / b.size.width * size_.width),
                   static_cast<float>((point.y - b.origin.y) / b.size.height * size_.height));
}

GxRect EAGLView::convertRectFromViewToSurface(const GxRect& rect) const {
    const ::ui::Rect b = bounds();
    if (b.size.width <= 0 || b.size.height <= 0) return rect;
    const double sx = size_.width / b.size.width, sy = size_.height / b.size.height;
    // The bounds' origin shifts the position alone; width and height are just scaled.
    return GxRect(static_cast<float>((rect.origin.x - b.origin.x) * sx),
                  static_cast<float>((rect.origin.y - b.origin.y) * sy),
                  static_cast<float>(rect.size.width * sx),
                  static_cast<float>(rect.size.height * sy));
}

GxRect EAGLView::firstRectForRange(const TextRange&) const {
    const float inf = std::numeric_limits<float>::infinity();
    // Infinite origin and zero size form a null rectangle, meaning no position is known for the
    // text.
    return GxRect(inf, inf, 0, 0);
}

void EAGLView::unmarkText() {
    if (!markedText_) return;
    // Commits the marked text as ordinary input. The length is in bytes, and the string must live
    // through the call, so it is reset afterwards.
    GxIMEDispatcher::sharedDispatcher()->dispatchInsertText(markedText_->c_str(),
                                                            static_cast<int>(markedText_->size()));
    markedText_.reset();
}

void EAGLView::setFrame(const ::ui::Rect& frame) {
    View::setFrame(frame);
    // The surface follows the new frame in the posted layout, not within this call.
    setNeedsLayout();
}

}  // namespace gx
