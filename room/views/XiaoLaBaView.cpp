/*
 * Shows messages as full-size pages stacked in a scroll view that users cannot drag. setMsgArray
 * builds the pages and starts the first line; animateLabel slides a wide line or just waits, then
 * a delayed call to scrollToNextPage moves the strip, and scrollViewDidScroll starts the line that
 * arrives. Copies of the last and first messages at the two ends let the strip jump back unseen.
 * Every delayed turn carries the generation it was made in, and a new list or a stop makes it
 * stale.
 */
#include "room/views/XiaoLaBaView.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/RunLoop.h"
#include "platform/graphics/Text.h"
#include "platform/ui/Controls.h"
#include "room/views/LineViews.h"
#include "room/views/NewestEntries.h"

namespace room {

XiaoLaBaView::~XiaoLaBaView() {
    ++generation_;
    // The scroll view holds a plain pointer to this object and may be shared through other owners,
    // so it is cleared here.
    if (scroll_) scroll_->delegate = nullptr;
}

void XiaoLaBaView::awakeFromNib() {
    scroll_ = std::make_shared<ui::ScrollView>(ui::Rect(ui::Point{}, bounds().size));
    scroll_->pagingEnabled = true;
    scroll_->scrollEnabled = false;
    scroll_->delegate = this;
    scroll_->setBackgroundColor(ui::Color::Clear());
    scroll_->setClipsToBounds(true);
    addSubview(scroll_);
}

std::string XiaoLaBaView::LineText(const service::XiaoLaBaInfo& info) {
    return LocalHHmm(info.time) + " " + info.nickname.value_or("") + "(" +
           std::to_string(info.userId) + ")：" + info.content.value_or("");
}

std::shared_ptr<ui::View> XiaoLaBaView::getLabelView(const service::XiaoLaBaInfo& info) const {
    const ui::Size size = bounds().size;
    auto page = std::make_shared<ui::View>(ui::Rect(ui::Point{}, size));
    page->setBackgroundColor(ui::Color::Clear());
    auto label = std::make_shared<TextLineView>();
    label->font = ui::Font::System(16);
    label->text = ShownLine(LineText(info), label->font);
    label->textColor = ui::Color::White();
    // The 10 extra points count as width too: a text of 315 points makes a 325 point label, which
    // slides by 5 in a 320 point strip.
    label->setFrame(
        ui::Rect(0, 0, gfx::MeasureText(label->text, label->font).width + 10, size.height));
    page->addSubview(label);
    return page;
}

void XiaoLaBaView::cancelPending() {
    // Nothing is unscheduled: pending calls still fire, find a different number and do nothing.
    ++generation_;
}

void XiaoLaBaView::setMsgArray(const std::vector<std::shared_ptr<service::XiaoLaBaInfo>>& list) {
    cancelPending();
    // Before awakeFromNib has made the scroll view, a list given here is dropped, not kept for
    // later.
    if (!scroll_) return;
    // Loops over a copy, since removing a page changes the scroll view's own list.
    for (auto& page : std::vector<ui::ViewPtr>(scroll_->subviews())) page->removeFromSuperview();
    msgs_.clear();
    // Every message is a page of its own: only the newest ones are kept.
    std::vector<std::shared_ptr<service::XiaoLaBaInfo>> given;
    // Runs parallel to given, with null entries left out of both, so the indices from
    // NewestEntries fit either.
    std::vector<double> times;
    for (const auto& m : list)
        if (m) {
            given.push_back(m);
            times.push_back(m->time);
        }
    for (size_t i : NewestEntries(times, kMaxMessages)) msgs_.push_back(given[i]);
    const int n = int(msgs_.size());
    const double h = bounds().size.height;
    curPageIndex = 0;
    curLabelIndex = 0;
    if (n == 0) return;
    if (n == 1) {
        scroll_->addSubview(getLabelView(*msgs_[0]));
        scroll_->setContentSize(bounds().size);
        scroll_->setContentOffset(ui::Point{0, 0});
        animateLabel(0);
        return;
    }
    // For three messages A, B, C the pages 0 to 4 hold C, A, B, C, A. Message i therefore sits on
    // page i + 1, and the strip rests on pages 1 to 3.
    for (int p = 0; p < n + 2; ++p) {
        const auto& m = p == 0 ? msgs_[n - 1] : p == n + 1 ? msgs_[0] : msgs_[p - 1];
        auto page = getLabelView(*m);
        page->setFrame(ui::Rect(0, p * h, bounds().size.width, h));
        scroll_->addSubview(page);
    }
    scroll_->setContentSize(ui::Size{bounds().size.width, (n + 2) * h});
    // The jump to page 1 reports itself; the line starts below, once.
    scroll_->delegate = nullptr;
    scroll_->setContentOffset(ui::Point{0, h});
    scroll_->delegate = this;
    // curPageIndex counts messages from 0, while curLabelIndex counts pages, copies included.
    curPageIndex = 0;
    curLabelIndex = 1;
    animateLabel(1);
}

TextLineView* XiaoLaBaView::pageLabel(int page) const {
    if (!scroll_ || page < 0 || size_t(page) >= scroll_->subviews().size()) return nullptr;
    const auto& pv = scroll_->subviews()[page];
    return pv->subviews().empty() ? nullptr : dynamic_cast<TextLineView*>(pv->subviews()[0].get());
}

void XiaoLaBaView::animateLabel(int page) {
    TextLineView* label = pageLabel(page);
    if (!label) return;
    const double stripWidth = bounds().size.width;
    const double labelWidth = label->frame().size.width;
    // Captured by value, so a turn scheduled when the slide ends still belongs to the list that
    // began it.
    const unsigned gen = generation_;
    std::weak_ptr<View> weak = weak_from_this();
    auto turnLater = [weak, gen](double seconds) {
        plat::DispatchAfter(seconds, [weak, gen] {
            auto self = std::static_pointer_cast<XiaoLaBaView>(weak.lock());
            if (self && self->generation_ == gen) self->scrollToNextPage();
        });
    };
    if (labelWidth > stripWidth) {
        ui::Rect f = label->frame();
        // An earlier pass leaves the label at -over, so it goes back to its start before sliding
        // again.
        f.origin.x = 0;
        label->setFrame(f);
        const double over = labelWidth - stripWidth;
        // Keeps the label alive for the animation even if its page is removed meanwhile.
        std::shared_ptr<ui::View> held = label->ptr();
        ui::View::animate(
            double(int(over)) / kSlideSpeed,
            [held, over] {
                ui::Rect to = held->frame();
                to.origin.x = -over;
                held->setFrame(to);
            },
            [turnLater](bool) { turnLater(kAfterSlide); }, kSlideDelay,
            ui::AnimationOptionCurveLinear);
        return;
    }
    // A single message that fits has nowhere to go, so no timer is started.
    if (msgs_.size() >= 2) turnLater(kPageTurn);
}

void XiaoLaBaView::scrollToNextPage() {
    if (!scroll_) return;
    // With one message there is no page to turn to; a wide line slides again from the start.
    if (msgs_.size() == 1) {
        animateLabel(0);
        return;
    }
    if (msgs_.size() < 2) return;
    // The current message is on page curPageIndex + 1, so the next page is one further. From the
    // last of three (index 2) that is page 4, the copy of the first.
    showPage(curPageIndex + 2);
}

void XiaoLaBaView::showPage(int page) {
    scroll_->setContentOffset(ui::Point{0, page * bounds().size.height}, true);
}

void XiaoLaBaView::scrollViewDidScroll(ui::ScrollView* sv) {
    const int n = int(msgs_.size());
    if (n < 2 || sv != scroll_.get()) return;
    const double h = bounds().size.height;
    const double p = sv->contentOffset().y / h;
    if (p == 0) {
        curPageIndex = n - 1;
        // This jump reports back into this method, which starts the line for page n; the outer
        // call then finds curLabelIndex already set and does not start it twice.
        sv->setContentOffset(ui::Point{0, n * h});
    } else if (p == n + 1) {
        curPageIndex = 0;
        sv->setContentOffset(ui::Point{0, h});
    } else {
        curPageIndex = int(p - 1);
    }
    // Truncation holds the old page until the new one has fully arrived: at 1.9 pages this is
    // still 1, so a line does not start mid-turn.
    const int page = int(sv->contentOffset().y / h);
    if (page != curLabelIndex) {
        curLabelIndex = page;
        animateLabel(page);
    }
}

void XiaoLaBaView::onStop() {
    cancelPending();
    if (scroll_) {
        // Cleared before removal, so the scroll view can no longer call back.
        scroll_->delegate = nullptr;
        scroll_->removeFromSuperview();
    }
}

}  // namespace room
