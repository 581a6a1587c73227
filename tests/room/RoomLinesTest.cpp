// The room's line views, the moving lines' timing, the marquee of important
// messages and the loudspeaker strip, on the virtual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <set>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/NamedImages.h"
#include "platform/graphics/Text.h"
#include "platform/ui/Render.h"
#include "room/views/CrossingLines.h"
#include "room/views/GlowLabel.h"
#include "room/views/LineSegments.h"
#include "room/views/LineViews.h"
#include "room/views/MarqueeLabel.h"
#include "room/views/MarqueeView.h"
#include "room/views/XiaoLaBaView.h"

namespace {

using namespace room;

class RoomLinesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        plat::RunLoop::Main().BindToCurrentThread();
        plat::RunLoop::Main().Reset();
        gfx::SetResourceDirectories(
            {SHOWROOM_RESOURCES_DIR, std::string(SHOWROOM_RESOURCES_DIR) + "/images"});
    }
    void TearDown() override { plat::RunLoop::Main().Reset(); }
    void Run(double seconds) { plat::RunLoop::Main().RunFor(seconds); }
    static double Left(const ui::View* v) {
        return v->presentationCenter().x - v->bounds().size.width / 2;
    }
    plat::ScopedVirtualClock clock;
};

// Columns of the picture that hold anything drawn.
int InkColumns(const ui::ImagePtr& img) {
    int n = 0;
    for (int x = 0; x < img->PixelWidth(); ++x)
        for (int y = 0; y < img->PixelHeight(); ++y)
            if ((img->PixelAt(x, y) & 0xff) != 0) {
                ++n;
                break;
            }
    return n;
}

std::shared_ptr<service::AwardInfo> Award(bool vip) {
    auto a = std::make_shared<service::AwardInfo>();
    a->audienceInfo = std::make_shared<service::AudienceInfo>();
    a->audienceInfo->nickname = "Lan";
    if (vip) a->audienceInfo->propList = nlohmann::json::array({service::kVipPropId});
    a->giftInfo = std::make_shared<service::GiftInfo>();
    a->giftInfo->catalogName = "幸运";
    a->giftInfo->giftName = "星";
    a->winType = 10;
    a->count = 500;
    a->dateTime = "20:15";
    return a;
}

TEST_F(RoomLinesTest, LineViewsDrawTheirSegments) {
    // A gift line waits for its icon; the icon's side follows the height.
    GiftMsgView gift(ui::Rect(0, 0, 400, 30));
    gift.fontSize = 15;
    gift.time = "20:15";
    gift.from = std::make_shared<service::AudienceInfo>();
    gift.from->nickname = "Lan";
    gift.to = "Mei";
    gift.count = 10;
    gift.unit = "朵";
    EXPECT_EQ(InkColumns(ui::RenderView(&gift)), 0);
    gift.image = gfx::ImageNamed("STAR.png");
    EXPECT_GT(InkColumns(ui::RenderView(&gift)), 100);
    // The names are pink: some pixels of the strokes show it whole.
    const ui::ImagePtr drawn = ui::RenderView(&gift);
    int pink = 0;
    for (int x = 0; x < drawn->PixelWidth(); ++x)
        for (int y = 0; y < drawn->PixelHeight(); ++y)
            pink += drawn->PixelAt(x, y) == 0xeb2c75ffu;  // 235, 44, 117
    EXPECT_GT(pink, 5);
    EXPECT_EQ(GiftMsgView::IconSide(30), 26);
    EXPECT_EQ(GiftMsgView::IconSide(50), 35);

    // A VIP winner's moving line is the badge wider, and draws it.
    auto plain = Award(false), vip = Award(true);
    EXPECT_DOUBLE_EQ(MovingAwardView::LineWidth(*vip, 22),
                     MovingAwardView::LineWidth(*plain, 22) + 38);
    EXPECT_EQ(MovingAwardView::Text(*plain), "恭喜Lan喜中“幸运星”10倍大奖，获得500秀币");
    MovingAwardView a(ui::Rect(0, 0, MovingAwardView::LineWidth(*plain, 22) + 10, 30));
    a.fontSize = 22;
    EXPECT_EQ(InkColumns(ui::RenderView(&a)), 0);
    a.awardInfo = plain;
    const int plainInk = InkColumns(ui::RenderView(&a));
    MovingAwardView b(ui::Rect(0, 0, MovingAwardView::LineWidth(*vip, 22) + 10, 30));
    b.fontSize = 22;
    b.awardInfo = vip;
    EXPECT_GT(InkColumns(ui::RenderView(&b)), plainInk + 30);

    EXPECT_EQ(MovingVODView::Text("Lan", "小河", true), "主播接受了Lan发起的大冒险：小河");
    EXPECT_EQ(MovingVODView::Text("Lan", "小河", false), "主播接受了Lan点的歌曲：小河");
    MovingVODView vod(ui::Rect(0, 0, 400, 40));
    vod.from = "Lan";
    EXPECT_EQ(InkColumns(ui::RenderView(&vod)), 0);  // needs both texts

    // A glow without a colour is green around white text.
    GlowLabel glow(ui::Rect(0, 0, 60, 40));
    glow.setFont(ui::Font::BoldSystem(24));
    glow.setText("I");
    glow.setTextColor(ui::Color::White());
    auto img = ui::RenderView(&glow);
    int green = 0;
    for (int x = 0; x < img->PixelWidth(); ++x)
        for (int y = 0; y < img->PixelHeight(); ++y) {
            uint32_t p = img->PixelAt(x, y);
            if ((p & 0xff) && ((p >> 16) & 0xff) > ((p >> 24) & 0xff) + 40) ++green;
        }
    EXPECT_GT(green, 10);

    // A picture of the lines for a person to look at.
    auto board = std::make_shared<ui::View>(ui::Rect(0, 0, 760, 200));
    board->setBackgroundColor(ui::Color::RGBA(0.3, 0.25, 0.35));
    auto still = std::make_shared<GiftMsgView>(ui::Rect(10, 10, 400, 30));
    still->fontSize = 15, still->time = "20:15", still->from = gift.from, still->to = "Mei";
    still->count = 10, still->unit = "朵", still->image = gift.image;
    auto awardLine = std::make_shared<AwardMsgView>(ui::Rect(10, 50, 600, 30));
    awardLine->fontSize = 15, awardLine->awardInfo = vip;
    auto moving = std::make_shared<MovingAwardView>(ui::Rect(10, 90, 700, 30));
    moving->fontSize = 22, moving->awardInfo = vip;
    auto fly = std::make_shared<MovingFlyMsgView>(ui::Rect(10, 130, 700, 50));
    fly->fontSize = 30, fly->content = "Lan对Mei说：晚上好";
    for (ui::ViewPtr v : std::initializer_list<ui::ViewPtr>{still, awardLine, moving, fly})
        board->addSubview(v);
    EXPECT_FALSE(ui::WritePicture(board.get(), "room-line-views").empty());
}

