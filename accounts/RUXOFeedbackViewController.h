/*
 * Declares the feedback page, which listens to its own text view, and a tablet subclass that adds
 * a button. The subclass changes only how the page is built: its button forwards to the inherited
 * send handler, so checks and request stay in one place.
 */
#pragma once
// The feedback page and its tablet screen with a confirm button.

#include <memory>

#include "app/RUXOBaseViewController.h"
#include "platform/ui/TextInput.h"
#include "service/SystemRequests.h"

class FeedbackViewController : public RUXOBaseViewController, public ui::TextViewDelegate {
  public:
    // The answer code that is handled as a changed login token instead of an ordinary failure.
    static constexpr int kTokenChangedTagCode = 30001005;

    FeedbackViewController();
    ~FeedbackViewController() override;

    std::shared_ptr<ui::TextView> _feedBackTextView;
    std::shared_ptr<ui::Label> placeholder;

    void loadView() override;
    void viewDidLoad() override;
    void textViewDidChange(ui::TextView* textView) override;
    void oPinionBtnPre(ui::Control*);
    void UserFeedbackAnalytic(const service::HttpRequestFeedback& request);
};

class RUXOIPadFeedbackViewController : public FeedbackViewController {
  public:
    std::shared_ptr<ui::Button> btConfirm;
    void loadView() override;
    void viewDidLoad() override;
    void confirmButtonClicked(ui::Control* sender) { oPinionBtnPre(sender); }
};
