// Pictures going to the server: the portrait from the own-profile editor and
// the profile card's album, through the picker, the address request and the
// multipart post of a JPEG re-encoded from the picked picture's pixels; the
// album's strip, browser and delete.

#include <filesystem>

#include "AccountsTestSupport.h"
#include "accounts/PhotoUpload.h"
#include "accounts/RUXOMySettingViewController.h"
#include "accounts/RUXONewNameCardViewController.h"
#include "app/DialogNavigationController.h"
#include "platform/foundation/Config.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/ui/AlertView.h"

using namespace accountstest;

namespace {

// The request that asks where to post a picture; the picture itself then goes to the address in
// the answer.
constexpr const char* kUploadPhoto = "10004001";

// A wide picture, red on the left half and blue on the right.
gfx::ImagePtr TwoColourPicture(int w, int h) {
    // The bytes start at zero, so green, which the loop does not set, stays 0.
    std::vector<uint8_t> rgba(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &rgba[(size_t(y) * w + x) * 4];
            // For a width of 3000, columns 0 to 1499 become (220, 0, 20) and the rest (20, 0,
            // 220). The two halves show whether a picture was turned or mirrored on its way.
            p[0] = x < w / 2 ? 220 : 20;
            p[2] = x < w / 2 ? 20 : 220;
            p[3] = 255;
        }
    return gfx::Image::Create(w, h, std::move(rgba));
}

// Gives each test a photo library with one wide picture, a logged-in user and an upload address on
// the fake service. Tests choose the answers through answerAddress() and uploadAnswer, then read
// the outcome from received() and changes.
class PhotoTest : public AccountsTest {
  protected:
    void SetUp() override {
        AccountsTest::SetUp();
        // The process id keeps test processes running at the same time from sharing, and deleting,
        // one another's library.
        library = std::filesystem::temp_directory_path() /
                  ("photo-library-" + std::to_string(::getpid()));
        std::filesystem::create_directories(library);
        ASSERT_TRUE(TwoColourPicture(3000, 1500)->WritePNG((library / "a-wide.png").string()));
        plat::Config::Set("PhotoLibrary", library.string());
        service.SetPathHandler("/upload", [this](const testsupport::RecordedRequest&) {
            // uploadAnswer is read when the post arrives, so a test can change it between uploads
            // without setting the handler again.
            return testsupport::Answer{200, uploadAnswer};
        });
        logIn()->gender = 1;
        // Counts the notices that the user's own information changed. The callback holds this
        // fixture, so tear-down removes it before anything else.
        observer = plat::NotificationCenter::Default().AddObserver(
            this, service::kMyInfoChangedNotification, nullptr,
            [this](const plat::Notification&) { ++changes; });
    }
    void TearDown() override {
        plat::NotificationCenter::Default().RemoveObserver(observer);
        plat::Config::Clear("PhotoLibrary");
        AccountsTest::TearDown();
        // Removed last, once the base tear-down has run and the setting no longer points to it.
        std::filesystem::remove_all(library);
    }
    void answerAddress(const std::string& answer) {
        service.SetEntranceAnswer(kUploadPhoto, {200, answer});
    }
    std::string uploadAddress() const { return service.BaseUrl() + "/upload"; }
    std::string addressAnswer() const {
        // The first raw string ends with the opening quote of the url value and the last one
        // begins with its closing quote, so the address lands between them as a JSON string.
        return R"({"TagCode":0,"url":")" + uploadAddress() + R"("})";
    }
    // The picture the server received, decoded.
    gfx::ImagePtr received() const {
        auto posts = service.RequestsTo("/upload");
        // Null unless there was exactly one post with exactly one file. A non-null result
        // therefore also proves that nothing was sent twice; a test that uploads again must clear
        // the requests before using this.
        if (posts.size() != 1 || posts[0].files.size() != 1) return nullptr;
        const auto& part = posts[0].files[0];
        EXPECT_EQ(part.name, "inputFile");
        return gfx::DecodeJPEG(reinterpret_cast<const uint8_t*>(part.content.data()),
                               part.content.size());
    }

