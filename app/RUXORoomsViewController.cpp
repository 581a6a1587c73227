/*
 * Lists live rooms in a table whose first row holds three large tiles and whose later rows hold
 * four small ones. A refresh resets the page counters and asks for page one; showing the last row
 * asks for the next page; both answers come back through GetresultWitherror, which fills
 * arrOfRoomList and reloads the table. Judgetheload tells the two kinds of load apart and so picks
 * which loading indicator ends. The category list, banner, pull-down header and request call back
 * through delegates, while delayed blocks test a weak pointer to alive_ before touching the hall.
 * The first good answer also starts the login step, once per process.
 */
#include "app/RUXORoomsViewController.h"

#include <cmath>

#include "app/AppServices.h"
#include "app/DialogNavigationController.h"
#include "app/LeftMenuViewController.h"
#include "app/RUXOAppDelegateProtocol.h"
#include "app/RUXOIconManager.h"
#include "app/RUXOTools.h"
#include "app/RUXOViewController.h"
#include "app/ShellSeams.h"
#include "app/ViewContollerManager.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/graphics/NamedImages.h"
#include "platform/ui/RemoteImage.h"
#include "service/HallRequests.h"
#include "service/JSONMapping.h"
#include "service/LoginUserInfoMgr.h"

namespace {
// Left edges, with a 9-point gap before each tile: 9 + 223 + 9 = 241 for the large ones and 9 +
// 165 + 9 = 183 for the small. Both rows end at 696.
constexpr double kLargeX[3] = {9, 241, 473};
constexpr double kSmallX[4] = {9, 183, 357, 531};

// Where tile i of a row stands in its cell: three large tiles in the first row, four small ones
// below.
ui::Rect TileFrame(bool firstRow, int i) {
    // fillRow places tiles with these frames and the row's tap handler tests against them, so one
    // change here moves the picture and its touch area together.
    return firstRow ? ui::Rect{kLargeX[i], 0, 223, 217} : ui::Rect{kSmallX[i], 9, 165, 167};
}
// Must not be negative: alertViewClickedButtonAtIndex hands negative tags to the base class.
constexpr int kFullRoomAlertTag = 1;
}  // namespace

// Builds the subviews once; most frames are left to layoutSubviews, because the same tile serves
// both sizes. The order of the list at the end is the stacking order, so the badges and the name
// band lie over the picture.
RoomView::RoomView() : ui::View(ui::Rect{0, 0, 165, 167}) {
    setBackgroundColor(ui::Color::White());
    headImageView = std::make_shared<ui::ImageView>();
    viewLabel = std::make_shared<ui::View>();
    viewLabel->setBackgroundColor(ui::Color::RGBA(0, 0, 0, 0.6));
    actorImageView = std::make_shared<ui::ImageView>(ui::Rect{0, 0, 36, 15});
    nickNameLaebl = std::make_shared<ui::Label>();
    nickNameLaebl->setTextColor(ui::Color::White());
    liveImageView = std::make_shared<ui::ImageView>(ui::Rect{5, 0, 40, 18});
    liveImageView->setImage(gfx::ImageNamed("live"));
    liveImageView->setBackgroundColor(ui::Color::RGBA8(235, 57, 116));
    audienceLabel = std::make_shared<ui::Label>(ui::Rect{50, 0, 100, 18});
    audienceLabel->setTextColor(ui::Color::White());
    audienceLabel->setFont(gfx::Font::System(13));
    // The count stands on the picture: a dark pill keeps it readable.
    audienceLabel->setBackgroundColor(ui::Color::RGBA(0, 0, 0, 0.6));
    audienceLabel->setTextAlignment(ui::TextAlignment::Center);
    // Half the label's height of 18, which makes the ends round; clipping is needed for the
    // background to follow the corners.
    audienceLabel->layer().cornerRadius = 9;
    audienceLabel->setClipsToBounds(true);
    newImageView = std::make_shared<ui::ImageView>(ui::Rect{0, 0, 40, 40});
    roomBtn = std::make_shared<ui::Button>();
    // Taps are resolved by the row, not by the tile.
    roomBtn->setUserInteractionEnabled(false);
    for (auto& v : std::vector<ui::ViewPtr>{headImageView, viewLabel, actorImageView, nickNameLaebl,
                                            liveImageView, audienceLabel, newImageView, roomBtn})
        addSubview(v);
}

