/*
 * Drives buttons, labels, text fields, the progress overlay and the keyboard the way an app would:
 * touches go in through the fixture's window, time passes through RunFor, and the results are read
 * back from the controls' public state. Views are attached to the window before they are touched
 * or given first responder, because both travel through the window's view tree. Subview lists
 * share ownership of their views, which one overlay test relies on when it drops its own
 * reference. The keyboard test also listens on the process-wide notification center, so it has to
 * unregister before its local storage goes away.
 */
#include "UiTestSupport.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/Render.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/Utf16.h"

using namespace ui;

using ControlsTest = UiTest;

TEST_F(ControlsTest, ButtonTitlesFallBackToNormalState) {
    auto b = std::make_shared<Button>(Rect(0, 0, 100, 30));
    b->setTitle("重试");
    b->setTitleColor(Color::Blue());
    b->setTitle("按下", ControlStateHighlighted);
    // The highlighted title is already stored but must not show yet, as the button is still in its
    // normal state. The selected state has no title of its own, so it answers with the normal one.
    EXPECT_EQ(b->currentTitle(), "重试");
    EXPECT_EQ(b->titleForState(ControlStateSelected), "重试");
    b->setHighlighted(true);
    EXPECT_EQ(b->currentTitle(), "按下");
    EXPECT_EQ(b->titleLabel()->text(), "按下");
    EXPECT_EQ(b->currentTitleColor(), Color::Blue());
    b->setHighlighted(false);
    // Clears only the normal title. The highlighted one stays stored, yet the button is no longer
    // highlighted, so no title is current.
    b->setTitle(std::nullopt);
    EXPECT_FALSE(b->currentTitle());
    EXPECT_FALSE(b->backgroundImageForState(ControlStateNormal));
}

TEST_F(ControlsTest, TargetActionFollowsTouchInsideAndOutside) {
    auto b = std::make_shared<Button>(Rect(10, 10, 100, 40));
    window->addSubview(b);
    int inside = 0, outside = 0, down = 0;
    // Only the address matters: it is the key under which two actions are registered, and the
    // value is never read.
    int owner;
    b->addTarget(
        &owner, [&](Control*) { ++inside; }, ControlEventTouchUpInside);
    b->addTarget(
        &owner, [&](Control*) { ++outside; }, ControlEventTouchUpOutside);
    b->addTarget(
        nullptr, [&](Control*) { ++down; }, ControlEventTouchDown);
    EXPECT_TRUE(Tap(b.get()));
    // This touch starts inside the button (x 10 to 110, y 10 to 50) and is released far outside
    // it, so it adds a second touch-down after the one from Tap but counts as an outside release.
    window->sendTouch({20, 20}, TouchPhase::Began);
    window->sendTouch({500, 500}, TouchPhase::Moved);
    window->sendTouch({500, 500}, TouchPhase::Ended);
    EXPECT_EQ(inside, 1);
    EXPECT_EQ(outside, 1);
    EXPECT_EQ(down, 2);
    EXPECT_FALSE(b->isHighlighted());
    // One call drops both actions registered under this key, whatever their events. The touch-down
    // action has a null target and stays, hence the count of 1.
    b->removeTarget(&owner);
    EXPECT_EQ(b->targetCount(), 1u);
    EXPECT_FALSE(b->hasTarget(&owner));
}

TEST_F(ControlsTest, LabelMeasuresAndWrapsItsText) {
    auto l = std::make_shared<Label>(Rect(0, 0, 60, 40));
    l->setFont(Font::System(20));
    l->setText("加载失败加载失败");
    Size one = l->sizeThatFits({60, 1000});
    // Eight full-width characters at 20 points come to about 160, so the 60 passed in does not
    // limit a label left at its default line count.
    EXPECT_NEAR(one.width, 160, 3);  // one line, unwrapped
    l->setNumberOfLines(0);
    Size wrapped = l->sizeThatFits({60, 1000});
    EXPECT_LE(wrapped.width, 60);
    // A width of 60 holds three characters of 20, so eight need three lines (3 + 3 + 2). The 2
    // allows for rounding in the line height.
    EXPECT_GE(wrapped.height, 3 * one.height - 2);
}

