/*
 * Shows the followed performers and loads them page by page. An appearance with a changed user or
 * follow count empties the list and, for a logged-in user, asks for page 1; GetresultWitherror
 * appends the answer's rows and reloads the table, and displaying the last row asks for the next
 * page. myAttJudgetheload tells the two kinds of load apart: when false, progress and failure are
 * shown over the whole list, when true in the table's footer. One request is held at a time, and
 * starting another detaches the one before.
 */
#include "app/RUXOMyFocusViewController.h"

#include "app/DialogNavigationController.h"
#include "app/RUXOIconManager.h"
#include "app/RUXOTools.h"
#include "app/ShellSeams.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/NamedImages.h"
#include "platform/ui/RemoteImage.h"
#include "service/JSONMapping.h"
#include "service/LoginUserInfoMgr.h"
#include "service/SocialRequests.h"

RUXOMyFocusViewController::RUXOMyFocusViewController()
    : RUXOBaseViewController("RUXOMyFocusViewController") {}

RUXOMyFocusViewController::~RUXOMyFocusViewController() {
    *alive_ = false;
    // The request may outlive this controller, so it must stop reporting to it.
    if (_AttRequesMoble) _AttRequesMoble->setDelegate(nullptr);
}

// Builds the views without data; viewDidLoad fills the title and connects the table. The list
// takes what the title band and left indent leave: 863 - 20 = 843 wide, 748 - 44 = 704 high.
void RUXOMyFocusViewController::loadView() {
    auto v = std::make_shared<ui::View>(ui::Rect{0, 0, 863, 748});
    v->setBackgroundColor(ui::Color::White());
    // The tab's title in its top band; the list indented from the menu.
    titleLabel = std::make_shared<ui::Label>(ui::Rect{20, 0, 400, 43});
    titleLabel->setFont(ui::Font::BoldSystem(18));
    titleLabel->setTextColor(ui::Color::White(0.2));
    auto titleLine = std::make_shared<ui::View>(ui::Rect{0, 43, 863, 1});
    titleLine->setBackgroundColor(ui::Color::RGBA8(226, 224, 220));
    v->addSubview(titleLabel);
    v->addSubview(titleLine);
    roomList = std::make_shared<ui::View>(ui::Rect{20, 44, 843, 704});
    _MyAttTabVi = std::make_shared<ui::TableView>(roomList->bounds());
    roomList->addSubview(_MyAttTabVi);
    // Added after the table and of the same size, so it covers the table while visible. It starts
    // out visible, and viewDidAppear hides it when there is a user's list to show.
    notLoginView = std::make_shared<ui::View>(roomList->bounds());
    notLoginView->setBackgroundColor(ui::Color::White());
    auto hint = std::make_shared<ui::Label>(ui::Rect{0, 260, 843, 30});
    hint->setText("登录后可以查看您关注的主播");
    hint->setTextAlignment(ui::TextAlignment::Center);
    notLoginView->addSubview(hint);
    roomList->addSubview(notLoginView);
    // The footer is not added to a parent here; it is handed to the table only while a further
    // page loads.
    _myAttfoolView = std::make_shared<ui::View>(ui::Rect{0, 0, 843, 44});
    _myAttHotWheels =
        std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorView::Style::Gray);
    _myAttHotWheels->setFrame({360, 12, 20, 20});
    _myAttfoolLable = std::make_shared<ui::Label>(ui::Rect{390, 12, 200, 20});
    _myAttfoolView->addSubview(_myAttHotWheels);
    _myAttfoolView->addSubview(_myAttfoolLable);
    v->addSubview(roomList);
    setView(v);
}

void RUXOMyFocusViewController::viewDidLoad() {
    RUXOBaseViewController::viewDidLoad();
    setTitle(plat::Localized("MyFollow"));
    titleLabel->setText(title());
    _MyAttTabVi->dataSource = this;
    _MyAttTabVi->setDelegate(this);
}

