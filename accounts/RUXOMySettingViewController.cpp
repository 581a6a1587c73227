#include "accounts/RUXOMySettingViewController.h"

#include "accounts/AccountRequest.h"
#include "accounts/PhotoUpload.h"
#include "app/Overlays.h"
#include "app/RUXOIconManager.h"
#include "app/RUXOTools.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/NamedImages.h"
#include "platform/ui/RemoteImage.h"
#include "service/LoginUserInfoMgr.h"
#include "service/SessionKeys.h"

namespace {

constexpr const char* kTag = "MySetting";

std::shared_ptr<ui::Button> PanelButton(const ui::Rect& frame) {
    auto b = std::make_shared<ui::Button>(frame);
    b->setTitleColor(ui::Color::White());
    return b;
}

}  // namespace

RUXOMySettingViewController::RUXOMySettingViewController()
    : RUXOBaseViewController("RUXOMySettingViewController"),
      myInfo(std::make_shared<service::MeInfo>()),
      photoPick(this, [this](gfx::ImagePtr picture) { uploadPhoto(picture); }) {}

RUXOMySettingViewController::~RUXOMySettingViewController() {
    if (otherInfotableView) {
        otherInfotableView->dataSource = nullptr;
        otherInfotableView->setDelegate(nullptr);
    }
    if (photoSheet) photoSheet->delegate = nullptr;
}

void RUXOMySettingViewController::loadView() {
    auto root = std::make_shared<ui::View>(ui::Rect{0, 0, 540, 620});
    root->setBackgroundColor(ui::Color::White(0.96));
    bgButton = std::make_shared<ui::Button>(ui::Rect{20, 20, 500, 100});
    _headSetLab = std::make_shared<ui::Label>(ui::Rect{40, 50, 200, 30});
    avatarImageView = std::make_shared<ui::Button>(ui::Rect{420, 30, 80, 80});
    avatarImageView->setUserInteractionEnabled(false);
    otherInfotableView = std::make_shared<ui::TableView>(ui::Rect{20, 140, 500, 150});
    otherInfotableView->dataSource = this;
    otherInfotableView->setDelegate(this);

    changeNameView = std::make_shared<ui::View>(ui::Rect{20, kPanelClosedY, 500, 240});
    changeNameView->setBackgroundColor(ui::Color::White(0.9));
    _ModifyNickname = std::make_shared<ui::Label>(ui::Rect{20, 16, 300, 30});
    changeNameTextField = std::make_shared<ui::TextField>(ui::Rect{20, 60, 460, 44});
    changeNameTextField->borderStyle = ui::TextBorderStyle::RoundedRect;
    changeNameOKButton = PanelButton({20, 150, 227, 58});
    changeNameCancelButton = PanelButton({253, 150, 227, 58});
    for (const ui::ViewPtr& v : std::initializer_list<ui::ViewPtr>{
             _ModifyNickname, changeNameTextField, changeNameOKButton, changeNameCancelButton})
        changeNameView->addSubview(v);

    changeGenderView = std::make_shared<ui::View>(ui::Rect{20, kPanelClosedY, 500, 240});
    changeGenderView->setBackgroundColor(ui::Color::White(0.9));
    _ModifyGender = std::make_shared<ui::Label>(ui::Rect{20, 16, 300, 30});
    maleButton = std::make_shared<ui::Button>(ui::Rect{20, 60, 200, 44});
    maleButton->setTitle("男");
    maleButton->setTag(1);
    femaleButton = std::make_shared<ui::Button>(ui::Rect{240, 60, 200, 44});
    femaleButton->setTitle("女");
    femaleButton->setTag(0);
    for (auto* b : {maleButton.get(), femaleButton.get()}) {
        b->setTitleColor(ui::Color::White(0.4));
        b->setTitleColor(ui::Color::RGBA(0.9, 0.3, 0.5), ui::ControlStateSelected);
    }
    changeGenderOKButton = PanelButton({20, 150, 227, 58});
    changeGenderCancelButton = PanelButton({253, 150, 227, 58});
    for (const ui::ViewPtr& v :
         std::initializer_list<ui::ViewPtr>{_ModifyGender, maleButton, femaleButton,
                                            changeGenderOKButton, changeGenderCancelButton})
        changeGenderView->addSubview(v);

    auto wire = [this](const std::shared_ptr<ui::Button>& b,
                       void (RUXOMySettingViewController::*action)(ui::Control*)) {
        b->addTarget(
            this, [this, action](ui::Control* s) { (this->*action)(s); },
            ui::ControlEventTouchUpInside);
    };
    wire(bgButton, &RUXOMySettingViewController::onBgButton);
    wire(changeNameOKButton, &RUXOMySettingViewController::onChangeNameOkButton);
    wire(changeNameCancelButton, &RUXOMySettingViewController::onChangeNameCancelButton);
    wire(changeGenderOKButton, &RUXOMySettingViewController::onChangeGenderOKButton);
    wire(changeGenderCancelButton, &RUXOMySettingViewController::onChangeGenderCancelButton);
    wire(maleButton, &RUXOMySettingViewController::onGenderButton);
    wire(femaleButton, &RUXOMySettingViewController::onGenderButton);

    for (const ui::ViewPtr& v :
         std::initializer_list<ui::ViewPtr>{bgButton, _headSetLab, avatarImageView,
                                            otherInfotableView, changeNameView, changeGenderView})
        root->addSubview(v);
    setView(root);
}

