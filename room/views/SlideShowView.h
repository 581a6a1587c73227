#pragma once
// The performer's album shown in the video area while there is no video:
// each picture fades in over the last and drifts and zooms from a random
// corner for the pause between pictures, in turn, round and round, for as
// long as the view stays in a superview.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Controls.h"

namespace room {

class SlideShowView : public ui::View {
  public:
    explicit SlideShowView(const ui::Rect& frame);
    ~SlideShowView() override;

    int timeTransition = 0;  // whole seconds between two pictures
    // Chooses the corner, movement and zoom (0 to 3); tests fix it.
    std::function<int()> randomCorner;

    void animateWithURLsTransitionDuration(std::vector<std::string> urls, double seconds);
    // Shows one picture; skips a picture without size.
    void _animate(const gfx::ImagePtr& picture);

    // The scale of a w x h picture shown in a W x H view.
    static double ScaleFor(double w, double h, double W, double H);
    // For corner r and the shown size: the picture's place in its holder,
    // the movement and the zoom.
    struct Motion {
        ui::Point corner, movement;
        double zoom = 1;
    };
    static Motion MotionFor(int r, double shownW, double shownH, double W, double H);

    size_t picturesShown() const { return shown_; }

  private:
    void step();
    std::vector<std::string> urls_;
    size_t index_ = 0, shown_ = 0;
    plat::RunLoop::TimerId timer_ = 0;
    bool loading_ = false;
};

}  // namespace room
