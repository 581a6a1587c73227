#pragma once
// The profile card of one user: the own card (userId 0) with editing and the
// deposit button, or another user's card with follow, unfollow and report.
// Both open the follows and fans lists and the user's room.

#include <memory>

#include "app/RUXOBaseViewController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "service/PropInfo.h"
#include "service/UserInfo.h"

class RUXONewNameCardViewController : public RUXOBaseViewController {
  public:
    static constexpr int kTokenChangedTagCode = 30001005;
    static constexpr int kLuckyIconTag = 3001;
    static constexpr int kQQVipMarkTag = 3002;

    RUXONewNameCardViewController();
    ~RUXONewNameCardViewController() override;

    int userId = 0;
    std::shared_ptr<service::MeInfo> userInfo;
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
    // The album strip and the property area fill these in.
    virtual void layoutPhotoScrollView() {}
    virtual void updateProveryInfo() {}
    void checkFollow();
    void follow();
    void unFollow();
    void onFollowComplete(bool followed);
    void popNameCardAndFansFollowsViewController();

    // The card user's id as the requests use it: the own id on the own card.
    int cardUserId() const;
    bool isOwnCard() const { return userId == 0; }

  private:
    plat::NotificationCenter::ObserverId myInfoObserver_ = 0;
    bool observing_ = false;
};
