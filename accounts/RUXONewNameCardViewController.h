#pragma once
// The profile card of one user: the own card (userId 0) with editing and the
// deposit button, or another user's card with follow, unfollow and report.
// Both open the follows and fans lists and the user's room, show the photo
// album strip (the own card adds and deletes photos) and the property area.

#include <map>
#include <memory>
#include <vector>

#include "accounts/PhotoPickFlow.h"
#include "app/Overlays.h"
#include "app/RUXOBaseViewController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/PhotoBrowser.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "service/PropInfo.h"
#include "service/UserInfo.h"

class RUXONewNameCardViewController : public RUXOBaseViewController,
                                      public ui::TableViewDataSource,
                                      public ui::TableViewDelegate,
                                      public ui::ActionSheetDelegate,
                                      public ui::PhotoBrowserDataSource {
  public:
    static constexpr int kTokenChangedTagCode = 30001005;
    static constexpr int kLuckyIconTag = 3001;
    static constexpr int kQQVipMarkTag = 3002;
    static constexpr int kAddSheetTag = -1;
    static constexpr double kPhotoRowHeight = 83;
    static constexpr int kPropertyMarkTag = 3003;

    RUXONewNameCardViewController();
    ~RUXONewNameCardViewController() override;

    int userId = 0;
    std::shared_ptr<service::MeInfo> userInfo;
    std::vector<std::shared_ptr<service::PropInfo>> propsArray;
    std::vector<std::shared_ptr<service::CarInfo>> carsArray;
    std::vector<std::shared_ptr<service::LuckyIdInfo>> luckyIdsArray;
    int defaultCarId = 0, defaultLuckyId = 0;

    std::shared_ptr<ui::ScrollView> scrollView;
    std::shared_ptr<ui::Button> backBtn, enterRoomBtn, headIconBtn, editInfoBtn, followBtn,
        unFollowBtn, reportBtn, chargeBtn, followsBtn, fansBtn;
    std::shared_ptr<ui::ImageView> playingImageView, genderImageView, levelImageView,
        nextLeveImageView, richImageView, nextRichImageView, photoBgImageView;
    std::shared_ptr<ui::Label> nextLiveLabel, followsLabel, fansLabel, nicknameLabel, cityLabel,
        idLabel, moneyLabel, levelLabel, richLabel;
    std::shared_ptr<ui::View> levelView, photoView, provertyView, provertyContentView;
    std::shared_ptr<ui::ProgressBar> levelProgressView, richProgressView;
    std::shared_ptr<ui::TableView> photoTableView;

    // Album state: the add cell's button (anchor of the library popover), the
    // picker flow (its `_popover`), the open sheet and the upload overlay.
    std::shared_ptr<ui::Button> addPhotoButton;
    PhotoPickFlow photoPick;
    std::shared_ptr<ui::ActionSheet> photoSheet;
    std::unique_ptr<ProgressView> uploadView;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void onEnterRoomBtnClicked(ui::Control*);
    void onFollowsBtnClicked(ui::Control*);
    void onFansBtnClicked(ui::Control*);
    void onEditInfoBtnClicked(ui::Control*);
    void onFollowButton(ui::Control*) { follow(); }
    void onUnFollowButton(ui::Control*) { unFollow(); }
    void onReportBtnClicked(ui::Control*);
    void onChargeBtnClicked(ui::Control*) { showRechargeView(); }

    void updateUserInfo();
    void layoutView();
    void layoutUserIdView();
    void layoutPhotoScrollView();
    void updateProveryInfo();
    void layoutProvertyView();
    void onCarTouch(ui::Control* sender);
    void onLuckyIdTouch(ui::Control* sender);
    void checkFollow();
    void follow();
    void unFollow();
    void onFollowComplete(bool followed);
    void popNameCardAndFansFollowsViewController();

    // Album.
    int tableViewNumberOfRowsInSection(ui::TableView*, int) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(ui::TableView*, ui::IndexPath) override {
        return kPhotoRowHeight;
    }
    ui::TableViewCellPtr tableViewCellForRowAtIndexPath(ui::TableView* tv,
                                                        ui::IndexPath ip) override;
    void onPhotoTouch(ui::Control* sender);
    void onAddPhotoButtonClicked();
    void actionSheetClickedButtonAtIndex(ui::ActionSheet* sheet, int index) override;
    void uploadPhoto(const gfx::ImagePtr& picture);
    void deletePhoto(int index);
    void viewPhoto(int index);
    int numberOfPhotosInPhotoBrowser(ui::PhotoBrowser*) override;
    ui::BrowserPhoto photoBrowserPhotoAtIndex(ui::PhotoBrowser*, int index) override;

    // The card user's id as the requests use it: the own id on the own card.
    int cardUserId() const;
    bool isOwnCard() const { return userId == 0; }

    // The property tiles of running cars and premium numbers by id.
    ui::View* carTile(int ucId) const;
    ui::View* luckyIdTile(int luckyId) const;

  private:
    void markTile(ui::View* tile, const char* image);
    std::map<int, std::weak_ptr<ui::View>> carTiles_, luckyIdTiles_;
    plat::NotificationCenter::ObserverId myInfoObserver_ = 0;
    bool observing_ = false;
};
