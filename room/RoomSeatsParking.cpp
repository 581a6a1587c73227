// The room's sofa seats and car park: the seat and spot messages, bids, the
// user's cars and the car chooser, and the notice modes they raise.
#include <cmath>

#include "app/RUXOIconManager.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/graphics/NamedImages.h"
#include "room/RUXOVideoChatViewController.h"
#include "room/views/RemoteImage.h"
#include "room/views/WhiteAlphaBgImageView.h"
#include "service/HttpSyncRequest.h"
#include "service/JSONMapping.h"
#include "service/LoginUserInfoMgr.h"
#include "service/PropInfo.h"
#include "service/StoreRequests.h"

namespace room {

namespace {

const ui::Color kNoticeGrey = ui::Color::RGBA(122 / 255.0, 122 / 255.0, 122 / 255.0, 1);

bool LoggedIn() {
    return service::LoginUserInfoMgr::sharedInstance().isUserLogined();
}

// Gives 0 when no user details are held. Real ids are above 0, so code that compares ids has to
// keep this 0 from matching an empty record.
int LoggedInUserId() {
    auto me = service::LoginUserInfoMgr::sharedInstance().userDetailInfo();
    return me ? me->userId : 0;
}

std::shared_ptr<ui::Label> NoticeLabel(const ui::Rect& r, double size, const std::string& text) {
    auto l = std::make_shared<ui::Label>(r);
    l->setFont(ui::Font::System(size));
    l->setTextColor(kNoticeGrey);
    l->setBackgroundColor(ui::Color::Clear());
    l->setText(text);
    return l;
}

}  // namespace

// The seat column of the interface file: four seats with avatar and name.
void RUXOVideoChatViewController::loadPanelViews(ui::View*) {
    sofaButtonList = std::make_shared<SofaButtonListView>(ui::Rect(8, 596, 480, 150));
    // Seats are placed every 120 points and are 116 wide, which leaves gaps of 4. Four of them
    // start at 0, 120, 240 and 360 and fill the list's width of 480.
    for (int p = 0; p < SofaButtonListView::kSeats; ++p) {
        auto seat = std::make_shared<SofaButtonView>(ui::Rect(p * 120, 0, 116, 150));
        // The tag carries the seat's position, counted from kFirstSeatTag.
        seat->setTag(SofaButtonListView::kFirstSeatTag + p);
        seat->setBackgroundColor(ui::Color::RGBA(1, 0.93, 0.95, 1));
        seat->layer().cornerRadius = 6;
        auto sofa = std::make_shared<ui::Label>(ui::Rect(0, 4, 116, 20));
        sofa->setText("沙发" + std::to_string(p + 1));
        sofa->setFont(ui::Font::System(13));
        sofa->setTextAlignment(ui::TextAlignment::Center);
        sofa->setTextColor(ui::Color::RGBA8(140, 50, 84));
        seat->addSubview(sofa);
        seat->userImageView = std::make_shared<ui::ImageView>(ui::Rect(23, 28, 70, 70));
        // Picture and name start hidden, since no seat has an occupant before the first seat
        // message.
        seat->userImageView->setHidden(true);
        seat->userNameLabel = std::make_shared<ui::Label>(ui::Rect(4, 104, 108, 22));
        seat->userNameLabel->setTextAlignment(ui::TextAlignment::Center);
        seat->userNameLabel->setFont(ui::Font::System(14));
        seat->userNameLabel->setHidden(true);
        seat->addSubview(seat->userImageView);
        seat->addSubview(seat->userNameLabel);
        sofaButtonList->addSubview(seat);
    }
    // The frame is added before the seat list and has the same rectangle, so it lies behind the
    // seats. It is created in code rather than loaded from an interface file, which is why
    // awakeFromNib is called by hand.
    auto frame = std::make_shared<WhiteAlphaBgImageView>(sofaButtonList->frame());
    frame->awakeFromNib();
    rightRoom->addSubview(frame);
    rightRoom->addSubview(sofaButtonList);
}

// ---- Seats ----

void RUXOVideoChatViewController::layoutSofaView() {
    // Walks the server's list, not the buttons: an entry without a button is skipped, and a button
    // beyond the end of a short list keeps what it shows.
    for (size_t i = 0; i < seatListArray.size(); ++i) {
        auto* seat = sofaButtonList->sofaButtonAtPosition(static_cast<int>(i));
        if (!seat) continue;
        const auto& s = seatListArray[i];
        // A seat counts as taken when it has both a count other than 0 and a user. The gender
        // picks the placeholder picture: 1 gives the man's and any other value the woman's.
        if (s && s->count != 0 && s->seatUserInfo) {
            const auto& u = *s->seatUserInfo;
            seat->setUserNameWithUserImageURLAndPlaceHolderImage(
                u.nickname, u.portrait_path_128, u.gender == 1 ? "man-h.png" : "woman-h.png");
        } else {
            // Passing no name and no image empties the seat, which removes an occupant who has
            // left.
            seat->setUserNameWithUserImage(std::nullopt, nullptr);
        }
    }
}

// Replaces the whole seat list and redraws it. If the logged-in user sits on one of the seats, the
// server is also asked to refresh the money.
void RUXOVideoChatViewController::onReceiveSeatChangeMsg(
    const RecordList<service::SeatInfo>& seats) {
    seatListArray = seats;
    const int me = LoggedInUserId();
    for (const auto& s : seats)
        if (s && s->seatUserInfo && s->seatUserInfo->userId > 0 && s->seatUserInfo->userId == me) {
            // One request is enough however many seats the user holds, hence the break. The test
            // for an id above 0 keeps a guest, whose id reads as 0, from matching a seat with user
            // 0.
            if (_webSocket) _webSocket->sendReflashMoneyMsg();
            break;
        }
    layoutSofaView();
}

// Starts a bid for a seat. A guest gets the login prompt instead, and a position with no seat
// record behind it is ignored.
void RUXOVideoChatViewController::onGetSofaButtonClickedAtPosition(SofaButtonView*, int p) {
    if (!LoggedIn()) {
        if (loginPromptMgr) loginPromptMgr->showLoginPrompt(view());
        return;
    }
    if (p < 0 || p >= static_cast<int>(seatListArray.size()) || !seatListArray[size_t(p)]) return;
    // Index and count are kept in members because the bid is sent later: the dialog raises
    // spotCount, and panelNoticeConfirm sends both when the user confirms.
    spotIndex = p;
    spotCount = seatListArray[static_cast<size_t>(p)]->count;
    showBidNoticeViewWithNoticeMode(0);
}

// ---- The bid dialog ----

void RUXOVideoChatViewController::showBidNoticeViewWithNoticeMode(int mode) {
    // A count the server sent that leaves no bid to price opens no dialog:
    // one below 0, or one whose next unit is past the client's integers.
    if (spotCount < 0 || spotCount >= kMaxBidCount) return;
    // The lowest bid is one unit above the present one, and a unit is 100. A seat with count 3
    // opens at 4, shown as "400秀币". The member itself is changed, so callers set spotCount afresh
    // before each dialog.
    ++spotCount;
    std::optional<std::string> title;
    const std::string price = std::to_string(spotCount * 100);
    if (mode == 0) title = "当前沙发底价：" + price + "秀币";
    if (mode == 1) title = "当前车位底价：" + price + "秀币";
    auto content = std::make_shared<ui::View>(ui::Rect(0, 0, 240, 30));
    content->setBackgroundColor(ui::Color::Clear());
    content->addSubview(NoticeLabel(ui::Rect(8, 5, 40, 20), 14, "出价:"));
    auto bid = std::make_shared<ui::Button>(ui::Rect(48, 0, 172, 30));
    bid->setTitle(price + "秀币", ui::ControlStateNormal);
    bid->setTitleColor(kNoticeGrey);
    bid->titleLabel()->setFont(ui::Font::System(15));
    RUXOIconManager::setBackgroundImageForButton(bid.get(), "qc-bg", std::nullopt);
    bid->setImage(gfx::ImageNamed("qc-btn-n"), ui::ControlStateNormal);
    bid->setImage(gfx::ImageNamed("qc-btn-p"), ui::ControlStateHighlighted);
    // The insets move the title to the left and push the 30-point arrow towards the right end of
    // the 172-point button, at 172 - 30 = 142.
    bid->setTitleEdgeInsets(ui::EdgeInsets{0, -120, 0, 0});
    bid->setImageEdgeInsets(ui::EdgeInsets{0, 172 - 30, 0, 0});
    bid->addTarget(
        this, [this](ui::Control* b) { addMoneyForGetSofa(b); }, ui::ControlEventTouchUpInside);
    content->addSubview(bid);
    // The mode travels with the dialog and returns on confirm, where 0 sends the seat bid and 1
    // the parking bid.
    showNoticeViewContentViewCancelButtonTitleConfirmButtonTitleNoticeMode(
        title, content, plat::Localized("Cancel"), plat::Localized("OK"), mode);
}

// Adds one unit for each tap, so 4 becomes 5 and the button reads "500秀币". The dialog's title
// keeps the base price. At the limit the tap is ignored, which keeps the multiplication by 100 in
// range.
void RUXOVideoChatViewController::addMoneyForGetSofa(ui::Control* button) {
    if (spotCount >= kMaxBidCount) return;  // the highest bid that can be priced
    ++spotCount;
    if (auto* b = dynamic_cast<ui::Button*>(button))
        b->setTitle(std::to_string(spotCount * 100) + "秀币", ui::ControlStateNormal);
}

// ---- Parking ----

void RUXOVideoChatViewController::onReceiveParkInfoMsg(const RecordList<service::ParkInfo>& parks) {
    // Null entries are left out, so the code that later picks a spot from this list can read it
    // without a null test.
    parkListArray.clear();
    for (const auto& p : parks)
        if (p) parkListArray.push_back(p);
    // Null is passed because the whole list was replaced and no single spot can be named.
    layoutParkView(nullptr);
}

void RUXOVideoChatViewController::onReceiveParkChangeMsg(
    const std::shared_ptr<service::ParkInfo>& park) {
    // Positions count from 1 while the list counts from 0, so position 1 replaces entry 0.
    // Position 0, or one beyond the list, is ignored.
    if (!park || park->position < 1 || park->position > static_cast<int>(parkListArray.size()))
        return;
    parkListArray[static_cast<size_t>(park->position - 1)] = park;
    // A change on the user's own spot may have cost money, so the server is asked to refresh it.
    if (park->userId == LoggedInUserId() && _webSocket) _webSocket->sendReflashMoneyMsg();
    layoutParkView(park);
}

void RUXOVideoChatViewController::layoutParkView(const std::shared_ptr<service::ParkInfo>& park) {
    if (_leftInfoPanelMgr) _leftInfoPanelMgr->layoutParkView(park);
}

// Handles a tap on a parking spot. A spot with state 0 leads directly to the choice of a car, and
// any other state first shows the parked car. The result is true on every path, including those
// where nothing opens.
bool RUXOVideoChatViewController::onGetParkButtonClicked(int i) {
    if (!LoggedIn()) {
        if (loginPromptMgr) loginPromptMgr->showLoginPrompt(view());
        return true;
    }
    if (i < 0 || i >= static_cast<int>(parkListArray.size())) return true;
    const auto& s = parkListArray[static_cast<size_t>(i)];
    if (s->state != 0) {
        showCarInfo(s);
        return true;
    }
    if (s->parkPrice < 0) return true;  // no price to pay
    parkIndex = i;
    // Prices are turned into units of 100, so 300 becomes 3. sendGetParkMsg multiplies by 100
    // again before sending.
    spotCount = s->parkPrice / 100;
    requestMyCarInfo();
    return true;
}

void RUXOVideoChatViewController::showCarInfo(const std::shared_ptr<service::ParkInfo>& s) {
    // The index is taken from the spot's own position, and the confirm and cancel handlers for
    // mode 3 use it to find the spot again.
    parkIndex = s->position - 1;
    auto content = std::make_shared<ui::View>(ui::Rect(0, 0, 240, 40));
    content->setBackgroundColor(ui::Color::Clear());
    auto icon = std::make_shared<ui::ImageView>(ui::Rect(20, 0, 20, 20));
    // The icon is loaded by its address without a placeholder.
    SetRemoteImage(icon, s->carIconUrl, std::nullopt);
    auto name = std::make_shared<ui::Label>(ui::Rect(50, 0, 160, 20));
    name->setTextColor(ui::Color::Black());
    name->setFont(ui::Font::System(14));
    name->setText(s->carName.value_or(""));
    char price[64];
    std::snprintf(price, sizeof price, "价格：%ld秀币", static_cast<long>(s->carPrice));
    content->addSubview(icon);
    content->addSubview(name);
    content->addSubview(NoticeLabel(ui::Rect(20, 25, 200, 20), 14, price));
    // Mode 3 gives both buttons an action: confirm starts the bid for this spot, and cancel opens
    // the owner's cars.
    showNoticeViewContentViewCancelButtonTitleConfirmButtonTitleNoticeMode(
        std::nullopt, content, "TA的汽车", std::string("抢车位"), 3);
}

// Fetches the user's cars and continues in myCarsArrived. The spot must already be chosen, because
// parkIndex and spotCount are read there and not passed along. The loading view put up here is
// taken down there, which works after a failed request too, since the result is posted in either
// case.
void RUXOVideoChatViewController::requestMyCarInfo() {
    RUXOBaseViewController::showLoadingView(std::nullopt);
    auto p = std::make_shared<service::HttpRequestTACar>();
    p->userId = LoggedInUserId();
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    plat::DispatchQueue::Global()->Async([p, weak] {
        auto text = service::HttpSyncRequest::requestWithPostObject(*p);
        std::vector<std::shared_ptr<service::TACarInfo>> cars;
        bool answered = false;
        if (text)
            if (auto answer = service::parseJSONObject(*text);
                answer && service::answerTagCode(*answer) == 0) {
                const auto it = answer->find("CarList");
                if (it != answer->end() && it->is_array() && !it->empty()) {
                    // This is set for a successful answer whose list has entries. A failed request
                    // or an empty list leaves it false, and myCarsArrived then keeps the cars it
                    // had.
                    answered = true;
                    for (const auto& e : *it) {
                        if (!e.is_object()) continue;
                        auto car = std::make_shared<service::TACarInfo>();
                        service::setJSONObjectValue(e, *car);
                        // Cars with no time left are dropped, so an answered request can still
                        // hand over an empty list.
                        if (car->leftTime > 0) cars.push_back(car);
                    }
                }
            }
        // The list is handed over whole on the main thread, which alone reads it.
        plat::RunLoop::Main().Post([weak, cars = std::move(cars), answered]() mutable {
            if (auto self = std::dynamic_pointer_cast<RUXOVideoChatViewController>(weak.lock()))
                self->myCarsArrived(std::move(cars), answered);
        });
    });
}

// Goes on according to the number of cars: a single one is used without asking, several open the
// chooser, and none leads to the offer to buy one.
void RUXOVideoChatViewController::myCarsArrived(
    std::vector<std::shared_ptr<service::TACarInfo>> cars, bool answered) {
    if (answered) myCarListArray = std::move(cars);
    hideLoadingView();
    const size_t n = myCarListArray.size();
    if (n == 1) {
        parkCarId = myCarListArray[0]->ucId;
        // With one car the chooser is skipped. A spot that is taken needs a bid above its price,
        // so the bid dialog opens, while for a free one the request goes out at once with the
        // count set from its price.
        if (parkIndex >= 0 && parkIndex < static_cast<int>(parkListArray.size()) &&
            parkListArray[static_cast<size_t>(parkIndex)]->state != 0)
            showBidNoticeViewWithNoticeMode(1);
        else
            sendGetParkMsg();
        return;
    }
    if (n > 1) {
        showChooseCarNoticeView();
        return;
    }
    // In the reviewing state a short message replaces the dialog, so the way to the store is not
    // offered.
    if (service::LoginUserInfoMgr::sharedInstance().isReviewing()) {
        showToastView("您还没有汽车");
        return;
    }
    auto content = NoticeLabel(ui::Rect(0, 0, 240, 20), 14, "您还没有汽车，是否去车市购买？");
    content->setTextAlignment(ui::TextAlignment::Center);
    // Confirming mode 2 opens the store on its car page.
    showNoticeViewContentViewCancelButtonTitleConfirmButtonTitleNoticeMode(
        std::nullopt, content, plat::Localized("Cancel"), plat::Localized("OK"), 2);
}

void RUXOVideoChatViewController::showChooseCarNoticeView() {
    const int n = static_cast<int>(myCarListArray.size());
    // A page is 250 wide and holds two cars of 125, so an odd number is rounded up: three cars
    // give (3 + 1) / 2 = 2 pages and a content width of 500.
    const int pages = (n + 1) / 2;
    auto content = std::make_shared<ui::View>(ui::Rect(0, 0, 250, 110));
    content->setBackgroundColor(ui::Color::Clear());
    auto scroll = std::make_shared<ui::ScrollView>(ui::Rect(0, 0, 250, 100));
    scroll->setBackgroundColor(ui::Color::White());
    scroll->pagingEnabled = true;
    scroll->bounces = false;
    scroll->showsHorizontalScrollIndicator = false;
    scroll->showsVerticalScrollIndicator = false;
    scroll->setTag(kCarScrollTag);
    // The cast states which of the controller's bases serves as the scroll delegate.
    scroll->delegate = static_cast<ui::TextViewDelegate*>(this);
    scroll->setContentSize(ui::Size{250.0 * pages, 100});
    for (int i = 0; i < n; ++i) {
        const auto& car = *myCarListArray[static_cast<size_t>(i)];
        auto b = std::make_shared<ui::Button>(ui::Rect(125.0 * i, 0, 125, 100));
        // The tag is the car's index in myCarListArray, which onCarButtonClicked uses to find the
        // car.
        b->setTag(i);
        b->addTarget(
            this, [this](ui::Control* s) { onCarButtonClicked(s); }, ui::ControlEventTouchUpInside);
        b->setBackgroundImage(gfx::ImageNamed("choose-bg"), ui::ControlStateSelected);
        auto photo = std::make_shared<ui::ImageView>(ui::Rect((125 - 75) / 2.0, 20, 75, 40));
        SetRemoteImage(photo, car.photo, std::nullopt);
        b->addSubview(photo);
        const std::string name = car.name.value_or("");
        const double nameW = gfx::MeasureText(name, ui::Font::BoldSystem(13)).width;
        // Icon, gap and name are centred together as one block. A name 60 wide gives (125 - 80) /
        // 2 = 22.5 for the icon, and the label starts 20 further on, at 42.5.
        const double x = (125 - (15 + 5 + nameW)) / 2;
        auto icon = std::make_shared<ui::ImageView>(ui::Rect(x, 70, 15, 15));
        SetRemoteImage(icon, car.icon, std::nullopt);
        auto label = std::make_shared<ui::Label>(ui::Rect(x + 20, 70, nameW, 15));
        label->setFont(ui::Font::BoldSystem(13));
        label->setText(name);
        b->addSubview(icon);
        b->addSubview(label);
        // The first car is selected in advance, so confirming without a tap still sends a car from
        // this list.
        if (i == 0) {
            b->setSelected(true);
            parkCarId = car.ucId;
        }
        scroll->addSubview(b);
    }
    auto dots = std::make_shared<MyPageControl>(ui::Rect(0, 104, 250, 10));
    dots->setNumberOfPages(pages);
    dots->setCurrentPage(0);
    // The dots are of no use for a single page, so they are hidden for one or two cars.
    dots->setHidden(pages <= 1);
    // This is a plain pointer, as the dialog's content owns the dots.
    carPageControl = dots.get();
    content->addSubview(scroll);
    content->addSubview(dots);
    showNoticeViewContentViewCancelButtonTitleConfirmButtonTitleNoticeMode(
        std::string("请选择要停放的车辆"), content, plat::Localized("Cancel"),
        plat::Localized("OK"), 4);
    // This has to follow the call above, which creates the dialog that noticeView now refers to.
    if (noticeView && noticeView->titleLabel)
        noticeView->titleLabel->setTextAlignment(ui::TextAlignment::Center);
}

// Moves the selection to the tapped car and remembers its id for the request. The old selection is
// cleared before the new one is set, so tapping the selected car again leaves it selected.
void RUXOVideoChatViewController::onCarButtonClicked(ui::Control* b) {
    if (auto* parent = b->superview())
        for (const auto& v : parent->subviews())
            if (auto* other = dynamic_cast<ui::Control*>(v.get()); other && other->isSelected()) {
                other->setSelected(false);
                break;
            }
    b->setSelected(true);
    const int i = b->tag();
    // A tag outside the list leaves the earlier car id in place.
    if (i >= 0 && i < static_cast<int>(myCarListArray.size()))
        parkCarId = myCarListArray[static_cast<size_t>(i)]->ucId;
}

// Sends the request for the chosen spot. The index becomes a position counted from 1 and the units
// become an amount: index 0 with 4 units is sent as position 1 and 400. The highest bid,
// kMaxBidCount, is still accepted here because the bid dialog can reach it.
void RUXOVideoChatViewController::sendGetParkMsg() {
    if (spotCount < 0 || spotCount > kMaxBidCount) return;
    const bool sent = _webSocket && _webSocket->sendGetParkMsgWithParkCarIdAndSpotCount(
                                        parkIndex + 1, parkCarId, spotCount * 100);
    // The message covers both a missing connection and a send that failed.
    if (!sent) showToastView("无法连接服务器，抢车位失败");
}

// ---- Notice modes of seats, parking and the go-live notice ----

bool RUXOVideoChatViewController::panelNoticeConfirm(int mode) {
    // Looks up the spot by parkIndex at the moment of confirming and gives null if the index no
    // longer fits. Holding a shared pointer keeps the record alive even if a new list replaces it
    // meanwhile.
    auto spot = [this]() -> std::shared_ptr<service::ParkInfo> {
        if (parkIndex < 0 || parkIndex >= static_cast<int>(parkListArray.size())) return nullptr;
        return parkListArray[static_cast<size_t>(parkIndex)];
    };
    switch (mode) {
        case 0: {
            // The dialog is hidden before the action, here and in the other cases, because some
            // actions open a new one. Hiding afterwards would close that instead.
            hideNoticeView();
            // The seat message carries the count in units, whereas the parking message carries the
            // amount multiplied by 100.
            const bool sent =
                _webSocket && _webSocket->sendGetSeatMsgWithSpotCount(spotIndex, spotCount);
            if (!sent) showToastView("无法连接服务器，抢沙发失败");
            return true;
        }
        case 1:
            hideNoticeView();
            sendGetParkMsg();
            return true;
        case 2:
            hideNoticeView();
            showStoreDialog("专属座驾", true);
            return true;
        case 3: {
            hideNoticeView();
            auto s = spot();
            if (s && s->parkPrice < 0) return true;  // no price to pay
            // The count is set again from the spot's current price, which may have changed while
            // the dialog was open.
            if (s) spotCount = s->parkPrice / 100;
            // The bid continues in myCarsArrived, which leads to the bid dialog, mode 1, to the
            // chooser, mode 4, or directly to the request.
            requestMyCarInfo();
            return true;
        }
        case 4: {
            hideNoticeView();
            // The state is read after the choice of a car, since the spot may have been taken or
            // freed meanwhile. A taken one needs a bid, and a free one is requested at once.
            auto s = spot();
            if (s && s->state != 0)
                showBidNoticeViewWithNoticeMode(1);
            else
                sendGetParkMsg();
            return true;
        }
        case 10:
            hideNoticeView();
            if (_leftInfoPanelMgr) _leftInfoPanelMgr->onSubscribeOnlineNotificatioin();
            return true;
        default:
            // False hands the mode back to clickedConfirmButton, which then tries its own cases.
            return false;
    }
}

// Returns true when the cancel has been dealt with and the dialog should stay. For modes other
// than 3 it returns false, and clickedCancelButton goes on to close the dialog.
bool RUXOVideoChatViewController::panelNoticeCancel(int mode) {
    if (mode != 3) return false;
    // The spot owner's cars open over the dialog, which stays.
    if (parkIndex < 0 || parkIndex >= static_cast<int>(parkListArray.size())) return true;
    const int owner = parkListArray[static_cast<size_t>(parkIndex)]->userId;
    // The user's own id is replaced by 0 in this call, while another owner's id is passed as it
    // is. Without the hook no list opens, and the dialog still stays.
    if (auto& cars = RoomServices::shared().showCarList)
        cars(this, owner == LoggedInUserId() ? 0 : owner);
    return true;
}

}  // namespace room
