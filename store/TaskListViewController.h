#pragma once
// The tasks screen: the user's new-user tasks, carrying a task out, and
// collecting a finished task's coins or the first-deposit gift pack.

#include <memory>
#include <vector>

#include "app/RUXOBaseViewController.h"
#include "app/ShellSeams.h"
#include "platform/ui/Controls.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextInput.h"
#include "service/ListRecords.h"

class TaskListCell : public ui::TableViewCell {
  public:
    TaskListCell();
    // The take-prize button's backgrounds, stretchable with a left cap of 17
    // and drawn at `drawn` (the normal one also when pressed, unless named).
    void setReceiveBackground(const char* normal, const char* highlighted,
                              gfx::Size drawn = {156, 58});
    std::shared_ptr<ui::Label> _Tasklab, _TaskCompleteLable, _TaskMoneyLable;
    std::shared_ptr<ui::Button> _ReceiveMoneyBtn;
    std::shared_ptr<ui::ImageView> _CellaccessoryView;
};

class TaskListViewController : public RUXOBaseViewController,
                               public ui::TableViewDataSource,
                               public ui::TableViewDelegate,
                               public TaskCompletionTarget {
  public:
    static constexpr int kRegisterRow = 0, kNicknameRow = 1, kPerformerRow = 2, kLoginDaysRow = 3,
                         kFirstDepositRow = 4;

    TaskListViewController();
    std::vector<std::shared_ptr<service::TaskInfo>> _taskArray;
    int curTaskIndex = 0;
    int checkedDays = 0;
    std::shared_ptr<ui::TableView> _taskListTableView;
    std::shared_ptr<ui::View> _loginTaskView;
    std::shared_ptr<ui::View> _loginTaskBgView;
    std::shared_ptr<ui::ImageView> _loginTaskBgImageView;
    std::shared_ptr<ui::ImageView> _loginTaskImageViews[3];
    std::shared_ptr<ui::Button> _loginTaskOKBtn;
    std::shared_ptr<ui::Label> _loginTaskTitleLabel;
    std::shared_ptr<ui::Label> _loginTaskLabels[3];
    // The nickname panel, and the app recommendation button under the list.
    std::shared_ptr<ui::View> _TaskNameView;
    std::shared_ptr<ui::TextField> _TaskTextField;
    std::shared_ptr<ui::Button> _TaskOKBtn, _TaskCancelBtn, _appRecommendButton;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void sendTaskRequests();
    void CompleteTheTask() override;
    void RandomAnchorPre();
    void TaskupdateMyInfo(const std::string& nickname);
    void showNicknamePanel();
    void onTaskChangeNameOkButton(ui::Control*);
    void onTaskChangeNameCancelButton(ui::Control*);
    void onAppRecommendButton(ui::Control*);
    // After a login or registration started here.
    void loginStatusChanged();
    void CollectTheirPrizesPre(int row);
    void ReceiveMoneyPre(ui::Control* sender);
    void initLoginTaskView();
    void onLoginTaskOKButton(ui::Control*);
    void touchesBegan(const ui::TouchSet& touches) override;

    int tableViewNumberOfRowsInSection(ui::TableView*, int) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView*, ui::IndexPath) override {
        return 75;
    }
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView*, ui::IndexPath ip) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView*, ui::IndexPath ip) override;

  private:
    std::shared_ptr<TaskListViewController> self();
    std::shared_ptr<service::TaskInfo> taskAt(int row) const;
    int listRequest_ = 0;
};
