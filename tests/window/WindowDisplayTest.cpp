#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <GLES2/gl2.h>
#include <SDL.h>

#include <cstdlib>

#include "engine/GxIMEDispatcher.h"
#include "engine/platform/EAGLView.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Image.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Render.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"
#include "platform/ui/WindowDisplay.h"
#include "tests/support/xvfb/XInputDriver.h"
#include "tests/support/xvfb/XvfbServer.h"

namespace {

// Largest difference of one colour channel between two pictures of one size.
int MaxChannelDifference(const gfx::Image& a, const gfx::Image& b) {
    if (a.PixelWidth() != b.PixelWidth() || a.PixelHeight() != b.PixelHeight()) return 256;
    int worst = 0;
    const auto &pa = a.RGBA(), &pb = b.RGBA();
    for (size_t i = 0; i < pa.size(); i += 4)
        for (size_t c = 0; c < 3; ++c) worst = std::max(worst, std::abs(pa[i + c] - pb[i + c]));
    return worst;
}

class WindowDisplayTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(XvfbAvailable()) << "Xvfb is not installed (scripts/setup installs it)";
        ASSERT_TRUE(xvfb.Start()) << xvfb.Log();
        setenv("DISPLAY", xvfb.Display().c_str(), 1);
        plat::RunLoop::Main().BindToCurrentThread();
        plat::RunLoop::Main().Reset();
        window = std::make_shared<ui::Window>();
        window->setBackgroundColor(ui::Color::RGBA8(0x33, 0x4D, 0x66));
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        ui::AlertView::dismissAllForTesting();
        display.reset();
        plat::RunLoop::Main().Reset();
        window.reset();
    }
    // Opens the window and the driver that acts on it.
    void Open() {
        display = ui::WindowDisplay::Open(window.get());
        ASSERT_NE(display, nullptr);
        x = std::make_unique<XInputDriver>(xvfb.Display());
        ASSERT_TRUE(x->Connected());
        win = x->FindWindow("Showroom");
        ASSERT_NE(win, 0u);
    }
    // Events travel through the X server to the window; the display takes
    // them on its timer.
    bool RunUntil(const std::function<bool()>& cond, double seconds = 5) {
        x->Sync();
        return plat::RunLoop::Main().RunUntil(cond, seconds);
    }

    XvfbServer xvfb;
    std::shared_ptr<ui::Window> window;
    std::unique_ptr<ui::WindowDisplay> display;
    std::unique_ptr<XInputDriver> x;
    unsigned long win = 0;
};

TEST(LetterboxTest, FitsTheDesignAreaAndMapsPointsBack) {
    struct Case {
        int w, h;
        double scale;
        int x, y, bw, bh;
    } cases[] = {
        {1024, 768, 1, 0, 0, 1024, 768},            // the tablet's own size
        {2048, 1536, 2, 0, 0, 2048, 1536},          // a high-density drawable
        {1920, 1080, 1.40625, 240, 0, 1440, 1080},  // wide: bars left and right
        {800, 800, 0.78125, 0, 100, 800, 600},      // tall: bars above and below
    };
    for (const Case& c : cases) {
        ui::Letterbox b = ui::Letterbox::Fit(c.w, c.h, {1024, 768});
        EXPECT_DOUBLE_EQ(b.scale, c.scale) << c.w << "x" << c.h;
        EXPECT_EQ(b.x, c.x);
        EXPECT_EQ(b.y, c.y);
        EXPECT_EQ(b.width, c.bw);
        EXPECT_EQ(b.height, c.bh);
        ui::Point p = b.ToPoints(c.x + 512 * c.scale, c.y + 384 * c.scale);
        EXPECT_NEAR(p.x, 512, 1e-9);
        EXPECT_NEAR(p.y, 384, 1e-9);
    }
}

