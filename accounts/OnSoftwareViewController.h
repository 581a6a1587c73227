#pragma once
// The about page: the version and a link to the service's web site.

#include <memory>

#include "app/RUXOBaseViewController.h"

class OnSoftwareViewController : public RUXOBaseViewController {
  public:
    OnSoftwareViewController();
    std::shared_ptr<ui::Button> _enterWebsiteBtn;
    std::shared_ptr<ui::Label> _versionLabel;

    void loadView() override;
    void viewDidLoad() override;
    void enterWebsiteBtnPre(ui::Control*);
};
