// Draws the artwork that carries words or numbers (the hall's rookie and
// weekly badges, the store's offer badge, the level icons) with the client's
// own text drawing, at twice the point size (NAME@2x.png), so each reads at
// the size it is shown. Run by hand:
//   make-labelled-images resources/images
// The outputs are committed; the same fonts give the same pixels.

#include <cmath>
#include <cstdio>
#include <string>

#include "platform/graphics/BitmapContext.h"

namespace {

using gfx::Color;
using gfx::Rect;

std::string g_out;

bool Write(gfx::BitmapContext& ctx, const std::string& name) {
    auto image = ctx.MakeImage();
    const std::string path = g_out + "/" + name + "@2x.png";
    if (!image || !image->WritePNG(path)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

// A line of text centred in the rectangle (the font's own line box).
void Centred(gfx::BitmapContext& ctx, const std::string& text, const Rect& r, double size,
             const Color& colour) {
    gfx::TextStyle style;
    style.font = gfx::Font::BoldSystem(size);
    style.color = colour;
    style.alignment = gfx::TextAlignment::Center;
    style.lineBreak = gfx::LineBreakMode::Clip;
    const gfx::Size used = gfx::MeasureText(text, style.font);
    ctx.DrawText(text, Rect(r.X(), r.Y() + (r.Height() - used.height) / 2, r.Width(), used.height),
                 style);
}

// The hall tile's corner badge: a folded ribbon with two characters.
bool CornerBadge(const std::string& name, const std::string& text, const Color& fill,
                 const Color& fold) {
    gfx::BitmapContext ctx({40, 40}, 2);
    ctx.SetFillColor(fill);
    ctx.BeginPath();
    ctx.AddRoundedRect(Rect(0, 0, 40, 22), 3);
    ctx.FillPath();
    // A small fold under the ribbon's left end.
    ctx.SetFillColor(fold);
    ctx.BeginPath();
    ctx.MoveTo({0, 22});
    ctx.LineTo({6, 22});
    ctx.LineTo({0, 27});
    ctx.ClosePath();
    ctx.FillPath();
    Centred(ctx, text, Rect(0, 0, 40, 22), 13, Color::White());
    return Write(ctx, name);
}

// The offer badge beside a car's price: one character on a red tag.
bool OfferBadge() {
    gfx::BitmapContext ctx({20, 16}, 2);
    ctx.SetFillColor(Color::RGBA8(200, 20, 40));
    ctx.BeginPath();
    ctx.AddRoundedRect(Rect(0, 0, 20, 16), 3);
    ctx.FillPath();
    Centred(ctx, "惠", Rect(0, 0, 20, 16), 11, Color::White());
    return Write(ctx, "tejia");
}

// A deep colour for a level, changing every five levels, dark enough for a
// white number (hues walk from teal through blue and violet to red).
Color LevelColour(int level, double hueStart) {
    const double h = std::fmod(hueStart + (level / 5) * 0.09, 1.0) * 6;
    const double s = 0.85, v = 0.62;
    const int i = int(h);
    const double f = h - i, p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    double r = v, g = t, b = p;
    switch (i % 6) {
        case 1: r = q, g = v, b = p; break;
        case 2: r = p, g = v, b = t; break;
        case 3: r = p, g = q, b = v; break;
        case 4: r = t, g = p, b = v; break;
        case 5: r = v, g = p, b = q; break;
    }
    return Color::RGBA(r, g, b);
}

// A five-pointed star in the rectangle.
void Star(gfx::BitmapContext& ctx, const Rect& r, const Color& colour) {
    const double cx = r.X() + r.Width() / 2, cy = r.Y() + r.Height() / 2 + 0.3;
    const double outer = std::min(r.Width(), r.Height()) / 2;
    ctx.SetFillColor(colour);
    ctx.BeginPath();
    for (int k = 0; k < 10; ++k) {
        const double a = -M_PI / 2 + k * M_PI / 5;
        const double rr = k % 2 == 0 ? outer : outer * 0.45;
        const gfx::Point p{cx + rr * std::cos(a), cy + rr * std::sin(a)};
        if (k == 0)
            ctx.MoveTo(p);
        else
            ctx.LineTo(p);
    }
    ctx.ClosePath();
    ctx.FillPath();
}

// A diamond (the rich ladder's mark).
void Diamond(gfx::BitmapContext& ctx, const Rect& r, const Color& colour) {
    ctx.SetFillColor(colour);
    ctx.BeginPath();
    ctx.MoveTo({r.X() + r.Width() * 0.25, r.Y() + r.Height() * 0.15});
    ctx.LineTo({r.X() + r.Width() * 0.75, r.Y() + r.Height() * 0.15});
    ctx.LineTo({r.MaxX(), r.Y() + r.Height() * 0.42});
    ctx.LineTo({r.X() + r.Width() / 2, r.MaxY()});
    ctx.LineTo({r.X(), r.Y() + r.Height() * 0.42});
    ctx.ClosePath();
    ctx.FillPath();
}

// A level pill: the ladder's mark in a white disc, then the number.
bool LevelIcon(const std::string& name, double w, double h, int level, bool rich) {
    gfx::BitmapContext ctx({w, h}, 2);
    const Color fill = rich ? (level == 0 ? Color::RGBA8(96, 96, 106) : LevelColour(level, 0.08))
                            : LevelColour(level, 0.5);
    ctx.SetFillColor(fill);
    ctx.BeginPath();
    ctx.AddRoundedRect(Rect(0, 0, w, h), h / 2);
    ctx.FillPath();
    const double d = h - 3;
    ctx.SetFillColor(Color::White());
    ctx.FillEllipse(Rect(1.5, 1.5, d, d));
    const Rect mark(1.5 + d * 0.18, 1.5 + d * 0.18, d * 0.64, d * 0.64);
    if (rich)
        Diamond(ctx, mark, fill);
    else
        Star(ctx, mark, fill);
    Centred(ctx, std::to_string(level), Rect(d + 1.5, 0, w - d - 3, h), h * 0.72,
            Color::White());
    return Write(ctx, name);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-labelled-images OUTPUT_FOLDER\n");
        return 2;
    }
    g_out = argv[1];
    bool ok = CornerBadge("xr-bg", "新人", Color::RGBA8(196, 80, 0), Color::RGBA8(120, 48, 0));
    ok &= CornerBadge("zx-bg", "周星", Color::RGBA8(36, 96, 180), Color::RGBA8(20, 56, 110));
    ok &= OfferBadge();
    char name[16];
    for (int lv = 1; lv <= 36; ++lv) {
        std::snprintf(name, sizeof name, "lv%d", lv);
        ok &= LevelIcon(name, 36, 15, lv, false);
    }
    for (int lv = 1; lv <= 35; ++lv) {
        std::snprintf(name, sizeof name, "mlv%d", lv);
        ok &= LevelIcon(name, 36, 15, lv, false);
    }
    for (int lv = 0; lv <= 26; ++lv) {
        std::snprintf(name, sizeof name, "v%d", lv);
        ok &= LevelIcon(name, 40, 16, lv, true);
    }
    return ok ? 0 : 1;
}