TEST_F(WindowDisplayTest, ShowsWhatTheHeadlessRendererDrawsAndRedrawsOnlyOnChange) {
    auto box = std::make_shared<ui::View>(ui::Rect(100, 80, 300, 200));
    box->setBackgroundColor(ui::Color::RGBA(1, 0.5, 0, 1));
    box->layer().cornerRadius = 12;
    window->addSubview(box);
    auto label = std::make_shared<ui::Label>(ui::Rect(120, 320, 500, 40));
    label->setText("Showroom 秀场 window");
    window->addSubview(label);
    auto half = std::make_shared<ui::View>(ui::Rect(600, 400, 200, 200));
    half->setBackgroundColor(ui::Color::RGBA(1, 1, 1, 0.5));
    window->addSubview(half);
    Open();

    gfx::ImagePtr shown = display->ReadBack();
    ASSERT_NE(shown, nullptr);
    gfx::ImagePtr expected = ui::RenderView(window.get());
    ASSERT_NE(expected, nullptr);
    EXPECT_EQ(shown->PixelWidth(), 1024);
    EXPECT_EQ(shown->PixelHeight(), 768);
    // The window shows the headless picture as it is; only rounding of
    // half-transparent colours may differ.
    EXPECT_LE(MaxChannelDifference(*shown, *expected), 1);
    EXPECT_EQ(shown->PixelAt(250, 180), 0xFF8000FFu);

    // Nothing changes: the timer runs but draws nothing.
    const auto drawn = display->framesDrawn();
    plat::RunLoop::Main().RunFor(0.1);
    EXPECT_EQ(display->framesDrawn(), drawn);
    plat::RunLoop::Main().Post([&] { box->setBackgroundColor(ui::Color::RGBA(0, 0, 1, 1)); });
    ASSERT_TRUE(plat::RunLoop::Main().RunUntil([&] { return display->framesDrawn() > drawn; }, 5));
    EXPECT_EQ(display->ReadBack()->PixelAt(250, 180), 0x0000FFFFu);
}

TEST_F(WindowDisplayTest, PicturesThatChangeByThemselvesAreDrawnAtMostThirtyTimesASecond) {
    auto box = std::make_shared<ui::View>(ui::Rect(100, 80, 300, 200));
    box->setBackgroundColor(ui::Color::RGBA(1, 0.5, 0, 1));
    window->addSubview(box);
    Open();
    // A long animation, as the marquee's, with timers' work every turn.
    ui::View::animate(2.0, [&] { box->setFrame(ui::Rect(500, 400, 300, 200)); });
    const plat::RunLoop::TimerId busy = plat::RunLoop::Main().AddTimer(0.005, true, [] {});
    const auto frames = [&] { return display->framesDrawn() + display->framesUnchanged(); };
    const auto before = frames();
    const auto start = std::chrono::steady_clock::now();
    plat::RunLoop::Main().RunFor(1.0);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    plat::RunLoop::Main().CancelTimer(busy);
    EXPECT_GT(frames(), before);
    EXPECT_LE(double(frames() - before), 30 * seconds + 2);
}

namespace {
// Draws something of its own that the display cannot compare between frames.
class OwnDrawingView : public ui::View {
  public:
    using ui::View::View;
    int draws = 0;
    void drawRect(gfx::BitmapContext& ctx, const ui::Rect& rect) override {
        ++draws;
        ctx.SetFillColor(ui::Color::RGBA(0.2, 0.8, 0.2, 1));
        ctx.FillRect(rect.Inset(4, 4));
    }
};
}  // namespace