    std::filesystem::path library;
    std::string uploadAnswer;
    plat::NotificationCenter::ObserverId observer = 0;
    int changes = 0;
};

TEST(PhotoUploadBytes, ReencodedUprightAndBounded) {
    // The input size is that of the stored pixels, the output size that of the upright picture.
    struct Case {
        int w, h;
        gfx::ImageOrientation orientation;
        int outW, outH;
    } cases[] = {{3000, 1500, gfx::ImageOrientation::Up, 1280, 640},
                 {640, 480, gfx::ImageOrientation::Up, 640, 480},
                 {2000, 1000, gfx::ImageOrientation::Right, 640, 1280}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        auto picture = TwoColourPicture(c.w, c.h)->WithScale(1, c.orientation);
        auto jpeg = photoupload::UploadJPEG(picture);
        auto decoded = gfx::DecodeJPEG(jpeg.data(), jpeg.size());
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->PixelWidth(), c.outW);
        EXPECT_EQ(decoded->PixelHeight(), c.outH);
        // The upright picture's first quarter is red, its last one blue.
        uint32_t first = decoded->PixelAt(c.outW / 4, c.outH / 4);
        // Moving along both axes makes the two points fall into different halves whether the
        // colours lie side by side or, after the turn, one above the other.
        uint32_t last = decoded->PixelAt(c.outW * 3 / 4, c.outH * 3 / 4);
        // Red is in the highest byte and blue in the second lowest. The limit of 180 leaves room
        // below the painted 220 for what JPEG compression changes.
        EXPECT_GT(first >> 24, 180u) << std::hex << first;
        EXPECT_GT((last >> 8) & 0xff, 180u) << std::hex << last;
    }
    // No picture gives no bytes, which a caller can test for.
    EXPECT_TRUE(photoupload::UploadJPEG(nullptr).empty());
}

TEST(PhotoUploadBytes, ThumbnailByFirstKey) {
    // Entries that are not objects or lack the key are passed over, and the first match wins, so
    // "b" is returned and not "c". A body without the list gives no address.
    auto body = nlohmann::json::parse(
        R"({"thumbUrl":[7,{},{"ruxo_photo_64":"a"},{"ruxo_photo_128":"b"},{"ruxo_photo_128":"c"}]})");
    EXPECT_EQ(photoupload::ThumbnailURL(body, "ruxo_photo_128"), "b");
    EXPECT_EQ(photoupload::ThumbnailURL(body, "ruxo_portrait_128"), std::nullopt);
    EXPECT_EQ(photoupload::ThumbnailURL(nlohmann::json::object(), "ruxo_photo_128"), std::nullopt);
}

// ---- Portrait ----

class PortraitTest : public PhotoTest {
  protected:
    void SetUp() override {
        PhotoTest::SetUp();
        editor = std::make_shared<RUXOMySettingViewController>();
        // The editor works on a copy of the user's information, so a test has to check both the
        // copy and the manager's own.
        editor->myInfo = std::make_shared<service::MeInfo>(*mgr().userDetailInfo());
        present(editor);
    }
    // Taps the portrait row, picks the library's picture and waits for the end.
    void pickFromLibrary() {
        tap(editor->bgButton.get());
        ASSERT_TRUE(editor->photoSheet && editor->photoSheet->isVisible());
        editor->photoSheet->pressButtonAtIndex(0);
        // The ASSERT macros here leave this helper only; the calling test goes on and its own
        // checks still run.
        ASSERT_TRUE(editor->photoPick._popover);
        ASSERT_TRUE(editor->photoPick._popover->isPopoverVisible());
        auto* picker = editor->photoPick.picker.get();
        ASSERT_NE(picker, nullptr);
        // The library holds the one picture written in set-up, which is why index 0 is picked.
        ASSERT_EQ(picker->photoPaths().size(), 1u);
        ASSERT_TRUE(picker->pickPhotoAtIndex(0));
        EXPECT_EQ(editor->photoPick._popover, nullptr);
        // The upload view goes away after success and after failure alike, so this wait says
        // nothing about the outcome.
        ASSERT_TRUE(runUntil([&] { return !editor->uploadView; }));
    }
    std::shared_ptr<RUXOMySettingViewController> editor;
};

