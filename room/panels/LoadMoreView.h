#pragma once
// The audience list's footer: a spinner and "Loading..." while the next page
// is asked for.

#include "platform/ui/Controls.h"

namespace room {

class LoadMoreView : public ui::View {
  public:
    explicit LoadMoreView(const ui::Rect& frame);
    void showLoadingView(bool show);
    bool isShowingLoading() const { return !_labelLoadMore->isHidden(); }

  private:
    std::shared_ptr<ui::ActivityIndicatorView> _activityLMView;
    std::shared_ptr<ui::Label> _labelLoadMore;
};

}  // namespace room
