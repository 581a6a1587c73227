/*
 * Runs a task screen: it fetches the user's tasks from the server, draws a row for a task
 * according to its status, starts the action behind an unfinished row and collects the prize of a
 * finished one. A task moves from status 0 to 1 in CompleteTheTask and from 1 to 2 in
 * CollectTheirPrizesPre, after the server answers with code 0; the table is then reloaded from
 * _taskArray. Requests share one shape: the first closure given to runOnSerialQueue fills a shared
 * answer, the second reads it and updates the views. Actions are chosen by row number, so the
 * server's task order has to match the k...Row constants.
 */
#include "store/TaskListViewController.h"

#include "app/Overlays.h"
#include "app/RUXOIconManager.h"
#include "app/RUXOTools.h"
#include "app/ShellSeams.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/NamedImages.h"
#include "platform/ui/Window.h"
#include "service/ClientSettings.h"
#include "service/JSONMapping.h"
#include "service/LoginUserInfoMgr.h"
#include "service/SocialRequests.h"
#include "service/StoreRequests.h"
#include "store/FirstRechargeManager.h"
#include "store/StoreHelpers.h"

// Lays the cell out for a row 430 wide and 75 high, the height the controller reports: the
// separator starts at 73 and is 2 thick, so it ends exactly at the row's lower edge. Texts, button
// state and accessory are filled in later by tableViewCellForRowAtIndexPath.
TaskListCell::TaskListCell()
    : ui::TableViewCell(ui::TableViewCell::Style::Default, "TaskListCell") {
    gfx::Color grey = gfx::Color::RGBA8(102, 102, 102);
    _Tasklab = std::make_shared<ui::Label>(ui::Rect(20, 10, 100, 30));
    _Tasklab->setFont(ui::Font::BoldSystem(15));
    _TaskCompleteLable = std::make_shared<ui::Label>(ui::Rect(20, 35, 100, 30));
    _TaskCompleteLable->setFont(ui::Font::System(14));
    _TaskCompleteLable->setTextColor(grey);
    _TaskMoneyLable = std::make_shared<ui::Label>(ui::Rect(296, 10, 100, 30));
    _TaskMoneyLable->setTextAlignment(ui::TextAlignment::Right);
    _TaskMoneyLable->setFont(ui::Font::System(15));
    _TaskMoneyLable->setTextColor(gfx::Color::RGBA8(200, 0, 110));
    _ReceiveMoneyBtn = ui::Button::buttonWithType(ui::ButtonType::Custom);
    _ReceiveMoneyBtn->setFrame(ui::Rect(325, 40, 70, 26));
    _ReceiveMoneyBtn->setTitle(std::string("领取秀币"));
    _ReceiveMoneyBtn->setTitleColor(gfx::Color::White());
    _ReceiveMoneyBtn->titleLabel()->setFont(ui::Font::BoldSystem(14));
    setReceiveBackground("room-btn-n-3.png", "room-btn-p-3.png");
    auto separator = std::make_shared<ui::ImageView>(ui::Rect(0, 73, 430, 2));
    separator->setImage(gfx::ImageNamed("line-1-1.png"));
    contentView()->addSubview(separator);
    // Kept as a member and left unattached here, because the arrow belongs to unfinished tasks;
    // the controller puts it into accessoryView for status 0 and takes it out again for 1 and 2.
    _CellaccessoryView = std::make_shared<ui::ImageView>(ui::Rect(0, 0, 12, 20));
    _CellaccessoryView->setImage(gfx::ImageNamed("arrowhead1-icon"));
    for (auto& v :
         std::vector<ui::ViewPtr>{_Tasklab, _TaskCompleteLable, _TaskMoneyLable, _ReceiveMoneyBtn})
        contentView()->addSubview(v);
}

// Loads each image, makes it stretchable and then scales it to the drawn size. A null highlighted
// name falls back to the normal one, so a pressed button looks the same. An image that isn't found
// is passed on as null.
void TaskListCell::setReceiveBackground(const char* normal, const char* highlighted,
                                        gfx::Size drawn) {
    auto fitted = [drawn](const char* name) -> gfx::ImagePtr {
        auto image = name ? gfx::ImageNamed(name) : nullptr;
        return image ? RUXOIconManager::scaleImageToSize(image->StretchableCopy(17, 0), drawn)
                     : nullptr;
    };
    _ReceiveMoneyBtn->setBackgroundImage(fitted(normal), ui::ControlStateNormal);
    _ReceiveMoneyBtn->setBackgroundImage(fitted(highlighted ? highlighted : normal),
                                         ui::ControlStateHighlighted);
}