// Chooses between two fixed layouts by width: 223 or more is large, anything less is small. It
// reads the audience text to size its pill, so a change of that text needs a new layout pass,
// which setRoomViewWithIndex requests.
void RoomView::layoutSubviews() {
    const double w = bounds().size.width;
    const bool large = w >= 223;
    headImageView->setFrame(large ? ui::Rect{0, 10, 223, 169} : ui::Rect{0, 10, 165, 125});
    viewLabel->setFrame(large ? ui::Rect{0, 179, 223, 38} : ui::Rect{0, 135, 165, 32});
    roomBtn->setFrame(bounds());
    auto nf = newImageView->frame();
    nf.origin.y = 10;
    newImageView->setFrame(nf);
    // The picture starts at y 10, so its bottom is 135 on a small tile and 179 on a large one. The
    // two 18-point badges sit 4 points above that: 135 - 18 - 4 = 113.
    const double picBottom = 10 + headImageView->frame().size.height;
    for (ui::View* v : {(ui::View*)liveImageView.get(), (ui::View*)audienceLabel.get()}) {
        auto f = v->frame();
        f.origin.y = picBottom - f.size.height - 4;
        // Only the audience pill follows its text, with 14 points added so the digits stay clear
        // of the round ends; the live badge keeps its width.
        if (v == audienceLabel.get())
            f.size.width =
                std::ceil(gfx::MeasureText(audienceLabel->text(), audienceLabel->font()).width) +
                14;
        v->setFrame(f);
    }
    nickNameLaebl->setFont(gfx::Font::System(18));
    const auto lf = viewLabel->frame();
    // The name takes the right five eighths less a 5-point margin: on a 165-point tile it starts
    // at 61.875 and is 98.125 wide.
    nickNameLaebl->setFrame({w * 3 / 8, lf.origin.y, w * 5 / 8 - 5, lf.size.height});
    auto af = actorImageView->frame();
    // The level icon ends 5 points inside the name's frame, so it must be placed after the name.
    af.origin.x = nickNameLaebl->frame().origin.x - af.size.width + 5;
    af.origin.y = lf.origin.y + (lf.size.height - af.size.height) / 2;
    actorImageView->setFrame(af);
}

// Remembers where the touch began, in the cell's own coordinates. Row selection reports only an
// index path, so tableViewDidSelectRowAtIndexPath needs this point to find the tile.
void RoomTableViewCell::touchesBegan(const ui::TouchSet& t) {
    ui::TableViewCell::touchesBegan(t);
    if (!t.empty()) ptLast = t[0]->locationInView(this);
}

// A function-local static, so a hall created later in the same process sees that the login step
// was already taken.
bool& RUXORoomsViewController::autoLoginTried() {
    static bool tried = false;
    return tried;
}

// Rounds the rooms beyond the first 35 up to whole pages of 32: 35 rooms give 1 page, 36 give 2,
// 67 still 2, and 68 give 3. A total of zero still counts as one page.
int RUXORoomsViewController::pagesForRoomTotal(int roomTotal) {
    if (roomTotal <= kFirstPageRooms) return 1;
    return 1 + (roomTotal - kFirstPageRooms + kPageRooms - 1) / kPageRooms;
}

RUXORoomsViewController::RUXORoomsViewController()
    : RUXOBaseViewController("RUXORoomsViewController") {}

// Timers and delegates hold plain pointers to the hall, so they are cancelled or cleared before
// the members go. Blocks already queued are stopped by their weak pointer to alive_, which expires
// with the hall.
RUXORoomsViewController::~RUXORoomsViewController() {
    *alive_ = false;
    stopTimer();
    if (loadingDelay_) plat::RunLoop::Main().CancelTimer(loadingDelay_);
    if (_model) _model->setDelegate(nullptr);
    if (_catalogs) _catalogs->delegate = nullptr;
    if (activityView) activityView->delegate = nullptr;
}

