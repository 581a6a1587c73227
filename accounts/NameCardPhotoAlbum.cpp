// The profile card's photo album: a strip of thumbnails (a table turned a
// quarter turn), the add cell on the own card, the photo browser, the
// two-step upload and delete.

#include <cmath>

#include "accounts/AccountRequest.h"
#include "accounts/PhotoUpload.h"
#include "accounts/RUXONewNameCardViewController.h"
#include "app/RUXOIconManager.h"
#include "app/RUXOTools.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/NamedImages.h"
#include "platform/ui/RemoteImage.h"
#include "service/JSONMapping.h"
#include "service/LoginUserInfoMgr.h"
#include "service/SocialRequests.h"

namespace {

constexpr const char* kTag = "NameCard";

std::shared_ptr<service::MeInfo> Me() {
    return service::LoginUserInfoMgr::sharedInstance().userDetailInfo();
}

}  // namespace

// Fits the panel to the photos. Somebody else's card without photos is left as it is; the own card
// goes on even with an empty list, because the add cell needs the strip. The property area is
// moved to start right below the photo panel, and layoutProvertyView later reads that position
// when it sizes the scroll content.
void RUXONewNameCardViewController::layoutPhotoScrollView() {
    const auto& photos = userInfo->photoList;
    if (!isOwnCard() && (!photos || photos->empty())) return;
    ui::Rect proverty = provertyView->frame();
    proverty.origin.y = photoView->frame().origin.y + photoView->frame().size.height;
    provertyView->setFrame(proverty);
    RUXOIconManager::setImageViewWithImageName(photoBgImageView.get(), "mp-bg-1.png");
    photoTableView->setBackgroundColor(ui::Color::Clear());
    // Done once: after the first call the transform is no longer the identity, and a second pass
    // would swap width and height again.
    if (photoTableView->transform().IsIdentity()) {
        const ui::Rect f = photoTableView->frame();
        const double w = f.size.width, h = f.size.height;
        // Sets the size with the sides swapped, around the centre the strip should keep, and then
        // turns it. For a frame 430 wide and 90 high at y 10 this gives {170, -160, 90, 430},
        // centred at 215, 55; after the quarter turn it covers x 0 to 430 and y 10 to 100. The
        // frame has to be set before the transform, since it describes the unturned view.
        photoTableView->setFrame({215 - h / 2, f.origin.y + h / 2 - w / 2, h, w});
        photoTableView->setTransform(gfx::AffineTransform::MakeRotation(-M_PI / 2));
    }
    photoTableView->reloadData();
}

// One row per photo, plus a last one for adding on the own card. Without a photo list there are no
// rows at all, and the cell method relies on that when it dereferences the list.
int RUXONewNameCardViewController::tableViewNumberOfRowsInSection(ui::TableView*, int) {
    if (!userInfo->photoList) return 0;
    return int(userInfo->photoList->size()) + (isOwnCard() ? 1 : 0);
}

ui::TableViewCellPtr RUXONewNameCardViewController::tableViewCellForRowAtIndexPath(
    ui::TableView* tv, ui::IndexPath ip) {
    auto cell = tv->dequeueReusableCellWithIdentifier("Cell");
    std::shared_ptr<ui::Button> button;
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCell::Style::Default, "Cell");
        cell->selectionStyle = ui::TableViewCell::SelectionStyle::None;
        // The strip's cells show the panel under them, not white blocks.
        cell->setBackgroundColor(ui::Color::Clear());
        cell->contentView()->setBackgroundColor(ui::Color::Clear());
        // Turns the content back by the quarter turn the table received, so the pictures stand
        // upright while the rows run sideways.
        cell->setTransform(gfx::AffineTransform::MakeRotation(M_PI / 2));
        // Centred in the row's slot, which the two turns leave 83 wide and 90 high.
        button = std::make_shared<ui::Button>(ui::Rect{7.5, 14, 75, 55});
        button->setContentMode(ui::ContentMode::ScaleAspectFill);
        button->setClipsToBounds(true);
        button->setTitleColor(ui::Color::White(0.45));
        button->titleLabel()->setFont(ui::Font::System(32));
        // Attached once, when the cell is made. The handler finds the photo by the button's tag,
        // so a reused cell needs a new tag but no new target; adding one per use would make a
        // single tap fire several times.
        button->addTarget(
            this, [this](ui::Control* c) { onPhotoTouch(c); }, ui::ControlEventTouchUpInside);
        cell->contentView()->addSubview(button);
    } else {
        // Relies on the button being the first subview of the content view. Anything added to the
        // cell must come after it.
        button = std::dynamic_pointer_cast<ui::Button>(cell->contentView()->subviews().front());
    }
    // The tag is the row, which is also the index in photoList. On the own card the add cell's tag
    // equals the number of photos, and onPhotoTouch recognises it by that.
    button->setTag(ip.row);
    const auto& photos = *userInfo->photoList;
    if (size_t(ip.row) < photos.size()) {
        button->setTitle("");
        button->setBackgroundColor(ui::Color::White(0.85));
        ui::SetRemoteBackgroundImage(button, photos[ip.row]->mobilethumburl, "");
    } else {
        // A reused button may still be waiting for a thumbnail, which would otherwise appear on
        // the add cell.
        ui::CancelRemoteImage(button.get());
        auto plus = gfx::ImageNamed("mp-bg-2-n");
        button->setBackgroundImage(plus);
        // Without its artwork the add cell still reads as one.
        button->setTitle(plus ? "" : "+");
        button->setBackgroundColor(plus ? ui::Color::Clear() : ui::Color::White(0.85));
    }
    return cell;
}

