#include "accounts/RUXONewNameCardViewController.h"

#include "accounts/AccountRequest.h"
#include "accounts/AccountServices.h"
#include "accounts/RUXOAttentionListViewController.h"
#include "accounts/RUXOMySettingViewController.h"
#include "app/DialogNavigationController.h"
#include "app/RUXOIconManager.h"
#include "app/RUXOTools.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/NamedImages.h"
#include "platform/graphics/Text.h"
#include "platform/ui/RemoteImage.h"
#include "service/HttpSyncRequest.h"
#include "service/JSONMapping.h"
#include "service/LoginUserInfoMgr.h"
#include "service/SocialRequests.h"
#include "service/StoreRequests.h"

namespace {

constexpr const char* kTag = "NameCard";
using service::LoginUserInfoMgr;

std::shared_ptr<service::MeInfo> Me() {
    return LoginUserInfoMgr::sharedInstance().userDetailInfo();
}

std::string Num(long long value) {
    return std::to_string(value);
}

std::shared_ptr<ui::Button> MakeButton(const ui::Rect& frame, const std::string& title) {
    auto b = std::make_shared<ui::Button>(frame);
    b->setTitle(title);
    b->setTitleColor(ui::Color::White(0.25));
    return b;
}

std::shared_ptr<ui::Label> MakeLabel(const ui::Rect& frame, double size = 15) {
    auto l = std::make_shared<ui::Label>(frame);
    l->setFont(ui::Font::System(size));
    l->setTextColor(ui::Color::White(0.3));
    return l;
}

}  // namespace

RUXONewNameCardViewController::RUXONewNameCardViewController()
    : RUXOBaseViewController("RUXONewNameCardViewController"),
      userInfo(std::make_shared<service::MeInfo>()),
      photoPick(this, [this](gfx::ImagePtr picture) { uploadPhoto(picture); }) {}

RUXONewNameCardViewController::~RUXONewNameCardViewController() {
    if (photoTableView) {
        photoTableView->dataSource = nullptr;
        photoTableView->setDelegate(nullptr);
    }
    if (photoSheet) photoSheet->delegate = nullptr;
    if (observing_) plat::NotificationCenter::Default().RemoveObserver(myInfoObserver_);
}

int RUXONewNameCardViewController::cardUserId() const {
    return userId != 0 ? userId : Me()->userId;
}

