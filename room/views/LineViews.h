#pragma once
// The room's one-line views: the still gift and award lines of the marquee,
// and the three lines that cross the right pane (award, song or dare
// accepted, flying message). Each draws its segments from its properties;
// setting a property does not redraw, the owner marks the view after adding it.
// Their content signatures cover those properties, so a line that only moves
// is not measured again; and each keeps its drawing as a picture, which a
// line that only moves copies instead of drawing again.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ui/Controls.h"
#include "platform/ui/KeptDrawing.h"
#include "service/GiftInfo.h"
#include "service/UserInfo.h"

namespace room {

// Pink of the still lines' names and figures, magenta of the moving lines'.
// The still lines cross the room's dark marquee strip, where this pink reads
// better than a darker one.
ui::Color LinePink();
ui::Color LineMagenta();

// A line view: its drawing is kept while what it shows stays the same.
class LineView : public ui::View {
  public:
    using ui::View::View;
    const ui::KeptDrawing& keptDrawing() const { return kept_; }
    // Times the line's segments were drawn, into its kept picture or not.
    int drawings() const { return drawings_; }

  protected:
    // Draws through the kept picture of the look `look`.
    void drawKept(gfx::BitmapContext& ctx, std::uint64_t look, const ui::KeptDrawing::Draw& draw);
    // What the line shows: equal looks draw the same picture.
    virtual std::uint64_t look() const = 0;

  private:
    ui::KeptDrawing kept_;
    int drawings_ = 0;
};

class GiftMsgView : public LineView {
  public:
    explicit GiftMsgView(const ui::Rect& frame = {});
    int fontSize = 0;
    std::optional<std::string> time;
    std::shared_ptr<service::AudienceInfo> from;
    std::optional<std::string> to;
    int count = 0;
    std::optional<std::string> unit;
    ui::ImagePtr image;
    // The icon's side in a line of this height: at most 35 points.
    static double IconSide(double height);
    void drawRect(gfx::BitmapContext& ctx, const ui::Rect& rect) override;
    std::uint64_t contentSignature() const override;

  protected:
    std::uint64_t look() const override;
};

class AwardMsgView : public LineView {
  public:
    explicit AwardMsgView(const ui::Rect& frame = {});
    int fontSize = 0;
    std::shared_ptr<service::AwardInfo> awardInfo;
    void drawRect(gfx::BitmapContext& ctx, const ui::Rect& rect) override;
    std::uint64_t contentSignature() const override;

  protected:
    std::uint64_t look() const override;
};

class MovingAwardView : public LineView {
  public:
    explicit MovingAwardView(const ui::Rect& frame = {});
    int fontSize = 15;
    std::shared_ptr<service::AwardInfo> awardInfo;
    // "恭喜…秀币" as measured for the line's width.
    static std::string Text(const service::AwardInfo& award);
    // The text in bold at the size, + 38 for a VIP or super VIP winner.
    static double LineWidth(const service::AwardInfo& award, int fontSize);
    void drawRect(gfx::BitmapContext& ctx, const ui::Rect& rect) override;
    std::uint64_t contentSignature() const override;

  protected:
    std::uint64_t look() const override;
};

class MovingVODView : public LineView {
  public:
    explicit MovingVODView(const ui::Rect& frame = {});
    int fontSize = 15;
    bool isMaoXian = false;
    std::optional<std::string> from;
    std::optional<std::string> song;
    static std::string Text(const std::string& from, const std::string& song, bool isMaoXian);
    void drawRect(gfx::BitmapContext& ctx, const ui::Rect& rect) override;
    std::uint64_t contentSignature() const override;

  protected:
    std::uint64_t look() const override;
};

class MovingFlyMsgView : public LineView {
  public:
    explicit MovingFlyMsgView(const ui::Rect& frame = {});
    int fontSize = 15;
    std::optional<std::string> content;
    void drawRect(gfx::BitmapContext& ctx, const ui::Rect& rect) override;
    std::uint64_t contentSignature() const override;

  protected:
    std::uint64_t look() const override;
};

// A line of plain text in one colour and font, drawn once through its kept
// drawing: the strips that slide outside text (the marquee's text items, the
// loudspeaker's messages, the room notice) show their texts in it, cut with
// ShownLine as a crossing line's are.
class TextLineView : public LineView {
  public:
    explicit TextLineView(const ui::Rect& frame = {});
    std::string text;
    ui::Font font = ui::Font::System(17);
    ui::Color textColor = ui::Color::Black();
    // The text, vertically centred at whole points, from x = 0.
    void drawRect(gfx::BitmapContext& ctx, const ui::Rect& rect) override;
    std::uint64_t contentSignature() const override;

  protected:
    std::uint64_t look() const override;
};

// What a crossing line carries of outside text: one line of at most
// kMaxLineCodePoints code points, measuring at most kMaxLineWidth points, so
// the recording its kept drawing holds is bounded (one line of at most a few
// hundred glyphs, drawn once for the text and 32 times for its glow), it is
// drawn once however long the text sent, and it crosses a pane in at most
// some 82 s. A 100-character message with two nicknames fits.
inline constexpr size_t kMaxLineCodePoints = 160;
inline constexpr double kMaxLineWidth = 4000;
inline constexpr const char* kLineCut = "…";
// The text on one line: line breaks and other control characters become
// spaces; past maxCodePoints it keeps its first maxCodePoints - 1 and ends in
// "…". Lays nothing out and reads no further than the cut, so a text of any
// length sent costs no more.
std::string OneLineText(std::string_view text, size_t maxCodePoints = kMaxLineCodePoints);
// The text cut further, ending in "…", until it measures at most maxWidth.
std::string CutToWidth(const std::string& text, const ui::Font& font, double maxWidth);
// Outside text as a sliding line shows it: one line (OneLineText), cut
// further to maxWidth in `font`. Reads no further than the cut.
std::string ShownLine(std::string_view text, const ui::Font& font, double maxWidth = kMaxLineWidth);
// A time sent in milliseconds since 1970 as local "HH:mm". A time that is not
// a number or lies past what the clock can show (beyond some 30 million
// years) shows as time 0, as a missing one does.
std::string LocalHHmm(double millis);
// A name on a line (a nickname, a gift's): at most this many code points.
inline constexpr size_t kMaxNameCodePoints = 40;
// An award as its lines show it: the winner's and the gift's names cut to
// kMaxNameCodePoints.
std::shared_ptr<service::AwardInfo> ShownAward(const service::AwardInfo& award);

// Puts a line at the pane's right edge and moves it linearly to x = -w at 60
// points a second; it leaves the pane when it arrives, then `arrived` runs
// (not for a line made to leave earlier, which is let go at once).
void StartMovingLine(const std::shared_ptr<ui::View>& line, ui::View* pane, double w, double y,
                     double frameWidth, double frameHeight,
                     std::function<void()> arrived = nullptr);

}  // namespace room