TaskListViewController::TaskListViewController()
    : RUXOBaseViewController("TaskListViewController") {}

// Needs the controller to be owned by a shared_ptr already, so it can't be called from the
// constructor.
std::shared_ptr<TaskListViewController> TaskListViewController::self() {
    return std::static_pointer_cast<TaskListViewController>(shared_from_this());
}

// Gives null for a row outside the list. Callers depend on that, because curTaskIndex and the tags
// on buttons are plain numbers that can outlive the list they were taken from: viewWillAppear
// empties it before a new answer arrives.
std::shared_ptr<service::TaskInfo> TaskListViewController::taskAt(int row) const {
    if (row < 0 || row >= int(_taskArray.size())) return nullptr;
    return _taskArray[size_t(row)];
}

// Builds the views at a design size of 430 by 520. The login panel is made here but not added to
// the screen; ReceiveMoneyPre adds it when the user asks for that prize.
void TaskListViewController::loadView() {
    auto v = std::make_shared<ui::View>(ui::Rect(0, 0, 430, 520));
    v->setBackgroundColor(gfx::Color::White());
    _taskListTableView = std::make_shared<ui::TableView>(v->bounds());
    v->addSubview(_taskListTableView);
    // The consecutive-login panel covers the list; a touch on it outside its
    // box closes it (touchesBegan), its OK button collects the prize.
    auto panel = std::make_shared<ui::View>(v->bounds());
    panel->setBackgroundColor(gfx::Color::RGBA(0, 0, 0, 0.3));
    _loginTaskView = panel;
    _loginTaskBgView = std::make_shared<ui::View>(ui::Rect(0, 0, 380, 230));
    _loginTaskView->addSubview(_loginTaskBgView);
    _loginTaskBgImageView = std::make_shared<ui::ImageView>(_loginTaskBgView->bounds());
    _loginTaskBgView->addSubview(_loginTaskBgImageView);
    _loginTaskTitleLabel = std::make_shared<ui::Label>(ui::Rect(15, 18, 350, 30));
    _loginTaskTitleLabel->setTextAlignment(gfx::TextAlignment::Center);
    _loginTaskTitleLabel->setFont(ui::Font::BoldSystem(17));
    _loginTaskTitleLabel->setTextColor(gfx::Color::White());
    _loginTaskBgView->addSubview(_loginTaskTitleLabel);
    // Three day marks, each a star over its day's label.
    for (int k = 0; k < 3; ++k) {
        // Day labels start at x = 35, 145 and 255 and are 90 wide, so the last ends at 345 and
        // leaves 35 on both sides of the 380 wide box. The star starts 25 further in and is 40
        // wide, which centres it over its label.
        const double x = 35 + 110.0 * k;
        _loginTaskImageViews[k] = std::make_shared<ui::ImageView>(ui::Rect(x + 25, 60, 40, 40));
        _loginTaskBgView->addSubview(_loginTaskImageViews[k]);
        _loginTaskLabels[k] = std::make_shared<ui::Label>(ui::Rect(x, 102, 90, 26));
        _loginTaskLabels[k]->setText("第" + std::to_string(k + 1) + "天");
        _loginTaskLabels[k]->setTextAlignment(gfx::TextAlignment::Center);
        _loginTaskBgView->addSubview(_loginTaskLabels[k]);
    }
    _loginTaskOKBtn = ui::Button::buttonWithType(ui::ButtonType::Custom);
    _loginTaskOKBtn->setFrame(ui::Rect(130, 164, 120, 40));
    _loginTaskOKBtn->setTitle(plat::Localized("OK"));
    _loginTaskOKBtn->setTitleColor(gfx::Color::White());
    if (auto n = gfx::ImageNamed("rw-btn-n"))
        _loginTaskOKBtn->setBackgroundImage(n, ui::ControlStateNormal);
    if (auto h = gfx::ImageNamed("rw-btn-p"))
        _loginTaskOKBtn->setBackgroundImage(h, ui::ControlStateHighlighted);
    _loginTaskOKBtn->addTarget(
        this, [this](ui::Control* c) { onLoginTaskOKButton(c); }, ui::ControlEventTouchUpInside);
    _loginTaskBgView->addSubview(_loginTaskOKBtn);
    // The list leaves room for the recommendation button at the bottom; both
    // follow the height the dialog leaves under its bar.
    _taskListTableView->setFrame(ui::Rect(0, 0, 430, 470));
    _taskListTableView->setAutoresizingMask(ui::AutoresizingFlexibleHeight);
    _appRecommendButton = ui::Button::buttonWithType(ui::ButtonType::Custom);
    _appRecommendButton->setFrame(ui::Rect(115, 478, 200, 34));
    _appRecommendButton->setAutoresizingMask(ui::AutoresizingFlexibleTopMargin);
    _appRecommendButton->setTitle(std::string("精品应用推荐"));
    _appRecommendButton->setTitleColor(gfx::Color::RGBA8(200, 0, 110));
    _appRecommendButton->addTarget(
        this, [this](ui::Control* c) { onAppRecommendButton(c); }, ui::ControlEventTouchUpInside);
    v->addSubview(_appRecommendButton);
    // The nickname panel waits above the screen until it slides in.
    _TaskNameView = std::make_shared<ui::View>(ui::Rect(0, -150, 430, 150));
    _TaskNameView->setBackgroundColor(gfx::Color::White(0.95));
    _TaskTextField = std::make_shared<ui::TextField>(ui::Rect(40, 24, 350, 36));
    _TaskTextField->borderStyle = ui::TextBorderStyle::RoundedRect;
    _TaskNameView->addSubview(_TaskTextField);
    _TaskOKBtn = ui::Button::buttonWithType(ui::ButtonType::Custom);
    _TaskOKBtn->setFrame(ui::Rect(40, 80, 160, 40));
    _TaskCancelBtn = ui::Button::buttonWithType(ui::ButtonType::Custom);
    _TaskCancelBtn->setFrame(ui::Rect(230, 80, 160, 40));
    _TaskOKBtn->addTarget(
        this, [this](ui::Control* c) { onTaskChangeNameOkButton(c); },
        ui::ControlEventTouchUpInside);
    _TaskCancelBtn->addTarget(
        this, [this](ui::Control* c) { onTaskChangeNameCancelButton(c); },
        ui::ControlEventTouchUpInside);
    _TaskNameView->addSubview(_TaskOKBtn);
    _TaskNameView->addSubview(_TaskCancelBtn);
    // Added after the list and the recommendation button, so the panel slides in on top of them.
    v->addSubview(_TaskNameView);
    setView(v);
}