// The window keeps its picture and draws again only around what changed:
// a still screen costs nothing while timers and posted work run, one view's
// change draws about its own area, a view whose drawing cannot be compared
// is drawn again after work but alone, and the picture always equals the
// whole tree drawn afresh.
TEST_F(WindowDisplayTest, DrawsOnlyAroundViewsThatChanged) {
    auto box = std::make_shared<ui::View>(ui::Rect(100, 80, 300, 200));
    box->setBackgroundColor(ui::Color::RGBA(1, 0.5, 0, 1));
    window->addSubview(box);
    auto small = std::make_shared<ui::View>(ui::Rect(600, 500, 40, 30));
    small->setBackgroundColor(ui::Color::RGBA(0, 0, 1, 1));
    window->addSubview(small);
    auto label = std::make_shared<ui::Label>(ui::Rect(120, 320, 500, 40));
    label->setText("Showroom 秀场 window");
    window->addSubview(label);
    auto image = std::make_shared<ui::ImageView>(ui::Rect(700, 100, 64, 64));
    window->addSubview(image);
    Open();
    display->setCheckDrawing(true);
    auto& loop = plat::RunLoop::Main();
    // Work every turn, as a room's timers and video give.
    const plat::RunLoop::TimerId busy = loop.AddTimer(0.005, true, [] {});
    loop.RunFor(0.2);
    const auto pixels = display->pixelsDrawn();
    const auto frames = display->framesDrawn();
    loop.RunFor(0.3);
    EXPECT_EQ(display->pixelsDrawn(), pixels) << "a still screen was drawn again";
    EXPECT_EQ(display->framesDrawn(), frames);

    // One small view changes: about its own area is drawn, not the window.
    loop.Post([&] { small->setBackgroundColor(ui::Color::RGBA(1, 0, 0, 1)); });
    ASSERT_TRUE(RunUntil([&] { return display->framesDrawn() > frames; }));
    const auto oneView = display->pixelsDrawn() - pixels;
    EXPECT_GT(oneView, 40u * 30u);
    EXPECT_LE(oneView, 44u * 34u);
    EXPECT_EQ(display->ReadBack()->PixelAt(620, 515), 0xFF0000FFu);

    // A new picture in an image view, and a new text: their areas only.
    const auto beforeImage = display->pixelsDrawn();
    loop.Post([&] {
        image->setImage(gfx::Image::Create(2, 2, std::vector<uint8_t>(16, 200)));
        label->setText("秀场");
    });
    ASSERT_TRUE(RunUntil([&] { return display->pixelsDrawn() > beforeImage; }));
    EXPECT_LE(display->pixelsDrawn() - beforeImage, 68u * 68u + 2 * 520u * 60u);

    // A view drawing on its own: drawn again after work, but only its box.
    auto own = std::make_shared<OwnDrawingView>(ui::Rect(800, 600, 50, 50));
    loop.Post([&] { window->addSubview(own); });
    ASSERT_TRUE(RunUntil([&] { return own->draws > 0; }));
    loop.RunFor(0.1);
    const auto turns = [&] { return display->framesDrawn() + display->framesUnchanged(); };
    const auto beforeOwn = display->pixelsDrawn();
    const auto turnsBefore = turns();
    ASSERT_TRUE(RunUntil([&] { return turns() > turnsBefore + 2; }));
    const auto perTurn = (display->pixelsDrawn() - beforeOwn) / (turns() - turnsBefore);
    EXPECT_GT(perTurn, 0u);
    EXPECT_LE(perTurn, 54u * 54u) << "more than the view's own box was drawn";
    loop.CancelTimer(busy);

    gfx::ImagePtr shown = display->ReadBack();
    gfx::ImagePtr expected = ui::RenderView(window.get());
    EXPECT_LE(MaxChannelDifference(*shown, *expected), 1);
    EXPECT_EQ(display->drawingMismatches(), 0u);
}

namespace {
// The minute turns while a frame is drawn: after the frame has taken its
// views' looks (which draws each view once to find its extent), as the view
// is drawn into the picture.
class MinuteTurningView : public ui::View {
  public:
    using ui::View::View;
    int draws = 0;
    void drawRect(gfx::BitmapContext&, const ui::Rect&) override {
        if (++draws == 2) ui::Window::statusBarClockText() = "12:01";
    }
};
}  // namespace

// A frame shows one time in the status bar, whatever the clock does while it
// is drawn: the partly drawn picture and a whole drawing of the same frame
// agree, and the next frame shows the new minute.
TEST_F(WindowDisplayTest, OneFrameShowsOneStatusBarClock) {
    auto root = std::make_shared<ui::ViewController>();
    window->setRootViewController(root);
    root->view()->setBackgroundColor(ui::Color::White());
    ui::Window::statusBarClockText() = "12:00";
    struct ClockBack {
        ~ClockBack() { ui::Window::statusBarClockText().clear(); }
    } clockBack;
    Open();
    display->setCheckDrawing(true);
    auto& loop = plat::RunLoop::Main();
    const auto frames = display->framesDrawn();
    auto turning = std::make_shared<MinuteTurningView>(ui::Rect(10, 10, 40, 40));
    turning->setBackgroundColor(ui::Color::RGBA(1, 0, 0, 1));
    loop.Post([&] { root->view()->addSubview(turning); });
    ASSERT_TRUE(RunUntil([&] { return display->framesDrawn() > frames; }));
    ASSERT_GE(turning->draws, 2) << "the minute did not turn";
    EXPECT_EQ(display->drawingMismatches(), 0u);
    gfx::ImagePtr expected = ui::RenderView(window.get());
    ASSERT_TRUE(RunUntil([&] {
        gfx::ImagePtr shown = display->ReadBack();
        return shown && MaxChannelDifference(*shown, *expected) <= 1;
    })) << "the new minute never reached the window";
    EXPECT_EQ(display->drawingMismatches(), 0u);
}