void RUXONewNameCardViewController::loadView() {
    auto root = std::make_shared<ui::View>(ui::Rect{0, 0, 540, 620});
    root->setBackgroundColor(ui::Color::White(0.96));
    // The dialog gives the card less height than it asks for (its bar takes
    // some): the scroll view follows the card's view so its content scrolls
    // inside the dialog instead of running past it.
    scrollView = std::make_shared<ui::ScrollView>(ui::Rect{0, 0, 540, 620});
    scrollView->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    scrollView->setContentSize({540, 620});
    root->addSubview(scrollView);
    auto add = [&](const ui::ViewPtr& v) { scrollView->addSubview(v); };

    backBtn = MakeButton({8, 8, 44, 44}, "");
    headIconBtn = MakeButton({20, 20, 100, 100}, "");
    nicknameLabel = MakeLabel({136, 24, 200, 24}, 18);
    genderImageView = std::make_shared<ui::ImageView>(ui::Rect{340, 26, 20, 20});
    // The id line runs under the portrait, from the card's left edge.
    idLabel = MakeLabel({8, 126, 120, 20});
    cityLabel = MakeLabel({136, 126, 160, 20});
    enterRoomBtn = MakeButton({136, 62, 160, 32}, "");
    playingImageView = std::make_shared<ui::ImageView>(ui::Rect{300, 66, 24, 24});
    playingImageView->setHidden(true);
    nextLiveLabel = MakeLabel({136, 62, 240, 32});
    followsBtn = MakeButton({380, 20, 70, 50}, "关注");
    followsLabel = MakeLabel({380, 60, 70, 20});
    fansBtn = MakeButton({450, 20, 70, 50}, "粉丝");
    fansLabel = MakeLabel({450, 60, 70, 20});
    followsLabel->setTextAlignment(ui::TextAlignment::Center);
    fansLabel->setTextAlignment(ui::TextAlignment::Center);
    editInfoBtn = MakeButton({380, 96, 140, 32}, "编辑资料");
    followBtn = MakeButton({360, 96, 120, 52}, "关注");
    unFollowBtn = MakeButton({356, 96, 164, 52}, "取消关注");
    followBtn->setHidden(true);
    unFollowBtn->setHidden(true);
    moneyLabel = MakeLabel({20, 156, 300, 24});
    chargeBtn = MakeButton({380, 152, 140, 32}, "充值");
    reportBtn = MakeButton({20, 576, 100, 32}, "举报");

    levelView = std::make_shared<ui::View>(ui::Rect{20, 192, 500, 90});
    levelImageView = std::make_shared<ui::ImageView>(ui::Rect{0, 9, 36, 15});
    levelProgressView = std::make_shared<ui::ProgressBar>();
    levelProgressView->setFrame({48, 12, 300, 9});
    nextLeveImageView = std::make_shared<ui::ImageView>(ui::Rect{356, 9, 36, 15});
    levelLabel = MakeLabel({404, 6, 96, 20}, 13);
    richImageView = std::make_shared<ui::ImageView>(ui::Rect{0, 54, 40, 16});
    richProgressView = std::make_shared<ui::ProgressBar>();
    richProgressView->setFrame({48, 58, 300, 9});
    nextRichImageView = std::make_shared<ui::ImageView>(ui::Rect{356, 54, 40, 16});
    richLabel = MakeLabel({404, 52, 96, 20}, 13);
    for (const ui::ViewPtr& v : std::initializer_list<ui::ViewPtr>{
             levelImageView, levelProgressView, nextLeveImageView, levelLabel, richImageView,
             richProgressView, nextRichImageView, richLabel})
        levelView->addSubview(v);

    // The album and the property area are 430 points wide, centred.
    photoView = std::make_shared<ui::View>(ui::Rect{55, 292, 430, 110});
    photoBgImageView = std::make_shared<ui::ImageView>(ui::Rect{0, 0, 430, 110});
    photoView->addSubview(photoBgImageView);
    photoTableView = std::make_shared<ui::TableView>(ui::Rect{0, 10, 430, 90});
    photoTableView->setBackgroundColor(ui::Color::Clear());
    photoTableView->dataSource = this;
    photoTableView->setDelegate(this);
    photoView->addSubview(photoTableView);
    provertyView = std::make_shared<ui::View>(ui::Rect{55, 412, 430, 140});
    provertyContentView = std::make_shared<ui::View>(ui::Rect{0, 0, 430, 140});
    provertyView->addSubview(provertyContentView);

    for (const ui::ViewPtr& v : std::initializer_list<ui::ViewPtr>{
             backBtn,      headIconBtn,  nicknameLabel,    genderImageView, idLabel,
             cityLabel,    enterRoomBtn, playingImageView, nextLiveLabel,   followsBtn,
             followsLabel, fansBtn,      fansLabel,        editInfoBtn,     followBtn,
             unFollowBtn,  moneyLabel,   chargeBtn,        reportBtn,       levelView,
             photoView,    provertyView})
        add(v);

    auto wire = [this](const std::shared_ptr<ui::Button>& b,
                       void (RUXONewNameCardViewController::*action)(ui::Control*)) {
        b->addTarget(
            this, [this, action](ui::Control* s) { (this->*action)(s); },
            ui::ControlEventTouchUpInside);
    };
    wire(enterRoomBtn, &RUXONewNameCardViewController::onEnterRoomBtnClicked);
    wire(followsBtn, &RUXONewNameCardViewController::onFollowsBtnClicked);
    wire(fansBtn, &RUXONewNameCardViewController::onFansBtnClicked);
    wire(editInfoBtn, &RUXONewNameCardViewController::onEditInfoBtnClicked);
    wire(followBtn, &RUXONewNameCardViewController::onFollowButton);
    wire(unFollowBtn, &RUXONewNameCardViewController::onUnFollowButton);
    wire(reportBtn, &RUXONewNameCardViewController::onReportBtnClicked);
    wire(chargeBtn, &RUXONewNameCardViewController::onChargeBtnClicked);
    setView(root);
}