// The largest difference of one channel between two pictures of one size,
// colours weighed by their alpha (a pixel all but clear has no colour to see).
int WorstChannelDifference(const ui::ImagePtr& a, const ui::ImagePtr& b) {
    int worst = 0;
    const auto& pa = a->RGBA();
    const auto& pb = b->RGBA();
    for (size_t i = 0; i < pa.size(); ++i) {
        const size_t alpha = i - i % 4 + 3;
        const int va = i == alpha ? pa[i] : (pa[i] * pa[alpha] + 127) / 255;
        const int vb = i == alpha ? pb[i] : (pb[i] * pb[alpha] + 127) / 255;
        worst = std::max(worst, std::abs(va - vb));
    }
    return worst;
}

TEST_F(RoomLinesTest, AGlowingTextLooksTheSameCopiedAsDrawnWhereverItMoves) {
    GlowLabel label(ui::Rect(0, 0, 10, 10));
    label.setFont(ui::Font::BoldSystem(22));
    label.setText("主播接受了Lan点的歌曲：小河");
    label.setTextColor(LineMagenta());
    label.color = ui::Color::RGBA(1, 1, 0);
    const ui::Size size = gfx::MeasureText(label.text(), label.font());
    struct Ground {
        const char* name;
        ui::Color color;
    };
    for (const Ground& ground :
         {Ground{"clear", ui::Color::Clear()}, Ground{"dark", ui::Color::RGBA(0.2, 0.1, 0.25)}}) {
        for (double scale : {1.0, 2.0}) {
            // Whole points, every phase of a pixel and between them.
            for (double x : {7.0, 7.25, 7.4, 7.5, 7.62, 7.875, 31.1}) {
                for (double y : {4.0, 4.3, 4.5}) {
                    SCOPED_TRACE(::testing::Message()
                                 << ground.name << " scale " << scale << " at " << x << "," << y);
                    auto draw = [&](bool copied) {
                        gfx::BitmapContext ctx(ui::Size{size.width + 40, size.height + 20}, scale);
                        ctx.SetFillColor(ground.color);
                        ctx.FillRect(ui::Rect(ui::Point{}, ctx.PointSize()));
                        ctx.Translate(x, y);
                        const ui::Rect at(ui::Point{}, size);
                        if (copied)
                            label.drawTextInRect(ctx, at);
                        else
                            label.drawTextInRectDirectly(ctx, at);
                        return ctx.MakeImage();
                    };
                    const std::uint64_t before = GlowLabel::PicturesMade();
                    const ui::ImagePtr direct = draw(false), copied = draw(true);
                    ASSERT_TRUE(direct && copied);
                    EXPECT_LE(WorstChannelDifference(direct, copied), 3);
                    EXPECT_GT(InkColumns(copied), int(size.width * scale));
                    // Drawn again a few whole pixels on, the picture is only copied.
                    const std::uint64_t made = GlowLabel::PicturesMade();
                    EXPECT_LE(made, before + 1);
                    x += 3 / scale;
                    EXPECT_TRUE(draw(true));
                    EXPECT_EQ(GlowLabel::PicturesMade(), made);
                    x -= 3 / scale;
                }
            }
        }
    }
    // A faded drawing blends its copies one by one: no picture is kept for it.
    gfx::BitmapContext faded(ui::Size{size.width + 40, size.height + 20});
    faded.SetAlpha(0.5);
    const std::uint64_t before = GlowLabel::PicturesMade();
    label.drawTextInRect(faded, ui::Rect(ui::Point{5, 5}, size));
    EXPECT_EQ(GlowLabel::PicturesMade(), before);
    EXPECT_GT(InkColumns(faded.MakeImage()), int(size.width));
}

TEST_F(RoomLinesTest, MovingLinesCrossThePaneAtSixtyPointsASecond) {
    auto pane = std::make_shared<ui::View>(ui::Rect(0, 0, 700, 600));
    auto line = std::make_shared<MovingFlyMsgView>();
    StartMovingLine(line, pane.get(), 600, 250, 600, 40);
    EXPECT_EQ(line->superview(), pane.get());
    EXPECT_DOUBLE_EQ(Left(line.get()), 700);
    Run(10);
    EXPECT_NEAR(Left(line.get()), 700 - 600, 0.5);
    Run(1300.0 / 60 - 10 - 0.05);
    EXPECT_NEAR(Left(line.get()), -600 + 3, 0.5);
    EXPECT_EQ(line->superview(), pane.get());
    Run(0.1);
    EXPECT_EQ(line->superview(), nullptr);
}

// A moving line is drawn once: every later picture of it copies that drawing
// to where the line is, at whole pixels, and looks as the line drawn there.
TEST_F(RoomLinesTest, AMovingLineIsDrawnOnceAndItsPictureMoved) {
    auto pane = std::make_shared<ui::View>(ui::Rect(0, 0, 700, 120));
    pane->setBackgroundColor(ui::Color::RGBA(0.2, 0.1, 0.25));
    auto line = std::make_shared<MovingFlyMsgView>();
    line->fontSize = 30;
    line->content = "Lan对Mei说：晚上好";
    const ui::Font font = ui::Font::BoldSystem(30);
    const ui::Size size = gfx::MeasureText(*line->content, font);
    StartMovingLine(line, pane.get(), size.width, 40, size.width, size.height);
    // A display measures where the line draws before it draws it: one drawing serves both.
    ui::DrawnViews noted;
    ui::NoteDrawnViews(pane.get(), 1, nullptr, noted);
    EXPECT_EQ(line->keptDrawing().picturesMade(), 1);
    EXPECT_GT(noted[line.get()].ink.Width(), size.width + GlowLabel::kGlowRadius);  // the glow
    std::uint64_t glows = 0;
    for (int step = 0; step < 6; ++step) {
        SCOPED_TRACE(step);
        Run(0.37);  // not whole points: 22.2 a step
        const ui::ImagePtr shown = ui::RenderView(pane.get());
        if (step == 0) glows = GlowLabel::PicturesMade();
        EXPECT_EQ(line->keptDrawing().picturesMade(), 1);
        EXPECT_EQ(GlowLabel::PicturesMade(), glows);
        // The same text drawn straight into the pane's picture where the
        // line shows, at the whole pixel it was taken to.
        gfx::BitmapContext ctx(pane->bounds().size);
        ctx.SetFillColor(pane->backgroundColor());
        ctx.FillRect(pane->bounds());
        ctx.Translate(std::round(Left(line.get())), 40);
        GlowLabel text(ui::Rect(ui::Point{}, size));
        text.setFont(font);
        text.setText(*line->content);
        text.setTextColor(ui::Color::White());
        text.color = ui::Color::RGBA(1, 1, 0);
        text.drawTextInRectDirectly(ctx, ui::Rect(ui::Point{}, size));
        EXPECT_LE(WorstChannelDifference(shown, ctx.MakeImage()), 3);
    }
}