// Builds the fixed 863 by 748 layout: 708 points of rooms beside 155 of categories, under a
// 44-point header band. Delegates of the tables are set later, in viewDidLoad.
void RUXORoomsViewController::loadView() {
    auto v = std::make_shared<ui::View>(ui::Rect{0, 0, 863, 748});
    v->setBackgroundColor(ui::Color::White());
    roomList = std::make_shared<ui::View>(ui::Rect{0, 44, 708, 704});
    // Clipping hides the banner while it waits above the top edge, and the part of the background
    // image that reaches past the sides.
    roomList->setClipsToBounds(true);
    _mainTableView = std::make_shared<ui::TableView>(roomList->bounds());
    _mainTableView->separatorStyle = ui::TableView::SeparatorStyle::None;
    roomList->addSubview(_mainTableView);
    // The header sits at a negative y inside the table, above the first row, so it comes into
    // sight only when the content is pulled down.
    _refreshHeaderView = std::make_shared<PullRefreshHeaderView>(
        ui::Rect{0, -PullRefreshHeaderView::kHeight, roomList->bounds().size.width,
                 PullRefreshHeaderView::kHeight});
    _refreshHeaderView->delegate = this;
    _mainTableView->addSubview(_refreshHeaderView);
    _refreshHeaderView->refreshLastUpdatedDate();
    catalogTableView = std::make_shared<ui::TableView>(ui::Rect{708, 44, 155, 704});
    onlineCount = std::make_shared<ui::Label>(ui::Rect{708, 0, 155, 44});
    // Its icon layer sits 28 points into the button: the button reaches
    // above the view so the icon stands inside the 44-point header band.
    _taskBtn = std::make_shared<ui::Button>(ui::Rect{560, -24, 70, 68});
    _taskBtn->addTarget(
        this, [this](ui::Control*) { onTaskBtnClicked(); }, ui::ControlEventTouchUpInside);
    searchBtn = std::make_shared<ui::Button>(ui::Rect{630, 0, 70, 44});
    searchBtn->setTitle(std::string("搜索"));
    // The header is white: a dark title stays readable on it.
    searchBtn->setTitleColor(ui::Color::White(0.3));
    searchBtn->setTitleColor(ui::Color::RGBA8(255, 120, 40), ui::ControlStateHighlighted);
    searchBtn->addTarget(
        this, [this](ui::Control*) { onSearchBtnClicked(); }, ui::ControlEventTouchUpInside);
    // The footer is built here but not added to the view; tableViewWillDisplayCell attaches it to
    // the table when a further page is first requested.
    foolerView = std::make_shared<ui::View>(ui::Rect{0, 0, 708, 44});
    HotWheels = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorView::Style::Gray);
    HotWheels->setFrame({280, 12, 20, 20});
    LoadingLable = std::make_shared<ui::Label>(ui::Rect{310, 12, 200, 20});
    foolerView->addSubview(HotWheels);
    foolerView->addSubview(LoadingLable);
    for (auto& sv :
         std::vector<ui::ViewPtr>{roomList, catalogTableView, onlineCount, _taskBtn, searchBtn})
        v->addSubview(sv);
    setView(v);
}

void RUXORoomsViewController::viewDidLoad() {
    RUXOBaseViewController::viewDidLoad();
    auto bg = std::make_shared<ui::ImageView>(
        ui::Rect{-6, -6, roomList->bounds().size.width + 12, roomList->bounds().size.height + 12});
    bg->setImage(RUXOIconManager::frameImage("bg_roomlist.png", 10));
    // Index 0 puts the frame image behind the table that loadView already added.
    roomList->insertSubviewAtIndex(bg, 0);

    _mainTableView->dataSource = this;
    _mainTableView->setDelegate(this);
    // The category controller is not given a view of its own; it drives the label and table
    // created by the hall. These and the delegate are set before the fetches start, so an answer
    // finds them in place.
    _catalogs = std::make_shared<RUXORoomsCatagoryViewController>();
    _catalogs->delegate = this;
    _catalogs->onlineCount = onlineCount;
    _catalogs->catalogTableView = catalogTableView;
    catalogTableView->dataSource = _catalogs.get();
    catalogTableView->setDelegate(_catalogs.get());
    _catalogs->getCatalogInfo();
    _catalogs->updateOnlineCount();
    setTitle("直播大厅");
    taskIcon = std::make_shared<ui::ImageView>(ui::Rect{28, 28, 35, 35});
    taskIcon->setImage(gfx::ImageNamed("rw-icon"));
    taskIcon->setContentMode(ui::ContentMode::Center);
    _taskBtn->addSubview(taskIcon);
    taskIconAnimation();

    // The banner waits off screen until it has pictures to show.
    activityView = std::make_shared<ActivityView>(ui::Rect{0, -64, 708, 64});
    activityView->delegate = this;
    activityView->getActivityList();

    // Without a connection no request is made and the error view shows at once; its retry button
    // leads back through refreshTableView.
    if (RUXOTools::isNetworkConnection())
        refreshTableView(true);
    else
        showErrorView(roomList.get());
}

// The periodic refresh runs only between appearing and disappearing, so a hall out of sight sends
// no timed requests.
void RUXORoomsViewController::viewDidAppear(bool animated) {
    RUXOBaseViewController::viewDidAppear(animated);
    startTimer();
}

void RUXORoomsViewController::viewDidDisappear(bool animated) {
    RUXOBaseViewController::viewDidDisappear(animated);
    stopTimer();
}

void RUXORoomsViewController::startTimer() {
    // Cancelling first keeps a single repeating timer even if the view appears twice in a row.
    stopTimer();
    timer = plat::RunLoop::Main().AddTimer(kRefreshInterval, true, [this] { timerFired(); });
}

