#pragma once
// A layer's shadow: its colour at its opacity, blurred by its radius (see
// gfx::Shadow), moved by its offset, beneath the view and outside the view's
// own clip. Its shape is the layer's shadow path; without one, the view's
// rounded bounds when it fills them (a background colour or contents), else
// the alpha of everything the view and its subviews draw. The blurred shape
// is kept in the view and made again only when the shape, the blur or the
// drawing's scale change.

#include <cstdint>
#include <functional>
#include <optional>

#include "platform/graphics/Shadow.h"
#include "platform/ui/View.h"

namespace ui {

bool CastsShadow(const View* v);
gfx::Shadow ShadowOf(const Layer& layer);
// The shape in the view's drawing space (origin at its bounds' corner), when
// a path or the view's rounded bounds give it; none when it is drawn alpha.
std::optional<Rect> ShadowShape(const View* v);
// A signature of how the view and its subviews look, as the shadow of drawn
// alpha depends on it. A drawing whose content is unknown counts as one that
// does not change (its frame, alpha and colours still count): remaking the
// blurred shape of a whole sheet at every frame costs more than a shadow
// that misses a change inside a drawing now and then.
std::uint64_t TreeLook(const View* v, bool settled);
// Draws the view's shadow; `drawTree` draws the view and its subviews (with
// no shadow of its own) when the shape is their drawn alpha.
void DrawLayerShadow(gfx::BitmapContext& ctx, View* v, bool settled,
                     const std::function<void(gfx::BitmapContext&)>& drawTree);

}  // namespace ui
