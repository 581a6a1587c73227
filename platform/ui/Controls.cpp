/*
 * Turns touches into control events for registered callbacks, and lays out and draws labels, image
 * views, buttons, spinners, progress bars and page dots. Control's touch handlers update the
 * tracking and highlight flags first and send events afterwards, so actions see the new state.
 * Each flag setter calls the stateChanged hook, which Button uses to pick the title, colour and
 * image for the current state bits and push them into its two subviews. Label, ImageView and
 * Button pair drawRect, which records which routine drew, with contentSignature, which combines
 * what that routine painted from and answers unknown when another routine drew last.
 */
#include "platform/ui/Controls.h"

#include <algorithm>
#include <cmath>

namespace ui {

// ---- Control ----

void Control::addTarget(const void* target, Action action, unsigned events) {
    // An empty action or an empty event mask is dropped. Entries are not merged, so adding the
    // same target twice makes it fire twice.
    if (action && events) targets_.push_back({target, std::move(action), events});
}

void Control::removeTarget(const void* target, unsigned events) {
    // Only the given bits are cleared. An entry added for touch down and touch up inside keeps the
    // second when the first is removed, and it is erased once no bits remain.
    for (auto& t : targets_)
        if (!target || t.target == target) t.events &= ~events;
    targets_.erase(
        std::remove_if(targets_.begin(), targets_.end(), [](auto& t) { return t.events == 0; }),
        targets_.end());
}

void Control::sendActionsForControlEvents(unsigned events) {
    // Keep the control alive and iterate a copy: an action may remove targets or the control.
    auto keep = weak_from_this().lock();
    // The copy also means that a target removed by an earlier action still runs in this round. The
    // lock above yields nothing for a control that no shared_ptr owns; such a control has to
    // outlive the loop by other means.
    auto copy = targets_;
    for (auto& t : copy)
        if (t.events & events) t.action(this);
}

size_t Control::targetCount(unsigned events) const {
    // Counts entries rather than distinct targets; sharing one bit with the mask is enough.
    return std::count_if(targets_.begin(), targets_.end(),
                         [events](auto& t) { return t.events & events; });
}

bool Control::hasTarget(const void* target, unsigned events) const {
    // Here nullptr matches only entries registered with nullptr, unlike in removeTarget, where it
    // matches every entry.
    return std::any_of(targets_.begin(), targets_.end(),
                       [&](auto& t) { return t.target == target && (t.events & events); });
}

void Control::setEnabled(bool e) {
    // The hook runs even when the value does not change, so a Button refreshes on each call.
    enabled_ = e;
    stateChanged();
}
void Control::setSelected(bool s) {
    selected_ = s;
    stateChanged();
}
void Control::setHighlighted(bool h) {
    highlighted_ = h;
    stateChanged();
}

unsigned Control::state() const {
    // The bits add up: a control both highlighted and selected reports the two together, and
    // Button's lookup has to resolve such mixes.
    unsigned s = ControlStateNormal;
    if (highlighted_) s |= ControlStateHighlighted;
    if (!enabled_) s |= ControlStateDisabled;
    if (selected_) s |= ControlStateSelected;
    return s;
}

View* Control::hitTest(Point p) {
    // Answering before View::hitTest keeps the touch from anything that search would have found
    // under a disabled control too.
    if (!enabled_) return nullptr;
    return View::hitTest(p);
}

void Control::touchesBegan(const TouchSet& t) {
    if (!enabled_ || t.empty()) return;
    tracking_ = true;
    // A touch starts inside by definition, so the first move beyond the edge counts as an exit.
    inside_ = true;
    setHighlighted(true);
    sendActionsForControlEvents(t[0]->tapCount > 1
                                    ? ControlEventTouchDown | ControlEventTouchDownRepeat
                                    : ControlEventTouchDown);
}

void Control::touchesMoved(const TouchSet& t) {
    // Tests tracking_ and not enabled_, so a touch that began before the control was disabled is
    // still followed to its end.
    if (!tracking_ || t.empty()) return;
    bool inside = pointInside(t[0]->locationInView(this));
    unsigned ev = inside ? ControlEventTouchDragInside : ControlEventTouchDragOutside;
    // Enter and exit are added only on a crossing. Dragging out sends outside plus exit; the next
    // move out there sends outside alone.
    if (inside != inside_) ev |= inside ? ControlEventTouchDragEnter : ControlEventTouchDragExit;
    inside_ = inside;
    setHighlighted(inside);
    sendActionsForControlEvents(ev);
}

void Control::touchesEnded(const TouchSet& t) {
    if (!tracking_ || t.empty()) return;
    // Cleared before any action runs, so a cancel or a second end arriving from inside an action
    // finds nothing to finish.
    tracking_ = false;
    setHighlighted(false);
    // Tested afresh instead of reusing inside_, because the finger may lift at a point that no
    // move reported.
    bool inside = pointInside(t[0]->locationInView(this));
    sendActionsForControlEvents(inside ? ControlEventTouchUpInside : ControlEventTouchUpOutside);
}

void Control::touchesCancelled(const TouchSet&) {
    // A cancel without a tracked touch sends nothing, so a touch that has already ended is not
    // reported twice.
    if (!tracking_) return;
    tracking_ = false;
    setHighlighted(false);
    sendActionsForControlEvents(ControlEventTouchCancel);
}

// ---- Label ----

Label::Label() {
    setUserInteractionEnabled(false);
}
Label::Label(const Rect& frame) : Label() {
    setFrame(frame);
}

void Label::setText(const std::string& t) {
    text_ = t;
    setNeedsDisplay();
}
void Label::setFont(const Font& f) {
    font_ = f;
    setNeedsDisplay();
}

Size Label::sizeThatFits(Size s) const {
    // A one-line label passes width 0 and ignores the offered width; with any other line count the
    // text is measured within s.width.
    double width = lines_ == 1 ? 0 : s.width;
    // The truncating modes are measured as word wrap; only character wrapping changes where lines
    // break here.
    return gfx::MeasureText(text_, font_, width,
                            lineBreak_ == LineBreakMode::CharacterWrap
                                ? LineBreakMode::CharacterWrap
                                : LineBreakMode::WordWrap,
                            lines_);
}

namespace {
// Only the addresses matter, as tags for noteDrawnBy. The values are never read, but these must
// stay three separate objects so that the tags differ.
const char kLabelDrawing = 0, kImageViewDrawing = 0, kButtonDrawing = 0;
}  // namespace

std::uint64_t Label::contentSignature() const {
    // When a subclass paints in its own drawRect, the fields below no longer describe the pixels,
    // so no signature is given.
    if (lastDrawnBy() != &kLabelDrawing) return kUnknownContent;
    LookSignature s;
    // Whatever drawRect reads from the label's own fields has to appear here. The colour and
    // alignment setters only store their value, and this signature is where such a change shows.
    s << text_ << font_.family << font_.size << font_.bold << textColor_ << highlightedTextColor_
      << highlighted_ << enabled_ << alignment_ << lineBreak_ << lines_ << adjustsFontSizeToFitWidth
      << minimumFontSize << shadowColor << shadowOffset;
    return s.value();
}

void Label::drawRect(gfx::BitmapContext& ctx, const Rect&) {
    // Noted before the early return, so that an empty label still has a known signature.
    noteDrawnBy(&kLabelDrawing);
    if (text_.empty()) return;
    const Rect b(Point{}, bounds().size);
    gfx::TextStyle style;
    style.font = font_;
    // A clear highlighted colour stands for "none set" and leaves the normal colour in use.
    style.color =
        highlighted_ && !highlightedTextColor_.IsClear() ? highlightedTextColor_ : textColor_;
    // Applied after the highlight choice, so either colour is dimmed: alpha 1 becomes 0.5. The
    // shadow keeps its own alpha.
    if (!enabled_) style.color = style.color.WithAlpha(style.color.a * 0.5);
    style.alignment = alignment_;
    style.lineBreak = lineBreak_;
    style.numberOfLines = lines_;
    Size used = gfx::MeasureText(text_, font_, b.Width(),
                                 lines_ == 1 ? lineBreak_ : LineBreakMode::WordWrap, lines_);
    // The height used for centring never exceeds the label, so tall text starts at the top edge
    // instead of above it. Text 18 high in a label 40 high starts at y = 11.
    double h = std::min(used.height, b.Height());
    // Several lines end at the label's bottom edge (truncated there); one line
    // is never cut by a label a little too short for it.
    double boxHeight = used.height;
    if (lines_ != 1)
        boxHeight = std::max(
            h, gfx::MeasureText(text_, font_, b.Width(), LineBreakMode::WordWrap, 1).height);
    // Text sits centred vertically in the label.
    const Rect at(0, std::floor((b.Height() - h) / 2), b.Width(), boxHeight);
    // Drawn first, so that the text lies over its shadow.
    if (!shadowColor.IsClear()) {
        // A label's shadow is the text again, unblurred, moved by the offset.
        gfx::TextStyle shadow = style;
        shadow.color = shadowColor;
        ctx.DrawText(text_, at.Offset(shadowOffset.width, shadowOffset.height), shadow);
    }
    ctx.DrawText(text_, at, style);
}

// ---- ImageView ----

ImageView::ImageView() {
    setUserInteractionEnabled(false);
}
ImageView::ImageView(const Rect& frame) : ImageView() {
    setFrame(frame);
}
ImageView::ImageView(ImagePtr image) : ImageView() {
    // The size has to be read before the move below empties the pointer. A null image leaves the
    // frame as it was.
    if (image) setFrame(Rect(Point{}, image->PointSize()));
    image_ = std::move(image);
}

Size ImageView::sizeThatFits(Size s) const {
    // Without an image there is no natural size, so the offered one is returned.
    return image_ ? image_->PointSize() : s;
}

// The result may reach beyond b, so callers clip. A 200x100 image in a 100x100 box at the origin
// gives k = 0.5 and (0, 25, 100, 50) for aspect fit, but k = 1 and (-50, 0, 200, 100) for aspect
// fill.
Rect RectForContentMode(ContentMode mode, Size is, const Rect& b) {
    double x = b.X(), y = b.Y(), w = b.Width(), h = b.Height();
    switch (mode) {
        case ContentMode::ScaleToFill:
        case ContentMode::Redraw:
            return b;
        case ContentMode::ScaleAspectFit:
        case ContentMode::ScaleAspectFill: {
            // An image with no area would divide by zero below.
            if (is.width <= 0 || is.height <= 0) return b;
            double k = mode == ContentMode::ScaleAspectFit ? std::min(w / is.width, h / is.height)
                                                           : std::max(w / is.width, h / is.height);
            double dw = is.width * k, dh = is.height * k;
            return Rect(x + (w - dw) / 2, y + (h - dh) / 2, dw, dh);
        }
        // From here on the image keeps its point size and only its position changes; one 120 wide
        // centred in 100 starts at -10.
        case ContentMode::Center:
            return Rect(x + (w - is.width) / 2, y + (h - is.height) / 2, is.width, is.height);
        case ContentMode::Top:
            return Rect(x + (w - is.width) / 2, y, is.width, is.height);
        case ContentMode::Bottom:
            return Rect(x + (w - is.width) / 2, y + h - is.height, is.width, is.height);
        case ContentMode::Left:
            return Rect(x, y + (h - is.height) / 2, is.width, is.height);
        case ContentMode::Right:
            return Rect(x + w - is.width, y + (h - is.height) / 2, is.width, is.height);
        case ContentMode::TopLeft:
            return Rect(x, y, is.width, is.height);
        case ContentMode::TopRight:
            return Rect(x + w - is.width, y, is.width, is.height);
        case ContentMode::BottomLeft:
            return Rect(x, y + h - is.height, is.width, is.height);
        case ContentMode::BottomRight:
            return Rect(x + w - is.width, y + h - is.height, is.width, is.height);
    }
    return b;
}

std::uint64_t ImageView::contentSignature() const {
    // The signature does not cover animation frames, so an animating view reports unknown.
    if (lastDrawnBy() != &kImageViewDrawing || animating_) return kUnknownContent;
    // Must make the same choice as drawRect does when not animating, or the signature would
    // describe a different picture.
    const ImagePtr& img = (highlighted_ && highlightedImage_) ? highlightedImage_ : image_;
    LookSignature s;
    s << img;
    return s.value();
}

void ImageView::drawRect(gfx::BitmapContext& ctx, const Rect&) {
    noteDrawnBy(&kImageViewDrawing);
    // While animating, the first frame is shown. The empty check matters because animationImages
    // is public and may be emptied after startAnimating.
    const ImagePtr& img = animating_ && !animationImages.empty() ? animationImages.front()
                          : (highlighted_ && highlightedImage_)  ? highlightedImage_
                                                                 : image_;
    if (!img) return;
    const Rect b(Point{}, bounds().size);
    ctx.Save();
    // Aspect fill and the unscaled modes can exceed the bounds. Save and Restore confine the clip
    // to this call.
    ctx.ClipToRect(b);
    ctx.DrawImage(*img, RectForContentMode(contentMode(), img->PointSize(), b));
    ctx.Restore();
}

// ---- Button ----

Button::Button(ButtonType type) : type_(type) {
    titleLabel_ = std::make_shared<Label>();
    titleLabel_->setFont(Font::BoldSystem(15));
    titleLabel_->setTextAlignment(TextAlignment::Center);
    titleLabel_->setLineBreakMode(LineBreakMode::TruncateMiddle);
    // Both subviews stay hidden until refresh finds something for them to show.
    titleLabel_->setHidden(true);
    imageView_ = std::make_shared<ImageView>();
    imageView_->setHidden(true);
    // Written straight into the map, so lookup finds a normal colour for every state that has none
    // of its own.
    titleColors_[ControlStateNormal] =
        type == ButtonType::RoundedRect ? Color::RGBA(0.2, 0.3, 0.5) : Color::White();
    addSubview(imageView_);
    addSubview(titleLabel_);
}

Button::Button(const Rect& frame, ButtonType type) : Button(type) {
    setFrame(frame);
}

// Ownership by a shared_ptr is what lets sendActionsForControlEvents keep the button alive while
// its actions run.
std::shared_ptr<Button> Button::buttonWithType(ButtonType type) {
    return std::make_shared<Button>(type);
}

// Disabled wins over selected, and selected over highlighted. For disabled plus selected with
// values only for selected and normal, the exact match and disabled both miss and the selected
// value is returned. A value stored under a combination is found only by exactly that combination.
template <typename T>
std::optional<T> Button::lookup(const std::map<unsigned, T>& m, unsigned state) {
    auto it = m.find(state);
    if (it != m.end()) return it->second;
    // Combined states fall back to a single state they contain, then to normal.
    for (unsigned s : {ControlStateDisabled, ControlStateSelected, ControlStateHighlighted})
        if ((state & s) && (it = m.find(s)) != m.end()) return it->second;
    it = m.find(ControlStateNormal);
    if (it != m.end()) return it->second;
    return std::nullopt;
}

void Button::setTitle(std::optional<std::string> title, unsigned state) {
    // Storing nullopt still makes an entry, so that state shows no title instead of falling back
    // to the normal one.
    titles_[state] = std::move(title);
    refresh();
}
std::optional<std::string> Button::titleForState(unsigned state) const {
    // There are two layers of optional: the outer is empty when no entry was found, the inner when
    // the entry says "no title".
    auto t = lookup(titles_, state);
    return t ? *t : std::nullopt;
}
std::optional<std::string> Button::currentTitle() const {
    return titleForState(state());
}

void Button::setTitleColor(const Color& c, unsigned state) {
    titleColors_[state] = c;
    refresh();
}
Color Button::titleColorForState(unsigned state) const {
    return lookup(titleColors_, state).value_or(Color::White());
}
Color Button::currentTitleColor() const {
    return titleColorForState(state());
}

void Button::setImage(ImagePtr img, unsigned state) {
    // A null image is an entry as well and hides the normal image in that state.
    images_[state] = std::move(img);
    refresh();
}
ImagePtr Button::imageForState(unsigned state) const {
    return lookup(images_, state).value_or(nullptr);
}
ImagePtr Button::currentImage() const {
    return imageForState(state());
}

void Button::setBackgroundImage(ImagePtr img, unsigned state) {
    backgrounds_[state] = std::move(img);
    refresh();
}
ImagePtr Button::backgroundImageForState(unsigned state) const {
    return lookup(backgrounds_, state).value_or(nullptr);
}
ImagePtr Button::currentBackgroundImage() const {
    return backgroundImageForState(state());
}

void Button::stateChanged() {
    refresh();
}

void Button::setContentEdgeInsets(const EdgeInsets& insets) {
    contentEdgeInsets_ = insets;
    setNeedsLayout();
}
void Button::setTitleEdgeInsets(const EdgeInsets& insets) {
    titleEdgeInsets_ = insets;
    setNeedsLayout();
}
void Button::setImageEdgeInsets(const EdgeInsets& insets) {
    imageEdgeInsets_ = insets;
    setNeedsLayout();
}

// Copies the values for the current state into the subviews. Text, colour or image set directly on
// them last only until the next refresh; the font is left alone.
void Button::refresh() {
    auto title = currentTitle();
    titleLabel_->setText(title.value_or(""));
    titleLabel_->setHidden(!title || title->empty());
    titleLabel_->setTextColor(currentTitleColor());
    ImagePtr img = currentImage();
    imageView_->setImage(img);
    imageView_->setHidden(!img);
    // Now for whoever reads the frames at once, and again at the next layout
    // pass, which may come after an earlier pass already cleared the mark.
    layoutSubviews();
    setNeedsLayout();
}

// Places image and title side by side as one group. With 100 of content width, an image 20 wide
// and a title 40 wide, the group starts at x = 20 and the title at 40, before their own insets.
void Button::layoutSubviews() {
    Rect content = Rect(Point{}, bounds().size).Inset(contentEdgeInsets_);
    ImagePtr img = currentImage();
    Size is = img ? img->PointSize() : Size{};
    // An image larger than its room shrinks to fit it, keeping its shape.
    const Rect room = content.Inset(imageEdgeInsets_);
    // Either side being too large is enough; the smaller ratio then scales both. A 40x20 image in
    // a 20x20 room becomes 20x10.
    const bool shrunk = is.width > room.Width() || is.height > room.Height();
    if (shrunk) {
        // The tiny divisor covers an image with one zero side, and the outer max covers insets
        // that leave a negative room.
        const double k = std::max(0.0, std::min(room.Width() / std::max(is.width, 1e-9),
                                                room.Height() / std::max(is.height, 1e-9)));
        is = Size{is.width * k, is.height * k};
    }
    Size ts = titleLabel_->text().empty()
                  ? Size{}
                  : gfx::MeasureText(titleLabel_->text(), titleLabel_->font());
    // The image takes its width first and the title gets the rest: with 100 of content, an image
    // of 70 leaves a title of 50 only 30.
    ts.width = std::min(ts.width, std::max(0.0, content.Width() - is.width));
    double total = is.width + ts.width;
    double x0 = content.X() + (content.Width() - total) / 2;
    if (contentHorizontalAlignment == HorizontalAlignment::Left) x0 = content.X();
    if (contentHorizontalAlignment == HorizontalAlignment::Right) x0 = content.MaxX() - total;
    // Image and title are aligned separately by their own heights: 20 and 10 high in 30 of centred
    // content, they start at y = 5 and y = 10.
    auto vy = [&](double h) {
        if (contentVerticalAlignment == VerticalAlignment::Top) return content.Y();
        if (contentVerticalAlignment == VerticalAlignment::Bottom) return content.MaxY() - h;
        return content.Y() + (content.Height() - h) / 2;
    };
    const Rect imageFrame(x0, vy(is.height), is.width, is.height);
    // The shift is half the difference because that is how far uneven insets move the centre of
    // the room: left 10 and right 4 move the image 3 to the right.
    if (shrunk) {
        // Already inside the insets: they only shift it.
        imageView_->setFrame(
            imageFrame.Offset((imageEdgeInsets_.left - imageEdgeInsets_.right) / 2,
                              (imageEdgeInsets_.top - imageEdgeInsets_.bottom) / 2));
    } else {
        imageView_->setFrame(imageFrame.Inset(imageEdgeInsets_));
    }
    titleLabel_->setFrame(
        Rect(x0 + is.width, vy(ts.height), ts.width, ts.height).Inset(titleEdgeInsets_));
}

// Ignores the offered size, and counts the content insets but not those of title or image. An
// image 20x20, a title 60x18 and insets of 5 all round give 90x30; a background 100x28 raises that
// to 100x30.
Size Button::sizeThatFits(Size) const {
    ImagePtr img = currentImage(), bg = currentBackgroundImage();
    Size is = img ? img->PointSize() : Size{};
    Size ts = titleLabel_->text().empty()
                  ? Size{}
                  : gfx::MeasureText(titleLabel_->text(), titleLabel_->font());
    Size s{is.width + ts.width + contentEdgeInsets_.left + contentEdgeInsets_.right,
           std::max(is.height, ts.height) + contentEdgeInsets_.top + contentEdgeInsets_.bottom};
    if (bg)
        s = {std::max(s.width, bg->PointSize().width), std::max(s.height, bg->PointSize().height)};
    return s;
}

std::uint64_t Button::contentSignature() const {
    if (lastDrawnBy() != &kButtonDrawing) return kUnknownContent;
    LookSignature s;
    // Only what this view paints itself belongs here; title and image are drawn by the subviews.
    s << currentBackgroundImage() << type_ << isHighlighted();
    return s.value();
}

void Button::drawRect(gfx::BitmapContext& ctx, const Rect&) {
    noteDrawnBy(&kButtonDrawing);
    const Rect b(Point{}, bounds().size);
    // A background image is stretched over the whole bounds and replaces the rounded shape.
    // Without one, the other button types paint nothing here.
    if (ImagePtr bg = currentBackgroundImage()) {
        ctx.DrawImage(*bg, b);
    } else if (type_ == ButtonType::RoundedRect) {
        ctx.SetFillColor(isHighlighted() ? Color::RGBA(0.3, 0.5, 0.9) : Color::White());
        ctx.BeginPath();
        // The half-unit inset keeps the outer half of the 1-wide border within the bounds.
        ctx.AddRoundedRect(b.Inset(0.5, 0.5), 8);
        ctx.FillPath();
        ctx.SetStrokeColor(Color::Gray());
        ctx.SetLineWidth(1);
        ctx.BeginPath();
        ctx.AddRoundedRect(b.Inset(0.5, 0.5), 8);
        ctx.StrokePath();
    }
}

// ---- ActivityIndicatorView ----

ActivityIndicatorView::ActivityIndicatorView(Style s) : style(s) {
    double side = s == Style::WhiteLarge ? 37 : 20;
    setFrame(Rect(0, 0, side, side));
    if (s == Style::Gray) color = Color::Gray();
    // Matches the initial state: not animating, with hidesWhenStopped_ on.
    setHidden(true);
    setUserInteractionEnabled(false);
}
void ActivityIndicatorView::startAnimating() {
    animating_ = true;
    setHidden(false);
}
void ActivityIndicatorView::stopAnimating() {
    animating_ = false;
    if (hidesWhenStopped_) setHidden(true);
}
void ActivityIndicatorView::setHidesWhenStopped(bool h) {
    hidesWhenStopped_ = h;
    // While animating, the new setting waits for stopAnimating. When stopped it applies at once,
    // so passing false reveals the resting spinner.
    if (!animating_) setHidden(h);
}
void ActivityIndicatorView::drawRect(gfx::BitmapContext& ctx, const Rect&) {
    const Rect b(Point{}, bounds().size);
    // Half the shorter side, so the spokes fit a frame that is not square. At 20x20 r is 10, each
    // spoke runs from 4.5 to 9.5 from the centre, and the line is 2 wide.
    const double r = std::min(b.Width(), b.Height()) / 2;
    ctx.SetLineWidth(std::max(2.0, r / 5));
    for (int i = 0; i < 12; ++i) {
        double a = i * M_PI / 6;
        // Opacity rises with the index, from 0.25 on the first of the twelve spokes to 1 on the
        // last.
        ctx.SetStrokeColor(color.WithAlpha(0.25 + 0.75 * i / 11.0));
        ctx.StrokeLine({b.MidX() + std::cos(a) * r * 0.45, b.MidY() + std::sin(a) * r * 0.45},
                       {b.MidX() + std::cos(a) * r * 0.95, b.MidY() + std::sin(a) * r * 0.95});
    }
}

// ---- ProgressBar ----

ProgressBar::ProgressBar(Style s) : style(s) {
    setFrame(Rect(0, 0, 150, 9));
}
void ProgressBar::setProgress(double p, bool) {
    // NaN is tested first because std::clamp would hand it back unchanged, and the fill width
    // would become NaN too.
    progress_ = std::isnan(p) ? 0 : std::clamp(p, 0.0, 1.0);
}
void ProgressBar::drawRect(gfx::BitmapContext& ctx, const Rect&) {
    const Rect b(Point{}, bounds().size);
    double r = b.Height() / 2;
    ctx.SetFillColor(trackTintColor);
    ctx.BeginPath();
    ctx.AddRoundedRect(b, r);
    ctx.FillPath();
    ctx.SetFillColor(progressTintColor);
    ctx.BeginPath();
    // Laid over the track from the left edge: progress 0.5 on a bar 150 wide fills 75.
    ctx.AddRoundedRect(Rect(0, 0, b.Width() * progress_, b.Height()), r);
    ctx.FillPath();
}

// ---- PageControl ----

void PageControl::setNumberOfPages(int n) {
    pages_ = std::max(0, n);
    // Clamps the current page again for the new count: on page 4 of 5, shrinking to 3 pages moves
    // it to page 2.
    setCurrentPage(current_);
}
void PageControl::setCurrentPage(int p) {
    // With no pages the upper bound would be -1, below the lower one, which std::clamp does not
    // allow.
    current_ = pages_ > 0 ? std::clamp(p, 0, pages_ - 1) : 0;
}

void PageControl::touchesEnded(const TouchSet& t) {
    // The base class is still called for a disabled control, so that a touch it was tracking gets
    // finished.
    if (!isEnabled() || t.empty()) return Control::touchesEnded(t);
    int before = current_;
    Point p = t[0]->locationInView(this);
    // The left half goes back a page and the right half forward. This comes before the base call
    // so that touch-up actions already see the new page.
    setCurrentPage(current_ + (p.x < bounds().size.width / 2 ? -1 : 1));
    Control::touchesEnded(t);
    // At the first or last page the clamp may leave the page as it was, and then no value change
    // is sent.
    if (current_ != before) sendActionsForControlEvents(ControlEventValueChanged);
}

void PageControl::drawRect(gfx::BitmapContext& ctx, const Rect&) {
    if (pages_ == 0 || (hidesForSinglePage && pages_ == 1)) return;
    const double step = 16, d = 7;
    // Each dot is centred in a slot 16 wide. Three pages in a width of 100 start at 26 + 4.5, so
    // the dots lie at x = 30.5, 46.5 and 62.5.
    double x = (bounds().size.width - step * pages_) / 2 + (step - d) / 2;
    double y = (bounds().size.height - d) / 2;
    for (int i = 0; i < pages_; ++i, x += step) {
        // Chosen per dot, so setting just one of the two images leaves the other kind as circles.
        // An image is centred on the circle's place whatever its size.
        const ImagePtr& img = i == current_ ? currentDotImage : dotImage;
        if (img) {
            Size s = img->PointSize();
            ctx.DrawImage(*img,
                          Rect(x + (d - s.width) / 2, y + (d - s.height) / 2, s.width, s.height));
            continue;
        }
        ctx.SetFillColor(i == current_ ? currentPageIndicatorTintColor : pageIndicatorTintColor);
        ctx.FillEllipse(Rect(x, y, d, d));
    }
}

}  // namespace ui