void RUXORoomsViewController::stopTimer() {
    if (timer) plat::RunLoop::Main().CancelTimer(timer);
    timer = 0;
}

// Reloads silently from page one. Someone who had scrolled through several pages is left with the
// first 35 rooms once the answer arrives.
void RUXORoomsViewController::timerFired() {
    refreshTableView(false);
    if (_catalogs) _catalogs->updateOnlineCount();
}

// Starts the list again from page one. The old rooms stay on screen until a good answer replaces
// them, so a failed refresh does not empty the hall.
void RUXORoomsViewController::refreshTableView(bool showLoading) {
    hideErrorView(nullptr);
    if (roomList) hideErrorView(roomList.get());
    if (showLoading) {
        if (loadingDelay_) plat::RunLoop::Main().CancelTimer(loadingDelay_);
        std::weak_ptr<bool> alive = alive_;
        // The loading view waits 0.05 s, so a quick answer never flashes it. It is armed before
        // the request because an offline request fails inside the call, and that failure must find
        // the timer to cancel it.
        loadingDelay_ = plat::DispatchAfter(0.05, [this, alive] {
            if (!alive.lock()) return;
            loadingDelay_ = 0;
            showLoadingViewAfterSomeDelay();
        });
    }
    // The first page replaces a further page still loading: its answer is
    // never delivered, and the first page's must be handled as the first.
    if (Judgetheload) endFooterLoading();
    // With both counters at zero the test NowpageIndex < SumpageTotal is false, so scrolling to
    // the last row cannot ask for a further page while page one is pending.
    NowpageIndex = 0;
    SumpageTotal = 0;
    sendcheckvesionrequest(1);
}

void RUXORoomsViewController::showLoadingViewAfterSomeDelay() {
    showLoadingViewOnRootViewController(plat::Localized("Loading..."));
}

// Scales the table so that 128 becomes 12 points: the three hops peak at 12, 6 and 3 points, and
// each ends back at 0. Built on the first call and then shared.
const std::vector<double>& RUXORoomsViewController::TaskIconKeyFrames() {
    static const std::vector<double> frames = [] {
        const int t[] = {0,  32, 60, 83, 100, 114, 124, 128, 128, 124, 114, 100, 83, 60, 32, 0,
                         24, 42, 54, 62, 64,  62,  54,  42,  24,  0,   18,  28,  32, 28, 18, 0};
        std::vector<double> out;
        for (int v : t) out.push_back(12.0 * v / 128);
        return out;
    }();
    return frames;
}

// Plays one bounce and schedules itself again. Each outside call starts its own endless chain, so
// it is called once, from viewDidLoad.
void RUXORoomsViewController::taskIconAnimation() {
    if (!taskIcon) return;
    // One bounce of the icon's layer, and the next one 3 s after this one
    // starts. Under another screen it runs unseen and costs nothing.
    std::vector<ui::AffineTransform> values;
    for (double up : TaskIconKeyFrames())
        values.push_back(ui::AffineTransform::MakeTranslation(0, -up));
    taskIcon->addTransformKeyframes("TaskAnimation", std::move(values), 0.8);
    std::weak_ptr<bool> alive = alive_;
    plat::DispatchAfter(3.0, [this, alive] {
        if (alive.lock()) taskIconAnimation();
    });
}

// The flag is set before the refresh, since an offline failure runs endPullRefresh within the
// call; set afterwards, it would stay true and the header would go on reporting a load.
void RUXORoomsViewController::triggerPullRefresh() {
    _reloading = true;
    refreshTableView(false);
}

// Requests one page, counted from 1. At most one request is live: an earlier one loses its
// delegate first, so a late answer cannot be counted as the new page.
void RUXORoomsViewController::sendcheckvesionrequest(int page) {
    if (_model) {
        _model->setDelegate(nullptr);
        _model.reset();
    }
    if (!RUXOTools::checkNetworkConnection(nullptr)) {
        // Being offline takes the same path as a failed answer, but before this method returns;
        // callers must have their state set beforehand.
        GetresultWitherror(std::nullopt, nullptr);
        return;
    }
    service::HttpRequestRoomListParam param;
    // Page one covers rooms 0 to 34, so page 2 starts at 32 + 3 = 35 and page 3 at 64 + 3 = 67.
    // The 3 is the difference between the two page sizes; changing either size means changing it
    // too.
    param.start = page <= 1 ? 0 : (page - 1) * kPageRooms + 3;
    param.offset = page <= 1 ? kFirstPageRooms : kPageRooms;
    // Category 0 is left out of the request instead of being sent as a number.
    if (catalogId != 0) param.catalogId = catalogId;
    _model = service::HttpAsyncRequest::initWithPostObject(param);
    if (_model) _model->setDelegate(this);
}

