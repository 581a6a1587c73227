#pragma once
// The room's one-line views: the still gift and award lines of the marquee,
// and the three lines that cross the right pane (award, song or dare
// accepted, flying message). Each draws its segments from its properties;
// setting a property does not redraw, the owner marks the view after adding it.
// Their content signatures cover those properties, so a line that only moves
// is not measured again.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Controls.h"
#include "service/GiftInfo.h"
#include "service/UserInfo.h"

namespace room {

// Pink of the still lines' names and figures, magenta of the moving lines'.
ui::Color LinePink();
ui::Color LineMagenta();

class GiftMsgView : public ui::View {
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
};

class AwardMsgView : public ui::View {
  public:
    explicit AwardMsgView(const ui::Rect& frame = {});
    int fontSize = 0;
    std::shared_ptr<service::AwardInfo> awardInfo;
    void drawRect(gfx::BitmapContext& ctx, const ui::Rect& rect) override;
    std::uint64_t contentSignature() const override;
};

class MovingAwardView : public ui::View {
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
};

class MovingVODView : public ui::View {
  public:
    explicit MovingVODView(const ui::Rect& frame = {});
    int fontSize = 15;
    bool isMaoXian = false;
    std::optional<std::string> from;
    std::optional<std::string> song;
    static std::string Text(const std::string& from, const std::string& song, bool isMaoXian);
    void drawRect(gfx::BitmapContext& ctx, const ui::Rect& rect) override;
    std::uint64_t contentSignature() const override;
};

class MovingFlyMsgView : public ui::View {
  public:
    explicit MovingFlyMsgView(const ui::Rect& frame = {});
    int fontSize = 15;
    std::optional<std::string> content;
    void drawRect(gfx::BitmapContext& ctx, const ui::Rect& rect) override;
    std::uint64_t contentSignature() const override;
};

// Puts a line at the pane's right edge and moves it linearly to x = -w at 60
// points a second; it leaves the pane when it arrives.
void StartMovingLine(const std::shared_ptr<ui::View>& line, ui::View* pane, double w, double y,
                     double frameWidth, double frameHeight);

}  // namespace room
