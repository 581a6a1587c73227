#pragma once
// A one-line label that scrolls its text when it does not fit: continuously,
// the text repeated after a gap, a pause between passes, at a fixed rate.

#include <memory>
#include <string>

#include "platform/ui/Controls.h"

namespace room {

class MarqueeLabel : public ui::View {
  public:
    explicit MarqueeLabel(const ui::Rect& frame);
    ~MarqueeLabel() override;

    double rate = 60;  // points a second
    std::string continuousMarqueeExtraBuffer = std::string(25, ' ');
    double animationDelay = 5;  // the pause before every pass
    ui::Font font = ui::Font::System(15);
    ui::Color textColor = ui::Color::Black();

    const std::string& text() const { return text_; }
    // Replaces the text and starts over.
    void setText(const std::string& text);
    // The inner label that moves (its x is the scroll position).
    ui::Label* movingLabel() const { return label_.get(); }

  private:
    void restart();
    void pass(unsigned generation);

    std::string text_;
    std::shared_ptr<ui::Label> label_;
    double textWidth_ = 0, passWidth_ = 0;
    unsigned generation_ = 0;
};

}  // namespace room
