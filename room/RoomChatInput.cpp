// The message bar's paid and picture inputs: flying messages, the
// loudspeaker dialog, the emoticon panel, the chat target button, and how the
// bar follows the keyboard.

#include "app/RUXOIconManager.h"
#include "platform/foundation/Localization.h"
#include "platform/graphics/NamedImages.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/Utf16.h"
#include "room/RUXOVideoChatViewController.h"
#include "service/LoginUserInfoMgr.h"

namespace room {

namespace {

// With a column step of 45, emoticon 23 falls in row 2, column 3, so its button starts at x 7 +
// 135 = 142 and y 9 + 90 = 99.
constexpr int kEmotionColumns = 10;
constexpr double kEmotionButton = 45;
// The panel's y inside its container once slid out of view. showHideEmotionPanel also compares
// against it when the slide ends, so both places must use the same number.
constexpr double kEmotionPanelHidden = 153;
constexpr double kSlide = 0.3;
constexpr size_t kMaxMessageLength = 100;  // UTF-16 units
// The dialog's lift when the keyboard's begin and end frames have equal heights and so give no
// difference to work from.
constexpr double kXiaoLaBaLift = 145;

bool LoggedIn() {
    return service::LoginUserInfoMgr::sharedInstance().isUserLogined();
}

}  // namespace

// Sends nothing itself: it puts up the price question under kFlyMsgNoticeMode. The popups close
// before the text is checked, so a tap with an empty bar still clears them.
void RUXOVideoChatViewController::onSendFlyMsgBtnClicked(ui::Control*) {
    if (!LoggedIn()) {
        if (loginPromptMgr) loginPromptMgr->showLoginPrompt(view());
        return;
    }
    hidePopupViews();
    if (msgTextField->text().empty()) return;
    auto label = std::make_shared<ui::Label>(ui::Rect(0, 0, 240, 40));
    label->setText("“飞屏”消息需要5000秀币，主播可获得40%，您确定要发送吗？");
    label->setFont(ui::Font::System(14));
    label->setNumberOfLines(2);
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setBackgroundColor(ui::Color::Clear());
    label->setTextColor(ui::Color::RGBA8(122, 122, 122));
    showNoticeViewContentViewCancelButtonTitleConfirmButtonTitleNoticeMode(
        std::nullopt, label, plat::Localized("Cancel"), plat::Localized("OK"), kFlyMsgNoticeMode);
}

void RUXOVideoChatViewController::onSendXiaoLaBaBtnClicked(ui::Control*) {
    if (!LoggedIn()) {
        if (loginPromptMgr) loginPromptMgr->showLoginPrompt(view());
        return;
    }
    showNoticeViewContentViewCancelButtonTitleConfirmButtonTitleNoticeMode(
        std::string("发送小喇叭"), inputLaBaView, plat::Localized("Cancel"),
        plat::Localized("Send"), kXiaoLaBaNoticeMode);
    if (noticeView && noticeView->titleLabel)
        noticeView->titleLabel->setTextAlignment(ui::TextAlignment::Center);
    // Focus comes last because it brings up the keyboard, and onUIKeyboardWillShowNotification
    // moves the dialog only if noticeView already exists; otherwise it would move the message bar.
    laBaTextView->becomeFirstResponder();
}

// Returning false refuses the edit. Text views other than the loudspeaker's are let through
// unchecked.
std::optional<bool> RUXOVideoChatViewController::textViewShouldChangeTextInRange(
    ui::TextView* tv, size_t location, size_t length, const std::string& text) {
    if (tv != laBaTextView.get()) return true;
    // Matches a lone newline, which is what the return key gives. Pasted text that merely contains
    // a newline goes on to the length check below.
    if (text == "\n") {
        // Return sends like the dialog's button, and like it sends no empty text.
        const std::string typed = tv->text();
        if (typed.empty()) return false;
        if (!_webSocket ||
            !_webSocket->sendXiaoLaBaMsgWithMsg(roomID, PrepareXiaoLaBaText(typed))) {
            // The dialog and the typed text stay after a failed send, so the user can try again
            // without retyping.
            showToastView(kSendFailedText);
            return false;
        }
        tv->resignFirstResponder();
        hideNoticeView();
        // Refused even after a successful send, so the newline does not enter the text.
        return false;
    }
    // Location and length are counted in UTF-16 units, while text() is a narrow string, so lengths
    // are compared only after conversion.
    const std::u16string now = ui::ToUtf16(tv->text());
    // This test must come before the clamp: with a location past the end, the unsigned subtraction
    // below would wrap to a huge number.
    if (location > now.size()) return false;
    length = std::min(length, now.size() - location);
    // The length the text would have after the edit. With 10 units typed, replacing 3 at location
    // 8 is clamped to 2, and 4 new units give 10 - 2 + 4 = 12.
    const size_t after = now.size() - length + ui::ToUtf16(text).size();
    return after <= size_t(kXiaoLaBaMaxLength);
}

void RUXOVideoChatViewController::textViewDidChange(ui::TextView* tv) {
    if (tv != laBaTextView.get() || !laBaCountLabel) return;
    // Shows the units left. The size is cast to int before subtracting, so text over the limit
    // would show a negative number instead of a wrapped one.
    laBaCountLabel->setText(
        std::to_string(kXiaoLaBaMaxLength - int(ui::ToUtf16(tv->text()).size())));
}

// Adds a full set of buttons and removes none, so it should run once for a panel.
void RUXOVideoChatViewController::initEmotionPanel() {
    for (int i = 0; i < RUXOIconManager::kEmotionCount; ++i) {
        const int row = i / kEmotionColumns, column = i % kEmotionColumns;
        auto b = std::make_shared<ui::Button>(ui::Rect(
            7 + kEmotionButton * column, 9 + kEmotionButton * row, kEmotionButton, kEmotionButton));
        b->setImage(RUXOIconManager::getEmotionIcon(i), ui::ControlStateNormal);
        b->setContentMode(ui::ContentMode::Center);
        // onEmoBtnClicked uses this tag as an index into TypedEmoticonCodes(), so the icons and
        // the codes must stay in the same order.
        b->setTag(i);
        b->addTarget(
            this, [this](ui::Control* s) { onEmoBtnClicked(s); }, ui::ControlEventTouchUpInside);
        emotionPanel->addSubview(b);
    }
}

void RUXOVideoChatViewController::onMsgEmoBtnClicked(ui::Control*) {
    if (!LoggedIn()) {
        if (loginPromptMgr) loginPromptMgr->showLoginPrompt(view());
        return;
    }
    // The container's hidden flag is the panel's open or closed state; passing it as `show` makes
    // the button a toggle.
    showHideEmotionPanel(emotionPanelContainer->isHidden());
}

// Returns whether the call changed anything: asking for the state the container is already in
// gives false and starts no slide.
bool RUXOVideoChatViewController::showHideEmotionPanel(bool show) {
    ui::Rect f = emotionPanel->frame();
    if (show) {
        if (!emotionPanelContainer->isHidden()) return false;
        emotionPanelContainer->setHidden(false);
        f.origin.y = 0;
        ui::View::animate(kSlide, [this, f] { emotionPanel->setFrame(f); });
        return true;
    }
    if (emotionPanelContainer->isHidden()) return false;
    // The container stays visible while the panel slides down and is hidden in the completion;
    // hiding it here would cut the slide off.
    f.origin.y = kEmotionPanelHidden;
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    ui::View::animate(
        kSlide, [this, f] { emotionPanel->setFrame(f); },
        [weak](bool) {
            // The screen may be gone when the slide ends, so the completion holds it weakly and
            // does nothing if the lock fails.
            auto self = std::dynamic_pointer_cast<RUXOVideoChatViewController>(weak.lock());
            if (self && self->emotionPanel->frame().origin.y == kEmotionPanelHidden)
                self->emotionPanelContainer->setHidden(true);
        });
    return true;
}

void RUXOVideoChatViewController::onEmoBtnClicked(ui::Control* sender) {
    const int index = sender ? sender->tag() : -1;
    // A null sender gives -1 and fails this test, as does a tag beyond the code table. No code is
    // added then, but the panel still closes and the text field takes focus.
    if (index >= 0 && index < int(TypedEmoticonCodes().size())) {
        const std::string text = msgTextField->text() + TypedEmoticonCodes()[index];
        // A code is added whole or not at all: 98 units plus a 3-unit code would make 101, over
        // the limit of 100, so the text stays as it was.
        if (ui::ToUtf16(text).size() <= kMaxMessageLength) msgTextField->setText(text);
    }
    showHideEmotionPanel(false);
    msgTextField->becomeFirstResponder();
}

void RUXOVideoChatViewController::onMsgTargetBtnClicked(ui::Control* sender) {
    if (popoverOpen()) return;
    std::vector<std::string> rows;
    // A null user still gets a blank row, so row numbers match positions in msgToArray.
    for (const auto& u : msgToArray) rows.push_back(u ? u->nickname.value_or("") : "");
    // Marks which list the popover holds; the gift count list uses 2 and the gift receiver list 3.
    // It is set before the popover is shown.
    popType = 0;
    showPopoverForViewWithArrayAndWidth(sender, rows, 160);
}

void RUXOVideoChatViewController::onUIKeyboardWillShowNotification(const plat::Notification& n) {
    // Frames in window points: the landscape window's height is the tablet
    // screen's width, so a frame's height here is its width there.
    const ui::KeyboardInfo k = ui::KeyboardInfoOf(n.userInfo, true);
    const unsigned curve = k.animationCurve & ui::kAnimationCurveMask;
    // While the loudspeaker text is being edited the dialog moves and the message bar stays put.
    // The hide handler makes the same test.
    if (laBaTextView && laBaTextView->isEditing() && noticeView && noticeView->noticeView) {
        const double change = k.frameEnd.size.height - k.frameBegin.size.height;
        // Equal begin and end heights give a change of 0, so the fixed lift is used. A keyboard
        // growing from 0 to 350 gives 350.
        const double lift = change != 0 ? change : kXiaoLaBaLift;
        auto panel = noticeView->noticeView;
        ui::View::animate(
            k.animationDuration,
            [panel, lift] {
                ui::Point c = panel->center();
                // Measured from the middle of the superview, not from the present centre, so
                // repeated notifications do not add up. In a superview 700 high, a lift of 145
                // puts the centre at 350 - 145 = 205.
                c.y = panel->superview() ? panel->superview()->bounds().size.height / 2 - lift
                                         : c.y - lift;
                panel->setCenter(c);
            },
            {}, 0, curve);
        return;
    }
    // The bar rises 8 points less than the keyboard's height: 352 gives a lift of 344.
    moveMessageBar(k.frameEnd.size.height - 8, k.animationDuration, curve);
}

// The message bar and the emotion panel follow the keyboard's slide, `lift`
// points above their places.
void RUXOVideoChatViewController::moveMessageBar(double lift, double duration, unsigned curve) {
    // Starts from the saved resting frames, not the present ones, so a second keyboard
    // notification does not stack its lift on the first, and a lift of 0 restores the resting
    // place.
    ui::Rect text = _rcTextInput, emotion = _rcEmotionInput;
    text.origin.y -= lift;
    emotion.origin.y -= lift;
    ui::View::animate(
        duration,
        [this, text, emotion] {
            viewMsgPanel->setFrame(text);
            emotionPanelContainer->setFrame(emotion);
        },
        {}, 0, curve);
}

void RUXOVideoChatViewController::onUIKeyboardWillHideNotification(const plat::Notification& n) {
    const ui::KeyboardInfo k = ui::KeyboardInfoOf(n.userInfo, false);
    const unsigned curve = k.animationCurve & ui::kAnimationCurveMask;
    if (laBaTextView && laBaTextView->isEditing() && noticeView && noticeView->noticeView) {
        auto panel = noticeView->noticeView;
        ui::View* room = view();
        ui::View::animate(
            k.animationDuration,
            [panel, room] {
                // The room's middle is converted into the superview's coordinates, because a
                // centre is expressed in the superview's space and the dialog may not sit directly
                // in the room's view.
                panel->setCenter(panel->superview()->convertPointFromView(
                    ui::Point{room->bounds().size.width / 2, room->bounds().size.height / 2},
                    room));
            },
            {}, 0, curve);
        return;
    }
    moveMessageBar(0, k.animationDuration, curve);
}

}  // namespace room