TEST_F(PortraitTest, UploadsTheReencodedPictureAndTakesTheNewAddress) {
    answerAddress(addressAnswer());
    // The album's thumbnail comes first on purpose: the portrait must take the address under its
    // own key and not the first in the list.
    uploadAnswer = R"({"rc":0,"body":{"fileId":55,"fileUrl":"http://x/f.jpg",
        "thumbUrl":[{"ruxo_photo_128":"http://x/no.jpg"},{"ruxo_portrait_128":"http://x/p.jpg"}]}})";
    tap(editor->bgButton.get());
    ASSERT_TRUE(editor->photoSheet);
    EXPECT_EQ(editor->photoSheet->buttonTitleAtIndex(0), plat::Localized("ChoosePhoto"));
    EXPECT_EQ(editor->photoSheet->buttonTitleAtIndex(1), plat::Localized("TakePhoto"));
    editor->photoSheet->pressButtonAtIndex(0);
    ASSERT_TRUE(editor->photoPick._popover);
    // The library opens below the portrait row.
    EXPECT_EQ(editor->photoPick._popover->arrowDirection(), ui::PopoverArrowDirectionUp);
    writePicture(window.get(), "accounts_portrait_picker");
    ASSERT_TRUE(editor->photoPick.picker->pickPhotoAtIndex(0));
    ASSERT_TRUE(runUntil([&] { return !editor->uploadView; }));

    auto asked = sent(kUploadPhoto);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0]["userId"], 7);
    EXPECT_EQ(asked[0]["token"], "tk7");
    // A portrait is asked for with type 0, an album photo with type 2.
    EXPECT_EQ(asked[0]["pictureType"], 0);
    auto picture = received();
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->PixelWidth(), photoupload::kMaxUploadSide);
    // The 3000 by 1500 picture is twice as wide as high, so the limit applies to its width and the
    // height is half of it.
    EXPECT_EQ(picture->PixelHeight(), photoupload::kMaxUploadSide / 2);
    EXPECT_EQ(editor->myInfo->portrait_path_128, "http://x/p.jpg");
    // The new address must reach the shared information as well as the editor's copy, with a
    // single change notice for both.
    EXPECT_EQ(mgr().userDetailInfo()->portrait_path_128, "http://x/p.jpg");
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(Toasts(editor->view()).empty());
}