// Connects the table to this controller and dresses the nickname panel's two buttons. The views
// must exist by now, since loadView creates them.
void TaskListViewController::viewDidLoad() {
    RUXOBaseViewController::viewDidLoad();
    setTitle("做任务，赢秀币");
    _taskListTableView->separatorStyle = ui::TableView::SeparatorStyle::None;
    _taskListTableView->dataSource = this;
    _taskListTableView->setDelegate(this);
    // The second item is the key for the localized title. The raw pointers are good for the loop
    // because the members own the buttons.
    const std::pair<ui::Button*, const char*> buttons[] = {{_TaskOKBtn.get(), "OK"},
                                                           {_TaskCancelBtn.get(), "Cancel"}};
    for (auto [button, key] : buttons) {
        button->setTitle(plat::Localized(key));
        button->setTitleColor(gfx::Color::White());
        for (auto [name, state] : {std::pair{"room-btn-n-2", ui::ControlStateNormal},
                                   std::pair{"room-btn-p-2", ui::ControlStateHighlighted}})
            if (auto image = gfx::ImageNamed(name))
                button->setBackgroundImage(
                    RUXOIconManager::scaleImageToSize(image->StretchableCopy(17, 0), {227, 58}),
                    state);
    }
}

// Empties the table at once, so rows of an earlier user or an earlier state can't be tapped while
// the new list is on its way. Without a network the request is not sent and the table stays empty.
// loginStatusChanged calls this too, to reload.
void TaskListViewController::viewWillAppear(bool) {
    _taskArray.clear();
    _taskListTableView->reloadData();
    sendTaskRequests();
}

