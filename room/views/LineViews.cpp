/*
 * Draws the room's one-line views, cuts outside text to size and starts the animation that carries
 * a line across a pane. Each drawRect notes its class's tag, stops if it has nothing to show, and
 * otherwise gives drawKept a signature of its properties and a callback that lays out the
 * segments. contentSignature reports the same signature, so look() has to follow whatever drawRect
 * reads. The text helpers build on each other: OneLineText bounds the length before CutToWidth
 * starts measuring.
 */
#include "room/views/LineViews.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <vector>

#include "platform/foundation/Log.h"
#include "platform/graphics/Text.h"
#include "room/views/LineSegments.h"

namespace room {

namespace {

constexpr double kPointsPerSecond = 60;

const ui::Color kYellowGlow = ui::Color::RGBA(1, 1, 0);
const ui::Color kGreenGlow = ui::Color::RGBA(0, 1, 0);

// Missing and empty text come out the same here; where they draw differently, look() signs
// has_value() as well.
std::string Or(const std::optional<std::string>& s) {
    return s.value_or("");
}

// What a line's segments show of a person: the name and the badge.
void SignLinePerson(ui::LookSignature& s, const service::AudienceInfo* who) {
    // The presence flag tells a missing person from one with an empty name and no badge.
    s << (who != nullptr);
    if (who) s << Or(who->nickname) << who->isSuperVip() << who->isVip();
}

// Covers what both award views draw. A field added to their drawRect must be added here too, or a
// change to it alone would leave the signature, and so the kept picture, as it was.
void SignLineAward(ui::LookSignature& s, const service::AwardInfo* a) {
    s << (a != nullptr);
    if (!a) return;
    s << Or(a->dateTime) << a->winType << a->count;
    SignLinePerson(s, a->audienceInfo.get());
    s << (a->giftInfo != nullptr);
    if (a->giftInfo) s << Or(a->giftInfo->catalogName) << Or(a->giftInfo->giftName);
}

// Tags of the lines' own drawings.
const char kGiftMsgDrawing = 0, kAwardMsgDrawing = 0, kMovingAwardDrawing = 0,
           kMovingVODDrawing = 0, kMovingFlyMsgDrawing = 0, kTextLineDrawing = 0;

// An award line's look.
std::uint64_t AwardLineLook(int fontSize, const service::AwardInfo* award) {
    ui::LookSignature s;
    s << fontSize;
    SignLineAward(s, award);
    return s.value();
}

}  // namespace

ui::Color LinePink() {
    return ui::Color::RGBA8(235, 44, 117);
}
ui::Color LineMagenta() {
    return ui::Color::RGBA8(255, 0, 153);
}

// The count goes up inside the callback, so it counts real drawings of the segments, not calls to
// drawKept. The size is passed next to the look, which is why the look() methods leave the bounds
// out.
void LineView::drawKept(gfx::BitmapContext& ctx, std::uint64_t look,
                        const ui::KeptDrawing::Draw& draw) {
    kept_.DrawInto(ctx, bounds().size, look, [this, &draw](gfx::BitmapContext& into) {
        ++drawings_;
        draw(into);
    });
}

// ---- GiftMsgView ----

GiftMsgView::GiftMsgView(const ui::Rect& frame) : LineView(frame) {
    setBackgroundColor(ui::Color::Clear());
}

// The height less 4 is cut to whole points, then capped: 30.5 gives 26, 50 gives 35.
double GiftMsgView::IconSide(double height) {
    return std::min(double(int(height - 4)), 35.0);
}

// The tag is compared by address; its value is 0 like the others'. Until this class's own drawRect
// has run, or when a subclass's drawRect noted another tag last, look() may not describe what is
// on the view, so the content counts as unknown. The other views below follow the same pattern.
std::uint64_t GiftMsgView::contentSignature() const {
    return lastDrawnBy() == &kGiftMsgDrawing ? look() : kUnknownContent;
}

std::uint64_t GiftMsgView::look() const {
    ui::LookSignature s;
    s << fontSize << Or(time) << Or(to) << count << Or(unit) << image;
    SignLinePerson(s, from.get());
    return s.value();
}

void GiftMsgView::drawRect(gfx::BitmapContext& ctx, const ui::Rect&) {
    // Noted before the early return, so a view with nothing to draw still reports a known
    // signature.
    noteDrawnBy(&kGiftMsgDrawing);
    // Without the image the whole line stays blank, its texts included.
    if (!image) return;
    drawKept(ctx, look(), [this](gfx::BitmapContext& into) {
        const ui::Font font = ui::Font::System(fontSize);
        LineSegments line(into, bounds().size.height);
        line.text(Or(time) + " ", font, ui::Color::White());
        if (from) line.badge(LineSegments::BadgeFor(from->isSuperVip(), from->isVip()));
        // A missing sender gives an empty name, and the rest of the line is still drawn.
        line.text(from ? Or(from->nickname) : "", font, LinePink());
        line.text("送给", font, ui::Color::White());
        line.text(Or(to), font, LinePink());
        line.text(std::to_string(count) + Or(unit), font, ui::Color::White());
        line.square(image, IconSide(bounds().size.height));
    });
}

// ---- AwardMsgView ----

AwardMsgView::AwardMsgView(const ui::Rect& frame) : LineView(frame) {
    setBackgroundColor(ui::Color::Clear());
}

std::uint64_t AwardMsgView::contentSignature() const {
    return lastDrawnBy() == &kAwardMsgDrawing ? look() : kUnknownContent;
}

std::uint64_t AwardMsgView::look() const {
    return AwardLineLook(fontSize, awardInfo.get());
}

void AwardMsgView::drawRect(gfx::BitmapContext& ctx, const ui::Rect&) {
    noteDrawnBy(&kAwardMsgDrawing);
    if (!awardInfo) return;
    drawKept(ctx, look(), [this](gfx::BitmapContext& into) {
        const auto& a = *awardInfo;
        const ui::Font font = ui::Font::System(fontSize);
        LineSegments line(into, bounds().size.height);
        line.text(Or(a.dateTime) + " 恭喜", font, ui::Color::White());
        // A missing winner or gift leaves its place empty; only a missing award blanks the line.
        const auto& who = a.audienceInfo;
        if (who) line.badge(LineSegments::BadgeFor(who->isSuperVip(), who->isVip()));
        line.text(who ? Or(who->nickname) : "", font, LinePink());
        line.text("喜中", font, ui::Color::White());
        const auto& g = a.giftInfo;
        line.text(
            "“" + (g ? Or(g->catalogName) + Or(g->giftName) : "") + "”" + std::to_string(a.winType),
            font, LinePink());
        line.text("倍大奖，获得", font, ui::Color::White());
        line.text(std::to_string(a.count), font, LinePink());
        line.text("秀币", font, ui::Color::White());
    });
}

// ---- MovingAwardView ----

MovingAwardView::MovingAwardView(const ui::Rect& frame) : LineView(frame) {
    setBackgroundColor(ui::Color::Clear());
}

// The same pieces in the same order as drawRect draws them, joined for measuring, so a change of
// wording belongs in both. Nickname A, gift B, winType 5 and count 100 give
// "恭喜A喜中“B”5倍大奖，获得100秀币".
std::string MovingAwardView::Text(const service::AwardInfo& award) {
    const auto& who = award.audienceInfo;
    const auto& gift = award.giftInfo;
    return "恭喜" + (who ? Or(who->nickname) : "") + "喜中“" +
           (gift ? Or(gift->catalogName) + Or(gift->giftName) : "") + "”" +
           std::to_string(award.winType) + "倍大奖，获得" + std::to_string(award.count) + "秀币";
}

// An approximation of the drawn width: everything is measured in bold in one piece, while drawRect
// mixes plain and bold segments and floors x after each text. The badge is no part of the text, so
// its 38 points are added: 300 becomes 338.
double MovingAwardView::LineWidth(const service::AwardInfo& award, int fontSize) {
    double w = gfx::MeasureText(Text(award), ui::Font::BoldSystem(fontSize)).width;
    const auto& who = award.audienceInfo;
    if (who && (who->isSuperVip() || who->isVip())) w += LineSegments::kBadgeWidth;
    return w;
}

std::uint64_t MovingAwardView::contentSignature() const {
    return lastDrawnBy() == &kMovingAwardDrawing ? look() : kUnknownContent;
}

std::uint64_t MovingAwardView::look() const {
    return AwardLineLook(fontSize, awardInfo.get());
}

void MovingAwardView::drawRect(gfx::BitmapContext& ctx, const ui::Rect&) {
    noteDrawnBy(&kMovingAwardDrawing);
    plat::Log(plat::LogLevel::Debug, "room", "[Animation-P] MovingAwardView drawRect");
    if (!awardInfo) return;
    plat::Log(plat::LogLevel::Debug, "room", "[Animation-P] MovingAwardView drawRect - 1");
    drawKept(ctx, look(), [this](gfx::BitmapContext& into) {
        const auto& a = *awardInfo;
        const ui::Font plain = ui::Font::System(fontSize), bold = ui::Font::BoldSystem(fontSize);
        LineSegments line(into, bounds().size.height);
        line.text("恭喜", plain, ui::Color::Black(), kGreenGlow);
        const auto& who = a.audienceInfo;
        if (who) line.badge(LineSegments::BadgeFor(who->isSuperVip(), who->isVip()), kGreenGlow);
        line.text(who ? Or(who->nickname) : "", bold, LineMagenta(), kGreenGlow);
        line.text("喜中", plain, ui::Color::Black(), kGreenGlow);
        const auto& g = a.giftInfo;
        line.text("“" + (g ? Or(g->catalogName) + Or(g->giftName) : "") + "”", plain, LineMagenta(),
                  kGreenGlow);
        line.text(std::to_string(a.winType), bold, LineMagenta(), kGreenGlow);
        line.text("倍大奖，获得", plain, ui::Color::Black(), kGreenGlow);
        line.text(std::to_string(a.count), bold, LineMagenta(), kGreenGlow);
        line.text("秀币", plain, ui::Color::Black(), kGreenGlow);
    });
}

// ---- MovingVODView ----

MovingVODView::MovingVODView(const ui::Rect& frame) : LineView(frame) {
    setBackgroundColor(ui::Color::Clear());
}

// Repeats the wording of drawRect below; the two have to change together.
std::string MovingVODView::Text(const std::string& from, const std::string& song, bool isMaoXian) {
    return "主播接受了" + from + (isMaoXian ? "发起的大冒险：" : "点的歌曲：") + song;
}

std::uint64_t MovingVODView::contentSignature() const {
    return lastDrawnBy() == &kMovingVODDrawing ? look() : kUnknownContent;
}

std::uint64_t MovingVODView::look() const {
    ui::LookSignature s;
    // A missing name or song blanks the line, while an empty one leaves the other words standing,
    // so presence is signed apart from the text.
    s << fontSize << isMaoXian << from.has_value() << Or(from) << song.has_value() << Or(song);
    return s.value();
}

void MovingVODView::drawRect(gfx::BitmapContext& ctx, const ui::Rect&) {
    noteDrawnBy(&kMovingVODDrawing);
    if (!from || !song) return;
    drawKept(ctx, look(), [this](gfx::BitmapContext& into) {
        const ui::Font font = ui::Font::System(fontSize);
        LineSegments line(into, bounds().size.height);
        line.text("主播接受了", font, ui::Color::White(), kYellowGlow);
        line.text(*from, font, LineMagenta(), kYellowGlow);
        line.text(isMaoXian ? "发起的大冒险：" : "点的歌曲：", font, ui::Color::White(),
                  kYellowGlow);
        line.text(*song, font, LineMagenta(), kYellowGlow);
    });
}

// ---- MovingFlyMsgView ----

MovingFlyMsgView::MovingFlyMsgView(const ui::Rect& frame) : LineView(frame) {
    setBackgroundColor(ui::Color::Clear());
}

std::uint64_t MovingFlyMsgView::contentSignature() const {
    return lastDrawnBy() == &kMovingFlyMsgDrawing ? look() : kUnknownContent;
}

std::uint64_t MovingFlyMsgView::look() const {
    ui::LookSignature s;
    s << fontSize << content.has_value() << Or(content);
    return s.value();
}

void MovingFlyMsgView::drawRect(gfx::BitmapContext& ctx, const ui::Rect&) {
    noteDrawnBy(&kMovingFlyMsgDrawing);
    plat::Log(plat::LogLevel::Debug, "room", "[Animation-P] MovingFlyMsgView drawRect");
    if (!content) return;
    plat::Log(plat::LogLevel::Debug, "room", "[Animation-P] MovingFlyMsgView drawRect - 1");
    drawKept(ctx, look(), [this](gfx::BitmapContext& into) {
        LineSegments line(into, bounds().size.height);
        line.text(*content, ui::Font::BoldSystem(fontSize), ui::Color::White(), kYellowGlow);
    });
}

// ---- TextLineView ----

TextLineView::TextLineView(const ui::Rect& frame) : LineView(frame) {
    setBackgroundColor(ui::Color::Clear());
    setUserInteractionEnabled(false);
}

std::uint64_t TextLineView::contentSignature() const {
    return lastDrawnBy() == &kTextLineDrawing ? look() : kUnknownContent;
}

std::uint64_t TextLineView::look() const {
    ui::LookSignature s;
    s << text << font.family << font.size << font.bold << textColor;
    return s.value();
}

void TextLineView::drawRect(gfx::BitmapContext& ctx, const ui::Rect&) {
    noteDrawnBy(&kTextLineDrawing);
    if (text.empty()) return;
    drawKept(ctx, look(), [this](gfx::BitmapContext& into) {
        // Measured without a width limit, so the text is laid out at its full length even in a
        // narrower view; cutting it is up to whoever sets it. With a height of 40 and a text
        // height of 21, y is floor(9.5) = 9.
        const ui::Size size = gfx::MeasureText(text, font);
        gfx::TextStyle style;
        style.font = font;
        style.color = textColor;
        into.DrawText(text,
                      ui::Rect(0, std::floor((bounds().size.height - size.height) / 2), size.width,
                               size.height),
                      style);
    });
}

std::string OneLineText(std::string_view text, size_t maxCodePoints) {
    std::string out;
    // Takes the smaller bound, so a huge text doesn't reserve its own size; a code point has at
    // most 4 bytes in UTF-8. It is only a hint, as a broken byte grows to the three bytes of
    // U+FFFD.
    out.reserve(std::min(text.size(), maxCodePoints * 4));
    size_t points = 0, keep = std::string::npos;  // bytes of the first maxCodePoints - 1
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // The sequence length the lead byte announces; 0 for a stray continuation byte or an
        // impossible lead.
        const size_t want = c < 0x80             ? 1
                            : (c & 0xe0) == 0xc0 ? 2
                            : (c & 0xf0) == 0xe0 ? 3
                            : (c & 0xf8) == 0xf0 ? 4
                                                 : 0;
        // Counts the bytes really there and stops at the first that isn't a continuation, so a
        // broken sequence can't swallow the next character: E2 82 41 is consumed as two bytes,
        // giving U+FFFD, and then "A". With want = 0, n stays 1 and differs from it, so the byte
        // is replaced too.
        size_t n = 1;
        while (n < want && i + n < text.size() &&
               (static_cast<unsigned char>(text[i + n]) & 0xc0) == 0x80)
            ++n;
        // Remembers where the output ends before the last allowed code point, since only the one
        // after it shows whether a cut is needed. With a maximum of 4, "abcd" passes whole; for
        // "abcde" keep is 3, and the fifth code point turns the output into "abc…". With a maximum
        // of 0 keep is never set, and any non-empty text becomes "…".
        if (points + 1 == maxCodePoints) keep = out.size();
        if (points == maxCodePoints) {
            out.resize(keep == std::string::npos ? 0 : keep);
            return out + kLineCut;
        }
        const std::string_view point = text.substr(i, n);
        // A line break would make a second line: C0 and C1 controls, the
        // line and paragraph separators.
        const bool control = c < 0x20 || c == 0x7f ||
                             (c == 0xc2 && n == 2 && static_cast<unsigned char>(point[1]) < 0xa0) ||
                             point == "\u2028" || point == "\u2029";
        // The broken case is tested first, so the others see complete sequences only. Each control
        // character gives its own space, so "\r\n" becomes two.
        if (n != want)
            out += "\ufffd";  // broken UTF-8
        else if (control)
            out += ' ';
        else
            out += point;
        ++points;
        i += n;
    }
    return out;
}