TEST_F(PortraitTest, FailuresKeepThePortrait) {
    struct Case {
        const char* name;
        std::string address, upload;
        // Whether the picture gets as far as being posted. It does not when the address request
        // fails or names something other than a web address.
        bool posts;
    } cases[] = {
        {"refused", R"({"TagCode":4})", "", false},
        {"no address answer", "garbage", "", false},
        {"not a web address", R"({"TagCode":0,"url":"file:///etc/passwd"})", "", false},
        {"no rc", addressAnswer(), R"({"body":{"fileId":1}})", true},
        {"rc not zero", addressAnswer(), R"({"rc":3})", true},
        {"no upload answer", addressAnswer(), "<html>", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Requests and toasts are cleared each round; otherwise the count would add up and the
        // wait could end on the previous round's toast.
        service.ClearRequests();
        clearToasts(editor->view());
        answerAddress(c.address);
        uploadAnswer = c.upload;
        pickFromLibrary();
        EXPECT_EQ(waitForToast(editor->view()), "头像上传失败");
        EXPECT_EQ(service.RequestsTo("/upload").size(), c.posts ? 1u : 0u);
        // A failure at either stage leaves the portrait unset and sends no change notice.
        EXPECT_EQ(editor->myInfo->portrait_path_128, std::nullopt);
        EXPECT_EQ(changes, 0);
    }
    // This code means the login token is no longer accepted, and it is answered with an alert,
    // recognised by its tag.
    answerAddress(R"({"TagCode":30001005})");
    pickFromLibrary();
    ASSERT_TRUE(runUntil([] { return ui::AlertView::topAlert() != nullptr; }));
    EXPECT_EQ(ui::AlertView::topAlert()->tag(), RUXOBaseViewController::kTokenChangedAlertTag);
}

TEST_F(PortraitTest, CameraCancelAndDismissal) {
    tap(editor->bgButton.get());
    editor->photoSheet->pressButtonAtIndex(1);
    EXPECT_EQ(waitForToast(editor->view()), plat::Localized("Camera Not Available"));
    // Checked before the library is first opened, while a picker can only have come from the
    // camera choice.
    EXPECT_EQ(editor->photoPick.picker, nullptr);

    tap(editor->bgButton.get());
    editor->photoSheet->pressButtonAtIndex(editor->photoSheet->cancelButtonIndex);
    EXPECT_EQ(editor->photoPick._popover, nullptr);

    tap(editor->bgButton.get());
    editor->photoSheet->pressButtonAtIndex(0);
    // Cancelling inside the picker drops the popover at once, unlike the touch outside further
    // down, which has to wait for a fade.
    tap(editor->photoPick.picker->cancelButton());
    EXPECT_EQ(editor->photoPick._popover, nullptr);

    tap(editor->bgButton.get());
    editor->photoSheet->pressButtonAtIndex(0);
    // A touch outside counts once the popover has faded in.
    ASSERT_TRUE(runUntil([&] { return editor->photoPick._popover->answerable(); }));
    editor->photoPick._popover->touchOutside();
    // The flow hears of it once the popover has faded out.
    ASSERT_TRUE(runUntil([&] { return editor->photoPick._popover == nullptr; }));
    // Lets queued background work finish first, so that a request started by mistake would already
    // be counted.
    plat::DispatchQueue::WaitIdle(10);
    EXPECT_EQ(sent(kUploadPhoto).size(), 0u);
}

// ---- Album ----

constexpr const char* kUserInfo = "10005001";
// The request that removes one photo from the user's own album.
constexpr const char* kDeletePhoto = "10004002";

// Opens name cards with a chosen album and works the strip of photos through its cells. On the
// user's own card the last cell adds a photo.
class AlbumTest : public PhotoTest {
  protected:
    // userId 0 opens the user's own card, and the service then answers as user 7, the one logged
    // in. photos is a JSON array placed into the answer as it stands.
    std::shared_ptr<RUXONewNameCardViewController> openCard(int userId, const std::string& photos) {
        service.SetEntranceAnswer(
            kUserInfo,
            {200, R"({"TagCode":0,"userId":)" + std::to_string(userId ? userId : 7) +
                      R"(,"nickname":"Lily","getPhotoListResult":{"photoList":)" + photos + "}}"});
        auto card = std::make_shared<RUXONewNameCardViewController>();
        card->userId = userId;
        present(card);
        // The information object exists before the answer arrives, with user id 0, so a non-zero
        // id marks the card as loaded.
        EXPECT_TRUE(runUntil([&] { return card->userInfo->userId != 0; }));
        return card;
    }
    static int rows(RUXONewNameCardViewController& card) {
        return card.photoTableView->numberOfRowsInSection(0);
    }
    // The strip's button of a row, as shown.
    static ui::Button* cellButton(RUXONewNameCardViewController& card, int row) {
        // Layout has to run first because the search covers visible cells only. A button is
        // recognised by its tag, which equals its row; the result is null if the row is scrolled
        // out of view.
        card.photoTableView->layoutIfNeeded();
        for (auto* cell : card.photoTableView->visibleCells())
            for (auto& v : cell->contentView()->subviews())
                if (v->tag() == row) return dynamic_cast<ui::Button*>(v.get());
        return nullptr;
    }
    static std::vector<int> ids(RUXONewNameCardViewController& card) {
        std::vector<int> out;
        // The list must be present, so call this after the card has loaded.
        for (auto& p : *card.userInfo->photoList) out.push_back(p->photoId);
        return out;
    }
    void addFromLibrary(RUXONewNameCardViewController& card) {
        // The add cell comes after the photos, so the last row is the right one only on the user's
        // own card.
        ui::Button* add = cellButton(card, rows(card) - 1);
        ASSERT_NE(add, nullptr);
        tap(add);
        ASSERT_TRUE(card.photoSheet);
        EXPECT_EQ(card.photoSheet->title, plat::Localized("AddPhoto"));
        // The card remembers which button was tapped.
        EXPECT_EQ(card.addPhotoButton.get(), add);
        card.photoSheet->pressButtonAtIndex(0);
        ASSERT_TRUE(card.photoPick._popover);
        ASSERT_TRUE(card.photoPick.picker->pickPhotoAtIndex(0));
        // As with the portrait, this marks the end of the upload and not its success.
        ASSERT_TRUE(runUntil([&] { return !card.uploadView; }));
    }
};

// The second photo has no thumbnail address.
const char* kTwoPhotos =
    R"([{"photoId":11,"photoName":"sea","photoURL":"http://x/11.jpg","mobilethumburl":"http://x/11s.jpg"},
        {"photoId":12,"photoName":"hill","photoURL":"http://x/12.jpg"}])";

