/*
 * Builds the about page: a version label and a button that opens the service's web site. loadView
 * creates the views and viewDidLoad fills them with texts and images, so the label and the button
 * must exist by then. A tap goes through the target added in loadView to enterWebsiteBtnPre.
 */
#include "accounts/OnSoftwareViewController.h"

#include "app/RUXOIconManager.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Localization.h"
#include "platform/graphics/NamedImages.h"
#include "platform/ui/Window.h"
#include "service/ClientSettings.h"
#include "service/LoginUserInfoMgr.h"

OnSoftwareViewController::OnSoftwareViewController()
    : RUXOBaseViewController("OnSoftwareViewController") {}

void OnSoftwareViewController::loadView() {
    auto root = std::make_shared<ui::View>(ui::Rect{0, 0, 540, 620});
    root->setBackgroundColor(ui::Color::White(0.95));
    _versionLabel = std::make_shared<ui::Label>(ui::Rect{18, 200, 504, 30});
    _versionLabel->setTextAlignment(ui::TextAlignment::Center);
    // The 504 width plus 18 on each side makes up the root's 540. viewDidLoad scales the
    // background images to the same 504 by 79, so change both together.
    _enterWebsiteBtn = std::make_shared<ui::Button>(ui::Rect{18, 260, 504, 79});
    _enterWebsiteBtn->setTitleColor(ui::Color::White(0.3));
    _enterWebsiteBtn->addTarget(
        this, [this](ui::Control* s) { enterWebsiteBtnPre(s); }, ui::ControlEventTouchUpInside);
    root->addSubview(_versionLabel);
    root->addSubview(_enterWebsiteBtn);
    setView(root);
}

void OnSoftwareViewController::viewDidLoad() {
    RUXOBaseViewController::viewDidLoad();
    setTitle(plat::Localized("About"));
    for (auto [name, state] : {std::pair{"gybb-btn-n.png", ui::ControlStateNormal},
                               std::pair{"gybb-btn-p.png", ui::ControlStateHighlighted}}) {
        auto image = gfx::ImageNamed(name);
        if (image) image = image->StretchableCopy(20, 0);
        _enterWebsiteBtn->setBackgroundImage(RUXOIconManager::scaleImageToSize(image, {504, 79}),
                                             state);
    }
    _enterWebsiteBtn->setTitle(plat::Localized("Visit RUXO official website"));
    // Asked once, when the view loads: a later change of the review state does not show or hide
    // the button.
    _enterWebsiteBtn->setHidden(service::LoginUserInfoMgr::sharedInstance().isReviewing());
    _versionLabel->setText("版本: " +
                           plat::Bundle::Main().InfoString("CFBundleShortVersionString"));
}

void OnSoftwareViewController::enterWebsiteBtnPre(ui::Control*) {
    // The host is read at each tap, and the slash is added whatever the host ends with.
    ui::Application::sharedApplication().openURL(service::clientSettings().webHost + "/");
}
