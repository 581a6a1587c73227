#pragma once
// The navigation frame around every dialog, the presentation helpers that
// wrap a screen in it, and the navigation bars' own background.

#include <memory>

#include "platform/ui/ViewController.h"

// Screens answer it to hear that their dialog is going away.
class DialogWillRemove {
  public:
    virtual ~DialogWillRemove() = default;
    virtual void willRemove() = 0;
};

class DialogNavigationController : public ui::NavigationController,
                                   public ui::NavigationControllerDelegate {
  public:
    static constexpr int kBarTagWithoutBackground = 1148;

    explicit DialogNavigationController(const std::shared_ptr<ui::ViewController>& root);
    ~DialogNavigationController() override;

    // The dialog made last and not yet closed, or nullptr.
    static DialogNavigationController* currentShowingDialog();

    void navigationControllerWillShowViewController(ui::NavigationController* nav,
                                                    ui::ViewController* vc, bool animated) override;
    void onCloseDialog(ui::Control* sender);
    void onBack(ui::Control* sender);
    void pushViewController(const std::shared_ptr<ui::ViewController>& vc, bool animated) override;
    void addBackground();

    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation o) override {
        return ui::IsLandscape(o);
    }
    unsigned supportedInterfaceOrientations() override { return ui::OrientationMaskLandscape; }
};

// Presentations (a category of every screen in the original): each wraps the
// screen in a new dialog navigation controller presented from `presenter`.
bool showFormSheetDlg(ui::ViewController* presenter, const std::shared_ptr<ui::ViewController>& vc,
                      gfx::Size size, bool animated,
                      ui::ModalPresentationStyle style = ui::ModalPresentationStyle::FormSheet);
bool showFormSheetDlg2(ui::ViewController* presenter, const std::shared_ptr<ui::ViewController>& vc,
                       gfx::Size size, bool animated);
bool showNaviModalDlg(ui::ViewController* presenter, const std::shared_ptr<ui::ViewController>& vc,
                      gfx::Size size, bool animated);
bool showNaviModalDlg(ui::ViewController* presenter, const std::shared_ptr<ui::ViewController>& vc,
                      bool animated);

// Every navigation bar draws "top-bg" when that image exists.
void InstallCustomizedNavigationBar();
