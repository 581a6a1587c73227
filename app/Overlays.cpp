/*
 * Wraps one ProgressHUD per object and sets it up as a loading indicator, a text message or a
 * progress bar. The constructors go through MakeHud, which attaches the overlay to the parent at
 * once, so show() only has to reveal it. The destructors do not hide anything.
 */
#include "app/Overlays.h"

namespace {

std::shared_ptr<ui::ProgressHUD> MakeHud(ui::View* parent) {
    auto hud = std::make_shared<ui::ProgressHUD>(parent);
    hud->removeFromSuperViewOnHide = true;
    if (parent) parent->addSubview(hud);
    return hud;
}

}  // namespace

// ---- LoadingView ----

LoadingView::LoadingView(ui::View* parent, const std::string& text) : hud_(MakeHud(parent)) {
    hud_->labelText = text;
}

LoadingView::~LoadingView() = default;

void LoadingView::show() {
    hud_->show(true);
}
void LoadingView::hide() {
    hud_->hide(true);
}
void LoadingView::setText(const std::string& text) {
    hud_->labelText = text;
}
void LoadingView::showWhileExecutingOnTarget(std::function<void()> work) {
    hud_->showWhileExecuting(std::move(work), true);
}

// The hole is set before show(), so the overlay does not appear without it.
void LoadingView::showWithHole(const ui::Rect& hole) {
    hud_->bClipTopLeftButton = true;
    hud_->rctTopLeft = hole;
    show();
}

// ---- ToastView ----

ToastView::ToastView(ui::View* parent, const std::string& text) : hud_(MakeHud(parent)) {
    hud_->mode = ui::ProgressHUD::Mode::Text;
    hud_->detailsLabelText = text;
    hud_->detailsLabelFont = ui::Font::System(16);
    hud_->yOffset = 140;
    hud_->setTag(kTag);
    hud_->bClickOutSideToClose = true;
}

ToastView::~ToastView() = default;

void ToastView::show() {
    hud_->show(true);
    hud_->hideAfterDelay(true, 3.0);
}

void ToastView::setYOffset(int offset) {
    hud_->yOffset = offset;
}

// ---- ProgressView ----

ProgressView::ProgressView(ui::View* parent) : hud_(MakeHud(parent)) {
    hud_->mode = ui::ProgressHUD::Mode::CustomView;
    auto holder = std::make_shared<ui::View>(ui::Rect(0, 0, 150, 40));
    holder->setBackgroundColor(ui::Color::Clear());
    auto bar = std::make_shared<ui::ProgressBar>(ui::ProgressBar::Style::Default);
    // A 9-point bar at y 15 leaves 15 points above and 16 below in the 40-point holder.
    bar->setFrame(ui::Rect(0, 15, 150, 9));
    bar->setProgress(0);
    // The bar must stay the holder's first subview, because getProgressView() reads index 0.
    holder->addSubview(bar);
    hud_->customView = holder;
}

ProgressView::~ProgressView() = default;

void ProgressView::show(const std::string& text) {
    hud_->labelText = text;
    hud_->show(true);
}

void ProgressView::hide() {
    hud_->hide(true);
}

ui::ProgressBar* ProgressView::getProgressView() const {
    if (!hud_->customView || hud_->customView->subviews().empty()) return nullptr;
    return dynamic_cast<ui::ProgressBar*>(hud_->customView->subviews()[0].get());
}

// ---- RUXOUITextField ----

ui::Rect RUXOUITextField::textRectForBounds(const ui::Rect& b) const {
    // Text starts 10 points in and stops 25 before the right edge: a field 200 wide at x 0 has
    // text from 10 to 175.
    return ui::Rect(b.X() + 10, b.Y(), b.Width() - 35, b.Height());
}

ui::Rect RUXOUITextField::editingRectForBounds(const ui::Rect& b) const {
    // The same rectangle is used for editing, so the text does not shift when typing starts.
    return textRectForBounds(b);
}
