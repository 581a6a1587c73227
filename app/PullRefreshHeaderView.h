#pragma once
// The pull-down refresh header above a table: it follows the table's scroll
// and drag events, says whether letting go will refresh, starts the refresh
// past 65 points and holds the table 60 points down until loading ends.

#include <memory>
#include <string>

#include "platform/ui/Controls.h"
#include "platform/ui/ScrollView.h"

class PullRefreshHeaderDelegate {
  public:
    virtual ~PullRefreshHeaderDelegate() = default;
    virtual void pullRefreshHeaderDidTriggerRefresh() = 0;
    virtual bool pullRefreshHeaderIsLoading() = 0;
    // Seconds since 1970 of the last update.
    virtual double pullRefreshHeaderLastUpdated() = 0;
};

class PullRefreshHeaderView : public ui::View {
  public:
    enum class State { Normal, Pulling, Loading };
    static constexpr double kTriggerDistance = 65, kHoldDistance = 60;
    // The header's height: what the table holds in view while loading.
    static constexpr double kHeight = 60;
    static constexpr const char* kLastUpdatedKey = "PullRefreshHeader_LastRefresh";

    // `frame` lies above the table's content (its bottom at the content's top).
    explicit PullRefreshHeaderView(const ui::Rect& frame);

    PullRefreshHeaderDelegate* delegate = nullptr;  // not owned
    std::shared_ptr<ui::Label> statusLabel, lastUpdatedLabel;
    std::shared_ptr<ui::ImageView> arrowImage;
    std::shared_ptr<ui::ActivityIndicatorView> activityView;

    State state() const { return state_; }
    void refreshLastUpdatedDate();
    void scrollViewDidScroll(ui::ScrollView* scrollView);
    void scrollViewDidEndDragging(ui::ScrollView* scrollView);
    void scrollViewDataSourceDidFinishedLoading(ui::ScrollView* scrollView);

    // "yyyy-MM-dd hh:mm:ss" in local time (hours 01 to 12).
    static std::string FormatDate(double secondsSince1970);

  private:
    void setState(State s);
    State state_ = State::Normal;
};