// Asks for the current user's tasks and rebuilds _taskArray from the answer, along with
// checkedDays and the first-recharge rewards.
void TaskListViewController::sendTaskRequests() {
    if (!RUXOTools::checkNetworkConnection(this)) return;
    showLoadingView(plat::Localized("Loading..."));
    // The strong reference held by the answer closure keeps the controller alive until the answer
    // has been handled, even if the screen is left meanwhile.
    auto me = self();
    int userId = store::currentUser().userId;
    // Each appearance empties the list and asks again: only the newest
    // answer fills it, or two answers arriving together would list it twice.
    const int request = ++listRequest_;
    // Shared by both closures: the first writes it and the second reads it afterwards. It stays an
    // empty optional if no usable answer came back.
    auto answer = std::make_shared<std::optional<service::Json>>();
    store::runOnSerialQueue(
        "newUserTaskList",
        [userId, answer] {
            service::HttpRequestTask p;
            p.userId = userId;
            *answer = store::sendRequest(p);
        },
        [me, answer, request] {
            // Done ahead of the checks below, so an outdated or failed answer also takes the
            // loading view down.
            me->hideLoadingView();
            if (request != me->listRequest_) return;
            // A token superseded by a login elsewhere is said so, as everywhere.
            if (*answer && store::tagCode(*answer) == 30001005) return me->tokenChanged();
            if (store::tagCode(*answer) != 0) return;
            const auto& a = **answer;
            // Kept for initLoginTaskView, which shows this number and lights the day marks from
            // it.
            me->checkedDays = int(store::jsonInt(*answer, "checkedDays"));
            auto* frm = FirstRechargeManager::sharedInstance();
            if (a.contains("firstRechargeReward"))
                frm->updateFirstRechargeRewards(a["firstRechargeReward"]);
            if (a.contains("newUserTaskList") && a["newUserTaskList"].is_array())
                for (const auto& entry : a["newUserTaskList"]) {
                    // Rows count the accepted entries: skipping one moves the tasks after it up by
                    // a row.
                    if (!entry.is_object()) continue;
                    auto task = std::make_shared<service::TaskInfo>();
                    service::setJSONObjectValue(entry, *task);
                    // A first-recharge task that is already finished or collected, that is with a
                    // status other than 0, makes the manager switch its first-recharge status off.
                    if (task->taskId == FirstRechargeManager::kFirstRechargeRewardTaskId &&
                        task->status != 0)
                        frm->updateFirstRechargeStatus(false);
                    me->_taskArray.push_back(task);
                }
            // Runs for a successful answer without a task list as well, which then shows an empty
            // table.
            me->_taskListTableView->reloadData();
        });
}

int TaskListViewController::tableViewNumberOfRowsInSection(ui::TableView*, int) {
    return int(_taskArray.size());
}