void RUXONewNameCardViewController::viewDidLoad() {
    RUXOBaseViewController::viewDidLoad();
    // A re-login loads the card again: it keeps following with one observer.
    if (!observing_ && (userId == 0 || userId == Me()->userId)) {
        observing_ = true;
        myInfoObserver_ = plat::NotificationCenter::Default().AddObserver(
            this, service::kMyInfoChangedNotification, nullptr,
            [this](const plat::Notification&) { layoutView(); });
    }
    auto normal = gfx::ImageNamed("mp-btn-1-n");
    auto pressed = gfx::ImageNamed("mp-btn-1-p");
    if (normal) normal = normal->StretchableCopy(10, 0);
    if (pressed) pressed = pressed->StretchableCopy(10, 0);
    followBtn->setBackgroundImage(RUXOIconManager::scaleImageToSize(normal, {120, 52}));
    followBtn->setBackgroundImage(RUXOIconManager::scaleImageToSize(pressed, {120, 52}),
                                  ui::ControlStateHighlighted);
    unFollowBtn->setBackgroundImage(RUXOIconManager::scaleImageToSize(normal, {164, 52}));
    unFollowBtn->setBackgroundImage(RUXOIconManager::scaleImageToSize(pressed, {164, 52}),
                                    ui::ControlStateHighlighted);
    RUXOIconManager::setBackgroundImageForButton(reportBtn.get(), "mp-btn-1-n", "mp-btn-1-p");
    RUXOIconManager::setBackgroundImageForButton(chargeBtn.get(), "mp-btn-1-n", "mp-btn-1-p");
    // White titles on the deep buttons; the editor's entry is a light button.
    for (auto* b : {followBtn.get(), unFollowBtn.get(), reportBtn.get(), chargeBtn.get()})
        b->setTitleColor(ui::Color::White());
    RUXOIconManager::setBackgroundImageForButton(editInfoBtn.get(), "compositor-bg1-n",
                                                 "compositor-bg1-p");
    if (leftMenu) {
        backBtn->setImage(gfx::ImageNamed("menu-icon-n"));
        backBtn->setImage(gfx::ImageNamed("menu-icon-p"), ui::ControlStateHighlighted);
    }
    if (userId != 0) {
        setTitle("TA的档案");
        ui::Rect level = levelView->frame();
        level.origin.y = moneyLabel->frame().origin.y;
        levelView->setFrame(level);
        ui::Rect photo = photoView->frame();
        photo.origin.y = level.origin.y + level.size.height;
        photoView->setFrame(photo);
        ui::Rect proverty = provertyView->frame();
        proverty.origin.y = photo.origin.y + 26;
        provertyView->setFrame(proverty);
        moneyLabel->setHidden(true);
        chargeBtn->setHidden(true);
        editInfoBtn->setHidden(true);
        checkFollow();
    } else {
        setTitle("我的档案");
        reportBtn->setHidden(true);
    }
    updateUserInfo();
}

void RUXONewNameCardViewController::viewWillAppear(bool animated) {
    RUXOBaseViewController::viewWillAppear(animated);
    if (userId == 0 || userId == Me()->userId) {
        auto me = Me();
        userInfo->money = me->money;
        userInfo->followCount = me->followCount;
    }
    layoutView();
}

// ---- Profile ----

void RUXONewNameCardViewController::updateUserInfo() {
    if (!RUXOTools::checkNetworkConnection(this)) return;
    showLoadingView(plat::Localized("Loading..."));
    auto request = std::make_shared<service::HttpRequestUserInfoParam>();
    if (userId != 0) {
        request->userId = userId;
    } else {
        auto me = Me();
        request->userId = me->userId;
        request->token = me->token;
    }
    auto self = std::static_pointer_cast<RUXONewNameCardViewController>(shared_from_this());
    plat::DispatchQueue::Global()->Async([self, request] {
        auto answer = service::HttpSyncRequest::requestWithPostObject(*request);
        plat::RunLoop::Main().Post([self, request, answer] {
            self->hideLoadingView();
            std::optional<nlohmann::json> json;
            if (answer) json = service::parseJSONObject(*answer);
            if (!json) {
                self->showToastView(plat::Localized("Loading Failed"));
                return;
            }
            int tagCode = service::jsonIntForKey(*json, "TagCode");
            if (tagCode == kTokenChangedTagCode) {
                self->tokenChanged();
                return;
            }
            if (tagCode != 0) {
                plat::Logf(plat::LogLevel::Warning, kTag, "TagCode = %d", tagCode);
                self->showToastView(plat::Localized("Loading Failed"));
                return;
            }
            service::setJSONObjectValue(*json, *self->userInfo);
            self->userInfo->token = request->token;
            std::vector<std::shared_ptr<service::PhotoInfo>> photos;
            if (auto r = json->find("getPhotoListResult"); r != json->end() && r->is_object())
                if (auto list = r->find("photoList"); list != r->end() && list->is_array())
                    for (const auto& entry : *list) {
                        if (!entry.is_object()) continue;
                        auto photo = std::make_shared<service::PhotoInfo>();
                        service::setJSONObjectValue(entry, *photo);
                        photos.push_back(photo);
                    }
            self->userInfo->photoList = std::move(photos);
            self->layoutView();
            self->layoutPhotoScrollView();
            self->updateProveryInfo();
        });
    });
}