TEST_F(ControlsTest, TextFieldAsksItsDelegateAndCountsUtf16) {
    struct Delegate : TextFieldDelegate {
        size_t limit = 4;
        int returns = 0, began = 0;
        std::optional<bool> textFieldShouldChangeCharactersInRange(TextField* f, size_t, size_t len,
                                                                   const std::string& r) override {
            // The length the text would have after the edit, in UTF-16 units. Adding "x" to the
            // full field gives 4 - 0 + 1 = 5, over the limit of 4, so it is refused; deleting the
            // emoji gives 4 - 2 + 0 = 2 and passes. The removed range lies within the text, so the
            // unsigned subtraction does not wrap.
            return Utf16Length(f->text()) - len + Utf16Length(r) <= limit;
        }
        std::optional<bool> textFieldShouldReturn(TextField*) override { return ++returns, true; }
        void textFieldDidBeginEditing(TextField*) override { ++began; }
    } d;
    auto f = std::make_shared<TextField>(Rect(0, 0, 200, 30));
    // The field holds a plain pointer, so the delegate has to outlive its use by the field.
    f->delegate = &d;
    window->addSubview(f);
    EXPECT_TRUE(Tap(f.get()));
    EXPECT_TRUE(f->isFirstResponder());
    EXPECT_EQ(d.began, 1);
    EXPECT_TRUE(f->insertText("秀币"));
    EXPECT_TRUE(f->insertText("😀"));  // two UTF-16 units: 4 in all
    EXPECT_FALSE(f->insertText("x"));
    EXPECT_EQ(f->text(), "秀币😀");
    // One step back removes the whole emoji, both of its UTF-16 units, and never leaves half a
    // surrogate pair.
    EXPECT_TRUE(f->deleteBackward());
    EXPECT_EQ(f->text(), "秀币");
    EXPECT_FALSE(f->replaceCharactersInRange(5, 0, "a"));  // outside the text
    f->secureTextEntry = true;
    EXPECT_EQ(f->displayText(), "\u2022\u2022");
    // A newline is routed to the delegate's return callback, which is what the count below shows.
    EXPECT_TRUE(f->insertText("\n"));
    EXPECT_EQ(d.returns, 1);
    f->removeFromSuperview();
    EXPECT_FALSE(f->isFirstResponder());
}

TEST_F(ControlsTest, HudHidesAfterDelayAndLeavesItsParent) {
    auto parent = std::make_shared<View>(Rect(0, 0, 400, 300));
    window->addSubview(parent);
    auto hud = std::make_shared<ProgressHUD>(parent.get());
    hud->mode = ProgressHUD::Mode::Text;
    hud->detailsLabelText = "举报提交成功！\n如经核实，该用户将被禁言或禁播";
    hud->removeFromSuperViewOnHide = true;
    parent->addSubview(hud);
    hud->show(true);
    hud->hideAfterDelay(true, 3.0);
    // From here the parent's subview list keeps the overlay alive, so the pending hide must work
    // without the caller holding on to it.
    hud.reset();
    RunFor(2.9);
    // Still there at 2.9 s of a 3.0 s delay. The run below reaches 3.4 s, leaving 0.4 s for the
    // hide to finish and the overlay to leave its parent.
    ASSERT_EQ(parent->subviews().size(), 1u);
    auto* shown = dynamic_cast<ProgressHUD*>(parent->subviews()[0].get());
    ASSERT_TRUE(shown);
    EXPECT_GT(shown->boxRect().Height(), 40);
    RunFor(0.5);
    EXPECT_TRUE(parent->subviews().empty());
}

