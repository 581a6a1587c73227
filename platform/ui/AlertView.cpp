#include "platform/ui/AlertView.h"

#include <algorithm>

#include "platform/ui/Window.h"

namespace ui {

namespace {

std::vector<std::shared_ptr<AlertView>>& Alerts() {
    static std::vector<std::shared_ptr<AlertView>> v;
    return v;
}
std::vector<std::shared_ptr<ActionSheet>>& Sheets() {
    static std::vector<std::shared_ptr<ActionSheet>> v;
    return v;
}

constexpr double kAlertWidth = 284;

}  // namespace

AlertView::AlertView(std::string t, std::string m, AlertViewDelegate* d,
                     std::optional<std::string> cancel, std::vector<std::string> others)
    : title(std::move(t)), message(std::move(m)), delegate(d) {
    if (cancel) {
        cancelButtonIndex = 0;
        buttons_.push_back(*cancel);
    }
    for (auto& o : others) buttons_.push_back(o);
    setBackgroundColor(Color::RGBA(0.05, 0.1, 0.3, 0.92));
    layer().cornerRadius = 8;
    layer().borderWidth = 2;
    layer().borderColor = Color::White(0.9);
    rebuildButtons();
}

void AlertView::setAlertViewStyle(Style s) {
    style_ = s;
    for (auto& f : fields_) f->removeFromSuperview();
    fields_.clear();
    int n = s == Style::Default ? 0 : s == Style::LoginAndPasswordInput ? 2 : 1;
    for (int i = 0; i < n; ++i) {
        auto f = std::make_shared<TextField>();
        f->borderStyle = TextBorderStyle::Line;
        f->secureTextEntry =
            s == Style::SecureTextInput || (s == Style::LoginAndPasswordInput && i == 1);
        fields_.push_back(f);
        addSubview(f);
    }
    setNeedsLayout();
}

TextField* AlertView::textFieldAtIndex(int i) const {
    return i >= 0 && i < int(fields_.size()) ? fields_[i].get() : nullptr;
}

int AlertView::addButtonWithTitle(const std::string& t) {
    buttons_.push_back(t);
    rebuildButtons();
    return int(buttons_.size()) - 1;
}

std::string AlertView::buttonTitleAtIndex(int i) const {
    return i >= 0 && i < int(buttons_.size()) ? buttons_[i] : std::string();
}

int AlertView::firstOtherButtonIndex() const {
    for (int i = 0; i < int(buttons_.size()); ++i)
        if (i != cancelButtonIndex) return i;
    return -1;
}

void AlertView::rebuildButtons() {
    for (auto& b : buttonViews_) b->removeFromSuperview();
    buttonViews_.clear();
    for (int i = 0; i < int(buttons_.size()); ++i) {
        auto b = std::make_shared<Button>(ButtonType::Custom);
        b->setTitle(buttons_[i]);
        b->setBackgroundColor(Color::White(1, 0.2));
        b->layer().cornerRadius = 5;
        b->setTag(i);
        b->addTarget(
            this, [this, i](Control*) { pressButtonAtIndex(i); }, ControlEventTouchUpInside);
        buttonViews_.push_back(b);
        addSubview(b);
    }
    setNeedsLayout();
}

void AlertView::layoutSubviews() {
    double y = 16;
    Font tf = Font::BoldSystem(18), mf = Font::System(16);
    if (!title.empty())
        y += gfx::MeasureText(title, tf, kAlertWidth - 24, LineBreakMode::WordWrap).height + 8;
    if (!message.empty())
        y += gfx::MeasureText(message, mf, kAlertWidth - 24, LineBreakMode::WordWrap).height + 8;
    for (auto& f : fields_) {
        f->setFrame(Rect(12, y, kAlertWidth - 24, 30));
        y += 36;
    }
    const size_t n = buttonViews_.size();
    if (n == 2) {
        double w = (kAlertWidth - 36) / 2;
        buttonViews_[0]->setFrame(Rect(12, y, w, 44));
        buttonViews_[1]->setFrame(Rect(24 + w, y, w, 44));
        y += 52;
    } else {
        for (auto& b : buttonViews_) {
            b->setFrame(Rect(12, y, kAlertWidth - 24, 44));
            y += 52;
        }
    }
    Rect f = frame();
    if (std::abs(f.Height() - (y + 8)) > 0.5 || f.Width() != kAlertWidth) {
        Point c = center();
        setFrame(Rect(c.x - kAlertWidth / 2, c.y - (y + 8) / 2, kAlertWidth, y + 8));
    }
}

void AlertView::drawRect(gfx::BitmapContext& ctx, const Rect&) {
    gfx::TextStyle style;
    style.color = Color::White();
    style.alignment = TextAlignment::Center;
    style.numberOfLines = 0;
    double y = 16;
    if (!title.empty()) {
        style.font = Font::BoldSystem(18);
        Size s = gfx::MeasureText(title, style.font, kAlertWidth - 24, LineBreakMode::WordWrap);
        ctx.DrawText(title, Rect(12, y, kAlertWidth - 24, s.height), style);
        y += s.height + 8;
    }
    if (!message.empty()) {
        style.font = Font::System(16);
        Size s = gfx::MeasureText(message, style.font, kAlertWidth - 24, LineBreakMode::WordWrap);
        ctx.DrawText(message, Rect(12, y, kAlertWidth - 24, s.height), style);
    }
}

void AlertView::show() {
    if (visible_) return;
    visible_ = true;
    auto self = std::static_pointer_cast<AlertView>(shared_from_this());
    Alerts().push_back(self);
    if (delegate) delegate->willPresentAlertView(this);
    if (Window* w = Window::keyWindow()) {
        auto cover = std::make_shared<View>(w->bounds());
        cover->setBackgroundColor(Color::RGBA(0, 0, 0, 0.3));
        cover->debugName = "alert-cover";
        cover->addSubview(self);
        setCenter(w->bounds().Center());
        w->addSubview(cover);
        cover_ = cover;
    }
    layoutSubviews();
    if (Window* w = window()) setCenter(w->bounds().Center());
    if (delegate) delegate->didPresentAlertView(this);
}

void AlertView::dismissWithClickedButtonIndex(int index, bool) {
    if (!visible_) return;
    auto self = std::static_pointer_cast<AlertView>(shared_from_this());
    if (delegate) delegate->alertViewWillDismissWithButtonIndex(this, index);
    visible_ = false;
    endEditing(true);
    if (auto cover = cover_.lock()) cover->removeFromSuperview();
    removeFromSuperview();
    cover_.reset();
    auto& l = Alerts();
    l.erase(std::remove(l.begin(), l.end(), self), l.end());
    if (delegate) delegate->alertViewDidDismissWithButtonIndex(this, index);
}

void AlertView::pressButtonAtIndex(int index) {
    if (index < 0 || index >= int(buttons_.size())) return;
    auto self = shared_from_this();
    if (delegate) delegate->alertViewClickedButtonAtIndex(this, index);
    dismissWithClickedButtonIndex(index, true);
}

std::vector<std::shared_ptr<AlertView>> AlertView::visibleAlerts() {
    return Alerts();
}
std::shared_ptr<AlertView> AlertView::topAlert() {
    return Alerts().empty() ? nullptr : Alerts().back();
}
void AlertView::dismissAllForTesting() {
    for (auto& a : std::vector<std::shared_ptr<AlertView>>(Alerts())) {
        a->delegate = nullptr;
        a->dismissWithClickedButtonIndex(a->cancelButtonIndex, false);
    }
    Alerts().clear();
}

// ---- ActionSheet ----

ActionSheet::ActionSheet(std::string t, ActionSheetDelegate* d, std::optional<std::string> cancel,
                         std::optional<std::string> destructive, std::vector<std::string> others)
    : title(std::move(t)), delegate(d) {
    if (destructive) {
        destructiveButtonIndex = int(buttons_.size());
        buttons_.push_back(*destructive);
    }
    for (auto& o : others) buttons_.push_back(o);
    if (cancel) {
        cancelButtonIndex = int(buttons_.size());
        buttons_.push_back(*cancel);
    }
    setBackgroundColor(Color::RGBA(0.2, 0.2, 0.2, 0.95));
}

int ActionSheet::addButtonWithTitle(const std::string& t) {
    buttons_.push_back(t);
    return int(buttons_.size()) - 1;
}

std::string ActionSheet::buttonTitleAtIndex(int i) const {
    return i >= 0 && i < int(buttons_.size()) ? buttons_[i] : std::string();
}

int ActionSheet::firstOtherButtonIndex() const {
    for (int i = 0; i < int(buttons_.size()); ++i)
        if (i != cancelButtonIndex && i != destructiveButtonIndex) return i;
    return -1;
}

void ActionSheet::showInView(View* view) {
    if (visible_) return;
    visible_ = true;
    Sheets().push_back(std::static_pointer_cast<ActionSheet>(shared_from_this()));
    double h = 20 + 50.0 * buttons_.size() + (title.empty() ? 0 : 30);
    if (view) {
        Size s = view->bounds().size;
        setFrame(Rect((s.width - 320) / 2, s.height - h, 320, h));
        view->addSubview(shared_from_this());
    }
}

void ActionSheet::showFromRect(const Rect& r, View* view, bool) {
    showInView(view);
    if (view) setFrame(Rect(r.MidX() - 160, r.MaxY(), 320, frame().Height()));
}

void ActionSheet::dismissWithClickedButtonIndex(int index, bool) {
    if (!visible_) return;
    auto self = std::static_pointer_cast<ActionSheet>(shared_from_this());
    visible_ = false;
    removeFromSuperview();
    auto& l = Sheets();
    l.erase(std::remove(l.begin(), l.end(), self), l.end());
    if (delegate) delegate->actionSheetDidDismissWithButtonIndex(this, index);
}

void ActionSheet::pressButtonAtIndex(int index) {
    if (index < 0 || index >= int(buttons_.size())) return;
    auto self = shared_from_this();
    if (delegate) delegate->actionSheetClickedButtonAtIndex(this, index);
    dismissWithClickedButtonIndex(index, true);
}

std::vector<std::shared_ptr<ActionSheet>> ActionSheet::visibleSheets() {
    return Sheets();
}
void ActionSheet::dismissAllForTesting() {
    for (auto& s : std::vector<std::shared_ptr<ActionSheet>>(Sheets())) {
        s->delegate = nullptr;
        s->dismissWithClickedButtonIndex(s->cancelButtonIndex, false);
    }
    Sheets().clear();
}

void ActionSheet::drawRect(gfx::BitmapContext& ctx, const Rect&) {
    gfx::TextStyle style;
    style.color = Color::White();
    style.alignment = TextAlignment::Center;
    style.font = Font::BoldSystem(17);
    double y = 10;
    if (!title.empty()) {
        ctx.DrawText(title, Rect(10, y, 300, 24), style);
        y += 30;
    }
    for (size_t i = 0; i < buttons_.size(); ++i, y += 50) {
        ctx.SetFillColor(int(i) == destructiveButtonIndex ? Color::RGBA(0.8, 0.1, 0.1)
                                                          : Color::White(0.4));
        ctx.BeginPath();
        ctx.AddRoundedRect(Rect(10, y, 300, 44), 6);
        ctx.FillPath();
        ctx.DrawText(buttons_[i], Rect(10, y + 10, 300, 24), style);
    }
}

}  // namespace ui
