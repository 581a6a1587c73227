/*
 * Shows a dimmed overlay with a centred panel that holds a title, the caller's content and up to
 * two buttons. The calls go in order: loadFromNib builds the views, setSuperViewTitleContentView
 * fits them to the content and stores the parent and delegate, and showNoticeView adds the overlay
 * to that parent. Button clicks and touches outside the panel are passed to the delegate. They do
 * not close the overlay, which stays until dismissNoticeView is called or it is otherwise removed.
 */
#include "app/RUXONoticeView.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/RUXOIconManager.h"
#include "platform/graphics/NamedImages.h"

namespace {
// With all four margins flexible, a view keeps its size and its relative place when its parent is
// resized.
constexpr unsigned kFlexibleMargins =
    ui::AutoresizingFlexibleLeftMargin | ui::AutoresizingFlexibleRightMargin |
    ui::AutoresizingFlexibleTopMargin | ui::AutoresizingFlexibleBottomMargin;
}

RUXONoticeView::RUXONoticeView() = default;

// Builds the whole tree in code for a 1024 x 768 screen. The 400 x 300 panel starts centred, at
// (1024 - 400) / 2 = 312 and (768 - 300) / 2 = 234.
std::shared_ptr<RUXONoticeView> RUXONoticeView::loadFromNib() {
    auto n = std::make_shared<RUXONoticeView>();
    n->setFrame(ui::Rect(0, 0, 1024, 768));
    n->setBackgroundColor(ui::Color::RGBA(0, 0, 0, 0.5));
    n->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);

    auto panel = std::make_shared<ui::View>(ui::Rect(312, 234, 400, 300));
    panel->setAutoresizingMask(kFlexibleMargins);
    panel->debugName = "notice-panel";
    auto panelBg = std::make_shared<ui::View>(ui::Rect(0, 0, 400, 300));
    panelBg->setBackgroundColor(ui::Color::RGBA(0.96, 0.96, 0.96));
    panelBg->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    // The tag lets setSuperViewTitleContentView find this plain background and hide it when the
    // frame image is there.
    panelBg->setTag(kPanelBackgroundTag);
    panel->addSubview(panelBg);

    auto title = std::make_shared<ui::Label>(ui::Rect(10, 8, 380, 26));
    title->setFont(ui::Font::BoldSystem(18));
    title->setTextAlignment(ui::TextAlignment::Center);
    title->setTextColor(ui::Color::RGBA(0.25, 0.25, 0.25));
    title->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
    panel->addSubview(title);

    auto makeButton = [&](double x, const char* text) {
        auto b = std::make_shared<ui::Button>(ui::Rect(x, 250, 120, 40));
        b->setTitle(text);
        // The bottom margin is fixed, so the buttons stay 10 points above the panel's lower edge
        // (300 - 250 - 40) when the panel takes the content's height.
        b->setAutoresizingMask(ui::AutoresizingFlexibleTopMargin |
                               ui::AutoresizingFlexibleLeftMargin |
                               ui::AutoresizingFlexibleRightMargin);
        panel->addSubview(b);
        return b;
    };
    n->cancelButton = makeButton(60, "取消");
    n->confirmButton = makeButton(220, "确定");
    // The view owns its buttons and they own these handlers, so a strong pointer here would keep
    // the view alive for good. Locking it for the call also keeps the view in existence while the
    // delegate runs, even if the delegate lets go of it.
    std::weak_ptr<ui::View> weak = n;
    n->cancelButton->addTarget(
        n.get(),
        [weak](ui::Control* s) {
            if (auto self = std::static_pointer_cast<RUXONoticeView>(weak.lock()))
                self->onCancelButtonClicked(s);
        },
        ui::ControlEventTouchUpInside);
    n->confirmButton->addTarget(
        n.get(),
        [weak](ui::Control* s) {
            if (auto self = std::static_pointer_cast<RUXONoticeView>(weak.lock()))
                self->onConfirmButtonClicked(s);
        },
        ui::ControlEventTouchUpInside);
    n->titleLabel = title;
    n->noticeView = panel;
    n->addSubview(panel);
    return n;
}