// Handles the answer for whichever page was requested. The page counter moves only after the
// answer has passed its checks, so a failed page is the one asked for again.
void RUXORoomsViewController::GetresultWitherror(const std::optional<std::string>& result,
                                                 const service::HttpError* error) {
    // Cancelled for success and failure alike, or the loading view would appear after the answer
    // and stay.
    if (loadingDelay_) {
        plat::RunLoop::Main().CancelTimer(loadingDelay_);
        loadingDelay_ = 0;
    }
    _model.reset();
    std::optional<service::Json> answer;
    if (result && !error) answer = service::parseJSONObject(*result);
    // A page without its room list (an empty object, a list of another kind)
    // is a failed answer, not an empty hall.
    if (!answer || service::answerTagCode(*answer) != 0 ||
        !service::jsonHasArrayForKey(*answer, "roomList")) {
        handleFailure();
        return;
    }
    ++NowpageIndex;
    // A missing or unreadable total becomes 0, which means one page, so no further page is
    // requested.
    int total = answer->contains("roomTotal")
                    ? service::jsonIntValue((*answer)["roomTotal"]).value_or(0)
                    : 0;
    SumpageTotal = pagesForRoomTotal(total);
    // Old rooms are dropped only now, when page one has arrived and been checked; later pages are
    // appended.
    if (NowpageIndex == 1) arrOfRoomList.clear();
    for (const auto& e : (*answer)["roomList"]) {
        // Only an object is a room: anything else would be a blank tile.
        if (!e.is_object()) continue;
        auto room = std::make_shared<service::UserRoomInfo>();
        service::setJSONObjectValue(e, *room);
        // Only a JSON string is a nickname (the record reader writes a number
        // as its text): a tile shows any other empty.
        if (e.contains("nickname") && !e["nickname"].is_string()) room->nickname.reset();
        arrOfRoomList.push_back(room);
    }
    // Judgetheload is still set when this was a further page, whose indicator is the footer;
    // otherwise the loading view is the one to remove.
    if (Judgetheload)
        endFooterLoading();
    else
        hideLoadingView();
    endPullRefresh();
    _mainTableView->reloadData();
    // Must follow hideLoadingView above, which would otherwise take down the login's own loading
    // view.
    tryAutoLogin();
}

void RUXORoomsViewController::scrollViewDidScroll(ui::ScrollView* sv) {
    if (_refreshHeaderView && sv == _mainTableView.get())
        _refreshHeaderView->scrollViewDidScroll(sv);
}

void RUXORoomsViewController::scrollViewDidEndDraggingWillDecelerate(ui::ScrollView* sv, bool) {
    if (_refreshHeaderView && sv == _mainTableView.get())
        _refreshHeaderView->scrollViewDidEndDragging(sv);
}

// Gives the current time whenever the header asks; no time of the last load is stored.
double RUXORoomsViewController::pullRefreshHeaderLastUpdated() {
    return plat::WallTime();
}

// For a further page the footer stays and shows the failure. Because Judgetheload is cleared and
// NowpageIndex has not moved, showing the last row again requests the same page.
void RUXORoomsViewController::handleFailure() {
    endPullRefresh();
    if (Judgetheload) {
        HotWheels->stopAnimating();
        HotWheels->setHidden(true);
        LoadingLable->setText(plat::Localized("Loading Failed"));
        Judgetheload = false;
        return;
    }
    // Only the hall's own: the root screen's loading view (its "Logging in..."
    // after a token alert) is not the hall's to take.
    hideLoadingView();
    // Rooms from an earlier answer are worth more than an error screen, so it shows only over an
    // empty list.
    if (arrOfRoomList.empty()) showErrorView(roomList.get());
}

void RUXORoomsViewController::endFooterLoading() {
    HotWheels->stopAnimating();
    foolerView->setHidden(true);
    Judgetheload = false;
}

void RUXORoomsViewController::endPullRefresh() {
    _reloading = false;
    if (_refreshHeaderView)
        _refreshHeaderView->scrollViewDataSourceDidFinishedLoading(_mainTableView.get());
}

void RUXORoomsViewController::onRetryButtonTaped(ui::Control*) {
    refreshTableView(true);
}

// The id is stored before the refresh because sendcheckvesionrequest reads it from the member.
void RUXORoomsViewController::catagorySelectionChanged(int id) {
    catalogId = id;
    refreshTableView(true);
}

void RUXORoomsViewController::setDefaultCatalog() {
    if (_catalogs) _catalogs->setDefaultCatalog();
}

