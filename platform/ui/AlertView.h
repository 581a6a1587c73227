#pragma once
// Alerts and action sheets. A shown one is kept in a list of visible ones
// (tests find it there and press a button by index) and drawn over the key
// window. A cancel button, when given, has index 0; other buttons follow.

#include <optional>

#include "platform/ui/TextInput.h"

namespace ui {

class AlertView;

class AlertViewDelegate {
  public:
    virtual ~AlertViewDelegate() = default;
    virtual void alertViewClickedButtonAtIndex(AlertView*, int /*index*/) {}
    virtual void alertViewCancel(AlertView*) {}
    virtual void willPresentAlertView(AlertView*) {}
    virtual void didPresentAlertView(AlertView*) {}
    virtual void alertViewWillDismissWithButtonIndex(AlertView*, int) {}
    virtual void alertViewDidDismissWithButtonIndex(AlertView*, int) {}
};

class AlertView : public View {
  public:
    enum class Style {
        Default = 0,
        SecureTextInput = 1,
        PlainTextInput = 2,
        LoginAndPasswordInput = 3
    };

    AlertView(std::string title, std::string message, AlertViewDelegate* delegate,
              std::optional<std::string> cancelButtonTitle,
              std::vector<std::string> otherButtonTitles = {});

    std::string title, message;
    AlertViewDelegate* delegate = nullptr;  // not owned
    Style alertViewStyle() const { return style_; }
    void setAlertViewStyle(Style s);
    TextField* textFieldAtIndex(int i) const;

    int addButtonWithTitle(const std::string& title);
    std::string buttonTitleAtIndex(int i) const;
    int numberOfButtons() const { return int(buttons_.size()); }
    int cancelButtonIndex = -1;
    int firstOtherButtonIndex() const;
    bool isVisible() const { return visible_; }

    void show();
    // Closes without a click (willDismiss / didDismiss only).
    void dismissWithClickedButtonIndex(int index, bool animated);
    // A tap on a button: clicked, then dismissed.
    void pressButtonAtIndex(int index);

    static std::vector<std::shared_ptr<AlertView>> visibleAlerts();
    static std::shared_ptr<AlertView> topAlert();
    static void dismissAllForTesting();

    void layoutSubviews() override;
    void drawRect(gfx::BitmapContext& ctx, const Rect& rect) override;

  private:
    void rebuildButtons();
    std::vector<std::string> buttons_;
    std::vector<std::shared_ptr<Button>> buttonViews_;
    std::vector<std::shared_ptr<TextField>> fields_;
    Style style_ = Style::Default;
    bool visible_ = false;
    // The window holds the cover and the cover holds the alert; the alert
    // only points back, so an alert still up when its window goes (at the
    // program's end) goes with them instead of keeping its cover alive.
    std::weak_ptr<View> cover_;
};

class ActionSheet;

class ActionSheetDelegate {
  public:
    virtual ~ActionSheetDelegate() = default;
    virtual void actionSheetClickedButtonAtIndex(ActionSheet*, int) {}
    virtual void actionSheetCancel(ActionSheet*) {}
    virtual void actionSheetDidDismissWithButtonIndex(ActionSheet*, int) {}
};

class ActionSheet : public View {
  public:
    ActionSheet(std::string title, ActionSheetDelegate* delegate,
                std::optional<std::string> cancelButtonTitle,
                std::optional<std::string> destructiveButtonTitle,
                std::vector<std::string> otherButtonTitles = {});
    std::string title;
    ActionSheetDelegate* delegate = nullptr;  // not owned
    int addButtonWithTitle(const std::string& title);
    std::string buttonTitleAtIndex(int i) const;
    int numberOfButtons() const { return int(buttons_.size()); }
    int cancelButtonIndex = -1, destructiveButtonIndex = -1;
    int firstOtherButtonIndex() const;
    bool isVisible() const { return visible_; }

    void showInView(View* view);
    void showFromRect(const Rect& r, View* view, bool animated);
    void dismissWithClickedButtonIndex(int index, bool animated);
    void pressButtonAtIndex(int index);

    static std::vector<std::shared_ptr<ActionSheet>> visibleSheets();
    static void dismissAllForTesting();

    void drawRect(gfx::BitmapContext& ctx, const Rect& rect) override;

  private:
    std::vector<std::string> buttons_;
    bool visible_ = false;
};

}  // namespace ui