// Fills a new or reused cell from its task. A reused cell still carries the look of its former
// row, so the status cases set the button, accessory and selection style again instead of counting
// on the constructor's values.
ui::TableViewCellPtr TaskListViewController::tableViewCellForRowAtIndexPath(ui::TableView* t,
                                                                            ui::IndexPath ip) {
    auto cell = std::dynamic_pointer_cast<TaskListCell>(
        t->dequeueReusableCellWithIdentifier("TaskListCell"));
    if (!cell) cell = std::make_shared<TaskListCell>();
    auto task = taskAt(ip.row);
    if (!task) return cell;
    // The button's tag is how ReceiveMoneyPre learns which row was tapped.
    cell->_ReceiveMoneyBtn->setTag(ip.row);
    cell->_Tasklab->setText(task->taskdesc.value_or(""));
    cell->_TaskMoneyLable->setText(task->taskReward.value_or(""));
    // Undoes the green that status 0 may have left on a reused cell.
    cell->_TaskCompleteLable->setTextColor(gfx::Color::RGBA8(102, 102, 102));
    // Takes off the target a reused cell may have from an earlier status 1 row. Otherwise targets
    // could pile up and one tap would start the collection more than once, and a status 1 row
    // would gain another with each reload.
    cell->_ReceiveMoneyBtn->removeTarget(this);
    switch (task->status) {
        // Prize already collected: the button stays visible as a label but is disabled, and it
        // gets no target.
        case 2:
            cell->_TaskCompleteLable->setText("已完成");
            cell->_ReceiveMoneyBtn->setHidden(false);
            cell->_ReceiveMoneyBtn->setEnabled(false);
            cell->_ReceiveMoneyBtn->setTitle(std::string("已领取"));
            cell->_ReceiveMoneyBtn->setTitleColor(gfx::Color::RGBA8(85, 85, 85));
            cell->setReceiveBackground("log on-btn-normal.png", nullptr, {191, 71});
            cell->accessoryView = nullptr;
            cell->selectionStyle = ui::TableViewCell::SelectionStyle::None;
            break;
        // Finished but not collected. The button has to be enabled and its title colour restored
        // here, because status 2 changes both on the same cells.
        case 1:
            cell->_TaskCompleteLable->setText("已完成");
            cell->_ReceiveMoneyBtn->setHidden(false);
            cell->_ReceiveMoneyBtn->setEnabled(true);
            cell->_ReceiveMoneyBtn->setTitleColor(gfx::Color::White());
            cell->setReceiveBackground("room-btn-n-3.png", "room-btn-p-3.png");
            cell->_ReceiveMoneyBtn->setTitle(std::string(
                task->taskId == FirstRechargeManager::kFirstRechargeRewardTaskId ? "领取礼包"
                                                                                 : "领取秀币"));
            cell->_ReceiveMoneyBtn->addTarget(
                this, [this](ui::Control* s) { ReceiveMoneyPre(s); },
                ui::ControlEventTouchUpInside);
            cell->accessoryView = nullptr;
            cell->selectionStyle = ui::TableViewCell::SelectionStyle::None;
            break;
        // Not finished: the button is hidden, and the arrow and the grey selection show that the
        // row itself can be tapped.
        case 0:
            cell->_TaskCompleteLable->setText("未完成");
            cell->_TaskCompleteLable->setTextColor(gfx::Color::RGBA8(0, 128, 0));
            cell->_ReceiveMoneyBtn->setHidden(true);
            cell->accessoryView = cell->_CellaccessoryView;
            cell->selectionStyle = ui::TableViewCell::SelectionStyle::Gray;
            break;
        default:
            break;
    }
    return cell;
}

// Starts the action behind an unfinished task; finished and collected rows don't react.
void TaskListViewController::tableViewDidSelectRowAtIndexPath(ui::TableView* t, ui::IndexPath ip) {
    auto task = taskAt(ip.row);
    if (!task || task->status != 0) return;
    t->deselectRowAtIndexPath(ip, false);
    // Remembered for CompleteTheTask, which runs later and gets no row. Tapping the nickname row
    // stores 1, and once the new name is saved task 1 is the one reported as completed.
    curTaskIndex = ip.row;
    auto& screens = ShellScreens::shared();
    // The closure goes to another screen, so it holds a weak reference: it doesn't keep this
    // controller alive and does nothing once the controller is gone.
    std::weak_ptr<TaskListViewController> weak = self();
    auto changed = [weak] {
        if (auto me = weak.lock()) me->loginStatusChanged();
    };
    // Registering is the one task that makes sense without a login. Other rows lead to the login
    // prompt and stop there; after the login the list is reloaded, but the tapped action isn't
    // resumed, so the user taps again.
    if (ip.row != kRegisterRow && !service::LoginUserInfoMgr::sharedInstance().isUserLogined()) {
        // A login made from the prompt reloads the list for the new user.
        if (screens.showScreenLoginPrompt) screens.showScreenLoginPrompt(this, view(), changed);
        return;
    }
    switch (ip.row) {
        case kFirstDepositRow:
            FirstRechargeManager::sharedInstance()->showFirstRechargeView(view(), false, this);
            break;
        // Nothing to start: the count of login days comes with the server's list.
        case kLoginDaysRow:
            break;
        case kRegisterRow:
            if (screens.showRegisterPanel) screens.showRegisterPanel(this, changed);
            break;
        case kNicknameRow:
            showNicknamePanel();
            break;
        case kPerformerRow:
            RandomAnchorPre();
            break;
        default:
            break;
    }
}

