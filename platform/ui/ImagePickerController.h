#pragma once
// The picture picker. This machine has no camera; its photo library is the
// folder named by the setting "PhotoLibrary": the PNG, JPEG and GIF files
// there, in name order, shown as a grid of thumbnails.

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/ViewController.h"

namespace ui {

enum class ImagePickerSourceType { PhotoLibrary = 0, Camera = 1, SavedPhotosAlbum = 2 };

inline constexpr const char* kMediaTypeImage = "public.image";

// What a pick hands over: the picture as decoded (orientation kept) and, when
// the user edited it, the edited one.
struct PickedMediaInfo {
    std::string mediaType;
    gfx::ImagePtr originalImage;
    gfx::ImagePtr editedImage;
};

class ImagePickerController;

class ImagePickerControllerDelegate {
  public:
    virtual ~ImagePickerControllerDelegate() = default;
    virtual void imagePickerControllerDidFinishPickingMediaWithInfo(ImagePickerController*,
                                                                    const PickedMediaInfo&) {}
    virtual void imagePickerControllerDidCancel(ImagePickerController*) {}
};

class ImagePickerController : public ViewController {
  public:
    static constexpr int kMaxLibraryPhotos = 200;
    static constexpr double kThumbSide = 72;

    ImagePickerController();
    static bool isSourceTypeAvailable(ImagePickerSourceType type);
    // The library's files (full paths), in name order, at most kMaxLibraryPhotos.
    static std::vector<std::string> libraryPhotoPaths();

    ImagePickerSourceType sourceType = ImagePickerSourceType::PhotoLibrary;
    std::vector<std::string> mediaTypes{kMediaTypeImage};
    ImagePickerControllerDelegate* delegate = nullptr;  // not owned

    void loadView() override;
    const std::vector<std::string>& photoPaths() const { return paths_; }
    // As a tap on the thumbnail: decodes the file and hands it to the
    // delegate; a file that does not decode leaves the picker open (false).
    bool pickPhotoAtIndex(int index);
    void cancel();
    Button* cancelButton() const { return cancel_.get(); }

  private:
    std::vector<std::string> paths_;
    std::shared_ptr<Button> cancel_;
};

}  // namespace ui
