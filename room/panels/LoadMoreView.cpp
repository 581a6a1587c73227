/*
 * Shows a spinner beside a loading text, both hidden until showLoadingView turns them on together.
 */
#include "room/panels/LoadMoreView.h"

#include "platform/foundation/Localization.h"

namespace room {

LoadMoreView::LoadMoreView(const ui::Rect& frame) : ui::View(frame) {
    const double w = frame.size.width;
    setBackgroundColor(ui::Color::Clear());
    _activityLMView =
        std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorView::Style::Gray);
    // Spinner and label meet at w / 2 - 30: for a width of 350 the spinner spans 125 to 145 and
    // the label 145 to 225. The 5-point offset centres the spinner on the 30-high label.
    _activityLMView->setFrame(ui::Rect(w / 2 - 50, 5, 20, 20));
    _activityLMView->setHidden(true);
    _labelLoadMore = std::make_shared<ui::Label>(ui::Rect(w / 2 - 30, 0, 80, 30));
    _labelLoadMore->setFont(ui::Font::System(16));
    _labelLoadMore->setTextColor(ui::Color::White(0.33));
    _labelLoadMore->setBackgroundColor(ui::Color::Clear());
    _labelLoadMore->setText(plat::Localized("Loading..."));
    _labelLoadMore->setHidden(true);
    addSubview(_activityLMView);
    addSubview(_labelLoadMore);
}

void LoadMoreView::showLoadingView(bool show) {
    _activityLMView->setHidden(!show);
    _labelLoadMore->setHidden(!show);
    if (show)
        _activityLMView->startAnimating();
    else
        _activityLMView->stopAnimating();
}

}  // namespace room
