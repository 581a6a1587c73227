/*
 * Splits views into those that take part in target-action, which derive from Control, and plain
 * ones that only show something. Control owns the target list and the state flags; subclasses
 * follow them by overriding stateChanged, as Button does, or a touch handler, as PageControl does.
 * Many setters and all public fields here merely store a value, while Button's title, colour,
 * image and inset setters also update or request layout.
 */
#pragma once
// Controls with target-action and the small views: labels, buttons with
// per-state titles and images, image views, activity indicators, progress
// bars and page controls.

#include <map>
#include <optional>

#include "platform/ui/View.h"

namespace ui {

// Events are bit masks throughout, so one registration can cover several events and one send can
// carry several.
class Control : public View {
  public:
    using Action = std::function<void(Control* sender)>;
    // Button's layout has no case for Fill on either axis, so it places the content as for Center.
    enum class HorizontalAlignment { Center, Left, Right, Fill };
    enum class VerticalAlignment { Center, Top, Bottom, Fill };

    using View::View;

    // `target` identifies the receiver for removeTarget (may be nullptr).
    void addTarget(const void* target, Action action, unsigned events);
    // nullptr removes every target of the events.
    void removeTarget(const void* target, unsigned events = ControlEventAllEvents);
    // An entry runs once per call, however many of its bits match.
    void sendActionsForControlEvents(unsigned events);
    size_t targetCount(unsigned events = ControlEventAllEvents) const;
    bool hasTarget(const void* target, unsigned events = ControlEventAllEvents) const;

    bool isEnabled() const { return enabled_; }
    // An override of one of these setters has to call the base version, which stores the flag and
    // triggers stateChanged.
    virtual void setEnabled(bool e);
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool s);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool h);
    unsigned state() const;
    // True from the first touch until it ends or is cancelled, even while the finger is dragged
    // outside.
    bool isTracking() const { return tracking_; }

    // Plain fields that Button reads during layout. Assigning one does not request a layout, so
    // call setNeedsLayout afterwards.
    HorizontalAlignment contentHorizontalAlignment = HorizontalAlignment::Center;
    VerticalAlignment contentVerticalAlignment = VerticalAlignment::Center;

    View* hitTest(Point p) override;
    void touchesBegan(const TouchSet& t) override;
    void touchesMoved(const TouchSet& t) override;
    void touchesEnded(const TouchSet& t) override;
    void touchesCancelled(const TouchSet& t) override;

  protected:
    // Called after the flag has been stored, so state() already gives the new value inside an
    // override.
    virtual void stateChanged() {}

  private:
    struct Target {
        // Compared by address and never dereferenced.
        const void* target;
        Action action;
        // Never 0 in a stored entry: addTarget refuses an empty mask and removeTarget erases
        // entries that reach one.
        unsigned events;
    };
    // Actions run in the order of registration.
    std::vector<Target> targets_;
    bool enabled_ = true, selected_ = false, highlighted_ = false, tracking_ = false;
    // Whether the last touch point seen was within the control; meaningful only while tracking_ is
    // true.
    bool inside_ = false;
};

// Enabled and highlighted only affect the text colour here; they are separate from the flags of
// Control, and a Button does not pass its own on to its title label.
class Label : public View {
  public:
    Label();
    explicit Label(const Rect& frame);