void RUXORoomsViewController::updateUserCount() {
    if (_catalogs) _catalogs->updateOnlineCount();
}

int RUXORoomsViewController::tableViewNumberOfRowsInSection(ui::TableView*, int) {
    const int n = int(arrOfRoomList.size());
    if (n == 0) return 0;
    if (n <= 3) return 1;
    // One row for the first three rooms plus the rest rounded up to fours: 7 rooms give 1 + 7 / 4
    // = 2 rows, and 8 give 3.
    return 1 + (n - 3 + 3) / 4;
}

std::shared_ptr<RoomView> RUXORoomsViewController::getRoomViewWithFrame(int index,
                                                                        const ui::Rect& frame) {
    auto tile = std::make_shared<RoomView>();
    tile->setFrame(frame);
    setRoomViewWithIndex(tile.get(), index);
    return tile;
}

// Fills a new or reused tile, so every visible property has to be set or hidden here, or a reused
// tile would keep the previous room's. An index past the end hides the tile, which is how a short
// last row gets its gaps.
void RUXORoomsViewController::setRoomViewWithIndex(RoomView* tile, int index) {
    if (index < 0 || index >= int(arrOfRoomList.size())) {
        tile->setHidden(true);
        return;
    }
    tile->setHidden(false);
    const auto& room = *arrOfRoomList[index];
    tile->headImageView->setClipsToBounds(true);
    tile->headImageView->setContentMode(ui::ContentMode::ScaleAspectFill);
    // The poster (or the larger portrait when there is none); "bg-1" until it arrives.
    ui::SetRemoteImage(tile->headImageView,
                       room.poster_path_272 ? room.poster_path_272 : room.portrait_path_256,
                       "bg-1");
    tile->actorImageView->setImage(RUXOIconManager::getMainPageActorLevelIcon(room.actorLevel));
    tile->nickNameLaebl->setText(room.nickname.value_or(""));
    // A positive end time marks a finished broadcast, which shows neither the live badge nor an
    // audience count.
    const bool ended = room.liveendtime > 0;
    tile->liveImageView->setHidden(ended);
    tile->audienceLabel->setHidden(ended);
    if (!ended) tile->audienceLabel->setText(std::to_string(room.onlineCount));
    tile->setNeedsLayout();
    // There is one corner badge, and the rookie one wins when both flags are set.
    if (room.isRookie == 1) {
        tile->newImageView->setImage(gfx::ImageNamed("xr-bg"));
        tile->newImageView->setHidden(false);
    } else if (room.isWeekly == 1) {
        tile->newImageView->setImage(gfx::ImageNamed("zx-bg"));
        tile->newImageView->setHidden(false);
    } else {
        tile->newImageView->setHidden(true);
    }
    tile->setNeedsLayout();
    tile->layoutIfNeeded();
}

// The first row has other tile sizes and another count, so its cell is always rebuilt, as is a
// cell last used for it. Cells for later rows keep their four tiles and only change the rooms.
void RUXORoomsViewController::fillRow(RoomTableViewCell* cell, int row) {
    const bool first = row == 0;
    if (first || cell->builtForFirstRow || cell->tiles.empty()) {
        for (auto& t : cell->tiles) t->removeFromSuperview();
        cell->tiles.clear();
        if (cell->whiteBackground) cell->whiteBackground->removeFromSuperview();
        cell->whiteBackground =
            std::make_shared<ui::View>(first ? ui::Rect{0, 0, 708, 217} : ui::Rect{0, 9, 708, 166});
        cell->whiteBackground->setBackgroundColor(ui::Color::White());
        cell->contentView()->addSubview(cell->whiteBackground);
        for (int i = 0; i < (first ? 3 : 4); ++i) {
            const ui::Rect f = TileFrame(first, i);
            // Three rooms precede row 1, so row r starts at 3 + 4 * (r - 1) = 4r - 1: row 1 holds
            // rooms 3 to 6 and row 2 starts at 7.
            int index = first ? i : 4 * row - 1 + i;
            auto tile = getRoomViewWithFrame(index, f);
            cell->contentView()->addSubview(tile);
            cell->tiles.push_back(tile);
        }
        cell->builtForFirstRow = first;
    } else {
        for (int i = 0; i < 4; ++i) setRoomViewWithIndex(cell->tiles[i].get(), 4 * row - 1 + i);
    }
    auto bf = cell->whiteBackground->frame();
    bf.size.width = 708;
    // Tiles fill from the left, so the first hidden one marks the end of the row. With 5 rooms,
    // row 1 shows two tiles and the white background stops at 357. The width is reset to 708 first
    // because a reused cell may have been trimmed.
    for (auto& t : cell->tiles)
        if (t->isHidden()) {
            bf.size.width = std::floor(t->frame().origin.x);
            break;
        }
    cell->whiteBackground->setFrame(bf);
}