TEST_F(AlbumTest, OwnStripUploadsAPhotoAndShowsIt) {
    auto card = openCard(0, kTwoPhotos);
    EXPECT_EQ(rows(*card), 3);  // two photos and the add cell
    // With photos to show, the property area begins exactly where the album ends.
    EXPECT_EQ(card->provertyView->frame().origin.y,
              card->photoView->frame().origin.y + card->photoView->frame().size.height);
    // The turned strip covers the album's width, left to right.
    ui::Rect strip = card->photoTableView->convertRectToView(card->photoTableView->bounds(),
                                                             card->photoView.get());
    EXPECT_NEAR(strip.origin.x, 0, 1e-6);
    EXPECT_NEAR(strip.size.width, 430, 1e-6);
    EXPECT_NEAR(strip.size.height, 90, 1e-6);

    answerAddress(addressAnswer());
    // The 64 pixel thumbnail is listed first, but the strip must take the 128 pixel one.
    uploadAnswer = R"({"rc":0,"body":{"fileId":77,"fileUrl":"http://x/77.jpg",
        "thumbUrl":[{"ruxo_photo_64":"http://x/77t.jpg"},{"ruxo_photo_128":"http://x/77s.jpg"}]}})";
    addFromLibrary(*card);
    auto asked = sent(kUploadPhoto);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0]["userId"], 7);
    EXPECT_EQ(asked[0]["token"], "tk7");
    EXPECT_EQ(asked[0]["pictureType"], 2);
    auto picture = received();
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->PixelWidth(), photoupload::kMaxUploadSide);
    EXPECT_EQ(waitForToast(card->view()), plat::Localized("Photo Upload Success"));
    // The new photo goes to the end, with the server's fileId as its photoId.
    EXPECT_EQ(ids(*card), (std::vector<int>{11, 12, 77}));
    auto& added = *card->userInfo->photoList->back();
    EXPECT_EQ(added.photoURL, "http://x/77.jpg");
    EXPECT_EQ(added.mobilethumburl, "http://x/77s.jpg");
    EXPECT_EQ(rows(*card), 4);
    writePicture(card->navigationController()->view(), "accounts_card_album");

    // No 128-pixel thumbnail: the photo comes without one; a failure adds nothing.
    service.ClearRequests();
    // Neither a full address nor a thumbnail is given; the fileId is enough for the photo to be
    // added.
    uploadAnswer = R"({"rc":0,"body":{"fileId":78,"thumbUrl":[]}})";
    addFromLibrary(*card);
    EXPECT_EQ(ids(*card), (std::vector<int>{11, 12, 77, 78}));
    EXPECT_EQ(card->userInfo->photoList->back()->mobilethumburl, std::nullopt);
    clearToasts(card->view());
    uploadAnswer = R"({"rc":9})";
    addFromLibrary(*card);
    EXPECT_EQ(waitForToast(card->view()), "照片上传失败");
    // Four photos and the add cell, the same as before the failed upload.
    EXPECT_EQ(rows(*card), 5);
}

