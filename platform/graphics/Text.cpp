#include "platform/graphics/Text.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <cstring>
#include <list>
#include <string>
#include <unordered_map>
#include <utility>

#include "platform/graphics/TextLayout.h"

namespace gfx {
namespace {

// Measuring needs a cairo context; each thread keeps a tiny one of its own
// (pango objects are not shared between threads).
cairo_t* MeasuringContext() {
    struct Holder {
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
        cairo_t* cr = cairo_create(s);
        ~Holder() {
            cairo_destroy(cr);
            cairo_surface_destroy(s);
        }
    };
    thread_local Holder h;
    return h.cr;
}

// Laying text out (itemising, shaping, breaking) costs far more than drawing
// it, and the same texts are drawn again and again: a glowing text is 33
// copies of one layout, a moving line is drawn every frame. Each thread keeps
// its most recent layouts, by everything that shapes them: the inputs, the
// kind of surface (its font options) and the context's scale and rotation.
class TextLayoutCacheOfThread {
  public:
    static constexpr size_t kLimit = 128;
    ~TextLayoutCacheOfThread() {
        for (auto& e : order_) g_object_unref(e.second);
    }
    PangoLayout* Find(const std::string& key) {
        auto it = index_.find(key);
        if (it == index_.end()) return nullptr;
        order_.splice(order_.begin(), order_, it->second);
        return it->second->second;
    }
    void Add(std::string key, PangoLayout* layout) {
        g_object_ref(layout);
        order_.emplace_front(std::move(key), layout);
        index_[order_.front().first] = order_.begin();
        if (order_.size() > kLimit) {
            index_.erase(order_.back().first);
            g_object_unref(order_.back().second);
            order_.pop_back();
        }
    }