// Reloads the list for the user who is now logged in and tells observers that the user's data has
// changed. Calling viewWillAppear directly also raises listRequest_, so an answer still due for
// the former user is ignored.
void TaskListViewController::loginStatusChanged() {
    viewWillAppear(false);
    plat::NotificationCenter::Default().Post(store::kMyInfoChangedNotification);
    ui::Application::sharedApplication().registerForRemoteNotificationTypes(6);
}

// Selection is off while the panel is open, so no other row can be chosen and curTaskIndex keeps
// pointing at the nickname task. It comes back on when the closing animation ends.
void TaskListViewController::showNicknamePanel() {
    _taskListTableView->allowsSelection = false;
    _TaskTextField->setText(store::currentUser().nickname);
    ui::View::animate(0.25, [this] {
        ui::Rect f = _TaskNameView->frame();
        _TaskNameView->setFrame(ui::Rect(0, 0, f.size.width, f.size.height));
    });
}

// Slides the panel back above the screen. The OK handler uses it as well and passes null, so the
// sender must not be used here.
void TaskListViewController::onTaskChangeNameCancelButton(ui::Control*) {
    _TaskTextField->resignFirstResponder();
    std::weak_ptr<TaskListViewController> weak = self();
    ui::View::animate(
        0.25,
        [this] {
            ui::Rect f = _TaskNameView->frame();
            _TaskNameView->setFrame(ui::Rect(0, -150, f.size.width, f.size.height));
        },
        [weak](bool) {
            if (auto me = weak.lock()) me->_taskListTableView->allowsSelection = true;
        });
}

// Checks the length first and then the words, and shows the first problem found as a toast on the
// panel, which stays open for another try. A valid name closes the panel.
void TaskListViewController::onTaskChangeNameOkButton(ui::Control*) {
    const std::string text = _TaskTextField->text();
    const char* problem = !RUXOTools::validNicknameLength(text) ? "Username not long enough."
                          : !RUXOTools::validNickname(text)     ? "Username contain bad words."
                                                                : nullptr;
    if (problem) {
        ToastView toast(_TaskNameView.get(), plat::Localized(problem));
        toast.setYOffset(20);
        toast.show();
        return;
    }
    onTaskChangeNameCancelButton(nullptr);
    // An unchanged name sends nothing, so it doesn't complete the task either.
    if (text == store::currentUser().nickname) return;
    TaskupdateMyInfo(text);
}

// Sends the new nickname and, when user details are present, the current city and gender with it.
// On success the local details are updated and the task is reported as completed.
void TaskListViewController::TaskupdateMyInfo(const std::string& nickname) {
    if (!RUXOTools::checkNetworkConnection(this)) return;
    showLoadingView(std::nullopt);
    auto me = self();
    auto info = service::LoginUserInfoMgr::sharedInstance().userDetailInfo();
    service::HttpRequestUpdateMyInfoParam p;
    p.nickname = nickname;
    if (info) {
        p.userId = info->userId;
        p.city = info->city;
        p.gender = info->gender;
        p.token = info->token;
    }
    auto answer = std::make_shared<std::optional<service::Json>>();
    store::runOnSerialQueue(
        "updateInfo", [p, answer] { *answer = store::sendRequest(p); },
        [me, nickname, answer] {
            me->hideLoadingView();
            // With no answer the code becomes -1, which lands in the last branch: the failure is
            // logged and the user gets a toast.
            int code = *answer ? store::tagCode(*answer) : -1;
            if (code == 0) {
                auto& mgr = service::LoginUserInfoMgr::sharedInstance();
                // The nickname is set on a copy that then replaces the stored details. This comes
                // before the notification, so that observers who read the details find the new
                // name.
                auto updated = std::make_shared<service::MeInfo>(*mgr.userDetailInfo());
                updated->nickname = nickname;
                mgr.setUserDetailInfo(updated);
                plat::NotificationCenter::Default().Post(store::kMyInfoChangedNotification);
                me->CompleteTheTask();
            } else if (code == 30001005) {
                me->tokenChanged();
            } else {
                plat::Logf(plat::LogLevel::Warning, "store", "update my info failed: %d", code);
                me->showToastView(plat::Localized("Failed to modify the settings"));
            }
        });
}