TEST_F(AlbumTest, DeleteRemovesThePhotoFromTheStrip) {
    auto card = openCard(0, kTwoPhotos);
    auto deleteRow = [&](int row) {
        // Each deletion waits for a toast afterwards, so one left from the deletion before must
        // not be on screen.
        clearToasts(card->view());
        ui::Button* b = cellButton(*card, row);
        ASSERT_NE(b, nullptr);
        tap(b);
        ASSERT_TRUE(card->photoSheet);
        EXPECT_EQ(card->photoSheet->title, "选择操作");
        EXPECT_EQ(card->photoSheet->buttonTitleAtIndex(0), plat::Localized("Delete Photo"));
        EXPECT_EQ(card->photoSheet->buttonTitleAtIndex(1), plat::Localized("View Photo"));
        card->photoSheet->pressButtonAtIndex(0);
    };
    // A refusal and an unreadable answer are treated alike: the toast reports a failure and both
    // photos stay beside the add cell.
    for (const char* answer : {R"({"TagCode":6})", "oops"}) {
        service.SetEntranceAnswer(kDeletePhoto, {200, answer});
        deleteRow(0);
        EXPECT_EQ(waitForToast(card->view()), "删除照片失败");
        EXPECT_EQ(rows(*card), 3);
    }
    service.SetEntranceAnswer(kDeletePhoto, {200, R"({"TagCode":0})"});
    // Drops the two failed attempts, so the single request expected below is the successful one.
    service.ClearRequests();
    deleteRow(1);
    EXPECT_EQ(waitForToast(card->view()), plat::Localized("Photo Delete Success"));
    auto asked = sent(kDeletePhoto);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0]["userId"], 7);
    // Row 1 is the second photo, whose id is 12; the request must carry the photo's id and not its
    // row.
    EXPECT_EQ(asked[0]["photoId"], 12);
    EXPECT_EQ(asked[0]["token"], "tk7");
    deleteRow(0);
    EXPECT_EQ(waitForToast(card->view()), plat::Localized("Photo Delete Success"));
    EXPECT_EQ(rows(*card), 1);  // only the add cell is left

    service.SetEntranceAnswer(kDeletePhoto, {200, R"({"TagCode":30001005})"});
    // The album is empty by now, so row 0 would be the add cell with its different sheet. A blank
    // photo placed in the list gives that row something to delete.
    card->userInfo->photoList->push_back(std::make_shared<service::PhotoInfo>());
    card->photoTableView->reloadData();
    deleteRow(0);
    ASSERT_TRUE(runUntil([] { return ui::AlertView::topAlert() != nullptr; }));
    EXPECT_EQ(ui::AlertView::topAlert()->tag(), RUXOBaseViewController::kTokenChangedAlertTag);
}

TEST_F(AlbumTest, StrangersPhotosOpenInTheBrowser) {
    auto empty = openCard(42, "[]");
    // A stranger's card has no add cell, so an empty album has no rows at all.
    EXPECT_EQ(rows(*empty), 0);
    // No strip: the property area stays over the album.
    EXPECT_EQ(empty->provertyView->frame().origin.y, empty->photoView->frame().origin.y + 26);
    // The first card has to leave before another can be presented.
    root->dismissViewControllerAnimated(false);

    auto card = openCard(42, kTwoPhotos);
    EXPECT_EQ(rows(*card), 2);
    tap(cellButton(*card, 1));
    // Another user's photo cannot be deleted, so the tap skips the sheet and opens the browser
    // directly.
    EXPECT_EQ(card->photoSheet, nullptr);
    auto* browser =
        dynamic_cast<ui::PhotoBrowser*>(card->navigationController()->topViewController());
    ASSERT_NE(browser, nullptr);
    // The index counts from 0 and the title from 1, so the second of two photos is index 1 and "2
    // / 2".
    EXPECT_EQ(browser->currentPageIndex(), 1);
    EXPECT_EQ(browser->title(), "2 / 2");
    EXPECT_EQ(browser->captionLabel()->text(), "hill");
    EXPECT_FALSE(browser->actionButton()->isHidden());
    tap(browser->previousButton());
    EXPECT_EQ(browser->captionLabel()->text(), "sea");
}

