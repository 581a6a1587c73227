#pragma once
// The promotion strip over the room hall: the current activities' pictures,
// one at a time, stepping every 5 s in an endless loop; a tap opens the
// activity's page in the browser.

#include <memory>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/ScrollView.h"
#include "service/ListRecords.h"

class ActivityView;

class ActivityViewDelegate {
  public:
    virtual ~ActivityViewDelegate() = default;
    virtual void activityViewReadyToShow(ActivityView* view) = 0;
    virtual void activityViewClosed(ActivityView* view) = 0;
};

class ActivityView : public ui::View, public ui::ScrollViewDelegate {
  public:
    static constexpr double kStepInterval = 5;
    // Pictures larger than this are not stored.
    static constexpr size_t kMaxPictureBytes = 4u << 20;

    explicit ActivityView(const ui::Rect& frame = {0, 0, 708, 64});
    ~ActivityView() override;

    std::shared_ptr<ui::ScrollView> scrollView;
    int currentPage = 0;  // what the hidden page control records
    int numberOfPages = 0;
    plat::RunLoop::TimerId timer = 0;
    std::vector<std::shared_ptr<service::ActivityInfo>> activityArray;
    ActivityViewDelegate* delegate = nullptr;  // not owned
    std::shared_ptr<ui::Button> closeButton;

    void getActivityList();
    // The picture file of an activity; makes the folder when missing.
    static std::string getActivityImage(int activityId);
    void setActivityContent();
    void showAcitvityDetail(ui::Control* button);
    void scrollToNextPage();
    void onCloseClicked();

    void scrollViewDidScroll(ui::ScrollView* sv) override;
    void scrollViewWillBeginDragging(ui::ScrollView* sv) override;
    void scrollViewDidEndDraggingWillDecelerate(ui::ScrollView* sv, bool decelerate) override;

  private:
    void startTimer();
    void stopTimer();
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