void RUXOMySettingViewController::viewDidLoad() {
    RUXOBaseViewController::viewDidLoad();
    setTitle(plat::Localized("My Setting"));
    _headSetLab->setText(plat::Localized("Avatar is set"));
    _ModifyNickname->setText(plat::Localized("Modify Nickname"));
    _ModifyGender->setText(plat::Localized("Modify Gender"));
    tmpGender = myInfo->gender;
    RUXOIconManager::setBackgroundImageForButton(bgButton.get(), "compositor-bg1-n",
                                                 "compositor-bg1-p");
    auto normal = gfx::ImageNamed("room-btn-n-2");
    auto pressed = gfx::ImageNamed("room-btn-p-2");
    if (normal) normal = normal->StretchableCopy(17, 0);
    if (pressed) pressed = pressed->StretchableCopy(17, 0);
    for (auto* b : {changeNameOKButton.get(), changeNameCancelButton.get(),
                    changeGenderOKButton.get(), changeGenderCancelButton.get()}) {
        b->setBackgroundImage(RUXOIconManager::scaleImageToSize(normal, {227, 58}));
        b->setBackgroundImage(RUXOIconManager::scaleImageToSize(pressed, {227, 58}),
                              ui::ControlStateHighlighted);
    }
    changeNameOKButton->setTitle(plat::Localized("OK"));
    changeGenderOKButton->setTitle(plat::Localized("OK"));
    changeNameCancelButton->setTitle(plat::Localized("Cancel"));
    changeGenderCancelButton->setTitle(plat::Localized("Cancel"));
    otherInfotableView->backgroundView = nullptr;
    layoutView();
}

void RUXOMySettingViewController::layoutView() {
    bool male = myInfo->gender == 1;
    maleButton->setSelected(male);
    femaleButton->setSelected(!male);
    avatarImageView->layer().cornerRadius = 2;
    ui::SetRemoteImage(avatarImageView, myInfo->portrait_path_128, male ? "man-h" : "woman-h");
    otherInfotableView->reloadData();
}

