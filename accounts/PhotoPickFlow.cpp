/*
 * Lets the user pick a picture from a library popover or the camera and passes it to onPicked_.
 * choose opens one of the two and keeps it in _popover and picker; a pick or a cancel ends in
 * closePicker, while a popover that reports its own dismissal only has its references dropped. The
 * controllers know this object by plain pointer, which is why the delegates are cleared on closing
 * and destruction.
 */
#include "accounts/PhotoPickFlow.h"

#include "app/RUXOTools.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/RunLoop.h"

PhotoPickFlow::~PhotoPickFlow() {
    if (picker) picker->delegate = nullptr;
    if (_popover) {
        // Cleared before the dismissal, so that it cannot call back into an object being
        // destroyed.
        _popover->delegate = nullptr;
        _popover->dismissPopoverAnimated(false);
    }
}

void PhotoPickFlow::choose(int buttonIndex, ui::View* anchor, unsigned arrowDirections) {
    if (buttonIndex != kChoosePhoto && buttonIndex != kTakePhoto) return;
    auto p = std::make_shared<ui::ImagePickerController>();
    p->delegate = this;
    if (buttonIndex == kTakePhoto) {
        // Checked before picker is set, so without a camera the flow keeps the state it had.
        if (!ui::ImagePickerController::isSourceTypeAvailable(ui::ImagePickerSourceType::Camera)) {
            host_->showToastView(plat::Localized("Camera Not Available"));
            return;
        }
        p->sourceType = ui::ImagePickerSourceType::Camera;
        picker = p;
        host_->presentViewController(p, true);
        return;
    }
    p->sourceType = ui::ImagePickerSourceType::PhotoLibrary;
    p->mediaTypes = {ui::kMediaTypeImage};
    picker = p;
    if (_popover) _popover->dismissPopoverAnimated(false);
    _popover = std::make_shared<ui::PopoverController>(p);
    _popover->delegate = this;
    ui::View* root = host_->view();
    // The popover is placed in the host view's coordinates, so the anchor's bounds are converted
    // to them; without an anchor an empty rectangle is used.
    const ui::Rect from = anchor ? anchor->convertRectToView(anchor->bounds(), root) : ui::Rect{};
    _popover->presentPopoverFromRect(from, root, arrowDirections, true);
}

// A modal picker is dismissed only while it is what the host presents, so another presented screen
// stays up.
void PhotoPickFlow::closePicker() {
    if (_popover) {
        _popover->dismissPopoverAnimated(true);
        _popover->delegate = nullptr;
    } else if (picker && host_->presentedViewController() == picker.get()) {
        host_->dismissViewControllerAnimated(true);
    }
    if (picker) picker->delegate = nullptr;
    // Released after the picker's own call (a tap inside it) has returned.
    plat::RunLoop::Main().Post([popover = std::move(_popover), p = std::move(picker)] {});
    _popover.reset();
    picker.reset();
}

void PhotoPickFlow::imagePickerControllerDidFinishPickingMediaWithInfo(
    ui::ImagePickerController*, const ui::PickedMediaInfo& info) {
    // Taken before closePicker gives up the picker, so the picture does not depend on info
    // afterwards.
    gfx::ImagePtr picture = info.originalImage;
    closePicker();
    if (!RUXOTools::checkNetworkConnection(host_)) return;
    picture = RUXOTools::rotateImage(picture);
    if (picture && onPicked_) onPicked_(picture);
}

void PhotoPickFlow::imagePickerControllerDidCancel(ui::ImagePickerController*) {
    closePicker();
}

void PhotoPickFlow::popoverControllerDidDismissPopover(ui::PopoverController*) {
    _popover.reset();
    if (picker) picker->delegate = nullptr;
    picker.reset();
}
