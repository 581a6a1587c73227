#pragma once
// The room's page dots: the drawn dots in the room's colours.

#include "platform/ui/Controls.h"

namespace room {

class MyPageControl : public ui::PageControl {
  public:
    explicit MyPageControl(const ui::Rect& frame);
};

}  // namespace room
