#pragma once
// One cell of the gift panel: the gift's icon, name and price, a highlight
// when chosen; inert until its icon is there.

#include <memory>

#include "platform/ui/Controls.h"
#include "service/GiftInfo.h"

namespace room {

class GiftButton : public ui::Button {
  public:
    using ui::Button::Button;
    std::shared_ptr<service::GiftInfo> info;  // none until the icon is available
    int lock = 0;                             // 0 free for the user, else the gift's exclusive kind
    void drawRect(gfx::BitmapContext& ctx, const ui::Rect& rect) override;
    // Draws more than the button it calls: its own state is not in the button's signature.
    std::uint64_t contentSignature() const override { return kUnknownContent; }
};

}  // namespace room