TEST_F(ControlsTest, HudHoleLetsTouchesThroughAndTapClosesIt) {
    auto parent = std::make_shared<View>(Rect(0, 0, 400, 300));
    window->addSubview(parent);
    auto back = std::make_shared<Button>(Rect(0, 0, 60, 60));
    parent->addSubview(back);
    int backTaps = 0;
    back->addTarget(
        nullptr, [&](Control*) { ++backTaps; }, ControlEventTouchUpInside);
    auto hud = std::make_shared<ProgressHUD>(parent.get());
    // Added after the button, so it lies on top and gets the touch first.
    parent->addSubview(hud);
    hud->show(false);
    EXPECT_FALSE(TapAt(back.get(), {30, 30}));  // swallowed by the overlay
    hud->bClipTopLeftButton = true;
    hud->rctTopLeft = Rect(0, 0, 60, 60);
    EXPECT_TRUE(TapAt(back.get(), {30, 30}));
    EXPECT_EQ(backTaps, 1);
    window->sendTouch({200, 200}, TouchPhase::Began);
    window->sendTouch({200, 200}, TouchPhase::Ended);
    EXPECT_TRUE(hud->isShowing());  // a tap does not close it unless asked
    hud->bClickOutSideToClose = true;
    window->sendTouch({200, 200}, TouchPhase::Began);
    // Already closed on touch-down: no end of the touch has been sent and no time has run.
    EXPECT_FALSE(hud->isShowing());
}

// A button already laid out (a window's pass cleared its mark) lays itself
// out again when its image, title or insets change, in whichever order: after
// the next pass it looks as a button given the same values before any pass.
TEST_F(ControlsTest, ButtonsLayThemselvesOutAgainWhenImageTitleOrInsetsChange) {
    auto icon = gfx::Image::Create(40, 40, std::vector<uint8_t>(40 * 40 * 4, 255), 1);
    struct Case {
        const char* name;
        std::function<void(Button&)> change;
    } cases[] = {
        {"image, then its insets",
         [&](Button& b) {
             b.setImage(icon);
             b.setImageEdgeInsets(EdgeInsets{3, 20, 32, 20});
         }},
        {"insets, then the image",
         [&](Button& b) {
             b.setImageEdgeInsets(EdgeInsets{3, 20, 32, 20});
             b.setImage(icon);
         }},
        {"content insets",
         [&](Button& b) {
             b.setImage(icon);
             b.setContentEdgeInsets(EdgeInsets{4, 40, 0, 6});
         }},
        {"title, then its insets",
         [&](Button& b) {
             b.setTitle("礼物");
             b.setTitleEdgeInsets(EdgeInsets{0, 10, 0, -10});
         }},
    };
    // Each change is applied to two equal buttons, one before it joins the window and one after a
    // layout pass, and both must end with the same frames.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto fresh = std::make_shared<Button>(Rect(0, 0, 120, 70));
        c.change(*fresh);
        window->addSubview(fresh);
        auto changed = std::make_shared<Button>(Rect(0, 0, 120, 70));
        window->addSubview(changed);
        // Lays the second button out while it is still empty. Without this pass it would still be
        // waiting for its first layout, and the comparison would hold even if the setters asked
        // for none.
        window->layoutIfNeeded();
        c.change(*changed);
        window->layoutIfNeeded();
        EXPECT_EQ(changed->imageView()->frame(), fresh->imageView()->frame());
        EXPECT_EQ(changed->titleLabel()->frame(), fresh->titleLabel()->frame());
        fresh->removeFromSuperview();
        changed->removeFromSuperview();
    }
}

