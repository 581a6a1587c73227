#include "platform/ui/WindowDisplay.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/KeyInput.h"
#include "platform/ui/Render.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/WindowConnection.h"

namespace ui {

namespace {

// Pictures that change by themselves (animations, video, timers' work) are
// drawn on every other refresh of the clock's numbering (30 a second, in
// phase with the engine's 30-frame animations): each frame renders the whole
// window in software. Input, resizing and exposure are drawn at the next turn.
constexpr long long kChangeRefreshes = 2;
// SDL has events of its own that come without the connection's descriptor
// (the quit a signal makes, the held-off screen saver's reminder to the
// window system): a resting pump still looks once a second.
constexpr double kLookSeconds = 1;

double SteadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
constexpr double kWheelStep = 40;  // points per wheel notch
const Size kDesign{1024, 768};

// A rectangle of whole pixels.
struct PixelBox {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
    long area() const { return empty() ? 0 : long(x1 - x0) * (y1 - y0); }
    PixelBox joined(const PixelBox& o) const {
        if (empty()) return o;
        if (o.empty()) return *this;
        return {std::min(x0, o.x0), std::min(y0, o.y0), std::max(x1, o.x1), std::max(y1, o.y1)};
    }
    bool touches(const PixelBox& o) const {
        return x0 <= o.x1 && o.x0 <= x1 && y0 <= o.y1 && o.y0 <= y1;
    }
};

PixelBox PixelsOf(const Rect& r, int width, int height) {
    if (r.IsEmpty()) return {};
    PixelBox b{static_cast<int>(std::floor(r.MinX())), static_cast<int>(std::floor(r.MinY())),
               static_cast<int>(std::ceil(r.MaxX())), static_cast<int>(std::ceil(r.MaxY()))};
    b.x0 = std::max(b.x0, 0), b.y0 = std::max(b.y0, 0);
    b.x1 = std::min(b.x1, width), b.y1 = std::min(b.y1, height);
    return b;
}

// Adds a damaged box, joining boxes that touch, and all of them into one
// when they grow many or a join would cost little more than both.
void AddDamage(std::vector<PixelBox>& boxes, PixelBox b) {
    if (b.empty()) return;
    for (size_t i = 0; i < boxes.size();) {
        const PixelBox j = boxes[i].joined(b);
        if (boxes[i].touches(b) || j.area() <= boxes[i].area() + b.area() + b.area() / 4) {
            b = j;
            boxes.erase(boxes.begin() + i);
            i = 0;
        } else {
            ++i;
        }
    }
    boxes.push_back(b);
    if (boxes.size() > 8) {
        PixelBox all;
        for (const auto& x : boxes) all = all.joined(x);
        boxes.assign(1, all);
    }
}

ScrollView* ScrollViewAt(View* hit) {
    for (View* v = hit; v; v = v->superview()) {
        if (auto* sv = dynamic_cast<ScrollView*>(v); sv && sv->scrollEnabled) return sv;
    }
    return nullptr;
}

}  // namespace

Letterbox Letterbox::Fit(int dw, int dh, Size design) {
    Letterbox b;
    if (dw <= 0 || dh <= 0 || design.width <= 0 || design.height <= 0) return b;
    b.scale = std::min(dw / design.width, dh / design.height);
    b.width = std::max(1, static_cast<int>(std::lround(design.width * b.scale)));
    b.height = std::max(1, static_cast<int>(std::lround(design.height * b.scale)));
    b.x = (dw - b.width) / 2;
    b.y = (dh - b.height) / 2;
    return b;
}

Point Letterbox::ToPoints(double px, double py) const {
    return {(px - x) / scale, (py - y) / scale};
}

struct WindowDisplay::Impl {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int textureW = 0, textureH = 0;
    // The window's picture, kept across frames: only what changed is drawn
    // into it again, and only changed pixels go to the texture.
    std::unique_ptr<gfx::BitmapContext> canvas;
    double canvasScale = 0;
    std::vector<uint8_t> shown;  // straight RGBA, as the texture holds it
    std::vector<uint8_t> band;   // one damaged box's pixels
    DrawnViews drawn;            // the views as the canvas shows them
    plat::RunLoop::TimerId timer = 0;
    // The window system's connection: while the pump rests, input wakes the
    // loop through it (-1: not known, the pump never rests).
    int connectionFd = -1;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

bool WindowDisplay::DisplayAvailable() {
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

std::unique_ptr<WindowDisplay> WindowDisplay::Open(Window* root,
                                                   const WindowDisplayOptions& options) {
    if (!root) return nullptr;
    // A finger on a tablet acts at once: the click that focuses the window counts.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // The engine and the web views draw with EGL contexts of their own on this
    // thread: the window is drawn without GL, so their contexts stay current.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        plat::Logf(plat::LogLevel::Error, "ui", "no window: %s", SDL_GetError());
        return nullptr;
    }
    // Without a display SDL falls back to drivers that show nothing to anyone
    // ("offscreen", "dummy"): a window there would run unseen for ever. They
    // are taken only when asked for by name.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if (!(asked && *asked) && driver &&
        (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0 ||
         std::strcmp(driver, "evdev") == 0)) {
        plat::Logf(plat::LogLevel::Error, "ui", "no window: no display (only \"%s\")", driver);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    std::unique_ptr<WindowDisplay> d(new WindowDisplay(root));
    if (const char* check = std::getenv("SHOWROOM_CHECK_DRAWING"); check && *check == '1')
        d->checkDrawing_ = true;
    Impl& im = *d->impl_;
    const int w = options.width > 0 ? options.width : static_cast<int>(kDesign.width);
    const int h = options.height > 0 ? options.height : static_cast<int>(kDesign.height);
    Uint32 flags = SDL_WINDOW_SHOWN | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options.resizable) flags |= SDL_WINDOW_RESIZABLE;
    im.window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED,
                                 SDL_WINDOWPOS_CENTERED, w, h, flags);
    if (im.window) im.renderer = SDL_CreateRenderer(im.window, -1, SDL_RENDERER_SOFTWARE);
    if (!im.window || !im.renderer) {
        plat::Logf(plat::LogLevel::Error, "ui", "no window: %s", SDL_GetError());
        return nullptr;
    }
    SDL_StartTextInput();
    std::weak_ptr<bool> alive = im.alive;
    WindowDisplay* self = d.get();
    im.connectionFd = WindowConnectionFd(im.window);
    // On the refreshes, with the engine's display link: one wake-up for both.
    // An engine picture drawn in a refresh is shown from the next one on, by
    // then finished by the GL rasterizer's threads, so reading it back waits
    // for nothing.
    im.timer = plat::RunLoop::Main().AddFrameTimer(
        [alive, self] {
            if (!alive.expired()) self->Pump();
        },
        plat::RunLoopMode::Common, im.connectionFd);
    d->Redraw();
    return d;
}

