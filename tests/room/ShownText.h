#pragma once
// What a person sees of a screen: whether a text is drawn where nothing
// covers it, read back from the drawn picture.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/Controls.h"
#include "platform/ui/Render.h"

namespace roomtest {

// Labels in the tree under `root` that are not hidden (nor any view above
// them up to `root`) and show `text`, or every shown label when `text` is
// empty.
inline std::vector<ui::Label*> ShownLabels(ui::View* root, const std::string& text) {
    std::vector<ui::Label*> out;
    std::function<void(ui::View*)> walk = [&](ui::View* v) {
        if (v->isHidden() || v->alpha() <= 0.01) return;
        if (auto* l = dynamic_cast<ui::Label*>(v);
            l && !l->text().empty() && (text.empty() || l->text() == text))
            out.push_back(l);
        for (auto& s : v->subviews()) walk(s.get());
    };
    walk(root);
    return out;
}

// Whether `view` changes the drawn pixels of `root` where it stands when it
// is taken away: it is drawn, and nothing opaque lies over it.
inline bool ChangesPicture(ui::View* root, ui::View* view, const gfx::ImagePtr& drawn) {
    const ui::Rect r = view->convertRectToView(view->bounds(), root);
    const bool hidden = view->isHidden();
    view->setHidden(true);
    const gfx::ImagePtr without = ui::RenderView(root, 1, true);
    view->setHidden(hidden);
    if (!drawn || !without) return false;
    const int x0 = std::max(0, int(r.X())), y0 = std::max(0, int(r.Y()));
    const int x1 = std::min(drawn->PixelWidth(), int(r.X() + r.Width() + 1));
    const int y1 = std::min(drawn->PixelHeight(), int(r.Y() + r.Height() + 1));
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (drawn->PixelAt(x, y) != without->PixelAt(x, y)) return true;
    return false;
}

// Whether a person sees `view` in the drawing of `root`.
inline ::testing::AssertionResult ShowsView(ui::View* root, ui::View* view) {
    if (!view) return ::testing::AssertionFailure() << "no view";
    if (ChangesPicture(root, view, ui::RenderView(root, 1, true)))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the view is not seen";
}

// Whether a person sees `text` in the drawing of `root`: some label holding
// it is seen.
inline ::testing::AssertionResult ShowsText(ui::View* root, const std::string& text) {
    const gfx::ImagePtr drawn = ui::RenderView(root, 1, true);
    if (!drawn) return ::testing::AssertionFailure() << "nothing drawn";
    for (ui::Label* label : ShownLabels(root, text))
        if (ChangesPicture(root, label, drawn)) return ::testing::AssertionSuccess();
    std::string shown;
    for (ui::Label* l : ShownLabels(root, "")) shown += " \"" + l->text() + "\"";
    return ::testing::AssertionFailure() << "\"" << text << "\" is not seen; labels:" << shown;
}

}  // namespace roomtest
