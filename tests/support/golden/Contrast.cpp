/*
 * Finds the pixels of each label's text by drawing the view tree twice, with and without that
 * text, and works out the contrast at those pixels. The tree is first flattened parents before
 * children, which also tells what is drawn over a label. Labels that are hidden, veiled or leave
 * too few pixels drop out silently, so a missing entry does not mean a pass. The label's colours
 * are changed during the measurement and put back before the next label.
 */
#include "tests/support/golden/Contrast.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <sstream>

#include "platform/ui/Controls.h"
#include "platform/ui/Render.h"

namespace testsupport {

namespace {

// Undoes the sRGB curve for one channel given as 0..255. Values up to 10 (10/255 = 0.0392) take
// the straight part, larger ones the power.
double Linear(double c) {
    c /= 255;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// The weights add up to 1, so black gives 0 and white gives 1.
double Luminance(const double c[3]) {
    return 0.2126 * Linear(c[0]) + 0.7152 * Linear(c[1]) + 0.0722 * Linear(c[2]);
}

// Also false when the chain of superviews ends without meeting `root`.
bool Shown(const ui::View* v, const ui::View* root) {
    for (; v; v = v->superview()) {
        if (v->isHidden() || v->alpha() <= 0) return false;
        if (v == root) return true;
    }
    return false;
}

// Multiplies the alphas from the view up to and including `root`: 0.5 inside a parent of 0.8 gives
// 0.4.
double EffectiveAlpha(const ui::View* v, const ui::View* root) {
    double a = 1;
    for (; v; v = v->superview()) {
        a *= v->alpha();
        if (v == root) break;
    }
    return a;
}

bool IsAncestor(const ui::View* maybe, const ui::View* of) {
    for (const ui::View* v = of; v; v = v->superview())
        if (v == maybe) return true;
    return false;
}

// A see-through view drawn over the label (the dimming layer behind a
// dialog) changes what the text looks like; such labels are not judged.
bool UnderVeil(const std::vector<ui::View*>& order, size_t index, const ui::Rect& frame,
               ui::View* root) {
    ui::View* label = order[index];
    // Later entries are the label's descendants, or views taken to be drawn above it.
    for (size_t j = index + 1; j < order.size(); ++j) {
        ui::View* v = order[j];
        if (IsAncestor(label, v) || !Shown(v, root)) continue;
        const ui::Color& bg = v->backgroundColor();
        const double a = bg.pattern ? 1 : bg.a * EffectiveAlpha(v, root);
        // A nearly clear layer hardly changes the text. A nearly opaque one hides it, which leaves
        // no differing pixels and is caught by the pixel count instead.
        if (a <= 0.02 || a >= 0.98) continue;
        const ui::Rect r = v->convertRectToView(v->bounds(), root);
        if (r.Intersects(frame)) return true;
    }
    return false;
}

}  // namespace

double ContrastRatio(const uint8_t a[3], const uint8_t b[3]) {
    const double ca[3] = {double(a[0]), double(a[1]), double(a[2])};
    const double cb[3] = {double(b[0]), double(b[1]), double(b[2])};
    double la = Luminance(ca), lb = Luminance(cb);
    // The lighter one goes on top, so argument order does not matter: black and white give 1.05 /
    // 0.05 = 21, equal colours give 1.
    if (la < lb) std::swap(la, lb);
    return (la + 0.05) / (lb + 0.05);
}

std::vector<TextContrast> MeasureTextContrast(ui::View* root) {
    std::vector<TextContrast> out;
    if (!root) return out;
    std::vector<ui::View*> order;
    std::function<void(ui::View*)> walk = [&](ui::View* v) {
        order.push_back(v);
        for (auto& s : v->subviews()) walk(s.get());
    };
    walk(root);
    // Frames in root coordinates serve directly as pixel positions below, which requires one pixel
    // per unit.
    const ui::ImagePtr drawn = ui::RenderView(root, 1, true);
    if (!drawn) return out;
    const int w = drawn->PixelWidth(), h = drawn->PixelHeight();
    const std::vector<uint8_t>& a = drawn->RGBA();
    for (size_t i = 0; i < order.size(); ++i) {
        auto* label = dynamic_cast<ui::Label*>(order[i]);
        if (!label || label->text().empty() || !label->isEnabled() || !Shown(label, root))
            continue;
        ui::Color colour = label->isHighlighted() && !label->highlightedTextColor().IsClear()
                               ? label->highlightedTextColor()
                               : label->textColor();
        if (colour.pattern || colour.a <= 0) continue;
        const ui::Rect frame = label->convertRectToView(label->bounds(), root);
        if (UnderVeil(order, i, frame, root)) continue;
        const ui::Color kept = label->textColor();
        const ui::Color keptHighlight = label->highlightedTextColor();
        // Both colours are cleared because the highlighted one may be the one in use. They are
        // restored before the null check, so a failed drawing leaves the label as it was.
        label->setTextColor(ui::Color::Clear());
        label->setHighlightedTextColor(ui::Color::Clear());
        const ui::ImagePtr bare = ui::RenderView(root, 1, true);
        label->setTextColor(kept);
        label->setHighlightedTextColor(keptHighlight);
        if (!bare) continue;
        const std::vector<uint8_t>& b = bare->RGBA();
        const double alpha = colour.a * EffectiveAlpha(label, root);
        const double text[3] = {colour.r * 255, colour.g * 255, colour.b * 255};
        std::vector<double> ratios;
        // Rounded outwards to take in partly covered pixels, then clipped so that a label reaching
        // past the picture does not index outside it.
        const int x0 = std::max(0, int(std::floor(frame.X()))),
                  x1 = std::min(w, int(std::ceil(frame.MaxX())));
        const int y0 = std::max(0, int(std::floor(frame.Y()))),
                  y1 = std::min(h, int(std::ceil(frame.MaxY())));
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const size_t p = (size_t(y) * w + x) * 4;
                int diff = 0;
                for (int c = 0; c < 3; ++c) diff = std::max(diff, std::abs(a[p + c] - b[p + c]));
                // Skips pixels the text barely touches, such as the soft edges of glyphs.
                if (diff <= 24) continue;
                uint8_t under[3], over[3];
                for (int c = 0; c < 3; ++c) {
                    under[c] = b[p + c];
                    // Uses the label's full colour blended by its alpha, not the drawn pixel,
                    // which at a glyph's edge is already mixed with the background. Black at alpha
                    // 0.5 over 200 gives 100.
                    over[c] = uint8_t(std::lround(text[c] * alpha + b[p + c] * (1 - alpha)));
                }
                ratios.push_back(ContrastRatio(over, under));
            }
        if (ratios.size() < 4) continue;
        std::sort(ratios.begin(), ratios.end());
        TextContrast t;
        t.text = label->text();
        t.frame = frame;
        // With 50 sorted ratios this is index 5, so 45 of them reach at least this value and a few
        // stray pixels do not decide.
        t.ratio = ratios[ratios.size() / 10];
        t.needed = label->font().size >= kLargeTextPoints ? kLargeTextContrast : kTextContrast;
        out.push_back(t);
    }
    return out;
}

std::string TextContrastFaults(ui::View* root) {
    std::ostringstream faults;
    for (const TextContrast& t : MeasureTextContrast(root)) {
        if (t.passes()) continue;
        // Only the printed ratio is rounded: 4.496 against 4.5 fails, yet shows as 4.5.
        faults << "\"" << t.text << "\" at (" << t.frame.X() << ", " << t.frame.Y() << ", "
               << t.frame.Width() << " x " << t.frame.Height() << "): " << std::round(t.ratio * 100) / 100
               << ":1, needs " << t.needed << ":1\n";
    }
    return faults.str();
}

}  // namespace testsupport