WindowDisplay::WindowDisplay(Window* root) : root_(root), impl_(std::make_unique<Impl>()) {
    onClose_ = [] {
        Application::sharedApplication().terminate();
        plat::RunLoop::Main().Stop();
    };
}

WindowDisplay::~WindowDisplay() {
    *impl_->alive = false;
    if (impl_->timer) plat::RunLoop::Main().CancelTimer(impl_->timer);
    if (impl_->texture) SDL_DestroyTexture(impl_->texture);
    if (impl_->renderer) SDL_DestroyRenderer(impl_->renderer);
    if (impl_->window) SDL_DestroyWindow(impl_->window);
    SDL_StopTextInput();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void WindowDisplay::Pump() {
    if (closed_) return;
    SDL_Event e;
    bool input = false;
    while (!closed_ && SDL_PollEvent(&e)) {
        handleEvent(&e);
        input = true;
    }
    if (closed_) return;
    Impl& im = *impl_;
    // A screen that asks the device not to dim (a live show) keeps the desktop's saver off.
    const bool keepAwake = Application::sharedApplication().idleTimerDisabled;
    if (keepAwake != (SDL_IsScreenSaverEnabled() == SDL_FALSE)) {
        if (keepAwake)
            SDL_DisableScreenSaver();
        else
            SDL_EnableScreenSaver();
    }
    if (needsRedraw()) redrawWanted_ = volatileDue_ = true;
    bool drew = false;
    const long long index = plat::RunLoop::RefreshIndex(plat::Now());
    const long long off = ((index % kChangeRefreshes) + kChangeRefreshes) % kChangeRefreshes;
    const bool onBeat =
        off == 0 && SteadySeconds() - lastDrawAt_ >= plat::RunLoop::kFrameSeconds * 1.5;
    if (redrawWanted_ && (dirty_ || onBeat)) {
        inPump_ = true;
        draw(false, nullptr);
        inPump_ = false;
        drew = true;
    }
    // Nothing waits to be handled: the refreshes may rest, with the
    // connection watched for input, until the next picture is due if one is
    // (an animation, a change drawn at most so often). Showing a picture
    // reads the window system's answers, events among them, so they are
    // taken in first.
    if (input || closed_ || im.connectionFd < 0) return;
    if (drew) SDL_PumpEvents();
    if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) return;
    if (redrawWanted_ || View::runningAnimationCount() > 0 || keyframesMoving_) {
        plat::RunLoop::Main().NoteIdleRefresh(
            plat::RunLoop::RefreshTime(index - off + kChangeRefreshes));
    } else {
        plat::RunLoop::Main().NoteIdleRefresh(plat::Now() + kLookSeconds);
    }
}