// Asks the server for rooms, picks one at random and opens the name card of its user. It doesn't
// mark the task as completed; curTaskIndex stays set for a later call of CompleteTheTask.
void TaskListViewController::RandomAnchorPre() {
    if (!RUXOTools::checkNetworkConnection(this)) return;
    showLoadingView(std::nullopt);
    auto me = self();
    auto user = store::currentUser();
    auto answer = std::make_shared<std::optional<service::Json>>();
    store::runOnSerialQueue(
        "newUserTaskList",
        [user, answer] {
            service::HttpRandomAnchor p;
            p.userId = user.userId;
            p.token = user.token;
            *answer = store::sendRequest(p);
        },
        [me, answer] {
            me->hideLoadingView();
            if (!*answer) return;
            // A superseded token comes without a list, so it is told before the list is read.
            int code = store::tagCode(*answer);
            if (code == 30001005) return me->tokenChanged();
            if (code != 0) return;
            const auto& a = **answer;
            auto list = a.find("roomList");
            // The check for an empty list also protects the pick below, where a remainder by a
            // size of 0 would be undefined. With 5 rooms the remainder runs from 0 to 4, so the
            // index stays inside the list.
            if (list == a.end() || !list->is_array() || list->empty()) return;
            const auto& entry = (*list)[size_t(std::rand()) % list->size()];
            if (!entry.is_object()) return;
            int userId = service::jsonIntForKey(entry, "userId");
            auto& screens = ShellScreens::shared();
            if (auto* nav = me->navigationController(); nav && screens.makeNameCard)
                nav->pushViewController(screens.makeNameCard(userId), true);
        });
}

// Opens the recommendation page under the configured web host. Without a navigation controller or
// a makeAnnouncement hook the tap has no effect.
void TaskListViewController::onAppRecommendButton(ui::Control*) {
    auto& screens = ShellScreens::shared();
    if (auto* nav = navigationController(); nav && screens.makeAnnouncement)
        nav->pushViewController(
            screens.makeAnnouncement("精品应用推荐",
                                     service::clientSettings().webHost + "/m/recommend/iphone.php"),
            true);
}

// Reports the task at curTaskIndex to the server as done. It implements TaskCompletionTarget, so
// it can also be called through that interface; if the list no longer has that row, nothing is
// sent.
void TaskListViewController::CompleteTheTask() {
    auto task = taskAt(curTaskIndex);
    if (!task) return;
    auto me = self();
    auto user = store::currentUser();
    int taskId = task->taskId;
    auto answer = std::make_shared<std::optional<service::Json>>();
    store::runOnSerialQueue(
        "newUserTaskList",
        [user, taskId, answer] {
            service::HttpRequestCompleteTask p;
            p.userId = user.userId;
            p.token = user.token;
            p.taskId = taskId;
            *answer = store::sendRequest(p);
        },
        [me, task, answer] {
            // The closure holds the task itself, not its row, so a list reloaded in the meantime
            // can't make the status land on a different task.
            me->hideLoadingView();
            if (!*answer) return;
            int code = store::tagCode(*answer);
            if (code == 30001005) return me->tokenChanged();
            if (code != 0) {
                plat::Logf(plat::LogLevel::Warning, "store", "CompleteTheTask failed:%d", code);
                return;
            }
            // Set after the server has agreed; the reload then swaps the arrow for the collect
            // button.
            task->status = 1;
            me->_taskListTableView->reloadData();
        });
}

// Sends a tap on a collect button to the right path. A missing sender gives row -1, which taskAt
// turns away, so nothing is collected.
void TaskListViewController::ReceiveMoneyPre(ui::Control* sender) {
    int row = sender ? sender->tag() : -1;
    // The login prize goes through its panel first; the panel's OK button does the collecting. The
    // panel is brought up to date before it is added, so it appears with the right size and day
    // count.
    if (row == kLoginDaysRow) {
        initLoginTaskView();
        view()->addSubview(_loginTaskView);
        return;
    }
    CollectTheirPrizesPre(row);
}