// Tiles of a kept picture are at most this wide: a crossing line keeps the
// pane's width and two tiles.
constexpr double kWidestTile = 1024;

// The code points of a text.
size_t CodePoints(const std::string& s) {
    size_t n = 0;
    for (unsigned char c : s) n += (c & 0xc0) != 0x80;
    return n;
}

// Whatever a flying, song or dare line is sent, it carries a text a room can
// show, on one line, cut with "…"; its picture is kept whole, so the line is
// drawn once however many frames show it.
TEST_F(RoomLinesTest, ALongLineIsCutAndDrawnOnce) {
    std::string codes = "Lan说：";
    for (int i = 0; i < 2000; ++i) codes += "/鼓掌";
    const std::string megabyte(size_t(1) << 20, 'w');
    std::string broken = "Lan说：\n第二行\r\t\xc2\x85\u2028\xff\xe4\xb8";
    struct Row {
        const char* name;
        std::string text, song;  // a song or dare line when `song` is set
        double scale;
        bool cut;
    };
    const Row rows[] = {
        {"2,000 emoticon codes", codes, "", 1, true},
        {"2,000 emoticon codes, two pixels a point", codes, "", 2, true},
        {"1 MB of text, three pixels a point", megabyte, "", 3, true},
        {"1 MB of text", megabyte, "", 1, true},
        {"line breaks and broken UTF-8", broken, "", 1, false},
        {"a song of 1 MB", "Lan", megabyte, 1, true},
        {"a requester of 1 MB", megabyte, "小河", 1, true},
    };
    const double lineHeight = gfx::MeasureText("L", ui::Font::BoldSystem(30)).height;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto pane = std::make_shared<ui::View>(ui::Rect(0, 0, 944, 600));
        pane->setBackgroundColor(ui::Color::RGBA(0.2, 0.1, 0.25));
        auto lines = std::make_shared<CrossingLines>(pane);
        if (row.song.empty())
            lines->addFlyMsg(row.text);
        else
            lines->addVOD(row.text, row.song, false);
        ASSERT_EQ(pane->subviews().size(), 1u);
        auto* line = dynamic_cast<LineView*>(pane->subviews()[0].get());
        ASSERT_TRUE(line);
        std::string shown;
        if (auto* fly = dynamic_cast<MovingFlyMsgView*>(line)) {
            shown = fly->content.value_or("");
            EXPECT_LE(gfx::MeasureText(shown, ui::Font::BoldSystem(30)).width, kMaxLineWidth);
        } else {
            auto* vod = dynamic_cast<MovingVODView*>(line);
            ASSERT_TRUE(vod);
            shown = MovingVODView::Text(vod->from.value_or(""), vod->song.value_or(""), false);
            EXPECT_LE(gfx::MeasureText(shown, ui::Font::System(30)).width, kMaxLineWidth);
        }
        EXPECT_LE(CodePoints(shown), 2 * kMaxLineCodePoints);
        EXPECT_EQ(shown.find(kLineCut) != std::string::npos, row.cut);
        EXPECT_EQ(shown.find_first_of("\n\r\t"), std::string::npos);
        EXPECT_LE(line->bounds().size.height, lineHeight);  // one line
        // Frames as a display makes them: measured, then drawn, while it moves.
        ui::DrawnViews before, noted;
        int drawings = 0;
        for (int frame = 0; frame < 5; ++frame) {
            SCOPED_TRACE(frame);
            noted.clear();
            ui::NoteDrawnViews(pane.get(), row.scale, frame ? &before : nullptr, noted);
            ASSERT_TRUE(ui::RenderView(pane.get(), row.scale));
            before = noted;
            if (frame == 0) drawings = line->drawings();
            EXPECT_EQ(line->drawings(), drawings);
            EXPECT_EQ(line->keptDrawing().picturesMade(), 1);
            Run(0.51);
        }
        // Drawn once, into a recording that tells where it reaches and that
        // its tiles are made from.
        EXPECT_GE(line->keptDrawing().tiles(), 1);
        EXPECT_EQ(drawings, 1);
        EXPECT_LE(double(line->keptDrawing().picturePixels()),
                  (944 * row.scale + 2 * kWidestTile) * (lineHeight + 20) * row.scale);
    }
    // Cut by code points first, without laying the text out.
    EXPECT_EQ(OneLineText("abcdef", 4), "abc…");
    EXPECT_EQ(OneLineText("abcd", 4), "abcd");
    EXPECT_EQ(OneLineText("小河小河小河", 3), "小河…");
    EXPECT_EQ(OneLineText("a\nb\xe2\x80\xa8"
                          "c\xe4\xb8"),
              "a b c\ufffd");
}