ui::TableViewCellPtr RUXOMySettingViewController::tableViewCellForRowAtIndexPath(ui::TableView* tv,
                                                                                 ui::IndexPath ip) {
    auto cell = tv->dequeueReusableCellWithIdentifier("myCell");
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCell::Style::Value2, "myCell");
        auto arrow = std::make_shared<ui::ImageView>(ui::Rect{0, 0, 12, 20});
        arrow->setImage(gfx::ImageNamed("arrowhead1-icon"));
        cell->accessoryView = arrow;
    }
    cell->textLabel()->setTextColor(ui::Color::White(0.42));
    cell->textLabel()->setFont(ui::Font::System(15));
    cell->detailTextLabel()->setTextColor(ui::Color::Black());
    cell->detailTextLabel()->setFont(ui::Font::System(15));
    cell->selectionStyle = ui::TableViewCell::SelectionStyle::Gray;
    cell->detailTextLabel()->setText("");
    switch (ip.row) {
        case 0:
            cell->textLabel()->setText(plat::Localized("Nick Name"));
            cell->detailTextLabel()->setText(myInfo->nickname.value_or(""));
            break;
        case 1: {
            cell->textLabel()->setText(plat::Localized("gender"));
            for (auto& v : std::vector<ui::ViewPtr>(cell->contentView()->subviews()))
                v->removeFromSuperview();
            auto icon = std::make_shared<ui::ImageView>(
                gfx::ImageNamed(myInfo->gender == 1 ? "men-1" : "women-1"));
            ui::Rect f = icon->frame();
            f.origin = {85, 8};
            icon->setFrame(f);
            cell->contentView()->addSubview(icon);
            break;
        }
        case 2:
            cell->textLabel()->setText(plat::Localized("Area"));
            cell->detailTextLabel()->setText(RUXOTools::getCityByCityId(myInfo->city).value_or(""));
            break;
        default:
            break;
    }
    return cell;
}

void RUXOMySettingViewController::tableViewDidSelectRowAtIndexPath(ui::TableView* tv,
                                                                   ui::IndexPath ip) {
    tv->deselectRowAtIndexPath(ip, true);
    switch (ip.row) {
        case 0:
            tv->allowsSelection = false;
            changeNameTextField->setText(myInfo->nickname.value_or(""));
            slidePanel(changeNameView.get(), true);
            break;
        case 1: {
            tv->allowsSelection = false;
            ui::Rect f = changeGenderView->frame();
            f.size = changeNameView->frame().size;
            changeGenderView->setFrame(f);
            slidePanel(changeGenderView.get(), true);
            break;
        }
        case 2: {
            auto picker = std::make_shared<RUXOAreaViewController>();
            picker->delegate = this;
            if (auto* nav = navigationController()) nav->pushViewController(picker, true);
            break;
        }
        default:
            break;
    }
}

void RUXOMySettingViewController::slidePanel(ui::View* panel, bool open,
                                             std::function<void()> done) {
    ui::View::animate(
        0.25,
        [panel, open] {
            ui::Rect f = panel->frame();
            f.origin.y = open ? 0 : kPanelClosedY;
            panel->setFrame(f);
        },
        [done](bool) {
            if (done) done();
        });
}

service::HttpRequestUpdateMyInfoParam RUXOMySettingViewController::baseRequest() const {
    service::HttpRequestUpdateMyInfoParam request;
    request.userId = myInfo->userId;
    request.token = myInfo->token;
    request.city = myInfo->city;
    request.gender = myInfo->gender;
    return request;
}

void RUXOMySettingViewController::onChangeNameOkButton(ui::Control*) {
    std::string name = changeNameTextField->text();
    const char* problem = nullptr;
    if (!RUXOTools::validNicknameLength(name))
        problem = "Username not long enough.";
    else if (!RUXOTools::validNickname(name))
        problem = "Username contain bad words.";
    if (problem) {
        ToastView toast(changeNameView.get(), plat::Localized(problem));
        toast.setYOffset(20);
        toast.show();
        return;
    }
    onChangeNameCancelButton(nullptr);
    if (name == myInfo->nickname.value_or("")) return;
    auto request = baseRequest();
    request.nickname = name;
    updateMyInfo(request);
}

void RUXOMySettingViewController::onChangeNameCancelButton(ui::Control*) {
    changeNameTextField->resignFirstResponder();
    auto table = otherInfotableView;
    slidePanel(changeNameView.get(), false, [table] { table->allowsSelection = true; });
}

void RUXOMySettingViewController::onGenderButton(ui::Control* sender) {
    if (!sender) return;
    tmpGender = sender->tag();
    maleButton->setSelected(sender == maleButton.get());
    femaleButton->setSelected(sender == femaleButton.get());
}