void RUXOMyFocusViewController::viewDidAppear(bool animated) {
    RUXOBaseViewController::viewDidAppear(animated);
    view();
    auto& mgr = service::LoginUserInfoMgr::sharedInstance();
    auto me = mgr.userDetailInfo();
    const int userId = me ? me->userId : 0;
    const int followCount = me ? me->followCount : 0;
    // A missing user counts as id 0 with 0 follows, which are also the starting values. A guest's
    // first appearance therefore ends here, with the login hint from loadView still showing.
    if (userId == myUserId && followCount == myFollowCount) return;
    myUserId = userId;
    myFollowCount = followCount;
    // The paging state and the rows are reset together, before page 1 is requested: the answer is
    // appended to the list and raises the page count, so leftovers would mix two lists. Clearing
    // the flag makes the answer count as a first load.
    myAttNowpageTotal = 0;
    myAttSumpageTotal = 0;
    myAttJudgetheload = false;
    _AttionentlistArr.clear();
    _MyAttTabVi->reloadData();
    notLoginView->setHidden(true);
    hideErrorView(roomList.get());
    // The label from an earlier empty answer would otherwise lie over the new rows.
    if (auto* label = roomList->viewWithTag(kEmptyLabelTag)) label->removeFromSuperview();
    if (mgr.isUserLogined()) {
        showLoadingViewOnRootViewController(plat::Localized("Loading..."));
        sendcheckvesionrequestAttention(1);
    } else {
        notLoginView->setHidden(false);
    }
}

void RUXOMyFocusViewController::sendcheckvesionrequestAttention(int page) {
    // Detached before it is released, so a late answer to the old request cannot add its rows to
    // the present list.
    if (_AttRequesMoble) {
        _AttRequesMoble->setDelegate(nullptr);
        _AttRequesMoble.reset();
    }
    if (!RUXOTools::checkNetworkConnection(nullptr)) {
        // Without a network the failure is reported at once, inside this call. Callers must
        // therefore have their loading view or footer state set up before they call.
        GetresultWitherror(std::nullopt, nullptr);
        return;
    }
    service::HttpRequestFollowsParam param;
    param.pageIndex = page;
    param.userId = myUserId;
    _AttRequesMoble = service::HttpAsyncRequest::initWithPostObject(param);
    if (_AttRequesMoble) _AttRequesMoble->setDelegate(this);
}

// Handles success and failure of both first and further pages. A null result without an error, as
// sent when there is no network, counts as a failure.
void RUXOMyFocusViewController::GetresultWitherror(const std::optional<std::string>& result,
                                                   const service::HttpError* error) {
    _AttRequesMoble.reset();
    std::optional<service::Json> answer;
    if (result && !error) answer = service::parseJSONObject(*result);
    // A parsed answer is not enough: it needs tag code 0 and a roomList array. An empty array
    // passes and means there are no follows.
    const bool ok = answer && service::answerTagCode(*answer) == 0 &&
                    service::jsonHasArrayForKey(*answer, "roomList");
    auto* rootVC = dynamic_cast<RUXOBaseViewController*>(getRootViewController());
    if (!ok) {
        // A failed further page keeps the rows already loaded and puts the message in the footer.
        // With the flag cleared and the page count unchanged, displaying the last row again asks
        // for the same page.
        if (myAttJudgetheload) {
            _myAttHotWheels->stopAnimating();
            _myAttHotWheels->setHidden(true);
            _myAttfoolLable->setText(plat::Localized("Loading Failed"));
            myAttJudgetheload = false;
        } else {
            hideLoadingView();
            if (rootVC) rootVC->hideLoadingView();
            showErrorView(roomList.get());
        }
        return;
    }
    // Counted only on success, so the next request, this plus one, repeats a page that failed.
    ++myAttNowpageTotal;
    // A missing or unreadable total becomes 0, which stops further paging since no page count is
    // below it.
    myAttSumpageTotal = answer->contains("pageTotal")
                            ? service::jsonIntValue((*answer)["pageTotal"]).value_or(0)
                            : 0;
    if (answer->contains("roomList") && (*answer)["roomList"].is_array())
        for (const auto& e : (*answer)["roomList"]) {
            auto user = std::make_shared<service::UserRoomInfo>();
            service::setJSONObjectValue(e, *user);
            _AttionentlistArr.push_back(user);
        }
    if (myAttJudgetheload) {
        _myAttHotWheels->stopAnimating();
        _MyAttTabVi->setTableFooterView(nullptr);
        myAttJudgetheload = false;
    } else {
        hideLoadingView();
        if (rootVC) rootVC->hideLoadingView();
        // The tag lookup keeps a second label from being added on top of the first.
        if (_AttionentlistArr.empty() && !roomList->viewWithTag(kEmptyLabelTag)) {
            auto label = std::make_shared<ui::Label>(ui::Rect{0, 0, 120, 20});
            label->setText("暂无关注");
            label->setBackgroundColor(ui::Color::Clear());
            label->setTextColor(ui::Color::Black());
            label->setFont(gfx::Font::System(22));
            label->setTextAlignment(ui::TextAlignment::Center);
            label->setCenter({roomList->bounds().size.width / 2, 270});
            label->setTag(kEmptyLabelTag);
            roomList->addSubview(label);
        }
    }
    _MyAttTabVi->reloadData();
}

