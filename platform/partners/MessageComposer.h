#pragma once
// Text-message composer stand-in: a page with the recipients and the body,
// Cancel and Send. "Sending" hands the message to the messaging host (a
// setting, "MessageHost"); a machine without one cannot send texts.

#include <memory>
#include <string>
#include <vector>

#include "platform/partners/Exchanges.h"
#include "platform/ui/Controls.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/ViewController.h"

namespace partners {

enum class MessageComposeResult { Cancelled = 0, Sent = 1, Failed = 2 };

class MessageComposeViewController;

class MessageComposeViewControllerDelegate {
  public:
    virtual ~MessageComposeViewControllerDelegate() = default;
    virtual void messageComposeViewControllerDidFinishWithResult(MessageComposeViewController*,
                                                                 MessageComposeResult) = 0;
};

class MessageComposeViewController : public ui::ViewController {
  public:
    static constexpr const char* kHostSetting = "MessageHost";
    static constexpr size_t kMaxBodyBytes = 4096;

    static bool canSendText();

    MessageComposeViewController();
    MessageComposeViewControllerDelegate* messageComposeDelegate = nullptr;  // not owned
    std::vector<std::string> recipients;
    std::string body;

    std::shared_ptr<ui::Label> titleLabel, recipientsCaption;
    std::shared_ptr<ui::TextField> recipientsField;
    std::shared_ptr<ui::TextView> bodyView;
    std::shared_ptr<ui::Button> cancelButton, sendButton;

    void loadView() override;
    void viewDidLoad() override;
    void onCancel();
    void onSend();

  private:
    void finish(MessageComposeResult result);
    Exchanges exchanges_;
    bool sending_ = false;
};

}  // namespace partners
