#pragma once
// Decorative containers of the room's interface files: rounded corners, and
// rounded corners with a drawn shadow frame behind the content. Each acts
// once, when its interface file has built it (awakeFromNib).

#include "platform/ui/View.h"

namespace room {

class RoundCornerView : public ui::View {
  public:
    using ui::View::View;
    virtual void awakeFromNib();
};

class RoundCornerViewWithShadow : public RoundCornerView {
  public:
    using RoundCornerView::RoundCornerView;
    void awakeFromNib() override;
    static constexpr int kShadowOutset = 6;
};

}  // namespace room
