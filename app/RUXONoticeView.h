#pragma once
// An in-view notice dialog: a framed white panel with a title, the caller's
// content view and up to two buttons, over a dimmed area that counts as
// cancel when touched.

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Controls.h"

class RUXONoticeView;

class RUXONoticeViewDelegate {
  public:
    virtual ~RUXONoticeViewDelegate() = default;
    virtual void clickedCancelButton(RUXONoticeView* notice) = 0;
    virtual void clickedConfirmButton(RUXONoticeView* notice) = 0;
    // Optional: answers false when the delegate does not answer it.
    virtual bool clickedCancelButtonByOutContentView(RUXONoticeView*) { return false; }
};

class RUXONoticeView : public ui::View {
  public:
    // Tag of the panel's own background image, hidden once the frame image loads.
    static constexpr int kPanelBackgroundTag = 1001;

    // The notice as its interface file lays it out (title on top, cancel and
    // confirm buttons at the bottom of the panel).
    static std::shared_ptr<RUXONoticeView> loadFromNib();
    RUXONoticeView();

    std::shared_ptr<ui::View> noticeView;
    std::shared_ptr<ui::Label> titleLabel;
    std::shared_ptr<ui::Button> cancelButton, confirmButton;
    std::shared_ptr<ui::View> contentView;
    ui::View* superView = nullptr;  // not owned
    int noticeMode = 0;
    RUXONoticeViewDelegate* delegate = nullptr;  // not owned

    void setSuperViewTitleContentView(ui::View* parent, const std::optional<std::string>& title,
                                      const std::shared_ptr<ui::View>& content,
                                      const std::optional<std::string>& cancelButtonTitle,
                                      const std::optional<std::string>& confirmButtonTitle,
                                      int mode, RUXONoticeViewDelegate* delegate);
    void showNoticeView();
    void dismissNoticeView();
    void onCancelButtonClicked(ui::Control* sender);
    void onConfirmButtonClicked(ui::Control* sender);
    void touchesBegan(const ui::TouchSet& touches) override;
    // A touch on the dimmed area around the panel: cancel.
    void touchOutside();
};
