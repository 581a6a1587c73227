#pragma once
// The progress overlay: covers its parent, shows a rounded box with an
// activity indicator, progress, a custom view or text only, and two labels.
// It can leave a rectangle open to touches and close itself on a tap.

#include "platform/ui/Controls.h"

namespace ui {

class ProgressHUD : public View {
  public:
    enum class Mode {
        Indeterminate = 0,
        Determinate = 1,
        AnnularDeterminate = 2,
        CustomView = 3,
        Text = 4
    };

    // Framed at the parent's bounds (not yet added).
    explicit ProgressHUD(View* parent);
    ~ProgressHUD() override;

    Mode mode = Mode::Indeterminate;
    std::string labelText, detailsLabelText;
    Font labelFont = Font::BoldSystem(16), detailsLabelFont = Font::BoldSystem(12);
    double xOffset = 0, yOffset = 0, margin = 20, opacity = 0.8;
    Size minSize{0, 0};
    bool removeFromSuperViewOnHide = false;
    bool dimBackground = false;
    ViewPtr customView;
    double progress = 0;
    std::function<void(ProgressHUD*)> hudWasHidden;

    // Pass-through rectangle and tap-to-close (in the overlay's coordinates).
    bool bClipTopLeftButton = false;
    Rect rctTopLeft;
    bool bClickOutSideToClose = false;

    void show(bool animated);
    void hide(bool animated);
    void hideAfterDelay(bool animated, double delay);
    // Runs work on a background queue, showing the overlay until it ends.
    void showWhileExecuting(std::function<void()> work, bool animated);
    bool isShowing() const { return showing_; }
    // The box the texts are drawn in, in the overlay's coordinates.
    Rect boxRect() const;

    View* hitTest(Point p) override;
    void touchesBegan(const TouchSet& t) override;
    void touchesEnded(const TouchSet&) override {}
    void layoutSubviews() override;
    void drawRect(gfx::BitmapContext& ctx, const Rect& rect) override;

  private:
    void done();
    bool showing_ = false;
    unsigned generation_ = 0;
};

}  // namespace ui
