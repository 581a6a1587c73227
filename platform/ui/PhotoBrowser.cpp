/*
 * Shows one photo at a time from a data source that is asked again for the count and the photo on
 * each page change. Each move goes through showPage: the two arrow buttons call it with a
 * neighbouring index, and reloadData calls it with the current one. loadView builds the controls,
 * then viewDidLoad fills them, so a page set beforehand appears once the view exists.
 */
#include "platform/ui/PhotoBrowser.h"

#include <algorithm>

#include "platform/ui/RemoteImage.h"

namespace ui {

PhotoBrowser::PhotoBrowser(PhotoBrowserDataSource* source)
    : ViewController("PhotoBrowser"), dataSource(source) {}

PhotoBrowser::~PhotoBrowser() {
    // Null when loadView never ran.
    if (photo_) CancelRemoteImage(photo_.get());
}

int PhotoBrowser::count() {
    return dataSource ? std::max(0, dataSource->numberOfPhotosInPhotoBrowser(this)) : 0;
}

void PhotoBrowser::loadView() {
    auto root = std::make_shared<View>(Rect{0, 0, 540, 576});
    root->setBackgroundColor(Color::Black());
    photo_ = std::make_shared<ImageView>(Rect{0, 0, 540, 500});
    photo_->setContentMode(ContentMode::ScaleAspectFit);
    caption_ = std::make_shared<Label>(Rect{10, 500, 520, 30});
    caption_->setTextColor(Color::White());
    caption_->setTextAlignment(TextAlignment::Center);
    auto bar = [&](double x, const std::string& title) {
        auto b = std::make_shared<Button>(Rect{x, 532, 120, 40});
        b->setTitle(title);
        b->setTitleColor(Color::White());
        root->addSubview(b);
        return b;
    };
    previous_ = bar(10, "‹");
    next_ = bar(140, "›");
    action_ = bar(410, "…");
    previous_->addTarget(
        this, [this](Control*) { showPage(page_ - 1); }, ControlEventTouchUpInside);
    next_->addTarget(
        this, [this](Control*) { showPage(page_ + 1); }, ControlEventTouchUpInside);
    action_->addTarget(
        this,
        [this](Control*) {
            // With no data source count() is 0, so this also guards the dereference below.
            if (page_ >= count()) return;
            sheet_ =
                std::make_shared<ActionSheet>(dataSource->photoBrowserPhotoAtIndex(this, page_).url,
                                              nullptr, "取消", std::nullopt);
            sheet_->showInView(view());
        },
        ControlEventTouchUpInside);
    root->addSubview(photo_);
    root->addSubview(caption_);
    setView(root);
}

void PhotoBrowser::viewDidLoad() {
    action_->setHidden(!displayActionButton);
    reloadData();
}

void PhotoBrowser::reloadData() {
    showPage(page_);
}

void PhotoBrowser::showPage(int index) {
    const int n = count();
    if (n == 0) {
        page_ = 0;
        setTitle("");
        if (photo_) photo_->setImage(nullptr);
        return;
    }
    // Out-of-range requests land on the nearest page: with five photos, index 7 gives page_ 4 and
    // the title "5 / 5".
    page_ = std::clamp(index, 0, n - 1);
    setTitle(std::to_string(page_ + 1) + " / " + std::to_string(n));
    // The controls are still null before loading, so only the page and title are kept; viewDidLoad
    // comes back here for the rest.
    if (!isViewLoaded()) return;
    BrowserPhoto photo = dataSource->photoBrowserPhotoAtIndex(this, page_);
    SetRemoteImage(photo_, photo.url, "");
    caption_->setText(photo.caption);
    previous_->setEnabled(page_ > 0);
    next_->setEnabled(page_ + 1 < n);
}

}  // namespace ui