ui::TableViewCellPtr RUXORoomsViewController::tableViewCellForRowAtIndexPath(ui::TableView* tv,
                                                                             ui::IndexPath ip) {
    auto cell = std::dynamic_pointer_cast<RoomTableViewCell>(
        tv->dequeueReusableCellWithIdentifier("VideoEncapsuLationViewCell"));
    if (!cell) {
        cell = std::make_shared<RoomTableViewCell>(ui::TableViewCell::Style::Default,
                                                   "VideoEncapsuLationViewCell");
        cell->selectionStyle = ui::TableViewCell::SelectionStyle::None;
    }
    fillRow(cell.get(), ip.row);
    return cell;
}

void RUXORoomsViewController::tableViewWillDisplayCell(ui::TableView* tv, ui::TableViewCell*,
                                                       ui::IndexPath ip) {
    // Fires on the last row: page one's 35 rooms make 9 rows, and row 8 gives 9 - 8 = 1.
    // Judgetheload allows one further page at a time.
    if (NowpageIndex < SumpageTotal && tv->numberOfRowsInSection(0) - ip.row <= 1 &&
        !Judgetheload) {
        // Set before the request, so that the answer, even an immediate offline failure, is
        // handled as a further page's.
        Judgetheload = true;
        HotWheels->setHidden(false);
        HotWheels->startAnimating();
        LoadingLable->setText(plat::Localized("Loading..."));
        foolerView->setHidden(false);
        // Defer the footer change: the table is laying out its rows.
        const int next = NowpageIndex + 1;
        std::weak_ptr<bool> alive = alive_;
        plat::RunLoop::Main().Post([this, alive] {
            if (alive.lock()) _mainTableView->setTableFooterView(foolerView);
        });
        sendcheckvesionrequest(next);
    }
}

// Finds the tile under the stored touch point. A tap in the gaps between tiles matches none and
// does nothing, and a hidden tile ends the search without opening a room.
void RUXORoomsViewController::tableViewDidSelectRowAtIndexPath(ui::TableView* tv,
                                                               ui::IndexPath ip) {
    auto* cell = dynamic_cast<RoomTableViewCell*>(tv->cellForRowAtIndexPath(ip));
    if (!cell) return;
    const ui::Point p = cell->ptLast;
    const bool first = ip.row == 0;
    for (int i = 0; i < (first ? 3 : 4); ++i) {
        // Edges belong to the tile.
        const ui::Rect f = TileFrame(first, i);
        if (p.x < f.origin.x || p.x > f.origin.x + f.size.width || p.y < f.origin.y ||
            p.y > f.origin.y + f.size.height)
            continue;
        if (i < int(cell->tiles.size()) && cell->tiles[i]->isHidden()) return;
        const int index = first ? i : 4 * ip.row - 1 + i;
        if (index < int(arrOfRoomList.size())) onRoomObjClicked(arrOfRoomList[index]);
        return;
    }
}

// Opens the room unless it is full. A room with 50 of 50 places taken counts as full, and then
// only a logged-in VIP gets in; others see the purchase alert.
void RUXORoomsViewController::onRoomObjClicked(const std::shared_ptr<service::UserRoomInfo>& room) {
    if (!room) return;
    auto& mgr = service::LoginUserInfoMgr::sharedInstance();
    auto me = mgr.userDetailInfo();
    const bool member = mgr.isUserLogined() && me && me->isVip();
    if (room->onlineCount >= room->max && !member) {
        auto alert = std::make_shared<ui::AlertView>(
            "您需要购买VIP会员后才能进入满员房间", "", this, plat::Localized("Cancel"),
            std::vector<std::string>{plat::Localized("Buy")});
        alert->setTag(kFullRoomAlertTag);
        alert->show();
        return;
    }
    if (auto* d = CurrentAppDelegateProtocol()) d->showVideoChatViewController(*room);
}

void RUXORoomsViewController::alertViewClickedButtonAtIndex(ui::AlertView* alert, int index) {
    if (alert->tag() < 0)
        return RUXOBaseViewController::alertViewClickedButtonAtIndex(alert, index);
    // The full-room alert only closes, whichever button was pressed.
}