// Searches by halves over code points, measuring each tried head together with the "…". Every try
// measures text, so the input should already be bounded: 160 code points take at most 8 tries
// after the first measurement. It relies on a longer head not being narrower.
std::string CutToWidth(const std::string& text, const ui::Font& font, double maxWidth) {
    if (gfx::MeasureText(text, font).width <= maxWidth) return text;
    // Code points' starts; the longest head that fits with "…" after it.
    std::vector<size_t> starts;
    // Bytes of the form 10xxxxxx continue a code point, so skipping them keeps the cut from
    // splitting a character.
    for (size_t i = 0; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xc0) != 0x80) starts.push_back(i);
    // The whole text is known not to fit, so hi can start at its end. With 5 code points of which
    // 3 fit, mid goes 2, 3, 4 and the search ends at lo = 3, hi = 4.
    size_t lo = 0, hi = starts.size();  // heads of lo code points fit; of hi, not
    while (hi - lo > 1) {
        const size_t mid = (lo + hi) / 2;
        if (gfx::MeasureText(text.substr(0, starts[mid]) + kLineCut, font).width <= maxWidth)
            lo = mid;
        else
            hi = mid;
    }
    // lo = 0 also covers an empty starts, which must not be indexed. The "…" alone is returned
    // without a check that it fits.
    return (lo == 0 ? std::string() : text.substr(0, starts[lo])) + kLineCut;
}