void RUXOMySettingViewController::onChangeGenderOKButton(ui::Control*) {
    int chosen = tmpGender;
    onChangeGenderCancelButton(nullptr);
    if (chosen == myInfo->gender) return;
    auto request = baseRequest();
    request.gender = chosen;
    updateMyInfo(request);
}

void RUXOMySettingViewController::onChangeGenderCancelButton(ui::Control*) {
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    slidePanel(changeGenderView.get(), false, [this, weak] {
        if (weak.expired()) return;
        tmpGender = myInfo->gender;
        maleButton->setSelected(tmpGender == 1);
        femaleButton->setSelected(tmpGender != 1);
        otherInfotableView->allowsSelection = true;
    });
}

void RUXOMySettingViewController::selectedCity(const std::shared_ptr<service::CityInfo>& city) {
    if (!city || city->cityId == myInfo->city) return;
    auto request = baseRequest();
    request.city = city->cityId;
    updateMyInfo(request);
}

void RUXOMySettingViewController::updateMyInfo(
    const service::HttpRequestUpdateMyInfoParam& request) {
    if (!RUXOTools::checkNetworkConnection(this)) return;
    showLoadingView(std::nullopt);
    auto param = std::make_shared<service::HttpRequestUpdateMyInfoParam>(request);
    auto self = std::static_pointer_cast<RUXOMySettingViewController>(shared_from_this());
    RunAccountRequest(
        "updateMyInfo", param, self, [self, param](const std::optional<std::string>& answer) {
            self->hideLoadingView();
            std::optional<int> tagCode = AnswerTagCode(answer);
            if (tagCode == kTokenChangedTagCode) {
                self->tokenChanged();
                return;
            }
            if (tagCode != 0) {
                if (tagCode)
                    plat::Logf(plat::LogLevel::Warning, kTag, "update my info failed: %d",
                               *tagCode);
                self->showToastView(plat::Localized("Failed to modify the settings"));
                return;
            }
            auto& info = *self->myInfo;
            if (param->nickname && !param->nickname->empty()) info.nickname = param->nickname;
            info.gender = param->gender;
            info.city = param->city;
            self->layoutView();
            service::LoginUserInfoMgr::sharedInstance().setUserDetailInfo(self->myInfo);
            plat::NotificationCenter::Default().Post(service::kMyInfoChangedNotification);
        });
}

void RUXOMySettingViewController::onBgButton(ui::Control*) {
    photoSheet = std::make_shared<ui::ActionSheet>(
        "", this, plat::Localized("Cancel"), std::nullopt,
        std::vector<std::string>{plat::Localized("ChoosePhoto"), plat::Localized("TakePhoto")});
    photoSheet->showFromRect(bgButton->bounds(), bgButton.get(), true);
}

void RUXOMySettingViewController::actionSheetClickedButtonAtIndex(ui::ActionSheet*, int index) {
    photoPick.choose(index, bgButton.get(), ui::PopoverArrowDirectionUp);
}

void RUXOMySettingViewController::uploadPhoto(const gfx::ImagePtr& picture) {
    auto request = std::make_shared<service::HttpRequestUploadPhotoParam>();
    request->userId = myInfo->userId;
    request->token = myInfo->token;
    request->pictureType = 0;
    photoupload::UploadWithProgress<RUXOMySettingViewController>(
        *this, request, picture, [](RUXOMySettingViewController& self, const auto& result) {
            using Outcome = photoupload::Result::Outcome;
            if (result.outcome == Outcome::TokenChanged) {
                self.tokenChanged();
                return;
            }
            if (result.outcome != Outcome::Stored) {
                self.showToastView("头像上传失败");
                return;
            }
            if (auto thumb = photoupload::ThumbnailURL(result.body, "ruxo_portrait_128"))
                self.myInfo->portrait_path_128 = *thumb;
            service::LoginUserInfoMgr::sharedInstance().setUserDetailInfo(self.myInfo);
            ui::SetRemoteImage(self.avatarImageView, self.myInfo->portrait_path_128,
                               self.myInfo->gender == 1 ? "man-h" : "woman-h");
            plat::NotificationCenter::Default().Post(service::kMyInfoChangedNotification);
        });
}
