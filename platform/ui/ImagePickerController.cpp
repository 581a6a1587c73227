/*
 * Shows the pictures of the configured folder as a scrolling grid and reports a pick or a cancel
 * to the delegate. Loading the view fixes the list of paths, and each thumbnail carries its index
 * into that list as its tag. A tap sends that index back, and the file is decoded afresh for the
 * delegate. Neither a pick nor a cancel closes the screen here.
 */
#include "platform/ui/ImagePickerController.h"

#include <algorithm>
#include <filesystem>

#include "platform/foundation/Config.h"
#include "platform/ui/ScrollView.h"

namespace ui {

namespace {

// Goes by the extension alone, in any case (".JPG" passes), so a file accepted here may still fail
// to decode later.
bool IsPictureFile(const std::filesystem::path& p) {
    std::string ext = p.extension().string();
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char can hold.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return ext == ".png" || ext == ".jpg" || ext == ".jpeg" || ext == ".gif";
}

}  // namespace

ImagePickerController::ImagePickerController() : ViewController("UIImagePickerController") {}

// Any type but Camera gets the same answer; with the error code, a missing folder gives false
// instead of throwing.
bool ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType type) {
    if (type == ImagePickerSourceType::Camera) return false;
    std::error_code ec;
    const std::string folder = plat::Config::Get("PhotoLibrary");
    return !folder.empty() && std::filesystem::is_directory(folder, ec);
}

std::vector<std::string> ImagePickerController::libraryPhotoPaths() {
    std::vector<std::string> out;
    const std::string folder = plat::Config::Get("PhotoLibrary");
    if (folder.empty()) return out;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        if (it->is_regular_file(ec) && IsPictureFile(it->path())) out.push_back(it->path());
    }
    // Directory order is unspecified, so sorting comes before the cut: the first 200 names are
    // kept, not whichever 200 were met first.
    std::sort(out.begin(), out.end());
    if (out.size() > size_t(kMaxLibraryPhotos)) out.resize(kMaxLibraryPhotos);
    return out;
}

void ImagePickerController::loadView() {
    if (sourceType != ImagePickerSourceType::Camera) paths_ = libraryPhotoPaths();
    auto root = std::make_shared<View>(Rect{0, 0, 320, 480});
    root->setBackgroundColor(Color::White());
    auto title = std::make_shared<Label>(Rect{0, 0, 320, 44});
    title->setText("照片");
    title->setTextAlignment(TextAlignment::Center);
    title->setFont(Font::BoldSystem(17));
    root->addSubview(title);
    cancel_ = std::make_shared<Button>(Rect{240, 4, 72, 36});
    cancel_->setTitle("取消");
    cancel_->setTitleColor(Color::RGBA8(0, 95, 210));
    cancel_->addTarget(
        this, [this](Control*) { cancel(); }, ControlEventTouchUpInside);
    root->addSubview(cancel_);
    auto grid = std::make_shared<ScrollView>(Rect{0, 44, 320, 436});
    const double pitch = kThumbSide + 6;
    for (size_t i = 0; i < paths_.size(); ++i) {
        // Four columns, 78 apart: index 5 is column 1, row 1, at (84, 84).
        auto thumb = std::make_shared<Button>(
            Rect{6 + (i % 4) * pitch, 6 + (i / 4) * pitch, kThumbSide, kThumbSide});
        auto picture = gfx::Image::FromFile(paths_[i]);
        if (picture && picture->Orientation() != gfx::ImageOrientation::Up)
            picture = picture->Upright();
        auto shown = std::make_shared<ImageView>(Rect{0, 0, kThumbSide, kThumbSide});
        // The picture is null for a file that did not decode; its button stays, and tapping it
        // hands nothing over.
        shown->setImage(picture);
        shown->setContentMode(ContentMode::ScaleAspectFill);
        // Touches must pass through the picture to the button beneath it.
        shown->setUserInteractionEnabled(false);
        thumb->addSubview(shown);
        thumb->setClipsToBounds(true);
        thumb->setTag(int(i));
        thumb->addTarget(
            this, [this](Control* c) { pickPhotoAtIndex(c->tag()); }, ControlEventTouchUpInside);
        grid->addSubview(thumb);
    }
    // Rows are rounded up: 5 pictures make 2 rows, 168 high.
    grid->setContentSize({320, 12 + ((paths_.size() + 3) / 4) * pitch});
    root->addSubview(grid);
    setView(root);
}

bool ImagePickerController::pickPhotoAtIndex(int index) {
    view();
    if (index < 0 || size_t(index) >= paths_.size()) return false;
    auto picture = gfx::Image::FromFile(paths_[index]);
    if (!picture) return false;
    if (delegate)
        delegate->imagePickerControllerDidFinishPickingMediaWithInfo(
            this, PickedMediaInfo{kMediaTypeImage, picture, nullptr});
    return true;
}

void ImagePickerController::cancel() {
    if (delegate) delegate->imagePickerControllerDidCancel(this);
}

}  // namespace ui