// The longest line a room shows crosses the whole pane, drawn once: at
// every frame it keeps no more pixels than the pane's width and two tiles,
// and each tile is made once, as it comes into the pane.
TEST_F(RoomLinesTest, ACrossingLineKeepsOnlyWhatThePaneShows) {
    std::string text = "Lan对Mei说：";
    for (int i = 0; i < 200; ++i) text += "好";
    const double lineHeight = gfx::MeasureText("L", ui::Font::BoldSystem(30)).height;
    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        auto pane = std::make_shared<ui::View>(ui::Rect(0, 0, 944, 600));
        pane->setBackgroundColor(ui::Color::RGBA(0.2, 0.1, 0.25));
        auto lines = std::make_shared<CrossingLines>(pane);
        lines->addFlyMsg(text);
        ASSERT_EQ(pane->subviews().size(), 1u);
        auto line = std::dynamic_pointer_cast<MovingFlyMsgView>(pane->subviews()[0]);
        ASSERT_TRUE(line);
        const double width = line->bounds().size.width;
        EXPECT_GT(width, kMaxLineWidth - 40);
        std::int64_t most = 0;
        int frames = 0;
        ui::DrawnViews before, noted;
        while (line->superview()) {
            noted.clear();
            ui::NoteDrawnViews(pane.get(), scale, frames ? &before : nullptr, noted);
            ASSERT_TRUE(ui::RenderView(pane.get(), scale));
            before = noted;
            ++frames;
            most = std::max(most, line->keptDrawing().picturePixels());
            ASSERT_LE(double(line->keptDrawing().picturePixels()),
                      (944 * scale + 2 * kWidestTile) * (lineHeight + 20) * scale)
                << "at " << Left(line.get());
            Run(0.5);
        }
        EXPECT_GE(frames, int((width + 944) / 60 / 0.5) - 1);
        EXPECT_EQ(line->drawings(), 1);
        EXPECT_EQ(line->keptDrawing().picturesMade(), 1);
        EXPECT_LE(line->keptDrawing().tilesMade(),
                  int(std::ceil((width + 20) * scale / kWidestTile)));
        RecordProperty(scale == 1 ? "most kept pixels at 1x" : "most kept pixels at 2x", int(most));
    }
}

// A display compares the lines by what they show: a line that only moves
// keeps its content (and is not measured again); changing what a line says
// changes it.
TEST_F(RoomLinesTest, LinesSignTheirContent) {
    auto vod = std::make_shared<MovingVODView>(ui::Rect(0, 0, 400, 40));
    vod->from = "Lan", vod->song = "小河";
    auto fly = std::make_shared<MovingFlyMsgView>(ui::Rect(0, 0, 400, 40));
    fly->content = "Lan对Mei说：晚上好";
    auto gift = std::make_shared<GiftMsgView>(ui::Rect(0, 0, 400, 30));
    gift->fontSize = 15, gift->time = "20:15", gift->to = "Mei", gift->count = 10;
    gift->image = gfx::ImageNamed("vip-1");
    auto award = std::make_shared<MovingAwardView>(ui::Rect(0, 0, 600, 30));
    award->awardInfo = std::make_shared<service::AwardInfo>();
    award->awardInfo->count = 500;
    auto root = std::make_shared<ui::View>(ui::Rect(0, 0, 800, 200));
    for (ui::ViewPtr v : std::initializer_list<ui::ViewPtr>{vod, fly, gift, award})
        root->addSubview(v);
    ui::RenderView(root.get());
    const ui::View* lines[] = {vod.get(), fly.get(), gift.get(), award.get()};
    std::vector<std::uint64_t> first;
    for (const ui::View* v : lines) {
        EXPECT_NE(v->contentSignature(), ui::View::kUnknownContent);
        first.push_back(v->contentSignature());
    }
    vod->setCenter(ui::Point{vod->center().x - 37.5, vod->center().y});
    ui::DrawnViews noted;
    ui::NoteDrawnViews(root.get(), 1, nullptr, noted);
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(lines[i]->contentSignature(), first[i]) << i;
    EXPECT_FALSE(noted[vod.get()].unknownContent);
    vod->song = "大河";
    fly->content = "Lan对Mei说：晚安";
    gift->count = 11;
    award->awardInfo->count = 501;
    for (size_t i = 0; i < 4; ++i) EXPECT_NE(lines[i]->contentSignature(), first[i]) << i;
}

TEST_F(RoomLinesTest, RoomNoticeScrollsOnlyWhenItDoesNotFit) {
    auto strip = std::make_shared<MarqueeLabel>(ui::Rect(0, 0, 200, 30));
    strip->setText("short");
    Run(8);
    EXPECT_DOUBLE_EQ(Left(strip->movingLabel()), 0);
    const std::string text(40, 'n');
    strip->setText(text);
    // The text, 25 spaces, the text again; a pass moves by text and gap at 60 points a second.
    EXPECT_EQ(strip->movingLabel()->text, text + std::string(25, ' ') + text);
    const double pass = gfx::MeasureText(text + std::string(25, ' '), strip->font).width;
    Run(4.9);
    EXPECT_DOUBLE_EQ(Left(strip->movingLabel()), 0);
    Run(1.1);
    EXPECT_NEAR(Left(strip->movingLabel()), -60, 1);
    Run(pass / 60 - 1 + 0.05);
    EXPECT_NEAR(Left(strip->movingLabel()), 0, 1);  // back at the start, pausing again
    Run(4.8);
    EXPECT_NEAR(Left(strip->movingLabel()), 0, 1);
}

