#pragma once
// Containers of the room's interface files with a translucent white frame
// drawn 4 points beyond their bounds; the web view form also lightens its
// page area (the subview tagged 555). Each acts once, when built.

#include "platform/ui/View.h"

namespace room {

class WhiteAlphaBgImageView : public ui::View {
  public:
    using ui::View::View;
    virtual void awakeFromNib();
    static constexpr int kFrameOutset = 4;
};

class WhiteAlphaBgWebView : public WhiteAlphaBgImageView {
  public:
    using WhiteAlphaBgImageView::WhiteAlphaBgImageView;
    void awakeFromNib() override;
    static constexpr int kPageTag = 555;
};

}  // namespace room
