// The room's option popovers (chat target, gift count, gift target), the
// closing of its input panels, and the album slide show shown while there is
// no video.
#include "app/RUXOBaseViewController.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/RunLoop.h"
#include "room/RUXOVideoChatViewController.h"
#include "service/HttpSyncRequest.h"
#include "service/JSONMapping.h"
#include "service/SocialRequests.h"

namespace room {

// Opens a list of options at the anchor and replaces any popover still open. The list carries no
// hint of its purpose, so popType must say what is being chosen by the time didSelectItemAt runs.
// An empty list or a null anchor leaves the current popover as it is.
void RUXOVideoChatViewController::showPopoverForViewWithArrayAndWidth(
    ui::View* anchor, const std::vector<std::string>& items, int width) {
    if (items.empty() || !anchor) return;
    auto list = std::make_shared<OptionsTableViewController>(ui::TableView::Style::Plain);
    list->setItems(items);
    list->delegate = this;
    dropPopover();
    auto popover = std::make_shared<ui::PopoverController>(list);
    // Up to eight rows the popover fits its content: three rows take 3 * kRowHeight + 40. From
    // nine rows on the height stays at 280 and the table scrolls.
    const double rows = static_cast<double>(items.size());
    const double height =
        items.size() <= 8 ? OptionsTableViewController::kRowHeight * rows + 40 : 280;
    popover->popoverContentSize = ui::Size{static_cast<double>(width), height};
    popover->darkTint = true;
    // As delegate this controller hears of a dismissal by the user and can forget the popover.
    popover->delegate = this;
    popover->presentFromView(anchor, true);
    curPopover = popover;
}

bool RUXOVideoChatViewController::popoverOpen() const {
    return curPopover && curPopover->isPopoverVisible();
}

// Applies the chosen row to the target or count that popType names. The popover closes first, so
// even a row that is turned down below leaves none open.
void RUXOVideoChatViewController::didSelectItemAt(int row) {
    dropPopover();
    if (row < 0) return;
    const size_t i = static_cast<size_t>(row);
    switch (popType) {
        case 3:
            // The row is checked against the list as it is now, since the people in it may have
            // changed while the popover was open.
            if (i >= giftToArray.size()) return;
            selGiftToIndex = row;
            targetLabel->setText(giftToArray[i]->nickname.value_or(""));
            return;
        case 2:
            if (i >= GiftCountChoices().size()) return;
            giftCount = GiftCountChoices()[i].first;
            countLabel->setText(std::to_string(giftCount));
            return;
        case 0:
            if (i >= msgToArray.size()) return;
            selMsgToIndex = row;
            msgLabelTarget->setText(msgToArray[i]->nickname.value_or(""));
            // Choosing the first entry also switches private chat off. The other rows leave that
            // button as it was.
            if (row == 0) privateBtn->setSelected(false);
            return;
        default:
            return;
    }
}

void RUXOVideoChatViewController::dropPopover() {
    if (!curPopover) return;
    // The delegate is cleared before the dismissal so that this controller gets no callback about
    // a popover it is closing itself.
    curPopover->delegate = nullptr;
    curPopover->dismissPopoverAnimated(true);
    curPopover.reset();
}

void RUXOVideoChatViewController::popoverControllerDidDismissPopover(
    ui::PopoverController* popover) {
    // The pointers are compared so that a late notice from an older popover cannot drop a newer
    // one.
    if (curPopover.get() == popover) curPopover.reset();
}

// Closes the keyboard, the emotion panel and the gift panel. The result covers the two panels: it
// is true if the gift panel was open, and otherwise whatever showHideEmotionPanel returned.
// Closing just the keyboard gives false.
bool RUXOVideoChatViewController::hidePopupViews() {
    if (msgTextField && msgTextField->isFirstResponder()) msgTextField->resignFirstResponder();
    const bool answer = emotionPanel && showHideEmotionPanel(false);
    if (giftBtList && giftBtList->isSelected()) {
        giftBtList->setSelected(false);
        showHideGiftPanel(giftBtList->isSelected());
        return true;
    }
    return answer;
}

// ---- Album slide show ----

void RUXOVideoChatViewController::showAlbumSlideShow() {
    if (slideShowView || albumRequested_) return;
    // One album request at a time: a second ask while one runs would only
    // build a second show.
    albumRequested_ = true;
    auto p = std::make_shared<service::HttpRequestAlbumParam>();
    p->userId = roomID;
    // The room number is copied now, because roomID may have changed by the time the answer
    // arrives. The copy is compared with it below.
    const int room = roomID;
    // A weak reference keeps a slow request from holding the closed screen in memory.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    // The request blocks, so it runs on a background queue. The block works on its own copies and
    // leaves the controller's members to the main thread.
    plat::DispatchQueue::Global(plat::QueuePriority::Low)->Async([p, weak, room] {
        std::vector<std::string> urls;
        auto text = service::HttpSyncRequest::requestWithPostObject(*p);
        auto answer = text ? service::parseJSONObject(*text) : std::nullopt;
        if (answer && service::answerTagCode(*answer) == 0) {
            if (auto it = answer->find("photoList"); it != answer->end() && it->is_array()) {
                for (const auto& e : *it) {
                    if (!e.is_object()) continue;
                    auto url = service::jsonTextForKey(e, "photoURL");
                    if (url && !url->empty()) urls.push_back(*url);
                }
            }
        }
        // This is posted after a failed request too, with an empty list, because albumRequested_
        // is cleared here and would otherwise block later requests.
        plat::RunLoop::Main().Post([weak, urls, room] {
            auto self = std::dynamic_pointer_cast<RUXOVideoChatViewController>(weak.lock());
            if (!self) return;
            self->albumRequested_ = false;
            // An album of another room, or one that arrives after the video started, is dropped.
            if (urls.empty() || self->slideShowView || room != self->roomID || self->hasVideo_)
                return;
            const ui::Rect vb = self->videoView->bounds();
            auto show =
                std::make_shared<SlideShowView>(ui::Rect(0, 0, vb.size.width, vb.size.height));
            // Index 0 puts the show behind the other subviews of the video view.
            self->videoView->insertSubviewAtIndex(show, 0);
            show->animateWithURLsTransitionDuration(urls, 5.0);
            // This is a plain pointer, as the view tree owns the show. removeSlideShow must clear
            // it, because taking the view out of its parent may destroy it.
            self->slideShowView = show.get();
        });
    });
}

void RUXOVideoChatViewController::removeSlideShow() {
    if (!slideShowView) return;
    slideShowView->removeFromSuperview();
    slideShowView = nullptr;
}

}  // namespace room