// A notice replaced while it slides ends the old pass: the new text stands
// at x 0 through its pause, a long one then slides from there, a short one
// stays put; the same text again leaves the pass where it is.
TEST_F(RoomLinesTest, ANoticeReplacedMidPassStartsStillAtZero) {
    const std::string first(40, 'n');
    const double pass = gfx::MeasureText(first + std::string(25, ' '), ui::Font::System(15)).width;
    struct Row {
        const char* name;
        std::string next;
        bool slides;
    } rows[] = {{"a long notice", std::string(40, 'm'), true}, {"a short notice", "short", false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto strip = std::make_shared<MarqueeLabel>(ui::Rect(0, 0, 200, 30));
        strip->setText(first);
        Run(5 + pass / 60 / 2);
        ASSERT_NEAR(Left(strip->movingLabel()), -pass / 2, 2);
        strip->setText(first);  // unchanged: the pass goes on
        Run(0.5);
        EXPECT_NEAR(Left(strip->movingLabel()), -pass / 2 - 30, 2);
        strip->setText(row.next);
        for (double t = 0; t < 4.9; t += 0.7) {
            EXPECT_DOUBLE_EQ(Left(strip->movingLabel()), 0) << t;
            Run(0.7);
        }
        Run(1.1 + 5);
        if (row.slides)
            EXPECT_LT(Left(strip->movingLabel()), -60);
        else
            EXPECT_DOUBLE_EQ(Left(strip->movingLabel()), 0);
    }
}

// Notices that keep coming, each wider than the strip, leave one pass and
// its timer, not one per notice, and show the last.
TEST_F(RoomLinesTest, ManyNoticesLeaveAHandfulOfTimers) {
    auto& loop = plat::RunLoop::Main();
    const size_t before = loop.TimerCount();
    auto strip = std::make_shared<MarqueeLabel>(ui::Rect(0, 0, 200, 30));
    size_t most = 0;
    for (int i = 0; i < 1000; ++i) {
        strip->setText("notice " + std::to_string(i) + std::string(40, 'n'));
        Run(0.01);
        most = std::max(most, loop.TimerCount());
    }
    EXPECT_LE(most, before + 3);
    EXPECT_EQ(strip->text(), "notice 999" + std::string(40, 'n'));
    EXPECT_EQ(strip->movingLabel()->text.rfind("notice 999", 0), 0u);
    EXPECT_DOUBLE_EQ(Left(strip->movingLabel()), 0);
    Run(6);
    EXPECT_LT(Left(strip->movingLabel()), -30);
}

nlohmann::json TextItem(const std::string& text) {
    return nlohmann::json{{"type", 3}, {"message", text}, {"time", 0}};
}

std::shared_ptr<service::XiaoLaBaInfo> Laba(const std::string& content, int id = 77) {
    auto m = std::make_shared<service::XiaoLaBaInfo>();
    m->userId = id;
    m->nickname = "Lan";
    m->content = content;
    return m;
}

// The first line under `v` that keeps its drawing, or none.
LineView* KeptLineIn(ui::View* v) {
    if (auto* line = dynamic_cast<LineView*>(v)) return line;
    for (const auto& sub : v->subviews())
        if (auto* line = KeptLineIn(sub.get())) return line;
    return nullptr;
}

// The strips that slide outside text through the room (the marquee's text
// items, the loudspeaker, the room notice) cut it to one line as a crossing
// line is and draw it once, whatever was sent: no frame draws it again as it
// slides, and its picture keeps no more than the strip shows and two tiles.
TEST_F(RoomLinesTest, SlidingStripsCutTheirTextAndDrawItOnce) {
    std::string codes;
    for (int i = 0; i < 100000; ++i) codes += "/鼓掌";
    const std::string letters(1000000, 'w'), megabyte(size_t(1) << 20, 'w');
    const std::string notice(600000, 'n');
    enum class Strip { Marquee, Loudspeaker, Notice };
    struct Row {
        const char* name;
        Strip strip;
        std::string text;
        bool cut;
    };
    const Row rows[] = {
        {"a marquee item of 1,000,000 letters", Strip::Marquee, letters, true},
        {"a marquee item of 100,000 emoticon codes", Strip::Marquee, codes, true},
        {"a short marquee item", Strip::Marquee, "恭喜小鱼儿登上本周人气榜第一名！", false},
        {"a loudspeaker entry of 1 MB", Strip::Loudspeaker, megabyte, true},
        {"a loudspeaker entry wider than the strip", Strip::Loudspeaker, std::string(80, 'w'),
         false},
        {"a room notice of 600 KB", Strip::Notice, notice, true},
        {"a room notice wider than the strip", Strip::Notice, std::string(60, 'n'), false},
    };
    constexpr double kPaneWidth = 480, kPaneHeight = 34;
    for (double scale : {1.0, 2.0})
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            SCOPED_TRACE(scale);
            auto pane = std::make_shared<ui::View>(ui::Rect(0, 0, kPaneWidth, kPaneHeight));
            pane->setBackgroundColor(ui::Color::RGBA(0.33, 0.13, 0.25));
            pane->setClipsToBounds(true);
            auto marquee = std::make_shared<MarqueeView>();
            switch (row.strip) {
                case Strip::Marquee:
                    marquee->fontSize = 22;
                    marquee->bRepeatForever = true;
                    marquee->setParentView(pane.get());
                    marquee->addMsg(nlohmann::json::array({TextItem(row.text)}));
                    break;
                case Strip::Loudspeaker: {
                    auto strip = std::make_shared<XiaoLaBaView>(ui::Rect(0, 0, kPaneWidth, 30));
                    pane->addSubview(strip);
                    strip->awakeFromNib();
                    strip->setMsgArray({Laba(row.text)});
                    break;
                }
                case Strip::Notice: {
                    auto strip = std::make_shared<MarqueeLabel>(ui::Rect(0, 0, 300, 30));
                    pane->addSubview(strip);
                    strip->textColor = ui::Color::RGBA8(190, 30, 95);
                    strip->setText(row.text);
                    break;
                }
            }
            LineView* line = KeptLineIn(pane.get());
            ASSERT_TRUE(line) << "the strip's line keeps no drawing";
            const double most = (row.strip == Strip::Notice ? 2 : 1) * (kMaxLineWidth + 110);
            EXPECT_LE(line->bounds().size.width, most);
            const double start = Left(line);
            // Frames as a display makes them, measured then drawn, for 8.8 s:
            // past the loudspeaker's and the notice's pause before sliding.
            ui::DrawnViews before, noted;
            for (int frame = 0; frame < 8; ++frame) {
                SCOPED_TRACE(frame);
                noted.clear();
                ui::NoteDrawnViews(pane.get(), scale, frame ? &before : nullptr, noted);
                ASSERT_TRUE(ui::RenderView(pane.get(), scale));
                before = noted;
                EXPECT_LE(line->drawings(), 1);
                EXPECT_LE(line->keptDrawing().picturesMade(), 1);
                EXPECT_LE(double(line->keptDrawing().picturePixels()),
                          (kPaneWidth * scale + 2 * kWidestTile) * (kPaneHeight + 20) * scale);
                Run(1.1);
            }
            EXPECT_EQ(line->drawings(), 1);
            EXPECT_LT(Left(line), start - 30);  // it slid
            // What it shows: one line, its text cut with "…" as a crossing line's.
            auto* text = dynamic_cast<TextLineView*>(line);
            ASSERT_TRUE(text);
            EXPECT_EQ(text->text.find(kLineCut) != std::string::npos, row.cut);
            EXPECT_LE(CodePoints(text->text),
                      (row.strip == Strip::Notice ? 2 : 1) * (kMaxLineCodePoints + 25));
            marquee->stopAll();
        }
}

class MarqueeTest : public RoomLinesTest {
  protected:
    void SetUp() override {
        RoomLinesTest::SetUp();
        parent = std::make_shared<ui::View>(ui::Rect(0, 0, 1000, 30));
        marquee = std::make_shared<MarqueeView>();
        marquee->setParentView(parent.get());
    }
    // The texts of lines that entered, in order, sampled every 0.05 s.
    void Watch(double seconds) {
        for (double t = 0; t < seconds; t += 0.05) {
            for (auto& v : marquee->marqueeView()->subviews()) {
                auto* l = dynamic_cast<TextLineView*>(v.get());
                if (l && std::find(seen.begin(), seen.end(), v) == seen.end()) {
                    seen.push_back(v);  // held, so no later line reuses its address
                    started.push_back(l->text);
                    startTimes.push_back(plat::Now());
                }
            }
            Run(0.05);
        }
    }
    std::shared_ptr<ui::View> parent;
    std::shared_ptr<MarqueeView> marquee;
    std::vector<ui::ViewPtr> seen;
    std::vector<std::string> started;
    std::vector<double> startTimes;
};