  private:
    std::list<std::pair<std::string, PangoLayout*>> order_;
    std::unordered_map<std::string, std::list<std::pair<std::string, PangoLayout*>>::iterator>
        index_;
};

thread_local std::uint64_t t_textLayoutsMade = 0;

template <typename T>
void AppendTextLayoutKey(std::string& key, const T& v) {
    key.append(reinterpret_cast<const char*>(&v), sizeof v);
}

}  // namespace

PangoLayout* TextLayoutFor(cairo_t* cr, std::string_view text, const Font& font, double maxWidth,
                           LineBreakMode mode, int numberOfLines, TextAlignment align,
                           double maxHeight) {
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    std::string key;
    key.reserve(text.size() + font.family.size() + 96);
    AppendTextLayoutKey(key, static_cast<int>(cairo_surface_get_type(cairo_get_target(cr))));
    for (double v : {m.xx, m.yx, m.xy, m.yy, font.size, maxWidth, maxHeight})
        AppendTextLayoutKey(key, v);
    for (int v : {static_cast<int>(mode), numberOfLines, static_cast<int>(align),
                  static_cast<int>(font.bold), static_cast<int>(font.family.size())})
        AppendTextLayoutKey(key, v);
    key += font.family;
    key.append(text.data(), text.size());
    thread_local TextLayoutCacheOfThread cache;
    // Not updated to the new context: what it would take from it is in the
    // key, and an update would lay the text out again.
    if (PangoLayout* hit = cache.Find(key)) return PANGO_LAYOUT(g_object_ref(hit));
    PangoLayout* layout =
        MakeTextLayout(cr, text, font, maxWidth, mode, numberOfLines, align, maxHeight);
    ++t_textLayoutsMade;
    cache.Add(std::move(key), layout);
    return layout;
}

std::uint64_t TextLayoutsMade() {
    return t_textLayoutsMade;
}

PangoLayout* MakeTextLayout(cairo_t* cr, std::string_view text, const Font& font, double maxWidth,
                            LineBreakMode mode, int numberOfLines, TextAlignment align,
                            double maxHeight) {
    PangoLayout* layout = pango_cairo_create_layout(cr);
    cairo_font_options_t* fo = cairo_font_options_create();
    // Unhinted metrics, so a size measured anywhere matches what is drawn.
    cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(fo, CAIRO_HINT_STYLE_NONE);
    pango_cairo_context_set_font_options(pango_layout_get_context(layout), fo);
    cairo_font_options_destroy(fo);
    pango_layout_context_changed(layout);

    PangoFontDescription* desc = pango_font_description_new();
    pango_font_description_set_family(desc, font.family.c_str());
    pango_font_description_set_absolute_size(desc, std::max(1.0, font.size) * PANGO_SCALE);
    pango_font_description_set_weight(desc, font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_layout_set_font_description(layout, desc);
    pango_font_description_free(desc);

    // Outside text may be broken UTF-8; pango wants it valid.
    gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    pango_layout_set_text(layout, valid, -1);
    g_free(valid);

    const bool limited =
        maxWidth > 0 && !(numberOfLines == 1 &&
                          (mode == LineBreakMode::WordWrap ||
                           mode == LineBreakMode::CharacterWrap || mode == LineBreakMode::Clip));
    if (limited) {
        pango_layout_set_width(layout, static_cast<int>(maxWidth * PANGO_SCALE));
        pango_layout_set_wrap(
            layout, mode == LineBreakMode::CharacterWrap ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR);
        PangoEllipsizeMode e = PANGO_ELLIPSIZE_NONE;
        if (mode == LineBreakMode::TruncateHead) e = PANGO_ELLIPSIZE_START;
        if (mode == LineBreakMode::TruncateTail) e = PANGO_ELLIPSIZE_END;
        if (mode == LineBreakMode::TruncateMiddle) e = PANGO_ELLIPSIZE_MIDDLE;
        // Unlimited lines truncate only where the box ends; measured without
        // a box they are never truncated (pango's default height is one line).
        if (e != PANGO_ELLIPSIZE_NONE && numberOfLines <= 0 && maxHeight <= 0)
            e = PANGO_ELLIPSIZE_NONE;
        pango_layout_set_ellipsize(layout, e);
        if (e != PANGO_ELLIPSIZE_NONE)
            pango_layout_set_height(layout, numberOfLines > 0
                                                ? -numberOfLines
                                                : static_cast<int>(maxHeight * PANGO_SCALE));
        pango_layout_set_alignment(layout, align == TextAlignment::Center  ? PANGO_ALIGN_CENTER
                                           : align == TextAlignment::Right ? PANGO_ALIGN_RIGHT
                                                                           : PANGO_ALIGN_LEFT);
    }
    return layout;
}

Size TextLayoutSize(PangoLayout* layout, int numberOfLines) {
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    double w = logical.width / double(PANGO_SCALE), h = logical.height / double(PANGO_SCALE);
    if (numberOfLines > 0 && pango_layout_get_line_count(layout) > numberOfLines) {
        PangoLayoutIter* it = pango_layout_get_iter(layout);
        for (int i = 0; i < numberOfLines; ++i) pango_layout_iter_next_line(it);
        PangoRectangle line;
        pango_layout_iter_get_line_extents(it, nullptr, &line);
        h = line.y / double(PANGO_SCALE);
        pango_layout_iter_free(it);
    }
    return {std::ceil(w), std::ceil(h)};
}

Size MeasureText(std::string_view text, const Font& font) {
    return MeasureText(text, font, 0, LineBreakMode::WordWrap, 0);
}

Size MeasureText(std::string_view text, const Font& font, double maxWidth, LineBreakMode mode,
                 int numberOfLines) {
    if (text.empty()) return {0, 0};
    PangoLayout* layout = TextLayoutFor(MeasuringContext(), text, font, maxWidth, mode,
                                        numberOfLines, TextAlignment::Left);
    Size s = TextLayoutSize(layout, numberOfLines);
    g_object_unref(layout);
    if (maxWidth > 0) s.width = std::min(s.width, std::ceil(maxWidth));
    return s;
}

FontMetrics MetricsOf(const Font& font) {
    PangoLayout* layout = MakeTextLayout(MeasuringContext(), "Hg", font, 0, LineBreakMode::Clip, 1,
                                         TextAlignment::Left);
    PangoContext* ctx = pango_layout_get_context(layout);
    PangoFontMetrics* m =
        pango_context_get_metrics(ctx, pango_layout_get_font_description(layout), nullptr);
    FontMetrics out;
    out.ascender = pango_font_metrics_get_ascent(m) / double(PANGO_SCALE);
    out.descender = -pango_font_metrics_get_descent(m) / double(PANGO_SCALE);
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    out.lineHeight = logical.height / double(PANGO_SCALE);
    pango_font_metrics_unref(m);
    g_object_unref(layout);
    return out;
}

}  // namespace gfx