// The card closed (its close button, the back key) while the photo library is
// open from its album: the library leaves with the card, and no pick reaches
// the card that leaves.
TEST_F(AlbumTest, ClosingTheCardTakesThePhotoLibraryWithIt) {
    auto card = openCard(0, kTwoPhotos);
    tap(cellButton(*card, rows(*card) - 1));
    card->photoSheet->pressButtonAtIndex(0);
    // A reference of the test's own keeps the picker alive, so its view can still be examined
    // after the card has gone.
    auto picker = card->photoPick.picker;
    ASSERT_TRUE(picker);
    // The positions taken below are valid only once the library has stopped moving.
    ASSERT_TRUE(settleTransitions());
    ASSERT_EQ(picker->view()->window(), window.get());
    // The first thumbnail, where a finger would touch it.
    std::function<ui::View*(ui::View*)> firstThumb = [&](ui::View* v) -> ui::View* {
        // Searches depth first for a button other than the cancel button.
        for (auto& s : v->subviews()) {
            if (dynamic_cast<ui::Button*>(s.get()) && s.get() != picker->cancelButton())
                return s.get();
            if (ui::View* t = firstThumb(s.get())) return t;
        }
        return nullptr;
    };
    ui::View* thumb = firstThumb(picker->view());
    ASSERT_TRUE(thumb);
    const ui::Point at = thumb->convertPointToView(thumb->bounds().Center(), nullptr);
    // Proves that a touch at this point reaches the thumbnail while the library is open; without
    // that, the checks after closing would show nothing.
    ASSERT_EQ(window->hitTest(at), thumb);

    auto* dialog = dynamic_cast<DialogNavigationController*>(card->navigationController());
    ASSERT_TRUE(dialog);
    dialog->onCloseDialog(nullptr);
    // Tested before the transitions settle, because the library must stop taking touches from the
    // moment the card is closed.
    ui::View* hit = window->hitTest(at);
    EXPECT_TRUE(!hit || !hit->isDescendantOfView(picker->view())) << "the library takes no touch";
    // A full tap during the closing animation, at the place where it would have picked the photo a
    // moment earlier.
    window->sendTouch(at, ui::TouchPhase::Began);
    window->sendTouch(at, ui::TouchPhase::Ended);
    ASSERT_TRUE(settleTransitions());
    EXPECT_EQ(picker->view()->window(), nullptr);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_TRUE(sent(kUploadPhoto).empty());
}

// The add sheet answered by a finger through the window: "ChoosePhoto" opens
// the library; "TakePhoto" without a camera or a touch outside the sheet (its
// cancel: the cancel button is not drawn) opens nothing.
TEST_F(AlbumTest, TheAddSheetAnsweredByATapOpensThePicker) {
    struct Case {
        const char* name;
        // A function and not a fixed point, because the place of a button is known only once the
        // sheet has been laid out.
        std::function<ui::Point(ui::ActionSheet&)> at;
        bool opens;
    };
    auto button = [](int i) {
        // The index is captured by value, since the returned function outlives this call.
        return [i](ui::ActionSheet& s) {
            return s.convertPointToView(s.buttonRect(i).Center(), nullptr);
        };
    };
    const std::vector<Case> cases = {
        {"ChoosePhoto", button(0), true},
        {"TakePhoto", button(1), false},
        {"outside",
         [](ui::ActionSheet&) {
             // A point near the window's top left corner, away from the sheet.
             return ui::Point{3, 3};
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto card = openCard(0, "[]");
        // The album is empty, so row 0 is the add cell.
        tap(cellButton(*card, 0));
        ASSERT_TRUE(card->photoSheet);
        // The sheet has to come to rest before its buttons are located, or the touch would miss
        // them.
        ASSERT_TRUE(settleTransitions());
        const ui::Point at = c.at(*card->photoSheet);
        window->sendTouch(at, ui::TouchPhase::Began);
        window->sendTouch(at, ui::TouchPhase::Ended);
        ASSERT_TRUE(settleTransitions());
        // The card still holds the sheet after it is answered, so this asks whether it is shown
        // and not whether it exists.
        EXPECT_FALSE(card->photoSheet->isOnScreen());
        EXPECT_EQ(card->photoPick._popover != nullptr, c.opens);
        if (c.opens) {
            ASSERT_TRUE(card->photoPick.picker);
            // A popover alone is not enough: the picker inside it must really be in the window.
            EXPECT_EQ(card->photoPick.picker->view()->window(), window.get());
        }
        auto* dialog = dynamic_cast<DialogNavigationController*>(card->navigationController());
        ASSERT_TRUE(dialog);
        dialog->onCloseDialog(nullptr);
        ASSERT_TRUE(settleTransitions());
        // Clears any sheet still listed, so that the next round begins without one.
        ui::ActionSheet::dismissAllForTesting();
    }
}

TEST_F(AlbumTest, CancellingTheAddSheetOpensNoPicker) {
    auto card = openCard(0, "[]");
    // The single row is the add cell of the empty album.
    EXPECT_EQ(rows(*card), 1);
    tap(cellButton(*card, 0));
    card->photoSheet->pressButtonAtIndex(card->photoSheet->cancelButtonIndex);
    // A new card starts without a picker, so null here shows that cancelling created none.
    EXPECT_EQ(card->photoPick.picker, nullptr);
    EXPECT_EQ(card->photoPick._popover, nullptr);
}

}  // namespace