TEST_F(MarqueeTest, ALoneGroupShowsThreeTimesThenTheStripHides) {
    EXPECT_TRUE(marquee->marqueeView()->isHidden());
    marquee->addMsg(nlohmann::json::array({TextItem("AAAA"), TextItem("BB")}));
    EXPECT_FALSE(marquee->marqueeView()->isHidden());
    Watch(120);
    EXPECT_EQ(started, (std::vector<std::string>{"AAAA", "BB", "AAAA", "BB", "AAAA", "BB"}));
    EXPECT_TRUE(marquee->marqueeView()->subviews().empty());
    EXPECT_TRUE(marquee->marqueeView()->isHidden());
    EXPECT_TRUE(marquee->msgArray.empty());
    // The next line enters once the previous one's entry (w + 90 points) is over.
    const double w = gfx::MeasureText("AAAA", ui::Font::System(15)).width + 10;
    EXPECT_NEAR(startTimes[1] - startTimes[0], int(w + 90) / 60.0, 0.06);
}

TEST_F(MarqueeTest, ANewerGroupTakesOverOnceTheCurrentWasStartedThrough) {
    marquee->bRepeatForever = true;
    marquee->addMsg(nlohmann::json::array({TextItem("A"), TextItem("B")}));
    Watch(1);  // A is entering: B must still come before the new group
    marquee->addMsg(nlohmann::json::array({TextItem("C")}));
    marquee->addMsg(nlohmann::json::array());  // ignored
    Watch(40);
    ASSERT_GE(started.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(started.begin(), started.begin() + 4),
              (std::vector<std::string>{"A", "B", "C", "C"}));
    EXPECT_EQ(marquee->msgArray.size(), 1u);

    // Items of unknown types take no time and a group of only them ends.
    marquee->addMsg(nlohmann::json::array({nlohmann::json{{"type", 9}}}));
    marquee->addMsg(nlohmann::json::array({TextItem("D")}));
    Watch(30);
    EXPECT_EQ(started.back(), "D");

    marquee->stopAll();
    EXPECT_EQ(marquee->marqueeView()->superview(), nullptr);
    const size_t n = started.size();
    Watch(30);
    EXPECT_EQ(started.size(), n);
}

// A server sending important messages faster than they show: the groups
// waiting behind the current one stay bounded, the newest kept.
TEST_F(MarqueeTest, WaitingGroupsAreBoundedDroppingTheOldest) {
    marquee->bRepeatForever = true;
    for (int i = 0; i < 1000; ++i)
        marquee->addMsg(nlohmann::json::array({TextItem("G" + std::to_string(i))}));
    ASSERT_EQ(marquee->msgArray.size(), 1 + MarqueeView::kMaxWaitingGroups);
    EXPECT_EQ(marquee->msgArray.front()[0]->message, "G0");  // the one showing
    EXPECT_EQ(marquee->msgArray[1][0]->message, "G980");
    EXPECT_EQ(marquee->msgArray.back()[0]->message, "G999");
    Watch(30);
    ASSERT_GE(started.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(started.begin(), started.begin() + 3),
              (std::vector<std::string>{"G0", "G980", "G981"}));
}

// Groups of thousands of items: each keeps a bounded number of them, so the
// queue stays small and a later group has its turn within minutes.
TEST_F(MarqueeTest, LargeGroupsKeepABoundedNumberOfItems) {
    marquee->bRepeatForever = true;
    for (int k = 0; k < 25; ++k) {
        nlohmann::json group = nlohmann::json::array();
        for (int i = 0; i < 10000; ++i)
            group.push_back(TextItem(std::string(1, char('A' + k)) + std::to_string(i)));
        marquee->addMsg(group);
    }
    size_t items = 0;
    for (const auto& group : marquee->msgArray) items += group.size();
    EXPECT_LE(items, (1 + MarqueeView::kMaxWaitingGroups) * 50);
    Watch(150);
    ASSERT_FALSE(started.empty());
    EXPECT_EQ(started.front(), "A0");
    EXPECT_EQ(started.back().substr(0, 1), "F");  // the oldest group left waiting
}

TEST_F(MarqueeTest, GiftAndAwardItemsGetTheirLineViews) {
    const nlohmann::json gift = {{"type", 1},
                                 {"time", 0},
                                 {"sUser", {{"nickname", "Lan"}, {"userId", 7}}},
                                 {"dUser", {{"nickname", "Mei"}}},
                                 {"gift", {{"unit", "朵"}, {"iphoneIcon", ""}}},
                                 {"count", 10}};
    auto line = marquee->getMsgView(*MarqueeItem::From(gift));
    auto* g = dynamic_cast<GiftMsgView*>(line.get());
    ASSERT_TRUE(g);
    EXPECT_EQ(g->to.value_or(""), "Mei");
    EXPECT_EQ(g->count, 10);
    EXPECT_EQ(line->frame().size.height, 30);
    const nlohmann::json award = {{"type", 2},
                                  {"time", 0},
                                  {"winType", 10},
                                  {"count", 500},
                                  {"userInfo", {{"nickname", "Lan"}}},
                                  {"gift", {{"giftName", "星"}, {"catalogName", "幸运"}}}};
    auto awardLine = marquee->getMsgView(*MarqueeItem::From(award));
    auto* a = dynamic_cast<AwardMsgView*>(awardLine.get());
    ASSERT_TRUE(a);
    EXPECT_EQ(a->awardInfo->count, 500);
    EXPECT_EQ(a->awardInfo->giftInfo->giftName.value_or(""), "星");
    EXPECT_EQ(MarqueeItem::From(nlohmann::json{{"type", 4}}), nullptr);
}

