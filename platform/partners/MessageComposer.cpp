#include "platform/partners/MessageComposer.h"

#include <nlohmann/json.hpp>

#include "platform/foundation/Config.h"

namespace partners {

bool MessageComposeViewController::canSendText() {
    return !plat::Config::Get(kHostSetting).empty();
}

MessageComposeViewController::MessageComposeViewController()
    : ui::ViewController("MessageComposeViewController") {}

void MessageComposeViewController::loadView() {
    auto root = std::make_shared<ui::View>(ui::Rect{0, 0, 540, 400});
    root->setBackgroundColor(ui::Color::White(0.97));
    cancelButton =
        std::make_shared<ui::Button>(ui::Rect{10, 8, 80, 32}, ui::ButtonType::RoundedRect);
    cancelButton->setTitle("取消");
    sendButton =
        std::make_shared<ui::Button>(ui::Rect{450, 8, 80, 32}, ui::ButtonType::RoundedRect);
    sendButton->setTitle("发送");
    recipientsField = std::make_shared<ui::TextField>(ui::Rect{10, 50, 520, 36});
    recipientsField->placeholder = "收件人";
    bodyView = std::make_shared<ui::TextView>(ui::Rect{10, 96, 520, 290});
    bodyView->font = ui::Font::System(16);
    for (auto v :
         std::initializer_list<ui::ViewPtr>{cancelButton, sendButton, recipientsField, bodyView})
        root->addSubview(v);
    setView(root);
}

void MessageComposeViewController::viewDidLoad() {
    setTitle("新信息");
    std::string to;
    for (auto& r : recipients) to += (to.empty() ? "" : ", ") + r;
    recipientsField->setText(to);
    bodyView->setText(body);
    cancelButton->addTarget(
        this, [this](ui::Control*) { onCancel(); }, ui::ControlEventTouchUpInside);
    sendButton->addTarget(
        this, [this](ui::Control*) { onSend(); }, ui::ControlEventTouchUpInside);
}

void MessageComposeViewController::onCancel() {
    if (!sending_) finish(MessageComposeResult::Cancelled);
}

void MessageComposeViewController::onSend() {
    if (sending_) return;
    const std::string host = plat::Config::Get(kHostSetting);
    const std::string text = isViewLoaded() ? bodyView->text() : body;
    if (host.empty() || text.size() > kMaxBodyBytes) {
        finish(MessageComposeResult::Failed);
        return;
    }
    std::vector<std::string> to;
    const std::string field = isViewLoaded() ? recipientsField->text() : std::string();
    for (size_t start = 0; start <= field.size();) {
        size_t end = field.find(',', start);
        if (end == std::string::npos) end = field.size();
        std::string one = field.substr(start, end - start);
        one.erase(0, one.find_first_not_of(' '));
        one.erase(one.find_last_not_of(' ') + 1);
        if (!one.empty()) to.push_back(one);
        start = end + 1;
    }
    plat::HttpRequest request;
    request.method = "POST";
    request.url = host + "/send";
    request.body = nlohmann::json{{"recipients", to}, {"body", text}}.dump();
    request.headers.push_back({"Content-Type", "application/json"});
    sending_ = true;
    sendButton->setEnabled(false);
    exchanges_.Start(request, [this](plat::HttpResponse r) {
        sending_ = false;
        sendButton->setEnabled(true);
        finish(r.ok && r.status == 200 ? MessageComposeResult::Sent : MessageComposeResult::Failed);
    });
}

void MessageComposeViewController::finish(MessageComposeResult result) {
    if (messageComposeDelegate)
        messageComposeDelegate->messageComposeViewControllerDidFinishWithResult(this, result);
}

}  // namespace partners
