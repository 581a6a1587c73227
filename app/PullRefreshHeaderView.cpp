/*
 * Turns a table's scroll events into refresh requests through three states. Dragging far enough
 * moves Normal to Pulling, letting go there asks the delegate to refresh and enters Loading, and
 * the finished call goes back to Normal. The scroll methods decide on the changes, while
 * setState() keeps the label, arrow and spinner in step with them.
 */
#include "app/PullRefreshHeaderView.h"

#include <ctime>

#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/NamedImages.h"

PullRefreshHeaderView::PullRefreshHeaderView(const ui::Rect& frame) : ui::View(frame) {
    const double w = frame.size.width, h = frame.size.height;
    setBackgroundColor(ui::Color::RGBA8(226, 231, 237));
    // Both labels are placed from the bottom edge to stay beside the content: with a height of 60
    // this one is at y 30 and the status label at 12.
    lastUpdatedLabel = std::make_shared<ui::Label>(ui::Rect(0, h - 30, w, 20));
    lastUpdatedLabel->setFont(gfx::Font::System(12));
    lastUpdatedLabel->setTextColor(ui::Color::RGBA8(87, 108, 137));
    lastUpdatedLabel->setTextAlignment(ui::TextAlignment::Center);
    addSubview(lastUpdatedLabel);
    statusLabel = std::make_shared<ui::Label>(ui::Rect(0, h - 48, w, 20));
    statusLabel->setFont(gfx::Font::BoldSystem(13));
    statusLabel->setTextColor(ui::Color::RGBA8(87, 108, 137));
    statusLabel->setTextAlignment(ui::TextAlignment::Center);
    addSubview(statusLabel);
    arrowImage = std::make_shared<ui::ImageView>(ui::Rect(220, 18, 16.5, 24.5));
    arrowImage->setImage(gfx::ImageNamed("whiteArrow.png"));
    addSubview(arrowImage);
    activityView =
        std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorView::Style::Gray);
    activityView->setFrame(ui::Rect(220, h - 38, 20, 20));
    activityView->setHidesWhenStopped(true);
    addSubview(activityView);
    // This comes last because setState() uses the views made above. The delegate is still null
    // here, so the date label starts empty.
    setState(State::Normal);
}

std::string PullRefreshHeaderView::FormatDate(double secondsSince1970) {
    const std::time_t t = static_cast<std::time_t>(secondsSince1970);
    std::tm tm{};
    localtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %I:%M:%S", &tm);
    return text;
}

void PullRefreshHeaderView::refreshLastUpdatedDate() {
    if (!delegate) {
        lastUpdatedLabel->setText("");
        return;
    }
    const std::string text = "更新时间: " + FormatDate(delegate->pullRefreshHeaderLastUpdated());
    lastUpdatedLabel->setText(text);
    plat::UserDefaults::Standard().setStringForKey(text, kLastUpdatedKey);
}

void PullRefreshHeaderView::setState(State s) {
    switch (s) {
        case State::Pulling:
            // Arrow and spinner need no change, as Pulling is entered only from Normal, which has
            // already set them.
            statusLabel->setText("松开即可刷新...");
            break;
        case State::Normal:
            statusLabel->setText("下拉可以刷新...");
            refreshLastUpdatedDate();
            activityView->stopAnimating();
            arrowImage->setHidden(false);
            break;
        case State::Loading:
            statusLabel->setText("正在加载...");
            activityView->startAnimating();
            arrowImage->setHidden(true);
            break;
    }
    state_ = s;
}

void PullRefreshHeaderView::scrollViewDidScroll(ui::ScrollView* sv) {
    if (state_ == State::Loading) {
        // Keep the header in view while loading, however far the table moved.
        double offset = std::max(-sv->contentOffset().y, 0.0);
        // The inset stays between 0 and 60: an offset of -80 gives 60, -30 gives 30 and 20 gives
        // 0.
        offset = std::min(offset, kHoldDistance);
        auto inset = sv->contentInset();
        inset.top = offset;
        sv->setContentInset(inset);
        return;
    }
    // Movement after the finger lifts does not change the state.
    if (!sv->isDragging()) return;
    const bool loading = delegate && delegate->pullRefreshHeaderIsLoading();
    const double y = sv->contentOffset().y;
    // With the trigger at 65, -70 turns Normal into Pulling and -40 turns it back. At exactly -65
    // the state stays as it is.
    if (state_ == State::Pulling && y > -kTriggerDistance && y < 0 && !loading)
        setState(State::Normal);
    else if (state_ == State::Normal && y < -kTriggerDistance && !loading)
        setState(State::Pulling);
    if (sv->contentInset().top != 0) {
        auto inset = sv->contentInset();
        inset.top = 0;
        sv->setContentInset(inset);
    }
}

void PullRefreshHeaderView::scrollViewDidEndDragging(ui::ScrollView* sv) {
    const bool loading = delegate && delegate->pullRefreshHeaderIsLoading();
    if (sv->contentOffset().y > -kTriggerDistance || loading) return;
    if (delegate) delegate->pullRefreshHeaderDidTriggerRefresh();
    setState(State::Loading);
    auto inset = sv->contentInset();
    inset.top = kHoldDistance;
    sv->setContentInset(inset);
}

// Must be called after a failed load too, since nothing else leaves Loading.
void PullRefreshHeaderView::scrollViewDataSourceDidFinishedLoading(ui::ScrollView* sv) {
    auto inset = sv->contentInset();
    inset.top = 0;
    sv->setContentInset(inset);
    setState(State::Normal);
}