void RUXONewNameCardViewController::layoutView() {
    const auto& info = *userInfo;
    if (info.userId == 0) return;
    if (info.livestarttime > 0 && info.liveendtime == 0) {
        playingImageView->setHidden(false);
    } else if (info.nextstarttime > 0) {
        nextLiveLabel->setText(plat::Localized("NextLive") +
                               RUXOTools::stringFromDate(info.nextstarttime / 1000));
    } else if (info.liveendtime > 0) {
        nextLiveLabel->setText(plat::Localized("LastLive") +
                               RUXOTools::stringFromDate(info.liveendtime / 1000));
    } else {
        nextLiveLabel->setText("进入房间");
    }
    bool male = info.gender == 1;
    genderImageView->setImage(gfx::ImageNamed(male ? "men-1" : "women-1"));
    ui::SetRemoteImage(headIconBtn, info.portrait_path_128, male ? "man-h.png" : "woman-h.png");
    headIconBtn->setBackgroundImage(gfx::ImageNamed("card-head-bg"));
    headIconBtn->setImageEdgeInsets(ui::EdgeInsets{1.5, 2, 2, 2});
    followsLabel->setText(Num(info.followCount));
    fansLabel->setText(Num(info.fansCount));

    ui::Font font = ui::Font::System(18);
    nicknameLabel->setFont(font);
    std::string nickname = info.nickname.value_or("");
    nicknameLabel->setText(nickname);
    ui::Rect nameFrame = nicknameLabel->frame();
    nameFrame.size.width = std::min(300.0, gfx::MeasureText(nickname, font).width);
    nicknameLabel->setFrame(nameFrame);
    double after = nameFrame.origin.x + nameFrame.size.width + 2;
    if (auto* old = scrollView->viewWithTag(kQQVipMarkTag)) old->removeFromSuperview();
    if (info.qqVipExpireTime > 0) {
        nicknameLabel->setTextColor(ui::Color::Red());
        auto mark = std::make_shared<ui::ImageView>(ui::Rect{after, nameFrame.origin.y, 18, 24});
        mark->setImage(gfx::ImageNamed("huiyuan-QQ"));
        mark->setTag(kQQVipMarkTag);
        scrollView->addSubview(mark);
        after += 24;
    } else {
        nicknameLabel->setTextColor(ui::Color::White(0.3));
    }
    ui::Rect genderFrame = genderImageView->frame();
    genderFrame.origin.x = after;
    genderImageView->setFrame(genderFrame);

    layoutUserIdView();
    cityLabel->setText(RUXOTools::getCityByCityId(info.city).value_or(""));
    moneyLabel->setText("秀币：" + Num(info.money));

    levelImageView->setImage(RUXOIconManager::getActorLevelIcon(info.actorLevel));
    nextLeveImageView->setImage(RUXOIconManager::convertToGrayscale(
        RUXOIconManager::getActorLevelIcon(info.actorLevel + 1)));
    richImageView->setImage(RUXOIconManager::getRichLevelIcon(info.richLevel));
    nextRichImageView->setImage(
        RUXOIconManager::convertToGrayscale(RUXOIconManager::getRichLevelIcon(info.richLevel + 1)));
    // A ladder whose bounds are equal has no progress to show.
    auto ratio = [](double done, double lo, double hi) {
        return hi > lo ? (done - lo) / (hi - lo) : 0.0;
    };
    levelProgressView->setProgress(ratio(info.earnTotal, info.actorMin, info.actorMax));
    richProgressView->setProgress(ratio(info.consumeTotal, info.richMin, info.richMax));
    levelLabel->setText("还差" + Num(info.actorMax - info.earnTotal) + "秀币");
    richLabel->setText("还差" + Num(info.richMax - info.consumeTotal) + "秀币");
}