// Times the clock cannot show (not numbers, or past time_t) read as time 0,
// in the strip and on marquee lines alike.
TEST_F(MarqueeTest, TimesPastTheClockShowAsTimeZero) {
    const char* oldTz = std::getenv("TZ");
    const std::string keptTz = oldTz ? oldTz : "";
    setenv("TZ", "CST-8", 1);  // time 0 is 08:00 here, not the 00:00 of a failed conversion
    tzset();
    const double inf = std::numeric_limits<double>::infinity();
    struct Row {
        nlohmann::json time;
        const char* shown;
    } rows[] = {
        {1700000000000.0, "06:13"}, {0, "08:00"},        {inf, "08:00"},    {-inf, "08:00"},
        {std::nan(""), "08:00"},    {1e300, "08:00"},    {-1e300, "08:00"}, {9.3e21, "08:00"},
        {"1e999", "08:00"},         {"-1e999", "08:00"},
    };
    for (const auto& row : rows) {
        nlohmann::json gift = {{"type", 1},
                               {"time", row.time},
                               {"sUser", {{"nickname", "Lan"}}},
                               {"dUser", {{"nickname", "Mei"}}},
                               {"gift", {{"unit", "朵"}}},
                               {"count", 1}};
        auto line = marquee->getMsgView(*MarqueeItem::From(gift));
        auto* g = dynamic_cast<GiftMsgView*>(line.get());
        ASSERT_TRUE(g);
        EXPECT_EQ(g->time.value_or(""), row.shown) << row.time.dump();
        if (row.time.is_number()) {
            auto m = Laba("x");
            m->time = row.time.get<double>();
            EXPECT_EQ(XiaoLaBaView::LineText(*m), std::string(row.shown) + " Lan(77)：x")
                << row.time.dump();
        }
    }
    if (oldTz)
        setenv("TZ", keptTz.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

class XiaoLaBaTest : public RoomLinesTest {
  protected:
    void SetUp() override {
        RoomLinesTest::SetUp();
        strip = std::make_shared<XiaoLaBaView>(ui::Rect(0, 0, 300, 30));
        strip->awakeFromNib();
    }
    // The message on the page the strip shows.
    std::string Shown() {
        auto* sv = strip->scrollView();
        const int page = int(sv->contentOffset().y / 30);
        if (page < 0 || size_t(page) >= sv->subviews().size()) return "";
        auto* l = strip->pageLabel(page);
        const std::string t = l ? l->text : "";
        return t.substr(t.rfind("：") + std::string("：").size());
    }
    std::shared_ptr<XiaoLaBaView> strip;
};

TEST_F(XiaoLaBaTest, TurnsEveryFiveSecondsInALoop) {
    strip->setMsgArray({Laba("one"), Laba("two"), Laba("three")});
    EXPECT_EQ(strip->scrollView()->subviews().size(), 5u);
    std::vector<std::string> shown{Shown()};
    // Each message stands 5 s, then the page scrolls up for a moment.
    const double turn = XiaoLaBaView::kPageTurn + ui::ScrollView::kScrollAnimationSeconds;
    Run(0.5);
    for (int i = 0; i < 4; ++i) {
        Run(XiaoLaBaView::kPageTurn - 0.6);  // just before the turn
        EXPECT_EQ(Shown(), shown.back()) << i;
        Run(turn - XiaoLaBaView::kPageTurn + 0.6);
        shown.push_back(Shown());
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"one", "two", "three", "one", "two"}));
    // The loop came back to the real first page, not its copy.
    EXPECT_DOUBLE_EQ(strip->scrollView()->contentOffset().y, 2 * 30);

    // A new list restarts from its first message; an empty one leaves it blank.
    strip->setMsgArray({Laba("four"), Laba("five")});
    EXPECT_EQ(Shown(), "four");
    Run(5.5);
    EXPECT_EQ(Shown(), "five");
    strip->setMsgArray({Laba("six")});
    EXPECT_EQ(Shown(), "six");
    strip->setMsgArray({});
    EXPECT_TRUE(strip->scrollView()->subviews().empty());
    Run(20);
    EXPECT_TRUE(strip->scrollView()->subviews().empty());
}

TEST_F(XiaoLaBaTest, PagesScrollUpAndTheLoopWrapsWithoutAJump) {
    strip->setMsgArray({Laba("one"), Laba("two"), Laba("three")});
    auto* sv = strip->scrollView();
    const ui::ImagePtr first = ui::RenderView(strip.get());
    // Mid-turn the strip shows the bottom of one message and the top of the next.
    Run(XiaoLaBaView::kPageTurn + ui::ScrollView::kScrollAnimationSeconds / 2);
    EXPECT_GT(sv->contentOffset().y, 30 + 5);
    EXPECT_LT(sv->contentOffset().y, 60 - 5);
    Run(ui::ScrollView::kScrollAnimationSeconds / 2 + 0.01);
    EXPECT_EQ(sv->contentOffset().y, 60);
    EXPECT_EQ(Shown(), "two");

    // The last message turns to the copy of the first, frame by frame, and
    // lands on the real first page showing the same picture.
    const double turn = XiaoLaBaView::kPageTurn + ui::ScrollView::kScrollAnimationSeconds;
    Run(turn + XiaoLaBaView::kPageTurn - 0.1);
    ASSERT_EQ(Shown(), "three");
    std::vector<double> seen;
    for (int i = 0; i < 60 && (seen.empty() || seen.back() != 30); ++i) {
        Run(plat::RunLoop::kFrameSeconds);
        seen.push_back(sv->contentOffset().y);
    }
    ASSERT_EQ(seen.back(), 30);
    ASSERT_GE(seen.size(), 10u);
    seen.pop_back();
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    for (size_t i = 1; i < seen.size(); ++i) EXPECT_LE(seen[i] - seen[i - 1], 10) << i;
    EXPECT_GT(seen.back(), 4 * 30 - 10);  // the last step before the wrap is small
    EXPECT_LT(seen.back(), 4 * 30);
    const ui::ImagePtr wrapped = ui::RenderView(strip.get());
    ASSERT_EQ(wrapped->PixelWidth(), first->PixelWidth());
    int differing = 0;
    for (int x = 0; x < first->PixelWidth(); ++x)
        for (int y = 0; y < first->PixelHeight(); ++y)
            differing += first->PixelAt(x, y) != wrapped->PixelAt(x, y);
    EXPECT_EQ(differing, 0);
    EXPECT_GT(InkColumns(wrapped), 20);
}