// Asks the server to pay out the task at this row, then books the prize locally. An invalid row or
// a missing network ends it before the loading view is shown.
void TaskListViewController::CollectTheirPrizesPre(int row) {
    auto task = taskAt(row);
    if (!task || !RUXOTools::checkNetworkConnection(this)) return;
    showLoadingView(std::nullopt);
    auto me = self();
    auto user = store::currentUser();
    int taskId = task->taskId;
    auto answer = std::make_shared<std::optional<service::Json>>();
    store::runOnSerialQueue(
        "newUserTaskList",
        [user, taskId, answer] {
            service::HttpCollectTheirPrizes p;
            p.userId = user.userId;
            p.token = user.token;
            p.taskId = taskId;
            *answer = store::sendRequest(p);
        },
        [me, task, answer] {
            me->hideLoadingView();
            if (!*answer) return;
            int code = store::tagCode(*answer);
            if (code == 30001005) return me->tokenChanged();
            if (code != 0) {
                plat::Logf(plat::LogLevel::Warning, "store", "CollectTheirPrizesPre failed:%d",
                           code);
                return;
            }
            // The amount comes from the server's answer, and 0 is credited when strictInt yields
            // no value.
            store::creditUserMoney(store::strictInt(*answer, "getMoney").value_or(0));
            // The first-recharge gift also brings props, which are written into the user's
            // details. Money and props are both booked before the notification, so observers see
            // the new values.
            if (task->taskId == FirstRechargeManager::kFirstRechargeRewardTaskId)
                if (auto info = service::LoginUserInfoMgr::sharedInstance().userDetailInfo())
                    info->updateProps(int32_t(store::jsonInt(*answer, "getVip")));
            plat::NotificationCenter::Default().Post(store::kMyInfoChangedNotification);
            // After the reload the button is disabled, so the prize can't be requested again from
            // this row.
            task->status = 2;
            me->_taskListTableView->reloadData();
        });
}

// Sizes the panel to the view as it is now, since its height may differ from the one used in
// loadView, and centres the box in it.
void TaskListViewController::initLoginTaskView() {
    _loginTaskView->setFrame(view()->bounds());
    _loginTaskBgView->setCenter(view()->bounds().Center());
    RUXOIconManager::setImageViewWithImageName(_loginTaskBgImageView.get(), "fj-bg-2");
    _loginTaskTitleLabel->setText("您已经连续登录" + std::to_string(checkedDays) + "天");
    // A day not yet logged keeps its mark faint and its label plain.
    auto mark = gfx::ImageNamed("rw-xb-1");
    for (int k = 0; k < 3; ++k) {
        // With checkedDays at 2, marks 0 and 1 are lit and mark 2 stays faint. Beyond 3 days the
        // three marks are lit, while the title still gives the full number.
        const bool logged = k < checkedDays;
        _loginTaskImageViews[k]->setImage(mark);
        _loginTaskImageViews[k]->setAlpha(logged ? 1.0 : 0.25);
        _loginTaskLabels[k]->setTextColor(logged ? gfx::Color::RGBA(1.0, 0.9882, 0, 1)
                                                 : gfx::Color::RGBA8(200, 200, 200));
    }
}

// Compares the view the touch began on with the panel itself. Once the panel has been closed this
// way, the touches aren't passed to the base class.
void TaskListViewController::touchesBegan(const ui::TouchSet& touches) {
    // Touches inside the box come here too, from its views: only one that
    // began on the panel itself closes it.
    for (const ui::Touch* t : touches)
        if (t && t->view == _loginTaskView.get()) {
            _loginTaskView->removeFromSuperview();
            return;
        }
    RUXOBaseViewController::touchesBegan(touches);
}

// Closes the panel, then collects by the fixed row because this button carries no row tag. If the
// list has been emptied meanwhile, taskAt finds no task and no request goes out.
void TaskListViewController::onLoginTaskOKButton(ui::Control*) {
    _loginTaskView->removeFromSuperview();
    CollectTheirPrizesPre(kLoginDaysRow);
}
