// The gift bar and panel: catalogue tabs, pages of gift cells, the choice of
// gift, count and receiver, the exclusive-gift locks, sending over the chat
// socket with the icon flying to the video, and the gift-star panel.

#include <algorithm>
#include <cmath>
#include <ctime>
#include <set>

#include "platform/graphics/Image.h"
#include "platform/graphics/NamedImages.h"
#include "room/GiftButton.h"
#include "room/RUXOVideoChatViewController.h"
#include "service/LoginUserInfoMgr.h"

namespace room {

namespace {

// The width of one page of gifts. The tab strip's scrolling uses the same number as its visible
// width.
constexpr double kPageWidth = 458;
// A step of 88 leaves 8 points between cells. From x 9, five cells fit across a page: the fifth
// ends at 361 + 80 = 441, while a sixth would end at 529, past 458.
constexpr double kCellWidth = 80, kCellHeight = 75, kCellStep = 88;
constexpr double kTabWidth = 64, kTabHeight = 30;
// The panel's y when slid out, and the value the closing slide's completion looks for before
// hiding the container.
constexpr double kPanelHidden = 260;
constexpr double kSlide = 0.3;
// Lets the icon callback find an overlay it has already put on a cell, so that it does not add
// another.
constexpr int kLockOverlayTag = 3001;

// 99999 gives 5 and 100000 gives 6. Zero and negative numbers give 1, so callers must rule them
// out first.
int DecimalDigits(int v) {
    int n = 1;
    while (v >= 10) v /= 10, ++n;
    return n;
}

}  // namespace

// The popover's rows are built in this order, so a row number is an index into this list. The
// counts with a label are the same eight as kGiftShapeCounts in room/RoomGifts.cpp; one added here
// alone would not be played as a shape.
const std::vector<std::pair<int, std::string>>& RUXOVideoChatViewController::GiftCountChoices() {
    static const std::vector<std::pair<int, std::string>> choices = {{1, ""},
                                                                     {5, ""},
                                                                     {10, ""},
                                                                     {20, ""},
                                                                     {50, "(V)"},
                                                                     {99, "(心)"},
                                                                     {100, "(笑脸)"},
                                                                     {300, "(LOVE)"},
                                                                     {520, "(爱之箭)"},
                                                                     {999, "(比翼双飞)"},
                                                                     {1314, "(一生一世)"},
                                                                     {3344, "(生生世世)"}};
    return choices;
}

void RUXOVideoChatViewController::initGiftPanel() {
    contentScroll->delegate = static_cast<ui::TextViewDelegate*>(this);
    // Without clipping, cells beyond the scroll view's own bounds can still be drawn.
    contentScroll->setClipsToBounds(false);
    // A deposit button under the pages, where a user choosing a gift finds it.
    if (addMoneyHereBtn) return;
    // Created once; a later call returns above. It belongs to giftPanel, not to contentScroll, so
    // it stays in place while the pages scroll.
    addMoneyHereBtn = std::make_shared<ui::Button>(ui::Rect(388, 222, 80, 32));
    addMoneyHereBtn->setTitle(std::string("充值"));
    addMoneyHereBtn->setTitleColor(ui::Color::White());
    addMoneyHereBtn->titleLabel()->setFont(ui::Font::BoldSystem(14));
    if (auto bg = gfx::ImageNamed("card-recharge-btn-n"))
        addMoneyHereBtn->setBackgroundImage(bg->StretchableCopy(15, 0), ui::ControlStateNormal);
    if (auto bg = gfx::ImageNamed("card-recharge-btn-p"))
        addMoneyHereBtn->setBackgroundImage(bg->StretchableCopy(15, 0),
                                            ui::ControlStateHighlighted);
    addMoneyHereBtn->addTarget(
        this, [this](ui::Control* s) { onAddMoneyHereBtnClicked(s); },
        ui::ControlEventTouchUpInside);
    giftPanel->addSubview(addMoneyHereBtn);
}

// Builds one tab for each catalogue id in giftArray and opens the first. An empty list returns
// early and leaves earlier tabs as they were.
void RUXOVideoChatViewController::setGiftPanelContent() {
    if (giftArray.empty()) return;
    // A new list replaces the tabs of an earlier one.
    for (auto& v : std::vector<ui::ViewPtr>(tabScroll->subviews())) v->removeFromSuperview();
    // The set drops duplicate ids and sorts them, so the tabs run in ascending catalogue id
    // whatever the order of giftArray.
    std::set<int> catalogs;
    for (const auto& g : giftArray)
        if (g) catalogs.insert(g->catalogId);
    double x = 0;
    std::shared_ptr<ui::Button> first;
    for (int catalog : catalogs) {
        std::string name;
        for (const auto& g : giftArray)
            if (g && g->catalogId == catalog) {
                // The first gift found with this id names the tab; names on later gifts of the
                // catalogue are not looked at.
                name = g->catalogName.value_or("");
                break;
            }
        auto tab = std::make_shared<ui::Button>(ui::Rect(x, 0, kTabWidth, kTabHeight));
        tab->setTitle(name);
        tab->titleLabel()->setFont(ui::Font::System(15));
        tab->setContentEdgeInsets(ui::EdgeInsets{4, 6, 0, 6});
        tab->setTitleColor(ui::Color::White(), ui::ControlStateNormal);
        tab->setTitleColor(ui::Color::Black(), ui::ControlStateHighlighted);
        tab->setTitleColor(ui::Color::Black(), ui::ControlStateSelected);
        tab->setBackgroundImage(gfx::ImageNamed("room-bg-3"), ui::ControlStateHighlighted);
        tab->setBackgroundImage(gfx::ImageNamed("room-bg-3"), ui::ControlStateSelected);
        // onGiftCatalogBtnClicked reads the catalogue id back from the tag to pick the gifts to
        // show.
        tab->setTag(catalog);
        tab->addTarget(
            this, [this](ui::Control* s) { onGiftCatalogBtnClicked(s); },
            ui::ControlEventTouchUpInside);
        tabScroll->addSubview(tab);
        if (!first) first = tab;
        x += std::floor(tab->frame().size.width);
    }
    // A new tab is not yet selected, so this call passes the handler's early return and builds the
    // first pages of cells.
    if (first) onGiftCatalogBtnClicked(first.get());
    // Tabs are 64 wide: five make exactly 320 and leave the content size alone, six make 384 and
    // set it.
    if (x > 320) tabScroll->setContentSize(ui::Size{x, kTabHeight});
}

// Selects a tab and rebuilds the gift pages for it. A tap on the tab already selected does
// nothing, so the pages are not rebuilt that way.
void RUXOVideoChatViewController::onGiftCatalogBtnClicked(ui::Control* tab) {
    if (!tab || tab->isSelected()) return;
    for (auto& v : tabScroll->subviews())
        if (auto* b = dynamic_cast<ui::Button*>(v.get()); b && b->isSelected()) {
            b->setSelected(false);
            // At most one tab is selected at a time, so the search can stop at the first.
            break;
        }
    tab->setSelected(true);
    const double contentWidth = tabScroll->contentSize().width;
    // This test also keeps the upper bound of the clamp positive; std::clamp needs its low bound
    // not to exceed its high one.
    if (contentWidth > kPageWidth) {
        // Scrolls the tab towards the middle of the strip. With content 640 wide, a tab at x 448
        // has its centre at 480; 480 - 229 = 251 is cut to 640 - 458 = 182. The tab at x 0 gives a
        // negative offset, raised to 0.
        const double centre = tab->frame().origin.x + tab->frame().size.width / 2;
        const double x =
            std::clamp(double(int(centre - kPageWidth / 2)), 0.0, contentWidth - kPageWidth);
        tabScroll->setContentOffset(ui::Point{x, 0}, true);
    }
    // Walks a copy, because removing a view changes the list being walked. The type test spares
    // subviews that are not gift cells.
    for (auto& v : std::vector<ui::ViewPtr>(contentScroll->subviews()))
        if (dynamic_cast<GiftButton*>(v.get())) v->removeFromSuperview();

    const int catalog = tab->tag();
    // Pages are counted from 1 here, though the page control counts from 0. An empty catalogue
    // still leaves one blank page.
    int page = 1;
    double x = 9, y = 6;
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    for (const auto& gift : giftArray) {
        if (!gift || gift->catalogId != catalog) continue;
        if (x + kCellWidth > page * kPageWidth) {
            // Decides between the second row and a new page. From y 6, 6 + 156 = 162 is under 187,
            // so the sixth gift goes to x 9, y 87. From y 87 the sum is 243, so the eleventh goes
            // to x 458 + 9 = 467, y 6 on page 2. A page thus holds ten gifts.
            if (y + 156 < 187) {
                x = (page - 1) * kPageWidth + 9;
                y = 87;
            } else {
                x = page * kPageWidth + 9;
                y = 6;
                ++page;
            }
        }
        auto cell = std::make_shared<GiftButton>(ui::Rect(x, y, kCellWidth, kCellHeight));
        // The choice lives in selGiftId, not in the cells, so a chosen gift is marked again when
        // its tab is reopened.
        cell->setSelected(gift->giftId == selGiftId);
        cell->addTarget(
            this, [this](ui::Control* s) { onSingleGiftBtnClicked(s); },
            ui::ControlEventTouchUpInside);
        contentScroll->addSubview(cell);
        // A tab change can remove the cell before its icon arrives, so the callback holds it
        // weakly and drops a late result.
        std::weak_ptr<GiftButton> weakCell = cell;
        auto fill = [weak, weakCell, gift](const std::optional<std::string>& path) {
            auto self = std::dynamic_pointer_cast<RUXOVideoChatViewController>(weak.lock());
            auto c = weakCell.lock();
            if (!self || !c) return;
            // The cell has no info until this callback runs, and onSingleGiftBtnClicked ignores
            // taps on such a cell. Info and lock are set even if no icon path came, so a gift
            // without a picture can still be chosen.
            c->info = gift;
            c->lock = self->checkGiftBelong(*gift);
            if (path) c->setImage(gfx::Image::FromFile(*path), ui::ControlStateNormal);
            c->setImageEdgeInsets(ui::EdgeInsets{3, 20, 32, 20});
            c->setNeedsDisplay();
            // A lock above 0 is the kind of user the gift is kept for, as checkGiftBelong returns
            // it; 0 means this user may send it.
            if (c->lock > 0 && !c->viewWithTag(kLockOverlayTag)) {
                auto overlay = std::make_shared<ui::ImageView>(ui::Rect(17.5, 2, 45, 45));
                overlay->setImage(gfx::ImageNamed("QQliwu-bg"));
                overlay->setTag(kLockOverlayTag);
                c->addSubview(overlay);
            }
        };
        if (auto& gr = RoomServices::shared().giftResources)
            gr->getFilePathAsyncOnComplete(gift->iphoneIcon.value_or(""), fill);
        x += kCellStep;
    }
    contentScroll->setContentOffset(ui::Point{0, 0});
    contentScroll->setContentSize(ui::Size{page * kPageWidth, 150});
    giftPageControl->setNumberOfPages(page);
    giftPageControl->setCurrentPage(0);
}

// Returns 0 if the user may send the gift, otherwise the gift's own `belong` number, which serves
// as the cell's lock and picks the text in onReceiveExclusiveGiftMsg. Without a logged-in user,
// restricted gifts keep their lock.
int RUXOVideoChatViewController::checkGiftBelong(const service::GiftInfo& gift) const {
    auto& mgr = service::LoginUserInfoMgr::sharedInstance();
    auto me = mgr.userDetailInfo();
    if (!mgr.isUserLogined() || !me) return gift.belong;
    bool free = false;
    switch (gift.belong) {
        case 1:
            free = me->isValidQQVip(double(std::time(nullptr)));
            break;
        case 2:
            free = me->isVip();
            break;
        case 3:
            free = me->isSuperVip();
            break;
        case 4:
            // The level must be above 10, so 11 is the first that unlocks these gifts.
            free = me->richLevel > 10;
            break;
        case 5:
            // Ids of up to five digits pass here and up to four in the next case: 88888 unlocks
            // kind 5 but not kind 6, and 8888 unlocks both. The test for at least 1 is needed
            // because DecimalDigits(0) is 1 and a missing id would pass as a short one.
            free = me->luckyId >= 1 && DecimalDigits(me->luckyId) < 6;
            break;
        case 6:
            free = me->luckyId >= 1 && DecimalDigits(me->luckyId) < 5;
            break;
        default:
            // Unknown kinds leave `free` false and so stay locked. A gift with belong 0 also comes
            // here, and returning its belong gives 0, which is unlocked.
            break;
    }
    return free ? 0 : gift.belong;
}

// Makes a cell the chosen gift and closes the panel. The checks run from login to info to lock,
// and a locked gift opens its notice without changing the present choice.
void RUXOVideoChatViewController::onSingleGiftBtnClicked(ui::Control* sender) {
    auto* cell = dynamic_cast<GiftButton*>(sender);
    if (!cell || cell->isSelected()) return;
    if (!service::LoginUserInfoMgr::sharedInstance().isUserLogined()) {
        // The list button's selected flag is cleared together with closing the panel; see
        // onShowHideGiftPanelBtnClicked.
        giftBtList->setSelected(false);
        showHideGiftPanel(false);
        if (loginPromptMgr) loginPromptMgr->showLoginPrompt(view());
        return;
    }
    if (!cell->info) return;
    if (cell->lock >= 1) {
        onReceiveExclusiveGiftMsg(cell->lock);
        return;
    }
    // Looks through the cells of the open tab. A gift chosen under another tab has no cell here,
    // and replacing selGiftId is enough to unselect it.
    for (auto& v : contentScroll->subviews())
        if (auto* b = dynamic_cast<GiftButton*>(v.get()); b && b->isSelected()) {
            b->setSelected(false);
            b->setNeedsDisplay();
            break;
        }
    selGiftId = cell->info->giftId;
    cell->setSelected(true);
    cell->setNeedsDisplay();
    giftBtList->setSelected(false);
    showHideGiftPanel(false);
    // The button now shows the chosen gift's name in place of its picture, so the image is cleared
    // before the title is set.
    giftBtList->setImage(nullptr, ui::ControlStateNormal);
    giftBtList->setTitle(cell->info->giftName.value_or(""), ui::ControlStateNormal);
    giftBtList->setContentEdgeInsets(ui::EdgeInsets{2, -6, 0, 0});
}

// The button's selected flag is the record of whether the panel is open. Code that closes the
// panel some other way must clear the flag too, or the next tap would try to close a closed panel
// instead of opening it.
void RUXOVideoChatViewController::onShowHideGiftPanelBtnClicked(ui::Control* sender) {
    giftBtList->setSelected(!giftBtList->isSelected());
    showHideGiftPanel(giftBtList->isSelected());
    (void)sender;
}

void RUXOVideoChatViewController::showHideGiftPanel(bool show) {
    ui::Rect f = giftPanel->frame();
    if (show) {
        // The container must be visible before the slide starts, or the panel would move unseen.
        giftPanelContainer->setHidden(false);
        f.origin.y = 0;
        ui::View::animate(kSlide, [this, f] { giftPanel->setFrame(f); });
        return;
    }
    // The container is hidden in the completion, not here, so the panel can be seen sliding out.
    f.origin.y = kPanelHidden;
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    ui::View::animate(
        kSlide, [this, f] { giftPanel->setFrame(f); },
        [weak](bool) {
            auto self = std::dynamic_pointer_cast<RUXOVideoChatViewController>(weak.lock());
            // A panel opened again meanwhile stays.
            if (self && self->giftPanel->frame().origin.y == kPanelHidden)
                self->giftPanelContainer->setHidden(true);
        });
}

void RUXOVideoChatViewController::onGiftCountBtnClicked(ui::Control* sender) {
    if (popoverOpen()) return;
    std::vector<std::string> rows;
    // One row for each choice, in the same order, so a row number finds its count in
    // GiftCountChoices(). A choice without a label gives just the number and a trailing space.
    for (const auto& [count, label] : GiftCountChoices())
        rows.push_back(std::to_string(count) + " " + label);
    popType = 2;
    showPopoverForViewWithArrayAndWidth(sender, rows, 150);
}

void RUXOVideoChatViewController::onGiftTargetBtnClicked(ui::Control* sender) {
    if (popoverOpen()) return;
    std::vector<std::string> rows;
    // Null users keep a blank row, so row numbers match positions in giftToArray, which
    // selGiftToIndex indexes.
    for (const auto& u : giftToArray) rows.push_back(u ? u->nickname.value_or("") : "");
    popType = 3;
    showPopoverForViewWithArrayAndWidth(sender, rows, 160);
}

// Checks login first, then that a gift is chosen and someone can receive it. The icon flies after
// the socket call has reported success.
void RUXOVideoChatViewController::onSendGiftBtnClicked(ui::Control*) {
    if (!service::LoginUserInfoMgr::sharedInstance().isUserLogined()) {
        giftBtList->setSelected(false);
        showHideGiftPanel(false);
        if (loginPromptMgr) loginPromptMgr->showLoginPrompt(view());
        return;
    }
    if (selGiftId <= 0 || giftToArray.empty()) {
        showToastView("请先选择礼物");
        return;
    }
    // The receiver list can be shorter than when the index was chosen: index 3 in a list of two
    // falls back to 0, the first receiver.
    if (selGiftToIndex < 0 || size_t(selGiftToIndex) >= giftToArray.size()) selGiftToIndex = 0;
    // Nothing is deducted here: the server's echo of the gift moves the balance.
    if (!_webSocket || !_webSocket->sendGiftToUserWithGiftCount(
                           selGiftId, giftToArray[selGiftToIndex]->userId, giftCount)) {
        showToastView(kSendFailedText);
        return;
    }
    animateSelectedGiftLayer();
}

// A visual effect with no bearing on the send. It takes the icon from the selected cell of the
// open tab, so if the chosen gift is under another tab nothing flies.
void RUXOVideoChatViewController::animateSelectedGiftLayer() {
    if (selGiftId < 1) return;
    GiftButton* cell = nullptr;
    for (auto& v : contentScroll->subviews())
        if (auto* b = dynamic_cast<GiftButton*>(v.get()); b && b->isSelected()) {
            cell = b;
            break;
        }
    if (!cell || !cell->info) return;
    auto me = service::LoginUserInfoMgr::sharedInstance().userDetailInfo();
    // No icon flies when the balance is below the gift's price. The balance still stands as it was
    // before this send, since the echo has yet to move it.
    if (!me || me->money < cell->info->sendPrice) return;
    ui::ImagePtr icon = cell->imageForState(ui::ControlStateNormal);
    // A missing icon counts as 40 by 40, which keeps the sizes and the start point below usable.
    const ui::Size iconSize = icon ? icon->PointSize() : ui::Size{40, 40};
    ui::View* root = view();
    ui::Point start;
    if (giftBtList->isSelected()) {
        start = cell->convertPointToView(ui::Point{40, 3 + 20}, root);
        // The cell may sit on a page scrolled out of sight, so its start is held between 80 and
        // 540: a cell at x 700 starts the flight at 540.
        start.x = std::clamp(start.x, 80.0, 540.0);
    } else {
        start = giftBtList->convertPointToView(ui::Point{iconSize.width / 2, iconSize.height / 2},
                                               root);
    }
    const ui::Rect vf = videoView->bounds();
    // Both ends of the flight are converted to the root view's coordinates, because the icon is
    // added there and not inside the panel or the video.
    const ui::Point end =
        videoView->convertPointToView(ui::Point{vf.size.width / 2, vf.size.height / 2}, root);
    auto flying = std::make_shared<ui::ImageView>(
        ui::Rect(0, 0, iconSize.width * 1.5, iconSize.height * 1.5));
    flying->setImage(icon);
    flying->setCenter(start);
    // Touches pass through the icon to the controls it flies over.
    flying->setUserInteractionEnabled(false);
    root->addSubview(flying);
    flyingIcon_ = flying.get();
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    ui::View::animate(
        0.5, [flying, end] { flying->setCenter(end); },
        [weak, flying](bool) {
            flying->removeFromSuperview();
            auto self = std::dynamic_pointer_cast<RUXOVideoChatViewController>(weak.lock());
            // A second gift sent within the half second replaces flyingIcon_, so the first flight
            // clears the pointer only if it is still its own. The captured shared pointer keeps
            // the icon alive until then.
            if (self && self->flyingIcon_ == flying.get()) self->flyingIcon_ = nullptr;
        });
}

void RUXOVideoChatViewController::initGiftStarPanel() {
    if (!giftStarArray) return;
    auto bg =
        std::make_shared<ui::ImageView>(ui::Rect(ui::Point{}, giftStarImageView->bounds().size));
    if (auto img = gfx::ImageNamed("lwzx-bg")) bg->setImage(img->StretchableCopy(110, 40));
    giftStarImageView->addSubview(bg);
    auto label = std::make_shared<ui::Label>(ui::Rect(10, 36, 220, 45));
    label->setFont(ui::Font::System(16));
    label->setTextColor(ui::Color::White());
    label->setBackgroundColor(ui::Color::Clear());
    label->setNumberOfLines(2);
    label->setText("恭喜 " + nickName.value_or("") + " 成为上周礼物之星！");
    giftStarImageView->addSubview(label);
    // Starts hidden; onGiftStarBtnClicked shows and hides it.
    giftStarImageView->setHidden(true);

    ui::Rect f = giftStarBtn->frame();
    const double w = f.size.width;
    // Widens the button to take in the star and one slot for each gift. A button 36 wide with
    // three gifts becomes 36 + 40 * 3 = 156. The width is read from the present frame, so a second
    // call would widen it again.
    f.size.width = w + (w + 4) * giftStarArray->size();
    giftStarBtn->setFrame(f);
    auto star = std::make_shared<ui::ImageView>(ui::Rect(0, 0, 36, 36));
    star->setImage(gfx::ImageNamed("STAR.png"));
    // The star and the gift icons ignore touches so that taps reach the button underneath.
    star->setUserInteractionEnabled(false);
    giftStarBtn->addSubview(star);
    int k = 0;
    for (const auto& gift : *giftStarArray) {
        // Slot 0 holds the star, so the first gift's icon starts at x 40 and the second at 80.
        auto icon = std::make_shared<ui::ImageView>(ui::Rect(40.0 * (k + 1), 0, 36, 36));
        icon->setUserInteractionEnabled(false);
        giftStarBtn->addSubview(icon);
        std::weak_ptr<ui::ImageView> weakIcon = icon;
        if (auto& gr = RoomServices::shared().giftResources; gr && gift)
            gr->getFilePathAsyncOnComplete(gift->iphoneIcon.value_or(""),
                                           [weakIcon](const std::optional<std::string>& path) {
                                               if (auto i = weakIcon.lock(); i && path)
                                                   i->setImage(gfx::Image::FromFile(*path));
                                           });
        // Counted for null gifts too, so they leave an empty slot and the icons keep matching the
        // width worked out above.
        ++k;
    }
}

void RUXOVideoChatViewController::onGiftStarBtnClicked(ui::Control*) {
    giftStarImageView->setHidden(!giftStarImageView->isHidden());
}

void RUXOVideoChatViewController::scrollViewDidScroll(ui::ScrollView* sv) {
    if (!sv) return;
    if (sv == contentScroll.get() && giftPageControl) {
        // The division is cut down to a whole page: an offset of 457 is still page 0, and 458 is
        // page 1.
        giftPageControl->setCurrentPage(int(sv->contentOffset().x / kPageWidth));
    } else if (sv->tag() == kCarScrollTag && carPageControl) {
        const double w = sv->bounds().size.width;
        // A view not yet laid out may have no width, and dividing by it would give no usable page
        // number.
        if (w > 0) carPageControl->setCurrentPage(static_cast<int>(sv->contentOffset().x / w));
    }
}

}  // namespace room