void RUXOMyFocusViewController::onRetryButtonTaped(ui::Control* sender) {
    RUXOBaseViewController::onRetryButtonTaped(sender);
    hideErrorView(roomList.get());
    showLoadingViewOnRootViewController(plat::Localized("Loading..."));
    // The error view appears only when a first load fails, so the flag is false here and the
    // answer again takes the whole-list path. With no page received, this asks for page 1.
    sendcheckvesionrequestAttention(myAttNowpageTotal + 1);
}

void RUXOMyFocusViewController::setUserRankCellWithData(UIRankTableViewCell* cell,
                                                        const service::UserRoomInfo& user) {
    cell->lblUserName->setText(user.nickname.value_or(""));
    cell->lblUserID->setText("(" + std::to_string(user.userId) + ")");
    cell->imgUserLv1->setImage(RUXOIconManager::getActorLevelIcon(user.actorLevel));
    cell->imgUserLv2->setImage(RUXOIconManager::getRichLevelIcon(user.richLevel));
    cell->imgUserLv1->setHidden(false);
    cell->imgUserLv2->setHidden(false);
    ui::SetRemoteBackgroundImage(cell->headIconBtn, user.portrait_path_128,
                                 user.gender == 1 ? "man-h" : "woman-h");
    cell->vipImageView->setHidden(true);
    cell->imgRankNumBand->setHidden(true);
    cell->imgRankNum->setHidden(true);
}

ui::TableViewCellPtr RUXOMyFocusViewController::tableViewCellForRowAtIndexPath(ui::TableView* tv,
                                                                               ui::IndexPath ip) {
    auto cell = std::dynamic_pointer_cast<UIRankTableViewCell>(
        tv->dequeueReusableCellWithIdentifier("roomUserTableViewCell"));
    if (!cell) {
        // The shift is made once, when a cell is created. Doing it for reused cells too would move
        // their contents another 90 points left each time.
        cell = std::make_shared<UIRankTableViewCell>();
        // No rank band or number here: the row's contents move into their room.
        for (ui::View* v : std::vector<ui::View*>{cell->lblUserName.get(), cell->lblUserID.get(),
                                                  cell->imgUserLv1.get(), cell->imgUserLv2.get(),
                                                  cell->headIconBtn.get()}) {
            auto f = v->frame();
            f.origin.x -= 90;
            v->setFrame(f);
        }
    }
    // A row past the end of the list gets a cell without new data instead of reading outside the
    // vector.
    if (ip.row < int(_AttionentlistArr.size())) {
        // The tag carries the performer's id to tableViewDidSelectRowAtIndexPath.
        cell->setTag(_AttionentlistArr[ip.row]->userId);
        setUserRankCellWithData(cell.get(), *_AttionentlistArr[ip.row]);
    }
    return cell;
}

void RUXOMyFocusViewController::tableViewWillDisplayCell(ui::TableView* tv, ui::TableViewCell*,
                                                         ui::IndexPath ip) {
    // True for the last row only: with 20 rows, row 19 gives 1 and row 18 gives 2. The flag stops
    // a second request while one is running.
    if (myAttNowpageTotal < myAttSumpageTotal && tv->numberOfRowsInSection(0) - ip.row <= 1 &&
        !myAttJudgetheload) {
        // Set before the request, because a missing network answers inside that call and must find
        // the further-page state.
        myAttJudgetheload = true;
        _myAttHotWheels->setHidden(false);
        _myAttHotWheels->startAnimating();
        _myAttfoolLable->setText(plat::Localized("Loading..."));
        std::weak_ptr<bool> alive = alive_;
        // The footer is attached in a later turn of the main loop, not while the table is
        // displaying a cell. By then the page may have arrived or failed, so the flag is checked
        // again; the weak pointer no longer locks once the controller is gone.
        plat::RunLoop::Main().Post([this, alive] {
            if (alive.lock() && myAttJudgetheload) _MyAttTabVi->setTableFooterView(_myAttfoolView);
        });
        sendcheckvesionrequestAttention(myAttNowpageTotal + 1);
    }
}

void RUXOMyFocusViewController::tableViewDidSelectRowAtIndexPath(ui::TableView* tv,
                                                                 ui::IndexPath ip) {
    tv->deselectRowAtIndexPath(ip, true);
    auto* cell = tv->cellForRowAtIndexPath(ip);
    // The id comes from the cell's tag, so a row without a cell opens nothing.
    if (!cell) return;
    auto card = ShellScreens::shared().makeNameCard(cell->tag());
    card->modalTransitionStyle = ui::ModalTransitionStyle::CrossDissolve;
    showFormSheetDlg(this, card, card->view()->frame().size, true);
}
