#pragma once
// The add-a-picture sheet's two ways, shared by the album and the portrait:
// the photo library in a popover from an anchor, or the camera presented
// modally ("Camera Not Available" without one). A pick closes the picker and,
// with the network, hands the picture over upright.

#include <functional>
#include <memory>

#include "app/RUXOBaseViewController.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/PopoverController.h"

class PhotoPickFlow : public ui::ImagePickerControllerDelegate,
                      public ui::PopoverControllerDelegate {
  public:
    static constexpr int kChoosePhoto = 0;
    static constexpr int kTakePhoto = 1;

    PhotoPickFlow(RUXOBaseViewController* host, std::function<void(gfx::ImagePtr)> onPicked)
        : host_(host), onPicked_(std::move(onPicked)) {}
    ~PhotoPickFlow() override;

    // A button of the add sheet: library (0), camera (1), anything else nothing.
    void choose(int buttonIndex, ui::View* anchor, unsigned arrowDirections);

    std::shared_ptr<ui::PopoverController> _popover;
    std::shared_ptr<ui::ImagePickerController> picker;

    void imagePickerControllerDidFinishPickingMediaWithInfo(
        ui::ImagePickerController* p, const ui::PickedMediaInfo& info) override;
    void imagePickerControllerDidCancel(ui::ImagePickerController* p) override;
    void popoverControllerDidDismissPopover(ui::PopoverController*) override;

  private:
    void closePicker();
    RUXOBaseViewController* host_;  // owns this flow
    std::function<void(gfx::ImagePtr)> onPicked_;
};