void RUXONewNameCardViewController::layoutUserIdView() {
    const auto& info = *userInfo;
    ui::Rect frame = idLabel->frame();
    if (info.luckyId > 0) {
        idLabel->setText(Num(info.luckyId));
        // The premium number's orange, deep enough to read on white.
        idLabel->setTextColor(ui::Color::RGBA8(176, 84, 0));
        if (frame.origin.x == 8) {
            auto icon = std::make_shared<ui::ImageView>(ui::Rect{8, frame.origin.y + 2, 20, 20});
            icon->setImage(gfx::ImageNamed("lucky"));
            icon->setTag(kLuckyIconTag);
            scrollView->addSubview(icon);
        }
        frame.origin.x = 30;
    } else {
        idLabel->setText("ID：" + Num(info.userId));
    }
    frame.size.width = gfx::MeasureText(idLabel->text(), idLabel->font()).width;
    idLabel->setFrame(frame);
    ui::Rect city = cityLabel->frame();
    city.origin.x = frame.origin.x + frame.size.width + 22;
    cityLabel->setFrame(city);
}

// ---- Follow ----

void RUXONewNameCardViewController::checkFollow() {
    auto& mgr = LoginUserInfoMgr::sharedInstance();
    if (!mgr.isUserLogined()) {
        followBtn->setHidden(false);
        return;
    }
    auto request = std::make_shared<service::HttpRequestCheckFollowParam>();
    request->userId = Me()->userId;
    request->followedId = userId;
    auto self = std::static_pointer_cast<RUXONewNameCardViewController>(shared_from_this());
    RunAccountRequest("checkFollow", request, self,
                      [self](const std::optional<std::string>& answer) {
                          std::optional<nlohmann::json> json;
                          if (answer) json = service::parseJSONObject(*answer);
                          if (!json || service::jsonIntForKey(*json, "TagCode") != 0) return;
                          bool follows = service::jsonIntForKey(*json, "count") != 0;
                          self->unFollowBtn->setHidden(!follows);
                          self->followBtn->setHidden(follows);
                      });
}

void RUXONewNameCardViewController::follow() {
    auto me = Me();
    if (!LoginUserInfoMgr::sharedInstance().isUserLogined()) {
        showToastView("您尚未登录");
        return;
    }
    if (userId != 0 && userId == me->userId) {
        showToastView("您不能关注自己");
        return;
    }
    if (!RUXOTools::checkNetworkConnection(this)) return;
    followBtn->setEnabled(false);
    auto request = std::make_shared<service::HttpRequestFollowUserParam>();
    request->userId = me->userId;
    request->token = me->token;
    request->followedIds = std::to_string(userId);
    auto self = std::static_pointer_cast<RUXONewNameCardViewController>(shared_from_this());
    RunAccountRequest("follow", request, self, [self](const std::optional<std::string>& answer) {
        std::optional<int> tagCode = AnswerTagCode(answer);
        if (tagCode == kTokenChangedTagCode) {
            self->tokenChanged();
        } else if (tagCode == 0) {
            Me()->followCount += 1;
            if (auto* nav = self->navigationController()) {
                const auto& stack = nav->viewControllers();
                if (stack.size() > 1 && stack.back().get() == self.get())
                    if (auto* tasks =
                            dynamic_cast<TaskCompletionTarget*>(stack[stack.size() - 2].get()))
                        tasks->CompleteTheTask();
            }
            self->onFollowComplete(true);
        } else {
            plat::Logf(plat::LogLevel::Warning, kTag, "Follow TagCode: %d", tagCode.value_or(-1));
        }
        self->followBtn->setEnabled(true);
    });
}