bool WindowDisplay::needsRedraw() {
    // Frame timers (ours, the engine's refresh) count as work only when they
    // say so.
    const std::uint64_t work = plat::RunLoop::Main().WorkCount();
    const bool otherWork = work > lastWork_;
    lastWork_ = work;
    // A view asked to be drawn again outside our work (a web page's frame).
    const std::uint64_t requests = View::displayRequestCount();
    const bool asked = requests != lastDisplayRequests_;
    lastDisplayRequests_ = requests;
    // Key-frame animations and fades of views in this window, and the
    // picture after the last one ends.
    const bool keyframes = View::layerAnimationsRunIn(root_);
    const bool keyframesDrawn = keyframes || keyframesMoving_;
    keyframesMoving_ = keyframes;
    return dirty_ || otherWork || asked || View::runningAnimationCount() > 0 || keyframesDrawn;
}

void WindowDisplay::Redraw() {
    draw(false, nullptr);
}

ImagePtr WindowDisplay::ReadBack() {
    ImagePtr out;
    draw(true, &out);
    return out;
}

void WindowDisplay::draw(bool readBack, ImagePtr* out) {
    Impl& im = *impl_;
    if (closed_ || !im.renderer) return;
    const bool full = fullRedraw_;
    // Views whose drawing we cannot compare are drawn again after any work;
    // an explicit redraw counts as work.
    const bool workRan = volatileDue_ || dirty_ || !inPump_;
    dirty_ = false;
    fullRedraw_ = false;
    volatileDue_ = false;
    redrawWanted_ = false;
    lastDrawAt_ = SteadySeconds();
    lastWork_ = plat::RunLoop::Main().WorkCount();
    const auto start = std::chrono::steady_clock::now();
    auto timed = [&] {
        lastDrawSeconds_ =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    int dw = 0, dh = 0;
    SDL_GetRendererOutputSize(im.renderer, &dw, &dh);
    box_ = Letterbox::Fit(dw, dh, kDesign);
    if (box_.width <= 0) return;

    // What changes and what is drawn are taken at one instant of the animations.
    View::setPresentationTime(plat::Now());
    Window::pinStatusBarClock(true);
    struct Unpin {
        ~Unpin() {
            View::setPresentationTime(std::nullopt);
            Window::pinStatusBarClock(false);
        }
    } unpin;
    root_->layoutIfNeeded();
    const double scale = box_.scale;
    bool fresh = full || !im.canvas || im.canvasScale != scale;
    bool textureFresh = false;  // holds nothing of ours yet
    if (fresh) {
        im.canvas = std::make_unique<gfx::BitmapContext>(root_->bounds().size, scale);
        im.canvasScale = scale;
        if (!im.canvas->Valid()) {
            im.canvas.reset();
            return;
        }
    }
    const int pw = im.canvas->PixelWidth(), ph = im.canvas->PixelHeight();
    if (!im.texture || im.textureW != pw || im.textureH != ph) {
        if (im.texture) SDL_DestroyTexture(im.texture);
        // Bytes R, G, B, A in memory, as the picture holds them.
        im.texture = SDL_CreateTexture(im.renderer, SDL_PIXELFORMAT_ABGR8888,
                                       SDL_TEXTUREACCESS_STREAMING, pw, ph);
        if (!im.texture) return;
        // The key window paints its whole area: copying is enough, and much
        // cheaper than blending in software.
        SDL_SetTextureBlendMode(im.texture, SDL_BLENDMODE_NONE);
        im.textureW = pw;
        im.textureH = ph;
        fresh = textureFresh = true;
    }
    if (im.shown.size() != size_t(pw) * ph * 4) {
        im.shown.assign(size_t(pw) * ph * 4, 0);
        fresh = textureFresh = true;
    }

    DrawnViews now;
    NoteDrawnViews(root_, scale, fresh ? nullptr : &im.drawn, now);
    std::vector<PixelBox> damage;
    if (fresh) {
        damage.push_back({0, 0, pw, ph});
    } else {
        for (const auto& [view, d] : now) {
            auto was = im.drawn.find(view);
            if (was == im.drawn.end()) {
                AddDamage(damage, PixelsOf(d.area, pw, ph));
            } else if (was->second.look != d.look || (d.unknownContent && workRan)) {
                AddDamage(damage, PixelsOf(d.area, pw, ph));
                AddDamage(damage, PixelsOf(was->second.area, pw, ph));
            }
        }
        for (const auto& [view, d] : im.drawn)
            if (!now.count(view)) AddDamage(damage, PixelsOf(d.area, pw, ph));
    }
    im.drawn = std::move(now);
    long drawnArea = 0;
    bool changed = false;
    std::vector<SDL_Rect> sent;  // boxes of the texture that changed
    for (const PixelBox& b : damage) {
        const int w = b.x1 - b.x0, h = b.y1 - b.y0;
        drawnArea += b.area();
        RenderViewInto(*im.canvas, root_, b.x0, b.y0, w, h, &im.drawn);
        // Only pixels that differ from the window's go to it.
        im.band.resize(size_t(w) * h * 4);
        im.canvas->CopyRGBA(b.x0, b.y0, w, h, im.band.data(), size_t(w) * 4);
        const size_t row = size_t(w) * 4;
        bool differs = textureFresh;
        for (int y = 0; y < h && !differs; ++y)
            differs = std::memcmp(&im.shown[(size_t(b.y0 + y) * pw + b.x0) * 4],
                                  &im.band[size_t(y) * row], row) != 0;
        if (!differs) continue;
        changed = true;
        for (int y = 0; y < h; ++y)
            std::memcpy(&im.shown[(size_t(b.y0 + y) * pw + b.x0) * 4], &im.band[size_t(y) * row],
                        row);
        SDL_Rect r{b.x0, b.y0, w, h};
        SDL_UpdateTexture(im.texture, &r, im.band.data(), int(row));
        sent.push_back(r);
    }
    pixelsDrawn_ += static_cast<std::uint64_t>(drawnArea);
    if (checkDrawing_ && !damage.empty()) {
        // The whole tree drawn afresh must equal what the damaged boxes made.
        ImagePtr whole = RenderView(root_, scale);
        // Where a rounded clip meets the box's own clip, cairo antialiases the
        // edge up to a level apart: that much is the drawing's own rounding.
        if (!whole || whole->RGBA().size() != im.shown.size() ||
            !std::equal(im.shown.begin(), im.shown.end(), whole->RGBA().begin(),
                        [](uint8_t a, uint8_t b) { return std::abs(int(a) - int(b)) <= 1; })) {
            ++drawingMismatches_;
            PixelBox off;
            int worst = 0;
            if (whole && whole->RGBA().size() == im.shown.size()) {
                const auto& a = whole->RGBA();
                for (int y = 0; y < ph; ++y)
                    for (int x = 0; x < pw; ++x) {
                        const size_t i = (size_t(y) * pw + x) * 4;
                        if (std::memcmp(&a[i], &im.shown[i], 4) != 0) {
                            off = off.joined({x, y, x + 1, y + 1});
                            for (int c = 0; c < 4; ++c)
                                worst =
                                    std::max(worst, std::abs(int(a[i + c]) - int(im.shown[i + c])));
                        }
                    }
            }
            std::string boxes;
            for (const PixelBox& b : damage)
                boxes += " (" + std::to_string(b.x0) + "," + std::to_string(b.y0) + ")-(" +
                         std::to_string(b.x1) + "," + std::to_string(b.y1) + ")";
            plat::Logf(plat::LogLevel::Error, "ui",
                       "window: the changed boxes' picture differs from the whole tree's in "
                       "(%d,%d)-(%d,%d) by up to %d; drawn:%s",
                       off.x0, off.y0, off.x1, off.y1, worst, boxes.c_str());
        }
    }
    if (!changed && !readBack) {
        ++framesUnchanged_;  // the window already shows this picture
        timed();
        return;
    }
    SDL_Rect dst{box_.x, box_.y, box_.width, box_.height};
    if (!fresh && !readBack && pw == box_.width && ph == box_.height) {
        // The window keeps its picture: only the changed boxes are copied to
        // it and sent to the display.
        for (SDL_Rect& r : sent) {
            SDL_Rect to{r.x + box_.x, r.y + box_.y, r.w, r.h};
            SDL_RenderCopy(im.renderer, im.texture, &r, &to);
            r = to;
        }
        SDL_RenderFlush(im.renderer);
        SDL_UpdateWindowSurfaceRects(im.window, sent.data(), static_cast<int>(sent.size()));
        ++framesDrawn_;
        timed();
        return;
    }
    SDL_SetRenderDrawColor(im.renderer, 0, 0, 0, 255);
    SDL_RenderClear(im.renderer);
    SDL_Rect src{0, 0, pw, ph};
    SDL_RenderCopy(im.renderer, im.texture, &src, &dst);
    if (readBack && out) {
        std::vector<uint8_t> rgba(size_t(dst.w) * dst.h * 4);
        if (SDL_RenderReadPixels(im.renderer, &dst, SDL_PIXELFORMAT_ABGR8888, rgba.data(),
                                 dst.w * 4) == 0) {
            for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
            *out = gfx::Image::Create(dst.w, dst.h, std::move(rgba), box_.scale);
        }
    }
    SDL_RenderPresent(im.renderer);
    ++framesDrawn_;
    timed();
}

void WindowDisplay::close() {
    if (closed_) return;
    closed_ = true;
    if (onClose_) onClose_();
}

void WindowDisplay::handleEvent(const void* ev) {
    const SDL_Event& e = *static_cast<const SDL_Event*>(ev);
    Impl& im = *impl_;
    // Mouse positions come in window coordinates; the picture lies in drawable pixels.
    auto toPoints = [&](int x, int y) {
        int ww = 0, wh = 0, dw = 0, dh = 0;
        SDL_GetWindowSize(im.window, &ww, &wh);
        SDL_GetRendererOutputSize(im.renderer, &dw, &dh);
        const double sx = ww > 0 ? double(dw) / ww : 1, sy = wh > 0 ? double(dh) / wh : 1;
        return box_.ToPoints(x * sx, y * sy);
    };
    switch (e.type) {
        case SDL_QUIT:
            close();
            break;
        case SDL_WINDOWEVENT: {
            // A window put away is the desktop's inactive application; brought back, active.
            auto& app = Application::sharedApplication();
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) close();
            if (e.window.event == SDL_WINDOWEVENT_MINIMIZED &&
                app.applicationState() == Application::State::Active)
                app.resignActive();
            if (e.window.event == SDL_WINDOWEVENT_RESTORED &&
                app.applicationState() != Application::State::Active)
                app.becomeActive();
            dirty_ = true;  // resized, exposed or restored
            fullRedraw_ = true;
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.button != SDL_BUTTON_LEFT) break;
            mouseDown_ = true;
            root_->sendTouch(toPoints(e.button.x, e.button.y), TouchPhase::Began,
                             std::max<int>(1, e.button.clicks));
            dirty_ = true;
            break;
        case SDL_MOUSEMOTION:
            if (!mouseDown_) break;
            root_->sendTouch(toPoints(e.motion.x, e.motion.y), TouchPhase::Moved);
            dirty_ = true;
            break;
        case SDL_MOUSEBUTTONUP:
            if (e.button.button != SDL_BUTTON_LEFT || !mouseDown_) break;
            mouseDown_ = false;
            root_->sendTouch(toPoints(e.button.x, e.button.y), TouchPhase::Ended);
            dirty_ = true;
            break;
        case SDL_MOUSEWHEEL: {
            int mx = 0, my = 0;
            SDL_GetMouseState(&mx, &my);
            root_->layoutIfNeeded();
            ScrollView* sv = ScrollViewAt(root_->hitTest(toPoints(mx, my)));
            if (!sv) break;
            const double flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1;
            Point o = sv->contentOffset();
            Point mn = sv->minimumOffset(), mxo = sv->maximumOffset();
            o.x = std::clamp(o.x + flip * e.wheel.x * kWheelStep, mn.x, mxo.x);
            o.y = std::clamp(o.y - flip * e.wheel.y * kWheelStep, mn.y, mxo.y);
            sv->setContentOffset(o);
            dirty_ = true;
            break;
        }
        case SDL_TEXTINPUT:
            SendTypedText(root_,
                          std::string(e.text.text, strnlen(e.text.text, sizeof e.text.text)));
            dirty_ = true;
            break;
        case SDL_TEXTEDITING:
            SendMarkedText(root_,
                           std::string(e.edit.text, strnlen(e.edit.text, sizeof e.edit.text)));
            break;
        case SDL_KEYDOWN: {
            const SDL_Keycode key = e.key.keysym.sym;
            if (key == SDLK_BACKSPACE) {
                SendEditingKey(root_, EditingKey::Backspace);
            } else if (key == SDLK_RETURN || key == SDLK_KP_ENTER) {
                SendEditingKey(root_, EditingKey::Return);
            } else if (key == SDLK_ESCAPE) {
                if (onBack_) onBack_();
            }
            dirty_ = true;
            break;
        }
        default:
            break;
    }
}

}  // namespace ui