TEST_F(WindowDisplayTest, MouseTapsDragsAndWheelScrolls) {
    int taps = 0;
    auto button = ui::Button::buttonWithType(ui::ButtonType::Custom);
    button->setFrame(ui::Rect(20, 20, 120, 60));
    button->addTarget(
        nullptr, [&](ui::Control*) { ++taps; }, ui::ControlEventTouchUpInside);
    window->addSubview(button);
    auto scroll = std::make_shared<ui::ScrollView>(ui::Rect(300, 100, 400, 500));
    scroll->setContentSize({400, 3000});
    window->addSubview(scroll);
    Open();

    x->Click(win, 80, 50);
    ASSERT_TRUE(RunUntil([&] { return taps == 1; }));

    // A drag of 150 points up moves the content by 150 points.
    x->MoveTo(win, 500, 400);
    x->Press();
    for (int y = 390; y >= 250; y -= 10) x->MoveTo(win, 500, y);
    x->Release();
    ASSERT_TRUE(RunUntil([&] { return !scroll->isDragging() && scroll->contentOffset().y > 0; }));
    EXPECT_DOUBLE_EQ(scroll->contentOffset().y, 150);
    EXPECT_EQ(taps, 1);

    // Two notches down scroll by two steps; the offset stays in range.
    x->MoveTo(win, 500, 300);
    x->Press(5);
    x->Release(5);
    x->Press(5);
    x->Release(5);
    ASSERT_TRUE(RunUntil([&] { return scroll->contentOffset().y == 230; }));
    for (int i = 0; i < 6; ++i) {
        x->Press(4);
        x->Release(4);
    }
    ASSERT_TRUE(RunUntil([&] { return scroll->contentOffset().y == 0; }));
}

// A window with nothing to draw lets the loop rest its refreshes, looking
// about once a second; a click on the window system's connection wakes it at
// once.
TEST_F(WindowDisplayTest, AnIdleWindowRestsAndInputWakesItAtOnce) {
    using Clock = std::chrono::steady_clock;
    std::atomic<int> taps{0};
    std::vector<Clock::time_point> tappedAt;
    auto button = ui::Button::buttonWithType(ui::ButtonType::Custom);
    button->setFrame(ui::Rect(20, 20, 120, 60));
    button->addTarget(
        nullptr,
        [&](ui::Control*) {
            tappedAt.push_back(Clock::now());
            ++taps;
        },
        ui::ControlEventTouchUpInside);
    window->addSubview(button);
    Open();
    plat::RunLoop& loop = plat::RunLoop::Main();
    loop.RunFor(0.5);  // drawn, then nothing to do
    EXPECT_TRUE(loop.FramesResting());
    const auto wakes = loop.WakeCount();
    loop.RunFor(2);
    EXPECT_LE(loop.WakeCount() - wakes, 8u) << "a look a second, not 60 refreshes";

    for (int i = 1; i <= 3; ++i) {
        loop.RunFor(0.3);
        ASSERT_TRUE(loop.FramesResting());
        Clock::time_point clickedAt;
        std::thread clicker([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            clickedAt = Clock::now();
            x->Click(win, 80, 50);
            x->Sync();
        });
        const bool tapped = loop.RunUntil([&] { return taps == i; }, 5);
        clicker.join();
        ASSERT_TRUE(tapped);
        EXPECT_LT(std::chrono::duration<double>(tappedAt.back() - clickedAt).count(), 0.3)
            << "click " << i << ": woken by the connection, not by the next look";
    }
}

struct ReturnCounter : ui::TextFieldDelegate {
    int returns = 0;
    std::optional<bool> textFieldShouldReturn(ui::TextField*) override {
        ++returns;
        return true;
    }
};