void RUXONewNameCardViewController::unFollow() {
    if (!RUXOTools::checkNetworkConnection(this)) return;
    auto me = Me();
    unFollowBtn->setEnabled(false);
    auto request = std::make_shared<service::HttpRequestUnFollowUserParam>();
    request->userId = me->userId;
    request->token = me->token;
    request->canceledId = std::to_string(userId);
    auto self = std::static_pointer_cast<RUXONewNameCardViewController>(shared_from_this());
    RunAccountRequest("unfollow", request, self, [self](const std::optional<std::string>& answer) {
        std::optional<int> tagCode = AnswerTagCode(answer);
        if (tagCode == kTokenChangedTagCode) {
            self->tokenChanged();
        } else if (tagCode == 0) {
            Me()->followCount -= 1;
            self->onFollowComplete(false);
        } else {
            plat::Logf(plat::LogLevel::Warning, kTag, "UnFollow TagCode: %d", tagCode.value_or(-1));
        }
        self->unFollowBtn->setEnabled(true);
    });
}

void RUXONewNameCardViewController::onFollowComplete(bool followed) {
    followBtn->setHidden(followed);
    unFollowBtn->setHidden(!followed);
    userInfo->fansCount += followed ? 1 : -1;
    fansLabel->setText(Num(userInfo->fansCount));
    if (auto& update = AccountServices::shared().updateMyFocusView) update();
}

void RUXONewNameCardViewController::popNameCardAndFansFollowsViewController() {
    auto* nav = navigationController();
    if (!nav) return;
    const auto& stack = nav->viewControllers();
    if (stack.size() < 3) return;
    size_t me = stack.size() - 1;
    for (size_t i = 0; i < stack.size(); ++i)
        if (stack[i].get() == this) me = i;
    if (me < 2) return;
    if (!dynamic_cast<RUXOAttentionListViewController*>(stack[me - 1].get())) return;
    std::vector<std::shared_ptr<ui::ViewController>> kept(stack.begin(), stack.begin() + me - 1);
    nav->setViewControllers(kept, false);
}

// ---- Lists and other buttons ----

void RUXONewNameCardViewController::onFollowsBtnClicked(ui::Control*) {
    if (userInfo->followCount <= 0) return;
    auto list = std::make_shared<RUXOAttentionListViewController>();
    list->attentionStyle = RUXOAttentionListViewController::kFollows;
    if (userId != 0) {
        list->setTitle(plat::Localized("Followed"));
        list->userId = userId;
    } else {
        list->setTitle(plat::Localized("MyFollow"));
        list->userId = Me()->userId;
    }
    if (auto* nav = navigationController()) nav->pushViewController(list, true);
}

void RUXONewNameCardViewController::onFansBtnClicked(ui::Control*) {
    if (userInfo->fansCount < 1) return;
    auto list = std::make_shared<RUXOAttentionListViewController>();
    list->attentionStyle = RUXOAttentionListViewController::kFans;
    if (userId != 0) {
        list->setTitle(plat::Localized("Fans"));
        list->userId = userId;
    } else {
        auto me = Me();
        list->setTitle(plat::Localized("MyFans"));
        list->userId = me->userId;
        list->token = me->token;
    }
    if (auto* nav = navigationController()) nav->pushViewController(list, true);
}

void RUXONewNameCardViewController::onEditInfoBtnClicked(ui::Control*) {
    auto editor = std::make_shared<RUXOMySettingViewController>();
    editor->myInfo = userInfo;
    if (auto* nav = navigationController()) nav->pushViewController(editor, true);
}

void RUXONewNameCardViewController::onReportBtnClicked(ui::Control*) {
    if (!RUXOTools::checkNetworkConnection(this)) return;
    reportUserInRoom(userId, 0);
}

void RUXONewNameCardViewController::onEnterRoomBtnClicked(ui::Control*) {
    auto room = std::make_shared<service::UserRoomInfo>();
    room->roomId = userInfo->userId;
    room->actorLevel = userInfo->actorLevel;
    room->richLevel = userInfo->richLevel;
    room->nickname = userInfo->nickname;
    if (auto* dialog = dynamic_cast<DialogNavigationController*>(navigationController()))
        dialog->onCloseDialog(nullptr);
    else if (presentingViewController())
        dismissViewControllerAnimated(true);
    if (auto& show = AccountServices::shared().showVideoChatViewController) show(room);
}
