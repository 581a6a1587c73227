#include "platform/ui/Render.h"

#include <cairo.h>
#include <cxxabi.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <typeinfo>
#include <vector>

#include "platform/ui/Controls.h"
#include "platform/ui/LayerShadow.h"
#include "platform/ui/Transitions.h"

namespace ui {

namespace {

// Called with the context's origin at the top-left corner of the view's
// frame. The view's own drawing fills (0,0)-(w,h); its subviews sit in bounds
// coordinates, so a scrolled view (bounds origin = content offset) moves its
// subviews, not itself.
// Subtrees a partial drawing may skip: those whose noted area misses it.
struct DrawCull {
    const DrawnViews* drawn = nullptr;
    Rect pixels;
};

// `shadow` false: the view's own shadow is left out (its shape is being drawn).
void DrawTree(gfx::BitmapContext& ctx, View* v, double alpha, bool settled,
              const DrawCull* cull = nullptr, bool shadow = true, bool fades = true);

// A view in a fade transition: the picture it fades from and the view as it
// is now, each whole, summed as (1 - t) and t of themselves (a cross-fade of
// the two layers, where one that is clear lets the other fade alone), then
// drawn with the view's opacity.
void DrawFading(gfx::BitmapContext& ctx, View* v, double alpha, double own, double t, bool shadow) {
    cairo_t* cr = ctx.Cairo();
    const Rect local(Point{}, v->bounds().size);
    ctx.Save();
    ctx.SetAlpha(1);
    cairo_push_group(cr);
    ctx.DrawImage(*v->fadeSnapshot(), local, 1 - t);
    cairo_push_group(cr);
    DrawTree(ctx, v, 1 / own, false, nullptr, shadow, false);
    cairo_pop_group_to_source(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_ADD);
    cairo_paint_with_alpha(cr, t);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, alpha * own);
    ctx.Restore();
}

void DrawTree(gfx::BitmapContext& ctx, View* v, double alpha, bool settled, const DrawCull* cull,
              bool shadow, bool fades) {
    const double own = settled ? v->alpha() : v->presentationAlpha();
    if (v->isHidden() || own <= 0) return;
    if (fades && !settled && ctx.DrawsPixelsOver()) {
        if (const std::optional<double> t = v->fadeProgress()) {
            DrawFading(ctx, v, alpha, own, *t, shadow);
            return;
        }
    }
    // A view whose own drawing misses the pixels drawn is not asked to draw
    // (a full-screen parent under a small change); its subviews may still be.
    bool ownShows = true;
    if (cull) {
        auto it = cull->drawn->find(v);
        if (it != cull->drawn->end()) {
            if (!it->second.treeArea.Intersects(cull->pixels)) return;
            ownShows = it->second.area.Intersects(cull->pixels);
        }
    }
    const double a = alpha * own;
    const Rect b = v->bounds();
    const Rect local(Point{}, b.size);
    const Layer& layer = v->layer();
    ctx.Save();
    ctx.SetAlpha(a);
    // Beneath the view and outside its own clip.
    if (ownShows && shadow && CastsShadow(v))
        DrawLayerShadow(ctx, v, settled, [&](gfx::BitmapContext& c) {
            DrawTree(c, v, 1 / own, settled, nullptr, false);
        });
    if (ownShows && !v->backgroundColor().IsClear()) {
        ctx.SetFillColor(v->backgroundColor());
        ctx.BeginPath();
        ctx.AddRoundedRect(local, layer.cornerRadius);
        ctx.FillPath();
    }
    if (v->clipsToBounds()) ctx.ClipToRoundedRect(local, layer.cornerRadius);
    if (ownShows) {
        ctx.Save();
        if (layer.contents) ctx.DrawImage(*layer.contents, local);
        View::takeDrawnBy();
        v->drawRect(ctx, local);
        v->setLastDrawnBy(View::takeDrawnBy());
        ctx.Restore();
    }
    ctx.Save();
    ctx.Translate(-b.origin.x, -b.origin.y);
    for (auto& s : v->subviews()) {
        ctx.Save();
        const Size ss = s->bounds().size;
        const ui::Point c = settled ? s->center() : s->presentationCenter();
        ctx.Translate(c.x, c.y);
        ctx.Concat(settled ? s->transform() : s->presentationTransform());
        ctx.Translate(-ss.width / 2, -ss.height / 2);
        DrawTree(ctx, s.get(), a, settled, cull);
        ctx.Restore();
    }
    ctx.Restore();
    if (ownShows && layer.borderWidth > 0) {
        ctx.SetStrokeColor(layer.borderColor);
        ctx.SetLineWidth(layer.borderWidth);
        ctx.BeginPath();
        ctx.AddRoundedRect(local.Inset(layer.borderWidth / 2, layer.borderWidth / 2),
                           layer.cornerRadius);
        ctx.StrokePath();
    }
    ctx.Restore();
}

Rect Grown(const Rect& r, double by) {
    if (r.IsEmpty()) return r;
    return Rect(r.MinX() - by, r.MinY() - by, r.Width() + 2 * by, r.Height() + 2 * by);
}

Rect Joined(const Rect& a, const Rect& b) {
    if (a.IsEmpty()) return b;
    if (b.IsEmpty()) return a;
    const double x0 = std::min(a.MinX(), b.MinX()), y0 = std::min(a.MinY(), b.MinY());
    const double x1 = std::max(a.MaxX(), b.MaxX()), y1 = std::max(a.MaxY(), b.MaxY());
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

// Mirrors DrawTree: the same views, transforms, alpha and clips.
struct NoteWalk {
    double scale;
    const DrawnViews* before;
    DrawnViews& out;
};

// Where the view's own drawing reaches, in its bounds' space: its bounds, or
// beyond them where drawRect draws outside (text wider than its label). It
// is measured by recording the drawing, only when what it draws may differ
// from when it was last measured.
Rect InkOf(View* v, const Rect& local, NoteWalk& w, DrawnView& d, std::uint64_t* content) {
    *content = v->contentSignature();
    if (v->clipsToBounds()) return local;  // the drawing is clipped to its bounds
    LookSignature key;
    key << *content << v->lastDrawnBy() << local.size.width << local.size.height;
    const DrawnView* was = nullptr;
    if (w.before) {
        auto it = w.before->find(v);
        if (it != w.before->end()) was = &it->second;
    }
    if (*content != View::kUnknownContent && was && was->inkKey == key.value() &&
        !was->ink.IsEmpty()) {
        d.inkKey = was->inkKey;
        return was->ink;
    }
    auto rec = gfx::BitmapContext::Recording(w.scale);
    rec->Save();
    View::takeDrawnBy();
    v->drawRect(*rec, local);
    v->setLastDrawnBy(View::takeDrawnBy());
    rec->Restore();
    const Rect px = rec->InkPixels();
    Rect ink = local;
    if (!px.IsEmpty())
        ink = Joined(local, Rect(px.X() / w.scale, px.Y() / w.scale, px.Width() / w.scale,
                                 px.Height() / w.scale));
    // Measured now, the drawing class is known: the key is taken again.
    *content = v->contentSignature();
    LookSignature after;
    after << *content << v->lastDrawnBy() << local.size.width << local.size.height;
    d.inkKey = after.value();
    return ink;
}

Rect NoteTree(View* v, const AffineTransform& m, double alpha, const Rect& clip, NoteWalk& w,
              const View* parent, size_t index) {
    DrawnViews& out = w.out;
    const double own = v->presentationAlpha();
    if (v->isHidden() || own <= 0) return Rect();
    const double a = alpha * own;
    const Rect b = v->bounds();
    const Rect local(Point{}, b.size);
    const Layer& layer = v->layer();
    const Rect box = m.ApplyRect(local);
    DrawnView& d = out[v];
    std::uint64_t content = 0;
    d.ink = InkOf(v, local, w, d, &content);
    d.unknownContent = content == View::kUnknownContent;
    LookSignature sig;
    sig << m.a << m.b << m.c << m.d << m.tx << m.ty << b.origin.x << b.origin.y << b.size.width
        << b.size.height << a << clip.origin.x << clip.origin.y << clip.size.width
        << clip.size.height << parent << index << v->backgroundColor() << layer.cornerRadius
        << layer.borderWidth << layer.borderColor << layer.contents << v->clipsToBounds()
        << v->contentMode() << content;
    const bool shadowed = CastsShadow(v);
    const std::optional<Rect> shadowShape = shadowed ? ShadowShape(v) : std::nullopt;
    if (shadowed) {
        const gfx::Shadow s = ShadowOf(layer);
        sig << s.offset.width << s.offset.height << s.blur << s.color
            << layer.shadowPathCornerRadius;
        if (shadowShape)
            sig << shadowShape->origin.x << shadowShape->origin.y << shadowShape->size.width
                << shadowShape->size.height;
        else
            sig << TreeLook(v, false);
    }
    if (const std::optional<double> t = v->fadeProgress()) {
        // A fade changes the whole view at every step.
        sig << *t << v->fadeSnapshot();
        d.ink = Joined(d.ink, local);
    }
    d.look = sig.value();
    // Two pixels more for antialiasing at the edges.
    d.area = Grown(m.ApplyRect(d.ink), 2).Intersection(clip);
    Rect tree = d.area;
    const Rect inner = v->clipsToBounds() ? clip.Intersection(box) : clip;
    const AffineTransform scrolled =
        AffineTransform::MakeTranslation(-b.origin.x, -b.origin.y).Concat(m);
    size_t i = 0;
    for (auto& s : v->subviews()) {
        const Size ss = s->bounds().size;
        const Point c = s->presentationCenter();
        AffineTransform t = AffineTransform::MakeTranslation(c.x, c.y).Concat(scrolled);
        const AffineTransform own = s->presentationTransform();
        if (own.a * own.d - own.b * own.c != 0)
            t = own.Concat(t);  // as the context skips singular ones
        t = AffineTransform::MakeTranslation(-ss.width / 2, -ss.height / 2).Concat(t);
        tree = Joined(tree, NoteTree(s.get(), t, a, inner, w, v, i++));
    }
    if (shadowed) {
        // The shadow reaches past its shape by the blur, moved by its offset;
        // only the clips around the view cut it.
        const gfx::Shadow s = ShadowOf(layer);
        const double linear = std::sqrt(std::abs(m.a * m.d - m.b * m.c));
        const double reach = gfx::ShadowReach(s.blur, linear) * linear + 2;
        const double dx = m.a * s.offset.width + m.c * s.offset.height;
        const double dy = m.b * s.offset.width + m.d * s.offset.height;
        const Rect shape = shadowShape ? m.ApplyRect(*shadowShape) : tree;
        const Rect shadowPx =
            Grown(shape.Offset(std::round(dx), std::round(dy)), reach + 1).Intersection(clip);
        out[v].area = Joined(out[v].area, shadowPx);
        tree = Joined(tree, shadowPx);
    }
    // `d` may have moved while the subviews were noted.
    out[v].treeArea = tree;
    return tree;
}

std::string ClassName(const View* v) {
    const char* mangled = typeid(*v).name();
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> d(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    return status == 0 && d ? d.get() : mangled;
}

void Dump(const View* v, int depth, std::string& out) {
    Rect f = v->frame();
    char line[256];
    std::snprintf(line, sizeof line, "%*s%s (%.1f,%.1f %.1fx%.1f)", depth * 2, "",
                  ClassName(v).c_str(), f.X(), f.Y(), f.Width(), f.Height());
    out += line;
    if (v->tag()) out += " tag=" + std::to_string(v->tag());
    if (v->isHidden()) out += " hidden";
    if (!v->debugName.empty()) out += " [" + v->debugName + "]";
    if (auto* l = dynamic_cast<const Label*>(v); l && !l->text().empty())
        out += " \"" + l->text() + "\"";
    out += "\n";
    for (auto& s : v->subviews()) Dump(s.get(), depth + 1, out);
}

}  // namespace

ImagePtr RenderView(View* view, double scale, bool settled) {
    if (!view) return nullptr;
    view->layoutIfNeeded();
    gfx::BitmapContext ctx(view->bounds().size, scale);
    if (!ctx.Valid()) return nullptr;
    DrawTree(ctx, view, 1, settled);
    return ctx.MakeImage();
}

void NoteDrawnViews(View* view, double scale, const DrawnViews* before, DrawnViews& out) {
    out.clear();
    if (!view) return;
    view->layoutIfNeeded();
    const Size size = view->bounds().size;
    const Rect all(0, 0, std::ceil(size.width * scale - 1e-9),
                   std::ceil(size.height * scale - 1e-9));
    NoteWalk walk{scale, before, out};
    NoteTree(view, AffineTransform::MakeScale(scale, scale), 1, all, walk, nullptr, 0);
}

void RenderViewInto(gfx::BitmapContext& ctx, View* view, int x, int y, int w, int h,
                    const DrawnViews* drawn) {
    if (!view || !ctx.Valid() || w <= 0 || h <= 0) return;
    view->layoutIfNeeded();
    // Cairo antialiases edges a level or two differently near a clip's
    // border: the clip lies a few pixels outside the box, so the box itself
    // gets exactly a whole drawing's pixels.
    const int m = kPartialDrawingMargin;
    const int x0 = std::max(0, x - m), y0 = std::max(0, y - m);
    const int x1 = std::min(ctx.PixelWidth(), x + w + m),
              y1 = std::min(ctx.PixelHeight(), y + h + m);
    ctx.Save();
    ctx.ClipToPixelRect(x0, y0, x1 - x0, y1 - y0);
    ctx.ClearPixelRect(x0, y0, x1 - x0, y1 - y0);
    DrawCull cull{drawn, Rect(x0, y0, x1 - x0, y1 - y0)};
    DrawTree(ctx, view, 1, false, drawn ? &cull : nullptr);
    ctx.Restore();
}

bool WriteViewPNG(View* view, const std::string& path, double scale) {
    ImagePtr img = RenderView(view, scale);
    return img && img->WritePNG(path);
}

namespace {

std::string HtmlEscape(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '&')
            out += "&amp;";
        else if (c == '"')
            out += "&quot;";
        else
            out += c;
    }
    return out;
}

// index.html beside the pictures shows them all with their names. Test
// processes write pictures side by side: each writes a whole new index and
// renames it into place.
void WritePictureIndex(const std::filesystem::path& dir) {
    namespace fs = std::filesystem;
    std::vector<std::string> names;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::end(it);
         it.increment(ec)) {
        if (it->path().extension() == ".png")
            names.push_back(fs::relative(it->path(), dir, ec).string());
    }
    std::sort(names.begin(), names.end());
    std::string html =
        "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Screen pictures</title>"
        "<style>body{font-family:sans-serif;background:#eee}figure{display:inline-block;"
        "margin:8px;vertical-align:top}img{max-width:520px;border:1px solid #999;"
        "background:#fff}</style></head><body>\n";
    for (const auto& n : names) {
        const std::string e = HtmlEscape(n);
        html += "<figure><a href=\"" + e + "\"><img src=\"" + e + "\"></a><figcaption>" + e +
                "</figcaption></figure>\n";
    }
    html += "</body></html>\n";
    const fs::path tmp = dir / (".index." + std::to_string(::getpid()) + ".html");
    if (FILE* f = std::fopen(tmp.c_str(), "wb")) {
        const bool ok = std::fwrite(html.data(), 1, html.size(), f) == html.size();
        if (std::fclose(f) == 0 && ok) fs::rename(tmp, dir / "index.html", ec);
        if (ec || !ok) fs::remove(tmp, ec);
    }
}

}  // namespace

std::string WritePicture(View* view, const std::string& name) {
    const char* build = std::getenv("SHOWROOM_BUILD_DIR");
    std::filesystem::path dir = std::filesystem::path(build && *build ? build : ".") / "pictures";
    std::error_code ec;
    std::filesystem::path path = dir / (name + ".png");
    std::filesystem::create_directories(path.parent_path(), ec);
    // The state the last step reached: the motion asked for so far has run
    // to its end on the run loop's clock (SettleMotion), and what moves on
    // its own is drawn where its animations end.
    SettleMotion();
    ImagePtr img = RenderView(view, 1, true);
    if (!img || !img->WritePNG(path.string())) return std::string();
    WritePictureIndex(dir);
    return path.string();
}

std::string DumpViewTree(const View* view) {
    std::string out;
    if (view) Dump(view, 0, out);
    return out;
}

}  // namespace ui
