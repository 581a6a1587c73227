#pragma once
// The plain GIF player: the gift's GIF in an animated image view over the
// gift area, for the GIF's length, without the engine.

#include "gift/GiftAnimView.h"

class GiftGifAnimView : public GiftAnimView {
  public:
    using GiftAnimView::GiftAnimView;
    static constexpr int kViewTag = 77777;

    GiftAnimResult runAnimSync() override;
    void onOrientationRotate() override;
};
