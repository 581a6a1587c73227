/*
 * Walks a view tree depth first, parents before children, collecting label and button texts for a
 * list or a text file.
 */
#include "client/WindowTexts.h"

#include <fstream>

#include "platform/ui/Controls.h"
#include "platform/ui/View.h"

namespace client {

namespace {

void CollectShownTexts(ui::View* view, std::vector<std::string>& out) {
    // Returning here skips the whole subtree, so a visible label inside a hidden parent is left
    // out; a null root gives an empty list.
    if (!view || view->isHidden() || view->alpha() <= 0) return;
    if (auto* label = dynamic_cast<ui::Label*>(view)) {
        if (!label->text().empty()) out.push_back(label->text());
    } else if (auto* button = dynamic_cast<ui::Button*>(view)) {
        // The title label below says it, when it is one of the subviews.
        auto title = button->currentTitle();
        if (title && !title->empty() &&
            (!button->titleLabel() || button->titleLabel()->superview() != button))
            out.push_back(*title);
    }
    for (const auto& child : view->subviews()) CollectShownTexts(child.get(), out);
}

}  // namespace

std::vector<std::string> visibleTexts(ui::View* root) {
    std::vector<std::string> out;
    CollectShownTexts(root, out);
    return out;
}

bool writeVisibleTexts(ui::View* root, const std::string& path) {
    std::ofstream file(path);
    for (const auto& text : visibleTexts(root)) file << text << '\n';
    // Flushing first brings out errors still held back by buffering; a failed open also ends up
    // false here.
    return static_cast<bool>(file.flush());
}

}  // namespace client