    const std::string& text() const { return text_; }
    void setText(const std::string& t);
    const Font& font() const { return font_; }
    void setFont(const Font& f);
    const Color& textColor() const { return textColor_; }
    // Unlike setText and setFont, this and the setters below do not call setNeedsDisplay; the
    // change shows up in contentSignature.
    void setTextColor(const Color& c) { textColor_ = c; }
    const Color& highlightedTextColor() const { return highlightedTextColor_; }
    void setHighlightedTextColor(const Color& c) { highlightedTextColor_ = c; }
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool h) { highlighted_ = h; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool e) { enabled_ = e; }
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment a) { alignment_ = a; }
    LineBreakMode lineBreakMode() const { return lineBreak_; }
    void setLineBreakMode(LineBreakMode m) { lineBreak_ = m; }
    int numberOfLines() const { return lines_; }
    // The value 1 is special: the label is then measured without a width limit, and its line is
    // not cut when the frame is a little too low.
    void setNumberOfLines(int n) { lines_ = n; }
    bool adjustsFontSizeToFitWidth = false;
    double minimumFontSize = 0;
    // Clear means that no shadow is drawn.
    Color shadowColor = Color::Clear();
    // The default puts the shadow one unit above the text.
    Size shadowOffset{0, -1};

    // The size the text takes within the given width (numberOfLines applies).
    Size sizeThatFits(Size s) const override;
    void drawRect(gfx::BitmapContext& ctx, const Rect& rect) override;
    std::uint64_t contentSignature() const override;

  private:
    std::string text_;
    Font font_ = Font::System(17);
    Color textColor_ = Color::Black();
    Color highlightedTextColor_ = Color::Clear();
    bool highlighted_ = false, enabled_ = true;
    TextAlignment alignment_ = TextAlignment::Left;
    LineBreakMode lineBreak_ = LineBreakMode::TruncateTail;
    int lines_ = 1;
};

class ImageView : public View {
  public:
    ImageView();
    explicit ImageView(const Rect& frame);
    // Framed at the image's point size.
    explicit ImageView(ImagePtr image);

    const ImagePtr& image() const { return image_; }
    // Leaves the frame alone; only the constructor taking an image sizes the view to it.
    void setImage(ImagePtr img) { image_ = std::move(img); }
    const ImagePtr& highlightedImage() const { return highlightedImage_; }
    void setHighlightedImage(ImagePtr img) { highlightedImage_ = std::move(img); }
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool h) { highlighted_ = h; }

    std::vector<ImagePtr> animationImages;
    double animationDuration = 0;
    int animationRepeatCount = 0;
    // Does nothing useful without frames, so fill animationImages first; with an empty list the
    // view stays stopped.
    void startAnimating() { animating_ = !animationImages.empty(); }
    void stopAnimating() { animating_ = false; }
    bool isAnimating() const { return animating_; }

    Size sizeThatFits(Size s) const override;
    void drawRect(gfx::BitmapContext& ctx, const Rect& rect) override;
    std::uint64_t contentSignature() const override;

  private:
    ImagePtr image_, highlightedImage_;
    bool highlighted_ = false, animating_ = false;
};

// Where an image of `imageSize` lands in `bounds` under a content mode.
Rect RectForContentMode(ContentMode mode, Size imageSize, const Rect& bounds);

// Only RoundedRect is treated apart, with a dark title and a drawn border; the other values look
// like Custom.
enum class ButtonType {
    Custom = 0,
    RoundedRect = 1,
    DetailDisclosure = 2,
    InfoLight = 3,
    InfoDark = 4,
    ContactAdd = 5
};

class Button : public Control {
  public:
    explicit Button(ButtonType type = ButtonType::Custom);
    explicit Button(const Rect& frame, ButtonType type = ButtonType::Custom);
    static std::shared_ptr<Button> buttonWithType(ButtonType type);
    ButtonType buttonType() const { return type_; }

    // Values by state; a state without its own value shows the normal one.
    void setTitle(std::optional<std::string> title, unsigned state = ControlStateNormal);
    // Gives nullopt both when no entry applies and when the entry that applies was set to no
    // title.
    std::optional<std::string> titleForState(unsigned state) const;
    std::optional<std::string> currentTitle() const;
    void setTitleColor(const Color& c, unsigned state = ControlStateNormal);
    Color titleColorForState(unsigned state) const;
    Color currentTitleColor() const;
    void setImage(ImagePtr img, unsigned state = ControlStateNormal);
    ImagePtr imageForState(unsigned state) const;
    ImagePtr currentImage() const;
    void setBackgroundImage(ImagePtr img, unsigned state = ControlStateNormal);
    ImagePtr backgroundImageForState(unsigned state) const;
    ImagePtr currentBackgroundImage() const;

