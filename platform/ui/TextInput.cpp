/*
 * Runs text entry for a one-line field, a multi-line view and a search bar, and slides the single
 * keyboard they share. An edit passes from insertText or deleteBackward to
 * replaceCharactersInRange, which asks the delegate, changes the UTF-8 text by a UTF-16 range and
 * then reports the change. Gaining or losing first responder status sets the editing flag and
 * starts a keyboard slide, announced through notifications at its start and end. The search bar is
 * its field's delegate and passes the field's callbacks on to its own.
 */
#include "platform/ui/TextInput.h"

#include <utility>

#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Utf16.h"

namespace ui {

namespace {

// The shown frame moved down by its own height: a keyboard at y 264 and 216 high rests at y 480.
Rect KeyboardDownFrame() {
    Rect r = KeyboardFrame();
    r.origin.y = r.MaxY();
    return r;
}

// The one keyboard: where its slide goes, and the timer of its ending.
struct Keyboard {
    // Begins and ends down with duration 0, so before any slide the presentation frame is the
    // hidden one.
    KeyboardInfo slide{KeyboardDownFrame(), KeyboardDownFrame(), 0, kKeyboardSlideCurve};
    double start = 0;
    plat::RunLoop::TimerId ending = 0;
};
Keyboard& TheKeyboard() {
    static Keyboard k;
    return k;
}

// A slide asked while one runs starts where the keyboard shows and ends the
// other at once: only the last one's did-step is announced.
void PostKeyboard(bool show) {
    Keyboard& k = TheKeyboard();
    auto& loop = plat::RunLoop::Main();
    if (k.ending) loop.CancelTimer(std::exchange(k.ending, 0));
    KeyboardInfo info;
    // Must be read before k.slide is overwritten below, since it is computed from the slide still
    // running. A hide asked halfway through a show then starts from the halfway position without a
    // jump.
    info.frameBegin = KeyboardPresentationFrame();
    info.frameEnd = show ? KeyboardFrame() : KeyboardDownFrame();
    k.slide = info;
    k.start = plat::Now();
    plat::NotificationCenter::Default().Post(
        show ? kKeyboardWillShowNotification : kKeyboardWillHideNotification, nullptr, info);
    k.ending = plat::DispatchAfter(info.animationDuration, [show, info] {
        // Zeroed before posting: an observer of the did-step may start another slide, and clearing
        // afterwards would wipe that slide's timer id, so it could no longer be cancelled.
        TheKeyboard().ending = 0;
        plat::NotificationCenter::Default().Post(
            show ? kKeyboardDidShowNotification : kKeyboardDidHideNotification, nullptr, info);
    });
}

// Replaces a UTF-16 range of utf8 text; false when the range is outside it.
bool ReplaceRange(std::string& text, size_t loc, size_t len, const std::string& repl) {
    std::u16string u = ToUtf16(text);
    // Subtracting after loc is checked avoids the overflow that loc + len could have. With 5
    // units, loc 3 and len 3 fail because 3 > 2, while loc 5 and len 0 pass and append.
    if (loc > u.size() || len > u.size() - loc) return false;
    u.replace(loc, len, ToUtf16(repl));
    text = FromUtf16(u);
    return true;
}

}  // namespace

KeyboardInfo KeyboardInfoOf(const std::any& userInfo, bool show) {
    // The pointer form of any_cast gives null for an empty or differently typed value instead of
    // throwing; the full slide for the given direction is then built below.
    if (const auto* info = std::any_cast<KeyboardInfo>(&userInfo)) return *info;
    KeyboardInfo info;
    info.frameBegin = show ? KeyboardDownFrame() : KeyboardFrame();
    info.frameEnd = show ? KeyboardFrame() : KeyboardDownFrame();
    return info;
}

Rect KeyboardPresentationFrame() {
    const Keyboard& k = TheKeyboard();
    const KeyboardInfo& s = k.slide;
    // A clock set back (a test's new clock) leaves no slide running.
    const double now = plat::Now();
    // Fraction of the slide that has elapsed: started at 10.0 with duration 0.25, a clock at 10.1
    // gives 0.4. A zero duration counts as finished, which also avoids dividing by zero.
    const double t =
        s.animationDuration > 0 && now >= k.start ? (now - k.start) / s.animationDuration : 1;
    const double e = AnimationCurveValue(s.animationCurve, t);
    const auto mix = [e](double a, double b) { return a + (b - a) * e; };
    return Rect(mix(s.frameBegin.origin.x, s.frameEnd.origin.x),
                mix(s.frameBegin.origin.y, s.frameEnd.origin.y),
                mix(s.frameBegin.size.width, s.frameEnd.size.width),
                mix(s.frameBegin.size.height, s.frameEnd.size.height));
}

// ---- TextField ----

TextField::TextField() {
    setBackgroundColor(Color::Clear());
}
TextField::TextField(const Rect& frame) : TextField() {
    setFrame(frame);
}

// Silent: neither the delegate nor the control's targets hear of text set by code.
void TextField::setText(const std::string& t) {
    text_ = t;
}

Rect TextField::textRectForBounds(const Rect& b) const {
    // A background picture is the field's border: the text keeps clear of it.
    const double inset = borderStyle == TextBorderStyle::None && !background ? 0 : 7;
    // The inset comes off both sides, so a bordered field 100 wide leaves 86 for text; one 10 wide
    // gets 0 rather than -4.
    return Rect(b.X() + inset, b.Y(), std::max(0.0, b.Width() - 2 * inset), b.Height());
}

Rect TextField::editingRectForBounds(const Rect& b) const {
    return textRectForBounds(b);
}

// An unanswered delegate question (nullopt) lets the edit go on; an explicit false stops it. The
// range is checked after the delegate is asked, against the text as it is by then. A false result
// means that no change was made here and no event sent.
bool TextField::replaceCharactersInRange(size_t loc, size_t len, const std::string& repl) {
    if (delegate) {
        auto ok = delegate->textFieldShouldChangeCharactersInRange(this, loc, len, repl);
        if (ok && !*ok) return false;
    }
    if (!ReplaceRange(text_, loc, len, repl)) return false;
    sendActionsForControlEvents(ControlEventEditingChanged);
    return true;
}

// Text goes in at the end. Just a lone newline counts as the return key; a longer string
// containing one is inserted as it is.
bool TextField::insertText(const std::string& s) {
    if (s == "\n") return pressReturn();
    return replaceCharactersInRange(Utf16Length(text_), 0, s);
}

bool TextField::deleteBackward() {
    size_t n = Utf16Length(text_);
    if (n == 0) return false;
    std::u16string u = ToUtf16(text_);
    // A low surrogate at the end is the second half of a pair, so both units go and no broken half
    // remains. For "a" plus an emoji, n is 3 and cut is 2, removing units 1 and 2.
    size_t cut = (n >= 2 && u[n - 1] >= 0xDC00 && u[n - 1] < 0xE000) ? 2 : 1;
    return replaceCharactersInRange(n - cut, cut, "");
}

// Leaves the text and the first responder as they are; true means that the delegate did not refuse
// and the event was sent.
bool TextField::pressReturn() {
    if (delegate) {
        auto ok = delegate->textFieldShouldReturn(this);
        if (ok && !*ok) return false;
    }
    sendActionsForControlEvents(ControlEventEditingDidEndOnExit);
    return true;
}

// Asks should-clear rather than should-change, and sends the changed event even if the field was
// already empty.
bool TextField::clear() {
    if (delegate) {
        auto ok = delegate->textFieldShouldClear(this);
        if (ok && !*ok) return false;
    }
    text_.clear();
    sendActionsForControlEvents(ControlEventEditingChanged);
    return true;
}

std::string TextField::displayText() const {
    if (!secureTextEntry) return text_;
    std::string out;
    // One bullet for each UTF-16 unit, so a character stored as a surrogate pair shows two.
    for (size_t i = 0, n = Utf16Length(text_); i < n; ++i) out += "\u2022";
    return out;
}

bool TextField::becomeFirstResponder() {
    if (isFirstResponder()) return true;
    if (!canBecomeFirstResponder()) return false;
    if (delegate) {
        auto ok = delegate->textFieldShouldBeginEditing(this);
        if (ok && !*ok) return false;
    }
    if (!Control::becomeFirstResponder()) return false;
    editing_ = true;
    // This clearing asks no should-clear and sends no changed event; it comes before did-begin, so
    // the delegate already sees the empty text there.
    if (clearsOnBeginEditing) text_.clear();
    PostKeyboard(true);
    if (delegate) delegate->textFieldDidBeginEditing(this);
    sendActionsForControlEvents(ControlEventEditingDidBegin);
    return true;
}

// A refusal from the delegate leaves the field first responder with the keyboard up. Otherwise the
// state is updated before did-end is told, so isEditing-like checks on editing_ already read
// false.
bool TextField::resignFirstResponder() {
    if (!isFirstResponder()) return true;
    if (delegate) {
        auto ok = delegate->textFieldShouldEndEditing(this);
        if (ok && !*ok) return false;
    }
    Control::resignFirstResponder();
    editing_ = false;
    PostKeyboard(false);
    if (delegate) delegate->textFieldDidEndEditing(this);
    sendActionsForControlEvents(ControlEventEditingDidEnd);
    return true;
}

void TextField::touchesEnded(const TouchSet& t) {
    Control::touchesEnded(t);
    if (isEnabled()) becomeFirstResponder();
}

namespace {
// Serves as a unique address marking this class's drawing; its value is not read.
const char kTextFieldDrawing = 0;
}  // namespace

// Sums up what drawRect uses, so equal signatures stand for the same picture. Anything new that
// drawRect reads must be mixed in here too. If something else drew last, the content counts as
// unknown.
std::uint64_t TextField::contentSignature() const {
    if (lastDrawnBy() != &kTextFieldDrawing) return kUnknownContent;
    const Rect b(Point{}, bounds().size);
    const Rect rects[] = {placeholderRectForBounds(b), editingRectForBounds(b),
                          textRectForBounds(b)};
    LookSignature s;
    s << background << borderStyle << text_ << placeholder << displayText() << editing_
      << font.family << font.size << font.bold << textColor << textAlignment;
    for (const Rect& r : rects) s << r.origin.x << r.origin.y << r.size.width << r.size.height;
    return s.value();
}

void TextField::drawRect(gfx::BitmapContext& ctx, const Rect&) {
    noteDrawnBy(&kTextFieldDrawing);
    const Rect b(Point{}, bounds().size);
    if (background) {
        ctx.DrawImage(*background, b);
    } else if (borderStyle == TextBorderStyle::RoundedRect ||
               borderStyle == TextBorderStyle::Bezel || borderStyle == TextBorderStyle::Line) {
        ctx.SetFillColor(Color::White());
        ctx.BeginPath();
        // The half-point inset centres the 1-wide stroke on 0.5, so it covers 0 to 1 and stays
        // inside the bounds.
        ctx.AddRoundedRect(b.Inset(0.5, 0.5), borderStyle == TextBorderStyle::RoundedRect ? 6 : 0);
        ctx.FillPath();
        ctx.SetStrokeColor(Color::Gray());
        ctx.SetLineWidth(1);
        ctx.BeginPath();
        ctx.AddRoundedRect(b.Inset(0.5, 0.5), borderStyle == TextBorderStyle::RoundedRect ? 6 : 0);
        ctx.StrokePath();
    }
    const bool empty = text_.empty();
    // The placeholder bypasses displayText, so a secure field shows its hint unmasked.
    const std::string shown = empty ? placeholder : displayText();
    if (shown.empty()) return;
    Rect r = empty ? placeholderRectForBounds(b)
                   : (editing_ ? editingRectForBounds(b) : textRectForBounds(b));
    Size s = gfx::MeasureText(shown, font);
    gfx::TextStyle style;
    style.font = font;
    // Hints read at 4.5:1 on the white fields they sit in.
    style.color = empty ? Color::White(0.45) : textColor;
    style.alignment = textAlignment;
    style.lineBreak = LineBreakMode::Clip;
    // Centres the line vertically: text 18 high in a rect 30 high starts 6 down.
    ctx.DrawText(shown, Rect(r.X(), r.Y() + (r.Height() - s.height) / 2, r.Width(), s.height),
                 style);
}

// ---- TextView ----

TextView::TextView() {
    setBackgroundColor(Color::White());
}
TextView::TextView(const Rect& frame) : TextView() {
    setFrame(frame);
}

void TextView::setText(const std::string& t) {
    text_ = t;
}

bool TextView::replaceCharactersInRange(size_t loc, size_t len, const std::string& repl) {
    if (textDelegate) {
        auto ok = textDelegate->textViewShouldChangeTextInRange(this, loc, len, repl);
        if (ok && !*ok) return false;
    }
    // Did-change is told after a successful replacement, so the delegate reads the new text.
    if (!ReplaceRange(text_, loc, len, repl)) return false;
    if (textDelegate) textDelegate->textViewDidChange(this);
    return true;
}

// Unlike in the field, a newline is ordinary text here.
bool TextView::insertText(const std::string& s) {
    return replaceCharactersInRange(Utf16Length(text_), 0, s);
}

bool TextView::deleteBackward() {
    size_t n = Utf16Length(text_);
    if (n == 0) return false;
    std::u16string u = ToUtf16(text_);
    size_t cut = (n >= 2 && u[n - 1] >= 0xDC00 && u[n - 1] < 0xE000) ? 2 : 1;
    return replaceCharactersInRange(n - cut, cut, "");
}

// Same order as the field's: permission, first responder, flag, keyboard, did-begin. Here no text
// is cleared and no control events are sent.
bool TextView::becomeFirstResponder() {
    if (isFirstResponder()) return true;
    if (!canBecomeFirstResponder()) return false;
    if (textDelegate) {
        auto ok = textDelegate->textViewShouldBeginEditing(this);
        if (ok && !*ok) return false;
    }
    if (!ScrollView::becomeFirstResponder()) return false;
    editing_ = true;
    PostKeyboard(true);
    if (textDelegate) textDelegate->textViewDidBeginEditing(this);
    return true;
}

bool TextView::resignFirstResponder() {
    if (!isFirstResponder()) return true;
    if (textDelegate) {
        auto ok = textDelegate->textViewShouldEndEditing(this);
        if (ok && !*ok) return false;
    }
    ScrollView::resignFirstResponder();
    editing_ = false;
    PostKeyboard(false);
    if (textDelegate) textDelegate->textViewDidEndEditing(this);
    return true;
}

void TextView::touchesEnded(const TouchSet&) {
    if (editable) becomeFirstResponder();
}

void TextView::drawRect(gfx::BitmapContext& ctx, const Rect&) {
    if (text_.empty()) return;
    gfx::TextStyle style;
    style.font = font;
    style.color = textColor;
    style.alignment = textAlignment;
    style.lineBreak = LineBreakMode::WordWrap;
    style.numberOfLines = 0;
    const Size b = bounds().size;
    // Margins of 8 on each side narrow the wrapping width by 16. The box is made far taller than
    // the content so that its height does not cut off long text.
    ctx.DrawText(
        secureTextEntry ? std::string(Utf16Length(text_), '*') : text_,
        Rect(8, 8, std::max(0.0, b.width - 16), std::max(b.height, contentSize().height) + 1e4),
        style);
}

// ---- SearchBar ----

SearchBar::SearchBar() {
    setFrame(Rect(0, 0, 320, 44));
    field_ = std::make_shared<TextField>();
    field_->borderStyle = TextBorderStyle::RoundedRect;
    field_->font = Font::System(14);
    field_->returnKeyType = ReturnKeyType::Search;
    field_->delegate = this;
    std::weak_ptr<TextField> weak = field_;
    // Listens to the changed event rather than to should-change, so the delegate receives the text
    // after the edit.
    field_->addTarget(
        this,
        [this](Control*) {
            if (delegate) delegate->searchBarTextDidChange(this, field_->text());
        },
        ControlEventEditingChanged);
    addSubview(field_);
}

SearchBar::SearchBar(const Rect& frame) : SearchBar() {
    setFrame(frame);
}

// Without a delegate the answer is nullopt, which the field takes as permission.
std::optional<bool> SearchBar::textFieldShouldBeginEditing(TextField*) {
    return delegate ? delegate->searchBarShouldBeginEditing(this) : std::nullopt;
}
void SearchBar::textFieldDidBeginEditing(TextField*) {
    if (delegate) delegate->searchBarTextDidBeginEditing(this);
}
void SearchBar::textFieldDidEndEditing(TextField*) {
    if (delegate) delegate->searchBarTextDidEndEditing(this);
}
std::optional<bool> SearchBar::textFieldShouldReturn(TextField*) {
    if (delegate) delegate->searchBarSearchButtonClicked(this);
    // False makes the field's pressReturn stop before its end-on-exit event. The bar does not
    // resign here, so the keyboard stays up unless the delegate ends the editing.
    return false;
}

void SearchBar::pressSearch() {
    // Takes the same path as the return key, so the delegate hears of both through
    // textFieldShouldReturn.
    field_->pressReturn();
}
void SearchBar::pressCancel() {
    if (delegate) delegate->searchBarCancelButtonClicked(this);
}

void SearchBar::layoutSubviews() {
    const Size s = bounds().size;
    double right = showsCancelButton ? 70 : 0;
    // In a bar of 320 by 44 the field sits at y 7 and is 304 wide, or 234 when 70 is kept free for
    // the cancel button.
    field_->setFrame(Rect(8, (s.height - 30) / 2, std::max(0.0, s.width - 16 - right), 30));
}

void SearchBar::drawRect(gfx::BitmapContext& ctx, const Rect&) {
    ctx.SetFillColor(Color::RGBA(0.8, 0.82, 0.85));
    ctx.FillRect(Rect(Point{}, bounds().size));
}

}  // namespace ui
