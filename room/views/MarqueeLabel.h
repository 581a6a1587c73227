#pragma once
// A one-line label that scrolls its text when it does not fit: continuously,
// the text repeated after a gap, a pause between passes, at a fixed rate. The
// text is cut as every sliding line's is, and the moving line is drawn once.

#include <memory>
#include <string>
#include <string_view>

#include "platform/ui/Controls.h"
#include "room/views/LineViews.h"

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

    // The text shown: the one given, cut to one line.
    const std::string& text() const { return text_; }
    // Replaces the text and starts over, still at x 0 for the pause; the
    // same text again changes nothing.
    void setText(std::string_view text);
    // The inner line that moves (its x is the scroll position).
    TextLineView* movingLabel() const { return label_.get(); }

  private:
    void restart();
    void pass(unsigned generation);

    std::string text_;
    std::shared_ptr<TextLineView> label_;
    double textWidth_ = 0, passWidth_ = 0;
    unsigned generation_ = 0;
};

}  // namespace room