// On another user's card a tap opens the photo straight away. On the own card the last cell starts
// adding, and a photo brings up a choice of viewing or deleting. With 4 photos the tags 0 to 3 are
// photos and 4 is the add cell.
void RUXONewNameCardViewController::onPhotoTouch(ui::Control* sender) {
    const int tag = sender->tag();
    if (!isOwnCard()) {
        viewPhoto(tag);
        return;
    }
    const size_t count = userInfo->photoList ? userInfo->photoList->size() : 0;
    if (size_t(tag) == count) {
        // The sender comes as a plain pointer, but the button is kept as a shared one, so the
        // visible cells are searched for its owner. The photo picker later uses it as the place
        // its popover points to.
        for (auto* cell : photoTableView->visibleCells())
            for (auto& v : cell->contentView()->subviews())
                if (v.get() == sender) addPhotoButton = std::static_pointer_cast<ui::Button>(v);
        onAddPhotoButtonClicked();
        return;
    }
    photoSheet = std::make_shared<ui::ActionSheet>(
        "选择操作", this, plat::Localized("Cancel"), plat::Localized("Delete Photo"),
        std::vector<std::string>{plat::Localized("View Photo")});
    // The sheet carries the photo's index as its tag, which is how the answer knows which photo
    // was meant.
    photoSheet->setTag(tag);
    photoSheet->showInView(view());
}

void RUXONewNameCardViewController::onAddPhotoButtonClicked() {
    photoSheet = std::make_shared<ui::ActionSheet>(
        plat::Localized("AddPhoto"), this, plat::Localized("Cancel"), std::nullopt,
        std::vector<std::string>{plat::Localized("ChoosePhoto"), plat::Localized("TakePhoto")});
    // This tag has to stay negative: the answer method tells the add sheet from a photo's sheet by
    // the sign alone, as photo indices start at 0.
    photoSheet->setTag(kAddSheetTag);
    photoSheet->showInView(view());
}

// Answers both sheets. A negative tag is the add sheet, and its index goes on to the photo picker.
// Otherwise the tag is a photo index, with button 0 for delete and 1 for view; other indices, such
// as cancel, do nothing.
void RUXONewNameCardViewController::actionSheetClickedButtonAtIndex(ui::ActionSheet* sheet,
                                                                    int index) {
    if (sheet->tag() < 0) {
        photoPick.choose(index, addPhotoButton.get(), ui::PopoverArrowDirectionAny);
        return;
    }
    if (index == 1) {
        viewPhoto(sheet->tag());
    } else if (index == 0) {
        if (RUXOTools::checkNetworkConnection(this)) deletePhoto(sheet->tag());
    }
}

