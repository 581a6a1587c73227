#pragma once
// Edits the logged-in user's own profile: portrait, nickname, gender and city. Each
// change goes to the server at once and, once accepted, becomes the session's
// record and is announced with "kMyInfoChangedNotification".

#include <memory>

#include "accounts/PhotoPickFlow.h"
#include "accounts/RUXOAreaViewController.h"
#include "app/Overlays.h"
#include "app/RUXOBaseViewController.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextInput.h"
#include "service/StoreRequests.h"
#include "service/UserInfo.h"

class RUXOMySettingViewController : public RUXOBaseViewController,
                                    public ui::TableViewDataSource,
                                    public ui::TableViewDelegate,
                                    public ui::ActionSheetDelegate,
                                    public RUXOAreaViewControllerDelegate {
  public:
    static constexpr int kTokenChangedTagCode = 30001005;
    static constexpr double kPanelClosedY = -250;

    RUXOMySettingViewController();
    ~RUXOMySettingViewController() override;

    std::shared_ptr<service::MeInfo> myInfo;
    int tmpGender = 0;

    std::shared_ptr<ui::Button> avatarImageView, bgButton;
    std::shared_ptr<ui::TableView> otherInfotableView;
    std::shared_ptr<ui::View> changeNameView, changeGenderView;
    std::shared_ptr<ui::TextField> changeNameTextField;
    std::shared_ptr<ui::Button> changeNameOKButton, changeNameCancelButton;
    std::shared_ptr<ui::Button> maleButton, femaleButton, changeGenderOKButton,
        changeGenderCancelButton;
    std::shared_ptr<ui::Label> _headSetLab, _ModifyNickname, _ModifyGender;
    std::shared_ptr<ui::ActionSheet> photoSheet;
    PhotoPickFlow photoPick;
    std::unique_ptr<ProgressView> uploadView;

    void loadView() override;
    void viewDidLoad() override;
    void layoutView();

    void onBgButton(ui::Control*);
    void onChangeNameOkButton(ui::Control*);
    void onChangeNameCancelButton(ui::Control*);
    void onChangeGenderOKButton(ui::Control*);
    void onChangeGenderCancelButton(ui::Control*);
    void onGenderButton(ui::Control* sender);
    void updateMyInfo(const service::HttpRequestUpdateMyInfoParam& request);
    void uploadPhoto(const gfx::ImagePtr& picture);
    void actionSheetClickedButtonAtIndex(ui::ActionSheet*, int index) override;

    int tableViewNumberOfRowsInSection(ui::TableView*, int) override { return 3; }
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView* tv,
                                                        ui::IndexPath ip) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView* tv, ui::IndexPath ip) override;
    void selectedCity(const std::shared_ptr<service::CityInfo>& city) override;

  private:
    void slidePanel(ui::View* panel, bool open, std::function<void()> done = {});
    service::HttpRequestUpdateMyInfoParam baseRequest() const;
};
