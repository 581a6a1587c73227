#include "room/views/MarqueeLabel.h"

#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Text.h"

namespace room {

MarqueeLabel::MarqueeLabel(const ui::Rect& frame) : ui::View(frame) {
    setClipsToBounds(true);
    setBackgroundColor(ui::Color::Clear());
    label_ = std::make_shared<TextLineView>(ui::Rect(0, 0, frame.size.width, frame.size.height));
    addSubview(label_);
}

MarqueeLabel::~MarqueeLabel() {
    ++generation_;
}

void MarqueeLabel::setText(std::string_view text) {
    std::string shown = ShownLine(text, font);
    // The same text again keeps its pass where it is.
    if (shown == text_) return;
    text_ = std::move(shown);
    restart();
}

void MarqueeLabel::restart() {
    ++generation_;
    // A new line in place of the old: taking the old one away ends its
    // animation and the animation's timer, so the new text starts still at
    // x 0 however far the old pass had come, and texts that keep coming
    // leave no timers behind.
    label_->removeFromSuperview();
    label_ =
        std::make_shared<TextLineView>(ui::Rect(0, 0, bounds().size.width, bounds().size.height));
    addSubview(label_);
    label_->font = font;
    label_->textColor = textColor;
    label_->setNeedsDisplay();
    textWidth_ = gfx::MeasureText(text_, font).width;
    const double h = bounds().size.height;
    if (textWidth_ <= bounds().size.width) {
        label_->text = text_;
        label_->setFrame(ui::Rect(0, 0, bounds().size.width, h));
        return;
    }
    // The text, the gap and the text again: one pass moves by text + gap.
    passWidth_ = gfx::MeasureText(text_ + continuousMarqueeExtraBuffer, font).width;
    label_->text = text_ + continuousMarqueeExtraBuffer + text_;
    label_->setFrame(ui::Rect(0, 0, passWidth_ + textWidth_ + 4, h));
    pass(generation_);
}

void MarqueeLabel::pass(unsigned generation) {
    std::weak_ptr<ui::View> weak = weak_from_this();
    const double h = bounds().size.height;
    const double width = label_->frame().size.width;
    label_->setFrame(ui::Rect(0, 0, width, h));
    auto label = label_;
    const double to = -passWidth_;
    ui::View::animate(
        passWidth_ / rate, [label, to, width, h] { label->setFrame(ui::Rect(to, 0, width, h)); },
        [weak, generation](bool) {
            auto self = std::static_pointer_cast<MarqueeLabel>(weak.lock());
            if (self && self->generation_ == generation) self->pass(generation);
        },
        animationDelay, ui::AnimationOptionCurveLinear);
}

}  // namespace room