// The keyboard slides: will-show as it starts, did-show as it ends, each
// with the slide's frames, length and curve; one sent away mid-slide goes
// down from where it shows and never announces that it showed.
TEST_F(ControlsTest, TheKeyboardSlidesAndSaysSo) {
    auto field = std::make_shared<TextField>(Rect(10, 10, 200, 30));
    auto view = std::make_shared<TextView>(Rect(10, 50, 200, 100));
    window->addSubview(field);
    window->addSubview(view);
    struct Heard {
        std::string name;
        double at;
        KeyboardInfo info;
    };
    std::vector<Heard> heard;
    auto& center = plat::NotificationCenter::Default();
    // The vector's address doubles as the observer key, so the single removal at the end covers
    // all four names.
    for (const char* name : {kKeyboardWillShowNotification, kKeyboardDidShowNotification,
                             kKeyboardWillHideNotification, kKeyboardDidHideNotification})
        center.AddObserver(&heard, name, nullptr, [&heard](const plat::Notification& n) {
            // The pointer form of any_cast gives null for a payload of another type instead of
            // throwing, so a wrong payload fails with the notification's name.
            const auto* info = std::any_cast<KeyboardInfo>(&n.userInfo);
            ASSERT_NE(info, nullptr) << n.name;
            heard.push_back({n.name, plat::Now(), *info});
        });
    const Rect up = KeyboardFrame();
    // The hidden position is the same frame moved down by its own height: if the keyboard shows
    // from y 300 to 500, it hides from 500 down.
    const Rect down(up.origin.x, up.MaxY(), up.size.width, up.size.height);
    const double t0 = plat::Now();

    ASSERT_TRUE(field->becomeFirstResponder());
    // Will-show has arrived before any time has run, so it is posted from within
    // becomeFirstResponder.
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].name, kKeyboardWillShowNotification);
    EXPECT_EQ(heard[0].info.frameBegin, down);
    EXPECT_EQ(heard[0].info.frameEnd, up);
    EXPECT_EQ(heard[0].info.animationDuration, kKeyboardSlideSeconds);
    EXPECT_EQ(heard[0].info.animationCurve, unsigned(AnimationOptionCurveEaseInOut));
    RunFor(kKeyboardSlideSeconds / 2);
    // Halfway in time, the top edge has covered the curve's share of the distance. With 500
    // hidden, 300 shown and a curve value of 0.5, that is 500 + (300 - 500) * 0.5 = 400.
    EXPECT_NEAR(KeyboardPresentationFrame().origin.y,
                down.origin.y + (up.origin.y - down.origin.y) *
                                    AnimationCurveValue(AnimationOptionCurveEaseInOut, 0.5),
                1e-6);
    RunFor(kKeyboardSlideSeconds);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[1].name, kKeyboardDidShowNotification);
    // One and a half slide lengths have run by now, but did-show must carry the moment the slide
    // ended, not the moment the run returned.
    EXPECT_NEAR(heard[1].at - t0, kKeyboardSlideSeconds, 1e-9);
    EXPECT_EQ(KeyboardPresentationFrame(), up);

    // Sent away a quarter of the way down, called up again by another field:
    // each slide starts where the keyboard shows, only the last one ends.
    ASSERT_TRUE(field->resignFirstResponder());
    RunFor(kKeyboardSlideSeconds / 4);
    const Rect shown = KeyboardPresentationFrame();
    EXPECT_GT(shown.origin.y, up.origin.y);
    EXPECT_LT(shown.origin.y, down.origin.y);
    ASSERT_TRUE(view->becomeFirstResponder());
    RunFor(kKeyboardSlideSeconds * 2);
    std::vector<std::string> names;
    for (const auto& h : heard) names.push_back(h.name);
    // The interrupted hide leaves no did-hide between its will-hide and the next will-show.
    EXPECT_EQ(names, (std::vector<std::string>{
                         kKeyboardWillShowNotification, kKeyboardDidShowNotification,
                         kKeyboardWillHideNotification, kKeyboardWillShowNotification,
                         kKeyboardDidShowNotification}));
    EXPECT_EQ(heard[2].info.frameBegin, up);
    EXPECT_EQ(heard[2].info.frameEnd, down);
    EXPECT_EQ(heard[3].info.frameBegin, shown);
    EXPECT_EQ(heard[3].info.frameEnd, up);
    ASSERT_TRUE(view->resignFirstResponder());
    RunFor(kKeyboardSlideSeconds * 2);
    EXPECT_EQ(heard.back().name, kKeyboardDidHideNotification);
    EXPECT_EQ(KeyboardPresentationFrame(), down);
    // The callbacks write into a local vector by reference, so they must be gone before it is
    // destroyed.
    center.RemoveObserver(&heard);
}
