#include "platform/ui/Render.h"

#include <cxxabi.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <typeinfo>
#include <vector>

#include "platform/ui/Controls.h"

namespace ui {

namespace {

// Called with the context's origin at the top-left corner of the view's
// frame. The view's own drawing fills (0,0)-(w,h); its subviews sit in bounds
// coordinates, so a scrolled view (bounds origin = content offset) moves its
// subviews, not itself.
void DrawTree(gfx::BitmapContext& ctx, View* v, double alpha, bool settled) {
    const double own = settled ? v->alpha() : v->presentationAlpha();
    if (v->isHidden() || own <= 0) return;
    const double a = alpha * own;
    const Rect b = v->bounds();
    const Rect local(Point{}, b.size);
    const Layer& layer = v->layer();
    ctx.Save();
    ctx.SetAlpha(a);
    if (!v->backgroundColor().IsClear()) {
        ctx.SetFillColor(v->backgroundColor());
        ctx.BeginPath();
        ctx.AddRoundedRect(local, layer.cornerRadius);
        ctx.FillPath();
    }
    if (v->clipsToBounds()) ctx.ClipToRoundedRect(local, layer.cornerRadius);
    ctx.Save();
    if (layer.contents) ctx.DrawImage(*layer.contents, local);
    v->drawRect(ctx, local);
    ctx.Restore();
    ctx.Save();
    ctx.Translate(-b.origin.x, -b.origin.y);
    for (auto& s : v->subviews()) {
        ctx.Save();
        const Size ss = s->bounds().size;
        const ui::Point c = settled ? s->center() : s->presentationCenter();
        ctx.Translate(c.x, c.y);
        ctx.Concat(settled ? s->transform() : s->presentationTransform());
        ctx.Translate(-ss.width / 2, -ss.height / 2);
        DrawTree(ctx, s.get(), a, settled);
        ctx.Restore();
    }
    ctx.Restore();
    if (layer.borderWidth > 0) {
        ctx.SetStrokeColor(layer.borderColor);
        ctx.SetLineWidth(layer.borderWidth);
        ctx.BeginPath();
        ctx.AddRoundedRect(local.Inset(layer.borderWidth / 2, layer.borderWidth / 2),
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

ImagePtr RenderView(View* view, double scale, bool settled) {
    if (!view) return nullptr;
    view->layoutIfNeeded();
    gfx::BitmapContext ctx(view->bounds().size, scale);
    if (!ctx.Valid()) return nullptr;
    DrawTree(ctx, view, 1, settled);
    return ctx.MakeImage();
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
    // As the screen rests once its animations end: fades and moves at their
    // final values.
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