// Runs after each good room answer but acts only on the first. The flag is set before the login
// starts, so a refresh answered meanwhile does not begin a second one.
void RUXORoomsViewController::tryAutoLogin() {
    if (autoLoginTried()) return;
    autoLoginTried() = true;
    auto& mgr = service::LoginUserInfoMgr::sharedInstance();
    RUXOViewController* root = vcMgr ? vcMgr->getParentViewController() : nullptr;
    if (mgr.isUserLogined()) {
        showLoadingViewInParentView(plat::Localized("Logging in..."), nullptr);
        std::weak_ptr<bool> alive = alive_;
        // The tab manager may replace the hall before the login ends: its
        // overlay and the failure handling must not go with it.
        std::shared_ptr<LoadingView> overlay = loadingView;
        if (AppServices::shared().autoLogin)
            AppServices::shared().autoLogin([this, alive, root, overlay](bool ok) {
                // Listeners learn of the login before the hall is considered, so they are told
                // even if it has gone. A living hall then hides its own overlay; otherwise the
                // captured one is hidden and the static ending runs without touching members.
                if (ok && root && root->getLoginStatusChangedDelegate())
                    root->getLoginStatusChangedDelegate()->loginStatusChanged();
                if (alive.lock()) return autoLoginDidCompleted(ok);
                if (overlay) overlay->hide();
                startUpLoginEnded(ok);
            });
        return;
    }
    // With nobody logged in, the user state is reset and listeners told first; the guest id is
    // then requested on a background queue, away from the main thread.
    mgr.onUserLogout();
    if (root && root->getLoginStatusChangedDelegate())
        root->getLoginStatusChangedDelegate()->loginStatusChanged();
    plat::DispatchQueue::Global(plat::QueuePriority::Default)->Async([] {
        auto& m = service::LoginUserInfoMgr::sharedInstance();
        m.requestGuestUserId();
        m.uploadDeviceAndIPAInfo();
    });
}

void RUXORoomsViewController::autoLoginDidCompleted(bool success) {
    hideLoadingView();
    startUpLoginEnded(success);
}

// Static because it may run after the hall is destroyed. A failed login resets the user state and
// shows its message on the application's root view, not the hall's.
void RUXORoomsViewController::startUpLoginEnded(bool success) {
    if (success) {
        plat::DispatchQueue::Global(plat::QueuePriority::Default)->Async([] {
            service::LoginUserInfoMgr::sharedInstance().uploadDeviceAndIPAInfo();
        });
        return;
    }
    service::LoginUserInfoMgr::sharedInstance().onUserLogout();
    auto* d = CurrentAppDelegateProtocol();
    if (ui::ViewController* root = d ? d->getRootViewController() : nullptr)
        ToastView(root->view(), plat::Localized("Login Failed")).show();
}

void RUXORoomsViewController::onTaskBtnClicked() {
    auto vc = ShellScreens::shared().makeTaskList();
    vc->modalTransitionStyle = ui::ModalTransitionStyle::CrossDissolve;
    showFormSheetDlg(this, vc, vc->view()->frame().size, true);
}

void RUXORoomsViewController::onSearchBtnClicked() {
    auto vc = ShellScreens::shared().makeUserSearch();
    vc->modalTransitionStyle = ui::ModalTransitionStyle::CrossDissolve;
    showFormSheetDlg(this, vc, vc->view()->frame().size, true);
}

// Slides the banner in from above while the table gives up the same height: with a 64-point banner
// the table goes from y 0 and height 704 to y 64 and height 640. The block holds the two views,
// not the hall, so it can outlive it.
void RUXORoomsViewController::activityViewReadyToShow(ActivityView* banner) {
    if (service::LoginUserInfoMgr::sharedInstance().isReviewing() || !roomList) return;
    roomList->addSubview(banner->ptr());
    auto table = _mainTableView;
    auto bannerView = std::static_pointer_cast<ActivityView>(banner->ptr());
    ui::View::animate(0.25, [table, bannerView] {
        const double h = bannerView->frame().size.height;
        auto f = bannerView->frame();
        f.origin.y = 0;
        bannerView->setFrame(f);
        auto t = table->frame();
        t.origin.y += h;
        t.size.height -= h;
        table->setFrame(t);
    });
}

// Reverses the slide and returns the banner's height to the table. The banner is removed only in
// the completion block, since removing it earlier would cut the animation short.
void RUXORoomsViewController::activityViewClosed(ActivityView* banner) {
    auto table = _mainTableView;
    auto bannerView = std::static_pointer_cast<ActivityView>(banner->ptr());
    ui::View::animate(
        0.25,
        [table, bannerView] {
            const double h = bannerView->frame().size.height;
            auto f = bannerView->frame();
            f.origin.y = -h;
            bannerView->setFrame(f);
            auto t = table->frame();
            t.origin.y = 0;
            t.size.height += h;
            table->setFrame(t);
        },
        [bannerView](bool) { bannerView->removeFromSuperview(); });
}