    // The button owns both subviews, so these pointers must not outlive it. Content belongs in the
    // setters above, because refresh overwrites what is set here; a font set on the label is kept.
    Label* titleLabel() const { return titleLabel_.get(); }
    ImageView* imageView() const { return imageView_.get(); }
    // Changing an inset lays the button out again.
    const EdgeInsets& contentEdgeInsets() const { return contentEdgeInsets_; }
    const EdgeInsets& titleEdgeInsets() const { return titleEdgeInsets_; }
    const EdgeInsets& imageEdgeInsets() const { return imageEdgeInsets_; }
    void setContentEdgeInsets(const EdgeInsets& insets);
    void setTitleEdgeInsets(const EdgeInsets& insets);
    void setImageEdgeInsets(const EdgeInsets& insets);
    bool adjustsImageWhenHighlighted = true;
    bool showsTouchWhenHighlighted = false;

    // Also called directly by refresh, so calling a title, colour or image setter from here would
    // recurse.
    void layoutSubviews() override;
    Size sizeThatFits(Size s) const override;
    void drawRect(gfx::BitmapContext& ctx, const Rect& rect) override;
    std::uint64_t contentSignature() const override;

  protected:
    void stateChanged() override;

  private:
    template <typename T>
    static std::optional<T> lookup(const std::map<unsigned, T>& m, unsigned state);
    void refresh();
    ButtonType type_;
    std::map<unsigned, std::optional<std::string>> titles_;
    std::map<unsigned, Color> titleColors_;
    std::map<unsigned, ImagePtr> images_, backgrounds_;
    std::shared_ptr<Label> titleLabel_;
    std::shared_ptr<ImageView> imageView_;
    EdgeInsets contentEdgeInsets_, titleEdgeInsets_, imageEdgeInsets_;
};

class ActivityIndicatorView : public View {
  public:
    enum class Style { WhiteLarge = 0, White = 1, Gray = 2 };
    explicit ActivityIndicatorView(Style style = Style::White);
    // The constructor derives size and colour from the style; assigning it later changes neither.
    Style style;
    Color color = Color::White();
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return animating_; }
    bool hidesWhenStopped() const { return hidesWhenStopped_; }
    void setHidesWhenStopped(bool h);
    void drawRect(gfx::BitmapContext& ctx, const Rect& rect) override;

  private:
    // Together these decide visibility: the view hides when it is not animating and
    // hidesWhenStopped_ is set.
    bool animating_ = false, hidesWhenStopped_ = true;
};

// A horizontal progress bar.
class ProgressBar : public View {
  public:
    enum class Style { Default = 0, Bar = 1 };
    explicit ProgressBar(Style style = Style::Default);
    Style style;
    double progress() const { return progress_; }
    void setProgress(double p, bool animated = false);
    Color progressTintColor = Color::RGBA(0.2, 0.5, 1);
    Color trackTintColor = Color::White(0.85);
    void drawRect(gfx::BitmapContext& ctx, const Rect& rect) override;

  private:
    // Kept within 0 to 1 by setProgress, so drawRect multiplies by it without checking.
    double progress_ = 0;
};

class PageControl : public Control {
  public:
    using Control::Control;
    int numberOfPages() const { return pages_; }
    void setNumberOfPages(int n);
    int currentPage() const { return current_; }
    // Out-of-range pages are clamped. No event is sent from here; ValueChanged comes only from a
    // touch that changes the page.
    void setCurrentPage(int p);
    bool hidesForSinglePage = false;
    Color pageIndicatorTintColor = Color::White(1, 0.3);
    Color currentPageIndicatorTintColor = Color::White();
    // Images for the dots, when set, replace the drawn circles.
    ImagePtr currentDotImage, dotImage;
    void touchesEnded(const TouchSet& t) override;
    void drawRect(gfx::BitmapContext& ctx, const Rect& rect) override;

  private:
    // current_ lies between 0 and pages_ - 1, or is 0 when there are no pages. Both setters
    // restore this.
    int pages_ = 0, current_ = 0;
};

}  // namespace ui
