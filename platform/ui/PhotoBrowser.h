#pragma once
// A full-screen photo browser: one page per photo (its picture fetched from
// its address, its caption under it), previous and next buttons, the page
// number as title and an action button.

#include <memory>
#include <string>

#include "platform/ui/AlertView.h"
#include "platform/ui/ViewController.h"

namespace ui {

class PhotoBrowser;

struct BrowserPhoto {
    std::string url;
    std::string caption;
};

class PhotoBrowserDataSource {
  public:
    virtual ~PhotoBrowserDataSource() = default;
    virtual int numberOfPhotosInPhotoBrowser(PhotoBrowser*) = 0;
    virtual BrowserPhoto photoBrowserPhotoAtIndex(PhotoBrowser*, int index) = 0;
};

class PhotoBrowser : public ViewController {
  public:
    explicit PhotoBrowser(PhotoBrowserDataSource* dataSource);
    ~PhotoBrowser() override;

    PhotoBrowserDataSource* dataSource = nullptr;  // not owned
    bool wantsFullScreenLayout = true;
    bool displayActionButton = true;

    void setInitialPageIndex(int index) { page_ = index; }
    int currentPageIndex() const { return page_; }
    void showPage(int index);
    void reloadData();

    void loadView() override;
    void viewDidLoad() override;

    ImageView* photoView() const { return photo_.get(); }
    Label* captionLabel() const { return caption_.get(); }
    Button* actionButton() const { return action_.get(); }
    Button* previousButton() const { return previous_.get(); }
    Button* nextButton() const { return next_.get(); }
    const std::shared_ptr<ActionSheet>& actionSheet() const { return sheet_; }

  private:
    int count();
    int page_ = 0;
    std::shared_ptr<ImageView> photo_;
    std::shared_ptr<Label> caption_;
    std::shared_ptr<Button> action_, previous_, next_;
    std::shared_ptr<ActionSheet> sheet_;
};

}  // namespace ui
