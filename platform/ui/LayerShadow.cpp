/*
 * Draws a view's shadow with a mask kept in the view and a key saying what the mask was made from.
 * When ShadowShape gives a rectangle, that is filled with rounded corners; otherwise the whole
 * tree is drawn and TreeLook supplies the key. Colour, opacity and offset stay out of the key,
 * since they do not alter the blurred shape.
 */
#include "platform/ui/LayerShadow.h"

#include <algorithm>

#include "platform/graphics/BitmapContext.h"

namespace ui {

bool CastsShadow(const View* v) {
    const Layer& l = v->layer();
    return l.shadowOpacity > 0 && l.shadowColor.a > 0;
}

gfx::Shadow ShadowOf(const Layer& layer) {
    gfx::Shadow s;
    s.offset = layer.shadowOffset;
    s.blur = layer.shadowRadius;
    s.color = layer.shadowColor;
    s.color.pattern = nullptr;
    // Opacity scales the colour's own alpha: 0.5 on an alpha of 0.8 gives 0.4, and an opacity of
    // 1.5 counts as 1.
    s.color.a *= std::clamp(layer.shadowOpacity, 0.0, 1.0);
    return s;
}

std::optional<Rect> ShadowShape(const View* v) {
    const Layer& l = v->layer();
    // The path is in bounds coordinates: with a bounds origin of (0, 100), a path at y 100 moves
    // to y 0.
    if (l.shadowPath) return l.shadowPath->Offset(-v->bounds().origin.x, -v->bounds().origin.y);
    if (!v->backgroundColor().IsClear() || l.contents) return Rect(Point{}, v->bounds().size);
    return std::nullopt;
}

namespace {

void AddLook(const View* v, bool settled, LookSignature& s) {
    // Settled reads the view's set values, otherwise those showing in mid-animation; the choice
    // holds for the whole subtree.
    const double alpha = settled ? v->alpha() : v->presentationAlpha();
    s << v->isHidden() << alpha;
    // Nothing below an unseen view shows, so changes there leave the signature alone.
    if (v->isHidden() || alpha <= 0) return;
    const Layer& l = v->layer();
    const Point c = settled ? v->center() : v->presentationCenter();
    const AffineTransform t = settled ? v->transform() : v->presentationTransform();
    s << c.x << c.y << t.a << t.b << t.c << t.d << t.tx << t.ty << v->bounds().origin.x
      << v->bounds().origin.y << v->bounds().size.width << v->bounds().size.height
      << v->backgroundColor() << l.cornerRadius << l.borderWidth << l.borderColor << l.contents
      << v->clipsToBounds() << v->contentSignature() << v->subviews().size();
    for (const auto& sub : v->subviews()) AddLook(sub.get(), settled, s);
}

}  // namespace

std::uint64_t TreeLook(const View* v, bool settled) {
    LookSignature s;
    AddLook(v, settled, s);
    return s.value();
}

void DrawLayerShadow(gfx::BitmapContext& ctx, View* v, bool settled,
                     const std::function<void(gfx::BitmapContext&)>& drawTree) {
    if (!CastsShadow(v)) return;
    const Layer& l = v->layer();
    auto& kept = v->keptShadow();
    if (!kept) kept = std::make_shared<gfx::ShadowMask>();
    LookSignature key;
    key << l.shadowRadius;
    if (const std::optional<Rect> shape = ShadowShape(v)) {
        const double radius = l.shadowPath ? l.shadowPathCornerRadius : l.cornerRadius;
        // The 1 here and the 2 below keep the keys of the two kinds of shape apart.
        key << 1 << shape->origin.x << shape->origin.y << shape->size.width << shape->size.height
            << radius;
        ctx.DrawShadowOf(
            ShadowOf(l),
            [&](gfx::BitmapContext& c) {
                c.SetFillColor(Color::Black());
                c.BeginPath();
                c.AddRoundedRect(*shape, radius);
                c.FillPath();
            },
            kept.get(), key.value());
        return;
    }
    key << 2 << TreeLook(v, settled);
    ctx.DrawShadowOf(ShadowOf(l), drawTree, kept.get(), key.value() | 1);
}

}  // namespace ui
