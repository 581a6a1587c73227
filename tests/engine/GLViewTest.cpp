/*
 * Drives the engine's view the way the platform does, with layout, touches, keyboard notices and
 * typed text, and checks what comes out at the other end. Touches go from the platform view,
 * scaled to pixels, through the shared engine view to its touch delegate; text goes through the
 * shared IME dispatcher to the attached receiver; frames end up on the view's surface. The current
 * view, the touch slots and the screen scale are shared by the whole process, so cases free the
 * slots they take and the fixture resets the rest. Several cases leave a parent view as the only
 * owner, so that removing the view also destroys it.
 */
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <algorithm>
#include <bitset>
#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "EngineTestSupport.h"
#include "engine/GxIMEDispatcher.h"
#include "engine/GxScene.h"
#include "engine/GxSet.h"
#include "engine/GxTouch.h"
#include "engine/platform/EAGLView.h"
#include "engine/platform/GxEGLView.h"
#include "engine/platform/GxMessageBox.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/gl/GLContext.h"
#include "platform/gl/GLSurface.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/Window.h"

using namespace gx;

namespace {

class GLViewTest : public gxtest::EngineTest {
  protected:
    std::shared_ptr<EAGLView> view_;
    // The view goes before the engine is shut down. The scale is reset because one case sets it to
    // 2, and the touch delegate because it pointed to a receiver on the stack of a case that has
    // already returned.
    void TearDown() override {
        view_.reset();
        ui::Screen::mainScreen().setScale(1);
        GxEGLView::sharedOpenGLView()->setTouchDelegate(nullptr);
        EngineTest::TearDown();
    }
};

// Keeps the position of each touch that began until a case clears the list, while count holds only
// the size of the latest set.
struct Receiver : EGLTouchDelegate {
    std::vector<GxPoint> began;
    size_t count = 0;
    void touchesBegan(GxSet* t, GxEvent*) override {
        count = t->count();
        for (GxObject* o : *t) began.push_back(static_cast<GxTouch*>(o)->getLocationInView());
    }
    void touchesMoved(GxSet*, GxEvent*) override {}
    void touchesEnded(GxSet*, GxEvent*) override {}
    void touchesCancelled(GxSet*, GxEvent*) override {}
};

TEST_F(GLViewTest, PixelSizeTouchesAndKeyboard) {
    EXPECT_EQ(EAGLView::convertPixelFormat(kEAGLColorFormatRGBA8), 0x8058u);
    EXPECT_EQ(EAGLView::convertPixelFormat(kEAGLColorFormatRGB565), 0x8D62u);

    // Set before the view is made, so that 768 by 1024 points give a backing of 1536 by 2048
    // pixels.
    ui::Screen::mainScreen().setScale(2);
    view_ = EAGLView::viewWithFrame(GxRect(0, 0, 768, 1024), kEAGLColorFormatRGBA8, 0, false,
                                    nullptr, false, 0);
    ASSERT_NE(view_, nullptr);
    EAGLView* view = view_.get();
    // The parent view holds the only lasting reference, as the gift view does.
    auto parent = std::make_shared<ui::View>(ui::Rect(0, 0, 768, 1024));
    parent->addSubview(view_);
    // From here on the raw pointer is valid only while the parent holds the view.
    view_.reset();
    EXPECT_EQ(EAGLView::sharedEGLView(), view);
    EXPECT_EQ(view->getWidth(), 1536);
    EXPECT_EQ(view->getHeight(), 2048);

    GxEGLView* glView = GxEGLView::sharedOpenGLView();
    glView->setFrameSize(1536, 2048);
    // Equal to the frame size, so the design mapping adds no scaling of its own: the finger at
    // (10, 20) arrives at (20, 40) by the screen scale alone.
    glView->setDesignResolutionSize(1536, 2048, kResolutionNoBorder);
    Receiver r;
    glView->setTouchDelegate(&r);

    // The touch sets hold pointers to these, so the array has to outlive every call below.
    ui::Touch fingers[12];
    ui::TouchSet touches;
    for (int i = 0; i < 12; ++i) {
        fingers[i].view = view;
        fingers[i].locationInWindow = ui::Point{10.0 + i, 20};
        touches.push_back(&fingers[i]);
    }
    view->touchesBegan({touches[0]});
    ASSERT_EQ(r.began.size(), 1u);
    EXPECT_TRUE(r.began[0].equals(GxPoint(20, 40))) << "points become pixels";
    // Frees the slot, so that the counts further down start from none in use.
    view->touchesEnded({touches[0]});

    view->onUIKeyboardNotification("UIKeyboardDidShowNotification");
    r.began.clear();
    view->touchesBegan({touches[1]});
    EXPECT_TRUE(r.began.empty()) << "no touch while the keyboard shows";
    view->onUIKeyboardNotification("UIKeyboardDidHideNotification");

    view->touchesBegan(touches);  // 12 in: 10 passed on, 5 slots in the engine
    EXPECT_EQ(r.count, 5u);
    // All twelve are cancelled, including those that never got a slot; afterwards no slot may be
    // left in use.
    view->touchesCancelled(touches);
    EXPECT_EQ(GxEGLViewProtocol::touchSlotBits(), 0u);

    // The last five fingers hold the slots; all twelve end in one call, of
    // which the first ten are passed on: the eleventh and twelfth stay.
    view->touchesBegan(ui::TouchSet(touches.begin() + 7, touches.end()));
    EXPECT_EQ(std::bitset<32>(GxEGLViewProtocol::touchSlotBits()).count(), 5u);
    // Fingers 7 to 11 hold the slots and only fingers 0 to 9 are passed on, so 7, 8 and 9 are
    // freed while 10 and 11 keep theirs.
    view->touchesEnded(touches);
    EXPECT_EQ(std::bitset<32>(GxEGLViewProtocol::touchSlotBits()).count(), 2u);
    // A set of two stays under the limit of ten, so both remaining fingers get through.
    view->touchesCancelled(ui::TouchSet(touches.begin() + 10, touches.end()));
    EXPECT_EQ(GxEGLViewProtocol::touchSlotBits(), 0u);

    // Drops the last reference, which destroys the view; the raw pointer must not be used after
    // this line.
    view->removeFromSuperview();
    EXPECT_EQ(EAGLView::sharedEGLView(), nullptr);
    EXPECT_FALSE(glView->isOpenGLReady());
}

// A text field over the engine's view calls up the keyboard: until it goes, the
// engine hears no touch, and a view that is gone hears nothing at all.
TEST_F(GLViewTest, KeyboardOfATextFieldHoldsTheEnginesTouches) {
    auto window = std::make_shared<ui::View>(ui::Rect(0, 0, 1024, 768));
    auto field = std::make_shared<ui::TextField>(ui::Rect(10, 700, 200, 30));
    window->addSubview(field);
    // Taken before the view exists, so that the count after its release can be compared with it.
    const size_t observersBefore = plat::NotificationCenter::Default().ObserverCount();
    view_ = EAGLView::viewWithFrame(GxRect(0, 0, 1024, 768), kEAGLColorFormatRGBA8, 0, false,
                                    nullptr, false, 0);
    ASSERT_NE(view_, nullptr);
    window->addSubview(view_);
    GxEGLView* glView = GxEGLView::sharedOpenGLView();
    glView->setFrameSize(1024, 768);
    glView->setDesignResolutionSize(1024, 768, kResolutionNoBorder);
    Receiver r;
    glView->setTouchDelegate(&r);
    ui::Touch finger;
    finger.view = view_.get();
    finger.locationInWindow = ui::Point{100, 100};

    // The keyboard is shown from the end of its slide up to the end of its
    // slide down: meanwhile the engine hears no touch.
    struct Step {
        const char* what;
        // The action of the step, to focus the field or to give the focus up, and also the
        // keyboard state expected once the slide is over.
        bool focus;
        // Expected halfway through the slide, where the old state still holds: not shown while it
        // comes up, still shown while it goes down.
        bool shownWhileSliding, engineHearsWhileSliding;
    };
    // Showing and hiding happen twice, so a state that got stuck after the first round would be
    // noticed.
    const Step steps[] = {
        {"no keyboard yet", false, false, true},     {"field focused", true, false, true},
        {"keyboard gone", false, true, false},       {"field focused again", true, false, true},
        {"keyboard gone again", false, true, false},
    };
    // Sends one touch and reports whether the engine saw it begin. The cancel gives the slot back,
    // so that probes don't use up the slots.
    auto engineHears = [&] {
        r.began.clear();
        view_->touchesBegan({&finger});
        view_->touchesCancelled({&finger});
        return !r.began.empty();
    };
    for (const Step& s : steps) {
        if (s.focus) {
            ASSERT_TRUE(field->becomeFirstResponder()) << s.what;
        } else {
            field->resignFirstResponder();
        }
        // Stops in the middle of the slide. The full length run further down then carries the time
        // half a slide past the end.
        plat::RunLoop::Main().RunFor(ui::kKeyboardSlideSeconds / 2);
        EXPECT_EQ(view_->isKeyboardShown(), s.shownWhileSliding) << s.what;
        EXPECT_EQ(engineHears(), s.engineHearsWhileSliding) << s.what;
        plat::RunLoop::Main().RunFor(ui::kKeyboardSlideSeconds);
        EXPECT_EQ(view_->isKeyboardShown(), s.focus) << s.what;
        EXPECT_EQ(engineHears(), !s.focus) << s.what;
    }
    // The kept will-show announcement: the keyboard's slide from below the
    // window to its place, in the view's points, over the slide's length.
    ASSERT_TRUE(view_->keyboardShowNotification());
    // A reference into the view, so it must be read before the view is released below.
    const auto& shown = *view_->keyboardShowNotification();
    const ui::Rect up = ui::KeyboardFrame();
    EXPECT_TRUE(shown.end.equals(GxRect(0, float(up.origin.y), 1024, float(up.size.height))));
    // Starts with its top at 768, the lower edge of the view, and already has its final size, so
    // only the position slides.
    EXPECT_TRUE(shown.begin.equals(GxRect(0, 768, 1024, float(up.size.height))));
    EXPECT_DOUBLE_EQ(shown.duration, ui::kKeyboardSlideSeconds);

    // The window and the case each hold a reference; both must go before the view is destroyed and
    // its observers with it.
    view_->removeFromSuperview();
    view_.reset();
    EXPECT_EQ(plat::NotificationCenter::Default().ObserverCount(), observersBefore)
        << "the freed view still observes the keyboard";
    // The keyboard after the view is gone reaches nothing freed.
    ASSERT_TRUE(field->becomeFirstResponder());
    field->resignFirstResponder();
}

// What the engine's text receiver gets from the keyboard through the view:
// typed text, deletions, a committed composition, and keyboard frames in
// design points.
TEST_F(GLViewTest, TextInputAnswersAndMarkedText) {
    view_ = EAGLView::viewWithFrame(GxRect(0, 0, 1024, 768), kEAGLColorFormatRGBA8, 0, false,
                                    nullptr, false, 0);
    ASSERT_NE(view_, nullptr);
    EAGLView& v = *view_;
    // Writes deletions into the same list as the text, so the order between the two is checked as
    // well.
    struct Receiver : GxIMEDelegate {
        std::vector<std::string> got;
        std::vector<GxRect> shown;
        void insertText(const char* text, int len) override { got.emplace_back(text, len); }
        void deleteBackward() override { got.emplace_back("<del>"); }
        void keyboardDidShow(GxIMEKeyboardNotificationInfo& info) override {
            shown.push_back(info.end);
        }
    } receiver;
    GxIMEDispatcher* ime = GxIMEDispatcher::sharedDispatcher();
    ime->addDelegate(&receiver);
    ASSERT_TRUE(ime->attachDelegateWithIME(&receiver));

    // One character but three bytes in UTF-8: the receiver gets it whole only if the length passed
    // on counts bytes.
    v.insertText("好");
    v.deleteBackward();
    // A composition reaches the engine only when it is committed.
    v.setMarkedText("ni");
    EXPECT_EQ(receiver.got, (std::vector<std::string>{"好", "<del>"}));
    // The first call commits "ni"; the second finds nothing marked and must not send it again.
    v.unmarkText();
    v.unmarkText();
    // One dropped by the keyboard question never arrives.
    v.setMarkedText("hao");
    // Asking has a side effect: it throws the marked text away, so the unmark that follows has
    // nothing to commit.
    EXPECT_FALSE(v.canBecomeFirstResponder());
    v.unmarkText();
    // The view keeps no text of its own: a replacement goes nowhere.
    v.replaceRangeWithText({0, 0}, "x");
    EXPECT_FALSE(v.hasText());
    EXPECT_EQ(receiver.got, (std::vector<std::string>{"好", "<del>", "ni"}));

    // The caret follows the keyboard: above its top edge, gone when it hides.
    v.onUIKeyboardNotification("UIKeyboardDidShowNotification", GxRectZero,
                               GxRect(0, 416, 1024, 352));
    EXPECT_TRUE(v.caretRectForPosition(0).equals(GxRect(0, 768 - (416 + 352 + 12), 1024, 0)));
    ASSERT_EQ(receiver.shown.size(), 1u);
    EXPECT_GT(receiver.shown[0].size.height, 0);
    v.onUIKeyboardNotification("UIKeyboardDidHideNotification");
    EXPECT_TRUE(v.caretRectForPosition(0).equals(GxRectZero));
    // The dispatcher is shared and the receiver lives on this stack, so it is taken out before the
    // case returns.
    ime->removeDelegate(&receiver);
    v.removeFromSuperview();
}

// The renderer names itself by class, address and backing size, and says so
// when it goes.
TEST_F(GLViewTest, RendererDescribesItselfAndLogsItsRelease) {
    auto view = EAGLView::viewWithFrame(GxRect(0, 0, 40, 30), kEAGLColorFormatRGBA8, 0, false,
                                        nullptr, false, 0);
    ASSERT_NE(view, nullptr);
    // Layout gives the surface its size, which the description reports.
    view->layoutIfNeeded();
    const GxESRenderer& renderer = *view->renderer();
    // A copy, since the renderer is destroyed with the view and the text is compared with the log
    // afterwards.
    const std::string description = renderer.description();
    // The address changes from run to run, so the pattern fixes only its form: at least eight
    // upper-case hex digits.
    EXPECT_TRUE(std::regex_match(description,
                                 std::regex("<GxES2Renderer = [0-9A-F]{8,} \\| size = 40x30>")))
        << description;
    std::vector<std::string> lines;
    const plat::LogLevel level = plat::GetLogLevel();
    plat::SetLogLevel(plat::LogLevel::Debug);
    // The sink copies each message, as a string_view doesn't own its text. It also refers to the
    // local list, so the previous sink must be back in place before the case ends.
    auto previous = plat::SetLogSink(
        [&](plat::LogLevel, std::string_view, std::string_view m) { lines.emplace_back(m); });
    view.reset();
    plat::SetLogSink(previous);
    plat::SetLogLevel(level);
    // Searches the whole list, because the release may log other lines too.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "gx: deallocing " + description), lines.end());
}

// View points map onto the surface's pixels; the view keeps the keyboard's
// last will-show announcement.
TEST_F(GLViewTest, SurfaceCoordinatesAndTheKeptKeyboardAnnouncement) {
    auto view = EAGLView::viewWithFrame(GxRect(0, 0, 40, 30), kEAGLColorFormatRGBA8, 0, false,
                                        nullptr, false, 0);
    ASSERT_NE(view, nullptr);
    // Must come before the layout, so that the 40 by 30 points get a surface of 80 by 60 pixels.
    view->setContentScaleFactor(2);
    view->layoutIfNeeded();
    ASSERT_TRUE(view->surfaceSize().equals(GxSize(80, 60)));
    // Both axes are scaled by 80 / 40 = 60 / 30 = 2, so (10, 15) becomes (20, 30). A rectangle has
    // its size scaled as well as its origin.
    const GxPoint p = view->convertPointFromViewToSurface(GxPoint(10, 15));
    EXPECT_FLOAT_EQ(p.x, 20);
    EXPECT_FLOAT_EQ(p.y, 30);
    EXPECT_TRUE(
        view->convertRectFromViewToSurface(GxRect(4, 6, 10, 5)).equals(GxRect(8, 12, 20, 10)));

    EXPECT_FALSE(view->keyboardShowNotification());
    view->onUIKeyboardNotification("UIKeyboardWillShowNotification", GxRect(0, 30, 40, 0),
                                   GxRect(0, 20, 40, 10), 0.25);
    // Carries the same frames under another name; the checks below show that it doesn't replace
    // the will-show notice that was kept.
    view->onUIKeyboardNotification("UIKeyboardDidShowNotification", GxRect(0, 30, 40, 0),
                                   GxRect(0, 20, 40, 10), 0.25);
    ASSERT_TRUE(view->keyboardShowNotification());
    EXPECT_EQ(view->keyboardShowNotification()->name, "UIKeyboardWillShowNotification");
    EXPECT_TRUE(view->keyboardShowNotification()->end.equals(GxRect(0, 20, 40, 10)));
    EXPECT_DOUBLE_EQ(view->keyboardShowNotification()->duration, 0.25);
    view->onUIKeyboardNotification("UIKeyboardDidHideNotification");
}

// Releasing a view's renderer leaves current the context that was current
// before, not none.
TEST_F(GLViewTest, ReleasingARendererGivesTheThreadBackItsContext) {
    auto other = plat::gl::GLSurface::Create();
    ASSERT_TRUE(other);
    auto view = EAGLView::viewWithFrame(GxRect(0, 0, 16, 16), kEAGLColorFormatRGBA8, 0, false,
                                        nullptr, false, 0);
    ASSERT_NE(view, nullptr);
    view->layoutIfNeeded();
    // Comes after the view's layout, which works with the view's own context, so that a different
    // one is current when the view is released.
    ASSERT_TRUE(other->MakeCurrent());
    view.reset();
    EXPECT_EQ(plat::gl::GLContext::Current(), &other->context());
}

TEST_F(GLViewTest, EmptySceneClearsToTransparentAndEndRemovesTheView) {
    view_ = EAGLView::viewWithFrame(GxRect(0, 0, 32, 24), kEAGLColorFormatRGBA8, 0, false, nullptr,
                                    false, 0);
    ASSERT_NE(view_, nullptr);
    auto parent = std::make_shared<ui::View>(ui::Rect(0, 0, 32, 24));
    parent->addSubview(view_);
    EAGLView* view = view_.get();
    view_.reset();
    // Switched on before the first present, as the pixels are read back later from the last
    // presented frame.
    view->renderer()->surface().SetCaptureOnPresent(true);
    GxEGLView* glView = GxEGLView::sharedOpenGLView();
    GxDirector* d = GxDirector::sharedDirector();
    // The director gets its view before the scene runs, so that the frame has somewhere to go.
    d->setOpenGLView(glView);
    glView->setFrameSize(32, 24);
    glView->setDesignResolutionSize(32, 24, kResolutionNoBorder);
    view->setNeedsLayout();
    // Layout is only marked as due here and is carried out by the run loop. The wait is bounded,
    // so a layout that never comes fails the case and doesn't hang it.
    ASSERT_TRUE(plat::RunLoop::Main().RunUntil([&] { return view->surfaceSize().width > 0; }, 5));
    EXPECT_TRUE(view->surfaceSize().equals(GxSize(32, 24)));
    EXPECT_EQ(view->renderer()->surface().presentCount(), 1u) << "layout drew a frame";

    d->runWithScene(GxScene::create());
    // Moves the clock on by a thirtieth of a second and runs one pass of the director's loop,
    // which draws the empty scene.
    frame(1.0 / 30);
    plat::gl::Frame f = view->renderer()->surface().LastPresentedFrame();
    ASSERT_EQ(f.width, 32);
    // Two opposite corners, each 0 in all four channels: the clear covered the surface and left it
    // transparent as well as black.
    EXPECT_EQ(f.At(0, 0), 0u);
    EXPECT_EQ(f.At(31, 23), 0u);

    // end() alone only asks for the shutdown; the next pass of the loop carries it out. That
    // removes the view from its parent, the sole owner, so the raw view pointer is dead
    // afterwards.
    d->end();
    d->mainLoop();
    EXPECT_EQ(EAGLView::sharedEGLView(), nullptr) << "the purge ended the view";
    EXPECT_FALSE(GxDirector::hasSharedDirector());
}

TEST_F(GLViewTest, MessageBoxShowsOneOkButton) {
    // The message comes first and the title second, as the two checks below confirm.
    GxMessageBox("sprite image missing", "Error");
    auto alert = ui::AlertView::topAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title, "Error");
    EXPECT_EQ(alert->message, "sprite image missing");
    EXPECT_EQ(alert->buttonTitleAtIndex(alert->cancelButtonIndex), "OK");
    // Open alerts are shared by the process. Without this, topAlert() below could return the first
    // one even if the second call had shown nothing.
    ui::AlertView::dismissAllForTesting();
    // Null texts still open an alert, and the title then reads as an empty string.
    GxMessageBox(nullptr, nullptr);
    ASSERT_NE(ui::AlertView::topAlert(), nullptr);
    EXPECT_EQ(ui::AlertView::topAlert()->title, "");
    ui::AlertView::dismissAllForTesting();
}

}  // namespace