// The length is cut first, so the measuring never sees the full outside text.
std::string ShownLine(std::string_view text, const ui::Font& font, double maxWidth) {
    return CutToWidth(OneLineText(text), font, maxWidth);
}

std::shared_ptr<service::AwardInfo> ShownAward(const service::AwardInfo& award) {
    // A missing text stays missing; a longer one keeps 39 code points and the "…".
    auto cut = [](service::Text& t) {
        if (t) t = OneLineText(*t, kMaxNameCodePoints);
    };
    // This copy still shares the person and the gift with the original. They are copied in turn
    // before their names are cut, or the caller's award would change as well.
    auto shown = std::make_shared<service::AwardInfo>(award);
    if (award.audienceInfo) {
        shown->audienceInfo = std::make_shared<service::AudienceInfo>(*award.audienceInfo);
        cut(shown->audienceInfo->nickname);
    }
    if (award.giftInfo) {
        shown->giftInfo = std::make_shared<service::GiftInfo>(*award.giftInfo);
        cut(shown->giftInfo->catalogName);
        cut(shown->giftInfo->giftName);
    }
    return shown;
}

// The pane must not be null. The path is the pane's width plus w, so a pane of 300 and a w of 420
// take 720 / 60 = 12 seconds. w sets where the line stops, frameWidth only how wide its frame is.
void StartMovingLine(const std::shared_ptr<ui::View>& line, ui::View* pane, double w, double y,
                     double frameWidth, double frameHeight, std::function<void()> arrived) {
    const double paneWidth = pane->bounds().size.width;
    line->setFrame(ui::Rect(paneWidth, y, frameWidth, frameHeight));
    pane->addSubview(line);
    line->setNeedsDisplay();
    ui::View::animate(
        (w + paneWidth) / kPointsPerSecond,
        [line, w, y, frameWidth, frameHeight] {
            line->setFrame(ui::Rect(-w, y, frameWidth, frameHeight));
        },
        [weak = std::weak_ptr<ui::View>(line), arrived = std::move(arrived)](bool finished) {
            auto l = weak.lock();
            // Read before the removal below, which takes the superview away. A line already
            // removed has none, so `arrived` doesn't run for it, nor for an animation that was cut
            // short. The weak pointer means this callback doesn't keep the line alive by itself.
            const bool crossed = finished && l && l->superview();
            if (l) l->removeFromSuperview();
            if (crossed && arrived) arrived();
        },
        0, ui::AnimationOptionCurveLinear);
}

std::string LocalHHmm(double millis) {
    const double seconds = millis / 1000;
    // Converting a double beyond time_t's range is undefined; localtime
    // itself fails past an int's worth of years.
    constexpr double kLimit = 1e15;
    // Finiteness and range are tested before the cast, which drops the fraction of a second.
    // Whatever fails becomes time 0, shown in local time: "08:00" where the zone was eight hours
    // ahead of UTC.
    std::time_t t =
        std::isfinite(seconds) && std::fabs(seconds) < kLimit ? std::time_t(seconds) : 0;
    std::tm local{};
    // On failure the fields can't be relied on, so they are filled again from time 0 before
    // formatting.
    if (!localtime_r(&t, &local)) {
        t = 0;
        localtime_r(&t, &local);
    }
    char hhmm[16];
    std::strftime(hhmm, sizeof hhmm, "%H:%M", &local);
    return hhmm;
}

}  // namespace room