TEST_F(WindowDisplayTest, KeyboardTypesIntoTheFirstResponder) {
    auto field = std::make_shared<ui::TextField>(ui::Rect(100, 100, 400, 40));
    ReturnCounter delegate;
    field->delegate = &delegate;
    window->addSubview(field);
    bool wentBack = false;
    Open();
    display->setBackHandler([&] { return wentBack = true; });

    x->Click(win, 200, 120);
    ASSERT_TRUE(RunUntil([&] { return field->isFirstResponder(); }));
    x->Type("hello 42");
    ASSERT_TRUE(RunUntil([&] { return field->text() == "hello 42"; }));
    x->Key("BackSpace");
    x->Key("Return");
    ASSERT_TRUE(RunUntil([&] { return delegate.returns == 1; }));
    EXPECT_EQ(field->text(), "hello 4");
    x->Key("Escape");
    ASSERT_TRUE(RunUntil([&] { return wentBack; }));
}

// An alert over the field being edited holds the keyboard; once it has gone
// the field takes keys again without a click. Escape still goes back.
TEST_F(WindowDisplayTest, AnAlertHoldsTheKeyboardUntilItHasGone) {
    auto field = std::make_shared<ui::TextField>(ui::Rect(100, 100, 400, 40));
    ReturnCounter delegate;
    field->delegate = &delegate;
    field->setText("ab");
    window->addSubview(field);
    ASSERT_TRUE(field->becomeFirstResponder());
    int wentBack = 0;
    Open();
    display->setBackHandler([&] { return ++wentBack > 0; });

    auto alert = std::make_shared<ui::AlertView>("t", "", nullptr, std::string("OK"));
    alert->show();
    x->Type("xy");
    x->Key("BackSpace");
    x->Key("Return");
    x->Key("Escape");  // comes after the others
    ASSERT_TRUE(RunUntil([&] { return wentBack == 1; }));
    EXPECT_EQ(field->text(), "ab");
    EXPECT_EQ(delegate.returns, 0);
    alert->dismissWithClickedButtonIndex(0, false);
    x->Type("y");
    x->Key("Return");
    ASSERT_TRUE(RunUntil([&] { return delegate.returns == 1; }));
    EXPECT_EQ(field->text(), "aby");
}

TEST_F(WindowDisplayTest, ClosingTheWindowEndsTheApplication) {
    struct Delegate : ui::ApplicationDelegate {
        bool terminated = false;
        void applicationWillTerminate(ui::Application*) override { terminated = true; }
    } delegate;
    ui::Application::sharedApplication().setDelegate(&delegate);
    Open();
    x->RequestClose(win);
    x->Sync();
    // The default close path ends the application and stops the main loop.
    plat::RunLoop::Main().Run();
    EXPECT_TRUE(display->isClosed());
    EXPECT_TRUE(delegate.terminated);
    ui::Application::sharedApplication().setDelegate(nullptr);
}

TEST_F(WindowDisplayTest, APutAwayWindowIsAnInactiveApplicationAndAShowKeepsTheScreenAwake) {
    struct Delegate : ui::ApplicationDelegate {
        std::vector<std::string> events;
        void applicationWillResignActive(ui::Application*) override { events.push_back("resign"); }
        void applicationDidBecomeActive(ui::Application*) override { events.push_back("active"); }
    } delegate;
    auto& app = ui::Application::sharedApplication();
    app.setDelegate(&delegate);
    Open();
    auto windowEvent = [&](Uint8 what) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = what;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    };
    windowEvent(SDL_WINDOWEVENT_MINIMIZED);
    windowEvent(SDL_WINDOWEVENT_MINIMIZED);
    ASSERT_TRUE(RunUntil([&] { return !delegate.events.empty(); }));
    EXPECT_EQ(app.applicationState(), ui::Application::State::Inactive);
    windowEvent(SDL_WINDOWEVENT_RESTORED);
    ASSERT_TRUE(RunUntil([&] { return delegate.events.size() >= 2; }));
    RunUntil([] { return false; }, 0.2);
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"resign", "active"}));
    EXPECT_EQ(app.applicationState(), ui::Application::State::Active);

    // The desktop may blank the screen, except while a screen asks the device not to dim.
    ASSERT_TRUE(RunUntil([] { return SDL_IsScreenSaverEnabled() == SDL_TRUE; }));
    app.idleTimerDisabled = true;
    window->setNeedsDisplay();
    EXPECT_TRUE(RunUntil([] { return SDL_IsScreenSaverEnabled() == SDL_FALSE; }));
    app.idleTimerDisabled = false;
    window->setNeedsDisplay();
    EXPECT_TRUE(RunUntil([] { return SDL_IsScreenSaverEnabled() == SDL_TRUE; }));
    app.setDelegate(nullptr);
}

