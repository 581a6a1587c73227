#include "platform/ui/Render.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <typeinfo>

#include "platform/ui/Controls.h"

namespace ui {

namespace {

void DrawTree(gfx::BitmapContext& ctx, View* v, double alpha) {
    if (v->isHidden() || v->presentationAlpha() <= 0) return;
    const double a = alpha * v->presentationAlpha();
    const Rect b = v->bounds();
    const Rect local(Point{}, b.size);
    const Layer& layer = v->layer();
    ctx.Save();
    ctx.SetAlpha(a);
    // Content is drawn in bounds coordinates shifted by the bounds' origin.
    ctx.Translate(-b.origin.x, -b.origin.y);
    const Rect area = local.Offset(b.origin.x, b.origin.y);
    if (!v->backgroundColor().IsClear()) {
        ctx.SetFillColor(v->backgroundColor());
        ctx.BeginPath();
        ctx.AddRoundedRect(area, layer.cornerRadius);
        ctx.FillPath();
    }
    if (v->clipsToBounds()) ctx.ClipToRoundedRect(area, layer.cornerRadius);
    ctx.Save();
    ctx.Translate(b.origin.x, b.origin.y);
    if (layer.contents) ctx.DrawImage(*layer.contents, local);
    v->drawRect(ctx, local);
    ctx.Restore();
    for (auto& s : v->subviews()) {
        ctx.Save();
        const Rect sb = s->bounds();
        const ui::Point c = s->presentationCenter();
        ctx.Translate(c.x, c.y);
        ctx.Concat(s->transform());
        ctx.Translate(-sb.size.width / 2 + sb.origin.x, -sb.size.height / 2 + sb.origin.y);
        DrawTree(ctx, s.get(), a);
        ctx.Restore();
    }
    if (layer.borderWidth > 0) {
        ctx.SetStrokeColor(layer.borderColor);
        ctx.SetLineWidth(layer.borderWidth);
        ctx.BeginPath();
        ctx.AddRoundedRect(area.Inset(layer.borderWidth / 2, layer.borderWidth / 2),
                           layer.cornerRadius);
        ctx.StrokePath();
    }
    ctx.Restore();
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

ImagePtr RenderView(View* view, double scale) {
    if (!view) return nullptr;
    view->layoutIfNeeded();
    gfx::BitmapContext ctx(view->bounds().size, scale);
    if (!ctx.Valid()) return nullptr;
    DrawTree(ctx, view, 1);
    return ctx.MakeImage();
}

bool WriteViewPNG(View* view, const std::string& path, double scale) {
    ImagePtr img = RenderView(view, scale);
    return img && img->WritePNG(path);
}

std::string WritePicture(View* view, const std::string& name) {
    const char* build = std::getenv("SHOWROOM_BUILD_DIR");
    std::filesystem::path dir = std::filesystem::path(build && *build ? build : ".") / "pictures";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    std::string path = (dir / (name + ".png")).string();
    return WriteViewPNG(view, path) ? path : std::string();
}

std::string DumpViewTree(const View* view) {
    std::string out;
    if (view) Dump(view, 0, out);
    return out;
}

}  // namespace ui