// Sizes everything from the content's own frame, so that must be final before the call. It adds
// the content and frame image without taking out earlier ones, so it expects a view fresh from
// loadFromNib. Without a parent, content or panel it changes nothing.
void RUXONoticeView::setSuperViewTitleContentView(ui::View* parent,
                                                  const std::optional<std::string>& title,
                                                  const std::shared_ptr<ui::View>& content,
                                                  const std::optional<std::string>& cancelTitle,
                                                  const std::optional<std::string>& confirmTitle,
                                                  int mode, RUXONoticeViewDelegate* d) {
    if (!parent || !content || !noticeView) return;
    noticeMode = mode;
    delegate = d;
    superView = parent;
    const ui::Size ps = parent->bounds().size;
    // A parent still measured in portrait gets the landscape size.
    if (ps.height > ps.width && ps.height == 1024)
        setFrame(ui::Rect(0, 0, 1024, ps.width));
    else
        setFrame(ui::Rect(0, 0, ps.width, ps.height));
    if (titleLabel) titleLabel->setText(title.value_or(""));

    // Room above and below the content: 40 with a title, 60 with a button row (10 + 40 + 10),
    // otherwise 20.
    const double t = title ? 40 : 20;
    const double b = (cancelTitle || confirmTitle) ? 60 : 20;
    const ui::Size cs = content->frame().size;
    contentView = content;
    content->setFrame(ui::Rect(10, t, cs.width, cs.height));
    noticeView->addSubview(content);

    // The centre is read before the frame changes, so the panel resizes about the same point.
    // Content of 300 x 100 with a title and buttons gives a panel of 320 x 200.
    const ui::Point c = noticeView->center();
    const ui::Size ns{cs.width + 20, t + cs.height + b};
    noticeView->setFrame(ui::Rect(c.x - ns.width / 2, c.y - ns.height / 2, ns.width, ns.height));

    if (gfx::ImagePtr frameImg = gfx::ImageNamed("DialogFrm.png")) {
        auto frame =
            std::make_shared<ui::ImageView>(ui::Rect(0, 0, cs.width + 28, t + cs.height + b + 8));
        frame->setImage(frameImg->StretchableCopy(10, 10));
        frame->setCenter({std::floor((cs.width + 20) / 2), std::floor((t + cs.height + b) / 2)});
        frame->setAutoresizingMask(kFlexibleMargins);
        // Index 0 puts the frame behind the title, content and buttons, which it would otherwise
        // cover.
        noticeView->insertSubviewAtIndex(frame, 0);
        for (auto& s : noticeView->subviews())
            if (s->tag() == kPanelBackgroundTag) {
                s->setHidden(true);
                break;
            }
        noticeView->setBackgroundColor(ui::Color::White());
    }

    auto centreX = [&](ui::Button* btn) {
        btn->setCenter({noticeView->bounds().size.width / 2, btn->center().y});
    };
    if (cancelTitle && confirmTitle) {
        cancelButton->setHidden(false);
        confirmButton->setHidden(false);
        cancelButton->setTitle(*cancelTitle);
        confirmButton->setTitle(*confirmTitle);
        // Side by side about the centre: stretched margins would let the pair
        // overlap on a narrow panel.
        const double w = noticeView->bounds().size.width;
        // The limit leaves 10 points at each edge and between the buttons. A panel of 320 keeps
        // the width of 120, at x = 35 and 165; one of 220 narrows them to 95, at x = 10 and 115.
        const double bw = std::min(cancelButton->frame().size.width, (w - 30) / 2);
        for (auto [btn, x] : {std::pair{cancelButton.get(), w / 2 - 5 - bw},
                              std::pair{confirmButton.get(), w / 2 + 5}}) {
            ui::Rect f = btn->frame();
            btn->setFrame(ui::Rect(x, f.origin.y, bw, f.size.height));
        }
        // Comes after the new frames, because the backgrounds are fitted to the size the buttons
        // have at this moment.
        RUXOIconManager::setBackgroundImageForButton(cancelButton.get(), "sfcw-btn5-n",
                                                     "sfcw-btn5-p");
        RUXOIconManager::setBackgroundImageForButton(confirmButton.get(), "sfcw-btn6-n",
                                                     "sfcw-btn6-p");
    } else if (cancelTitle) {
        confirmButton->setHidden(true);
        cancelButton->setHidden(false);
        centreX(cancelButton.get());
        cancelButton->setTitle(*cancelTitle);
        RUXOIconManager::setBackgroundImageForButton(cancelButton.get(), "sfcw-btn5-n",
                                                     "sfcw-btn5-p");
    } else if (confirmTitle) {
        cancelButton->setHidden(true);
        confirmButton->setHidden(false);
        centreX(confirmButton.get());
        confirmButton->setTitle(*confirmTitle);
        RUXOIconManager::setBackgroundImageForButton(confirmButton.get(), "sfcw-btn6-n",
                                                     "sfcw-btn6-p");
    }
}

// Needs the parent stored by setSuperViewTitleContentView and does nothing without one.
// shared_from_this requires the view to be held by a shared_ptr, as loadFromNib returns it.
void RUXONoticeView::showNoticeView() {
    if (superView) superView->addSubview(shared_from_this());
}

void RUXONoticeView::dismissNoticeView() {
    removeFromSuperview();
}

// Only reports the click; closing the overlay is left to the delegate. Nothing of the view is used
// after the call.
void RUXONoticeView::onCancelButtonClicked(ui::Control*) {
    if (delegate) delegate->clickedCancelButton(this);
}

void RUXONoticeView::onConfirmButtonClicked(ui::Control*) {
    if (delegate) delegate->clickedConfirmButton(this);
}

void RUXONoticeView::touchesBegan(const ui::TouchSet& touches) {
    // Only the dimmed area around the panel counts; touches on the panel do nothing.
    if (touches.empty() || touches[0]->view != this) return;
    touchOutside();
}

void RUXONoticeView::touchOutside() {
    // The delegate is asked first, and true means it has dealt with the touch. On false the touch
    // counts as a click on cancel, even when that button is hidden.
    if (delegate && delegate->clickedCancelButtonByOutContentView(this)) return;
    onCancelButtonClicked(nullptr);
}