// Every message is a page with its line measured: a list sent of any length
// keeps only its newest messages, by their times where every one has a
// time, else the first ones (the service sends its list newest first).
TEST_F(XiaoLaBaTest, AListKeepsItsNewestMessages) {
    std::vector<std::shared_ptr<service::XiaoLaBaInfo>> list;
    for (int i = 0; i < 2000; ++i) list.push_back(i == 10 ? nullptr : Laba(std::to_string(i)));
    strip->setMsgArray(list);
    ASSERT_EQ(strip->msgArray().size(), XiaoLaBaView::kMaxMessages);
    EXPECT_EQ(strip->msgArray().front()->content, "0");
    EXPECT_EQ(strip->msgArray().back()->content, "50");
    EXPECT_EQ(strip->scrollView()->subviews().size(), XiaoLaBaView::kMaxMessages + 2);
    EXPECT_EQ(Shown(), "0");

    // Sixty messages, the newest the user's own (paid for): it stays,
    // whichever end of the list it comes at.
    const double t0 = 1.7e12;
    struct Row {
        const char* name;
        bool newestFirst, timed;
        size_t mine;  // the user's own message's place in what is kept
    } rows[] = {
        {"newest first, no times", true, false, 0},
        {"newest first, with times", true, true, 0},
        {"oldest first, with times", false, true, XiaoLaBaView::kMaxMessages - 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        list.clear();
        for (int age = 0; age < 60; ++age) {  // 0 the newest
            auto m = age == 0 ? Laba("mine", 1001) : Laba("old " + std::to_string(age));
            if (row.timed) m->time = t0 - age * 1000.0;
            list.push_back(m);
        }
        if (!row.newestFirst) std::reverse(list.begin(), list.end());
        strip->setMsgArray(list);
        const auto& kept = strip->msgArray();
        ASSERT_EQ(kept.size(), XiaoLaBaView::kMaxMessages);
        EXPECT_EQ(kept[row.mine]->content, "mine");
        for (const auto& m : kept) EXPECT_NE(m->content, "old 50");  // the oldest ten went
    }
}

TEST_F(XiaoLaBaTest, AWideMessageWaitsSlidesWaitsThenTurns) {
    // Wider than the strip by 90 points: 2 s still, 3 s sliding, 1 s, then the turn.
    std::string wide = "w";
    const ui::Font font = ui::Font::System(16);
    auto lineWidth = [&](const std::string& c) {
        return gfx::MeasureText(XiaoLaBaView::LineText(*Laba(c)), font).width + 10;
    };
    while (lineWidth(wide) < 390) wide += "w";
    strip->setFrame(ui::Rect(0, 0, int(lineWidth(wide)) - 90, 30));
    strip->scrollView()->setFrame(strip->bounds());
    strip->setMsgArray({Laba(wide), Laba("next")});
    auto* label = strip->scrollView()->subviews()[1]->subviews()[0].get();
    const double over = label->frame().size.width - strip->bounds().size.width;
    Run(1.9);
    EXPECT_DOUBLE_EQ(Left(label), 0);
    Run(0.1 + int(over) / 30.0 / 2);
    EXPECT_NEAR(Left(label), -int(over) / 2.0, 1);
    Run(int(over) / 30.0 / 2 + 0.95);
    EXPECT_EQ(Shown(), wide);
    Run(0.1 + ui::ScrollView::kScrollAnimationSeconds);
    EXPECT_EQ(Shown(), "next");

    // One wide message slides again and again from x 0.
    strip->setMsgArray({Laba(wide)});
    auto* only = strip->scrollView()->subviews()[0]->subviews()[0].get();
    Run(2 + int(over) / 30.0 + 1 + 0.5);
    EXPECT_DOUBLE_EQ(Left(only), 0);
    Run(2 + int(over) / 30.0 / 2);
    EXPECT_LT(Left(only), -10);

    strip->onStop();
    EXPECT_TRUE(strip->subviews().empty());
}

TEST(XiaoLaBaLine, ReadsTimeNameIdAndContent) {
    auto m = Laba("hello");
    std::tm local{};
    local.tm_year = 2026 - 1900, local.tm_mon = 11, local.tm_mday = 14;
    local.tm_hour = 20, local.tm_min = 15, local.tm_isdst = -1;
    m->time = double(std::mktime(&local)) * 1000;
    EXPECT_EQ(XiaoLaBaView::LineText(*m), "20:15 Lan(77)：hello");
}

}  // namespace

// Alpha going out from where a glow's or shadow's source ends: never rising,
// in small steps (a blur, not rings of copies or boxes), fading to nothing.
void ExpectSmoothFade(const std::vector<int>& alphas) {
    ASSERT_GT(alphas.size(), 2u);
    EXPECT_GT(alphas.front(), 20);
    for (size_t i = 1; i < alphas.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << "pixel " << i);
        EXPECT_LE(alphas[i], alphas[i - 1]);
        EXPECT_LE(alphas[i - 1] - alphas[i], 45);  // a Gaussian of deviation 2.5: 41 at most
        if (alphas[i] == 0) {
            EXPECT_LE(alphas[i - 1], 6);  // no edge where it ends
        }
    }
    EXPECT_EQ(alphas.back(), 0);
}

TEST_F(RoomLinesTest, GlowsAndTheBadgeShadowFadeSmoothlyWithDistance) {
    // A bar of text's glow, rightwards from the bar's last inked column.
    GlowLabel label(ui::Rect(0, 0, 60, 60));
    label.setFont(ui::Font::BoldSystem(40));
    label.setText("I");
    label.setTextColor(ui::Color::White());
    gfx::BitmapContext ctx(ui::Size{80, 70});
    ctx.Translate(10, 5);
    const ui::Size size = gfx::MeasureText(label.text(), label.font());
    label.drawTextInRectDirectly(ctx, ui::Rect(ui::Point{}, size));
    const ui::ImagePtr glow = ctx.MakeImage();
    const int row = 5 + int(size.height / 2);
    int last = 0;  // the text's last white column
    for (int x = 0; x < glow->PixelWidth(); ++x)
        if ((glow->PixelAt(x, row) >> 8 & 0xff) > 200 && (glow->PixelAt(x, row) & 0xff) > 200)
            last = x;
    ASSERT_GT(last, 0);
    std::vector<int> out;
    for (int x = last + 2; x < std::min(glow->PixelWidth(), last + 14); ++x)
        out.push_back(int(glow->PixelAt(x, row) & 0xff));
    {
        SCOPED_TRACE("glow");
        ExpectSmoothFade(out);
    }
    // The badge's green shadow, upwards from the badge's top.
    const ui::ImagePtr badge = LineSegments::BadgeFor(true, true);
    ASSERT_TRUE(badge);
    gfx::BitmapContext line(ui::Size{60, 60});
    LineSegments segments(line, 60);
    segments.badge(badge, ui::Color::RGBA(0, 1, 0));
    const ui::ImagePtr shown = line.MakeImage();
    const int top = int((60 - LineSegments::kBadgeHeight) / 2);
    std::vector<int> up;
    for (int y = top - 1; y >= 0; --y) up.push_back(int(shown->PixelAt(19, y) & 0xff));
    SCOPED_TRACE("badge");
    ExpectSmoothFade(up);
}