// Sends the picture under the logged-in user's id and token. The outcome is handled in the
// callback, which works on the controller it is given and not on a captured this. The list changes
// only after the picture has been stored, so a failed upload leaves the strip as it was.
void RUXONewNameCardViewController::uploadPhoto(const gfx::ImagePtr& picture) {
    auto me = Me();
    auto request = std::make_shared<service::HttpRequestUploadPhotoParam>();
    request->userId = me->userId;
    request->token = me->token;
    request->pictureType = 2;
    photoupload::UploadWithProgress<RUXONewNameCardViewController>(
        *this, request, picture, [](RUXONewNameCardViewController& self, const auto& result) {
            using Outcome = photoupload::Result::Outcome;
            if (result.outcome == Outcome::TokenChanged) {
                self.tokenChanged();
                return;
            }
            if (result.outcome != Outcome::Stored) {
                self.showToastView("照片上传失败");
                return;
            }
            // The new entry is built from the answer, without loading the card again. Its photoId
            // is what deletePhoto sends if the user removes the photo later.
            auto photo = std::make_shared<service::PhotoInfo>();
            photo->photoId = service::jsonIntForKey(result.body, "fileId");
            photo->photoURL = service::jsonTextForKey(result.body, "fileUrl");
            photo->mobilethumburl = photoupload::ThumbnailURL(result.body, "ruxo_photo_128");
            // A card that came without a list gets an empty one first. The photo then goes to the
            // end, right before the add cell.
            if (!self.userInfo->photoList) self.userInfo->photoList.emplace();
            self.userInfo->photoList->push_back(photo);
            self.showToastView(plat::Localized("Photo Upload Success"));
            self.photoTableView->reloadData();
        });
}

// Asks the server first and changes the list only when it agrees. An index out of range is
// ignored; the negative case is tested before the cast, which would turn -1 into a huge number.
void RUXONewNameCardViewController::deletePhoto(int index) {
    const auto& photos = userInfo->photoList;
    if (!photos || index < 0 || size_t(index) >= photos->size()) return;
    showLoadingView(std::nullopt);
    auto me = Me();
    auto request = std::make_shared<service::HttpRequestDeletePhotoParam>();
    request->userId = me->userId;
    request->token = me->token;
    // Copies the shared pointer, because the index may mean another photo by the time the answer
    // arrives.
    auto photo = (*photos)[index];
    request->photoId = photo->photoId;
    // The callback holds the controller by a shared pointer, so it is still there for the answer
    // even if the card was closed.
    auto self = std::static_pointer_cast<RUXONewNameCardViewController>(shared_from_this());
    RunAccountRequest("deletePhoto", request, self,
                      [self, photo](const std::optional<std::string>& answer) {
                          self->hideLoadingView();
                          // The code is empty when none could be read from the answer. An empty
                          // optional equals neither 0 nor kTokenChangedTagCode, so that case ends
                          // in the failure toast, just without a log line.
                          std::optional<int> tagCode = AnswerTagCode(answer);
                          if (tagCode == 0) {
                              // The photo itself: the list may have changed meanwhile.
                              auto& list = *self->userInfo->photoList;
                              list.erase(std::remove(list.begin(), list.end(), photo), list.end());
                              self->showToastView(plat::Localized("Photo Delete Success"));
                              self->photoTableView->reloadData();
                          } else if (tagCode == kTokenChangedTagCode) {
                              self->tokenChanged();
                          } else {
                              if (tagCode)
                                  plat::Logf(plat::LogLevel::Warning, kTag,
                                             "deletePhoto failed tagcode: %d", *tagCode);
                              self->showToastView("删除照片失败");
                          }
                      });
}

// Opens the browser at the tapped photo. The browser gets this controller as its source and asks
// for the count and the pictures through the two methods below.
void RUXONewNameCardViewController::viewPhoto(int index) {
    if (!RUXOTools::checkNetworkConnection(this)) return;
    auto browser = std::make_shared<ui::PhotoBrowser>(this);
    browser->wantsFullScreenLayout = true;
    browser->displayActionButton = true;
    browser->setInitialPageIndex(index);
    if (auto* nav = navigationController()) nav->pushViewController(browser, true);
}

int RUXONewNameCardViewController::numberOfPhotosInPhotoBrowser(ui::PhotoBrowser*) {
    return userInfo->photoList ? int(userInfo->photoList->size()) : 0;
}

// The list can be shorter than when the browser was opened, so the index is checked here again;
// outside the list an empty photo is returned. A missing address or name becomes empty text.
ui::BrowserPhoto RUXONewNameCardViewController::photoBrowserPhotoAtIndex(ui::PhotoBrowser*,
                                                                         int index) {
    const auto& photos = userInfo->photoList;
    if (!photos || index < 0 || size_t(index) >= photos->size()) return {};
    const auto& p = (*photos)[index];
    return {p->photoURL.value_or(""), p->photoName.value_or("")};
}