TEST_F(WindowDisplayTest, EngineViewShowsInItsPlaceAndTakesTypedText) {
    auto parent = std::make_shared<ui::View>(ui::Rect(200, 200, 300, 200));
    window->addSubview(parent);
    auto cover = std::make_shared<ui::View>(ui::Rect(0, 0, 100, 100));
    cover->setBackgroundColor(ui::Color::RGBA(0, 1, 0, 1));
    auto gl = gx::EAGLView::viewWithFrame(gx::GxRect(0, 0, 300, 200), gx::kEAGLColorFormatRGBA8, 0,
                                          false, nullptr, false, 0);
    ASSERT_NE(gl, nullptr);
    gl->setBackgroundColor(ui::Color::Clear());
    gl->setOpaque(false);
    parent->addSubview(gl);
    parent->addSubview(cover);  // above the engine's view
    gl->layoutIfNeeded();
    // A frame: transparent black with an opaque red square in its lower left.
    gl->renderer()->surface().MakeCurrent();
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 50, 50);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    gl->swapBuffers();
    Open();

    gfx::ImagePtr shown = display->ReadBack();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->PixelAt(220, 380), 0xFF0000FFu);  // the engine's red, bottom left
    EXPECT_EQ(shown->PixelAt(400, 300), 0x334D66FFu);  // the window through the clear part
    EXPECT_EQ(shown->PixelAt(250, 250), 0x00FF00FFu);  // the sibling above it
    EXPECT_LE(MaxChannelDifference(*shown, *ui::RenderView(window.get())), 1);

    // Typed text goes to the engine's text receiver while its view is the
    // first responder.
    struct Receiver : gx::GxIMEDelegate {
        std::string text;
        int deletes = 0;
        void insertText(const char* t, int len) override { text.append(t, len); }
        void deleteBackward() override { ++deletes; }
    } receiver;
    gx::GxIMEDispatcher::sharedDispatcher()->addDelegate(&receiver);
    ASSERT_TRUE(gx::GxIMEDispatcher::sharedDispatcher()->attachDelegateWithIME(&receiver));
    ASSERT_TRUE(gl->becomeFirstResponder());
    x->MoveTo(win, 400, 300);
    x->Type("ab");
    x->Key("BackSpace");
    x->Key("Return");
    const bool typed = RunUntil([&] { return receiver.text == "ab\n" && receiver.deletes == 1; });
    gx::GxIMEDispatcher::sharedDispatcher()->removeDelegate(&receiver);
    gl->resignFirstResponder();
    EXPECT_TRUE(typed) << receiver.text;
}

}  // namespace

// A page that changes by itself after loading is shown with no input and no
// work of ours: the page's new frame alone makes the window draw.
TEST_F(WindowDisplayTest, RedrawsWhenAWebPageChangesByItself) {
    ui::WebView::setEngineEnabled(true);
    auto web = std::make_shared<ui::WebView>(ui::Rect(100, 100, 200, 100));
    window->addSubview(web);
    Open();
    web->loadHTMLString(R"(<html><body style="margin:0;background:#f00"></body></html>)",
                        "http://127.0.0.1/page.html");
    auto shows = [&](std::uint32_t rgba) {
        return ui::RenderView(window.get())->PixelAt(150, 150) == rgba;
    };
    ASSERT_TRUE(RunUntil([&] { return shows(0xFF0000FFu); }, 30));
    // The page turns green later, on its own timer.
    EXPECT_EQ(web->stringByEvaluatingJavaScriptFromString(
                  "setTimeout(() => document.body.style.background = '#0f0', 200), 'set'"),
              "set");
    display->Redraw();
    const auto drawn = display->framesDrawn();
    ASSERT_TRUE(RunUntil([&] { return display->framesDrawn() > drawn; }, 10));
    EXPECT_TRUE(shows(0x00FF00FFu));
    EXPECT_EQ(display->ReadBack()->PixelAt(150, 150), 0x00FF00FFu);
    web->removeFromSuperview();
    web.reset();
    ui::WebView::setEngineEnabled(false);
}
