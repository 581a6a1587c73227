/*
 * Shows a page for writing a text message and posts it as JSON to the configured host. loadView
 * builds the controls, viewDidLoad fills them from `recipients` and `body`, and from then on the
 * controls hold what will be sent. Cancel and Send both end in finish, which passes one result to
 * the delegate. `sending_` spans the time from the request to its answer and blocks both buttons'
 * actions meanwhile.
 */
#include "platform/partners/MessageComposer.h"

#include <nlohmann/json.hpp>

#include "platform/foundation/Config.h"
#include "platform/ui/Window.h"

namespace partners {

// Tells only that a host is configured, not that it can be reached.
bool MessageComposeViewController::canSendText() {
    return !plat::Config::Get(kHostSetting).empty();
}

MessageComposeViewController::MessageComposeViewController()
    : ui::ViewController("MessageComposeViewController") {}

void MessageComposeViewController::loadView() {
    // A whole-screen page under the status bar: a title bar with Cancel and
    // Send, the captioned recipients line, then the message.
    const ui::Rect screen = ui::Screen::mainScreen().bounds();
    auto root = std::make_shared<ui::View>(screen);
    root->setBackgroundColor(ui::Color::Clear());
    const double top = ui::Screen::kStatusBarHeight, w = screen.Width();
    auto page = std::make_shared<ui::View>(ui::Rect{0, top, w, screen.Height() - top});
    page->setBackgroundColor(ui::Color::White());
    page->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    root->addSubview(page);

    auto bar = std::make_shared<ui::View>(ui::Rect{0, 0, w, 44});
    bar->setBackgroundColor(ui::Color::RGBA8(247, 247, 249));
    auto barLine = std::make_shared<ui::View>(ui::Rect{0, 43, w, 1});
    barLine->setBackgroundColor(ui::Color::RGBA8(200, 200, 206));
    bar->addSubview(barLine);
    // The margin of 100 on each side keeps the title clear of the buttons, which end 88 from
    // either edge.
    titleLabel = std::make_shared<ui::Label>(ui::Rect{100, 0, w - 200, 44});
    titleLabel->setFont(ui::Font::BoldSystem(17));
    titleLabel->setTextAlignment(ui::TextAlignment::Center);
    titleLabel->setText("新信息");
    bar->addSubview(titleLabel);
    const ui::Color action = ui::Color::RGBA8(0, 95, 210);
    cancelButton = std::make_shared<ui::Button>(ui::Rect{8, 6, 80, 32});
    cancelButton->setTitle("取消");
    sendButton = std::make_shared<ui::Button>(ui::Rect{w - 88, 6, 80, 32});
    sendButton->setTitle("发送");
    for (auto* b : {cancelButton.get(), sendButton.get()}) {
        b->setTitleColor(action);
        b->setTitleColor(ui::Color::RGBA8(150, 150, 156), ui::ControlStateDisabled);
        b->titleLabel()->setFont(ui::Font::System(17));
    }
    // Has to follow the loop, which gives both buttons the regular font.
    sendButton->titleLabel()->setFont(ui::Font::BoldSystem(17));
    bar->addSubview(cancelButton);
    bar->addSubview(sendButton);
    page->addSubview(bar);

    recipientsCaption = std::make_shared<ui::Label>(ui::Rect{16, 44, 76, 44});
    recipientsCaption->setText("收件人：");
    recipientsCaption->setFont(ui::Font::System(16));
    recipientsCaption->setTextColor(ui::Color::White(0.4));
    recipientsField = std::make_shared<ui::TextField>(ui::Rect{92, 50, w - 108, 32});
    recipientsField->placeholder = "手机号码，多个以逗号分开";
    recipientsField->font = ui::Font::System(16);
    auto line = std::make_shared<ui::View>(ui::Rect{16, 88, w - 16, 1});
    line->setBackgroundColor(ui::Color::RGBA8(220, 220, 224));
    // The 106 is the top offset of 96 plus a margin of 10 below: on a page 460 high the text view
    // is 354 high and ends at 450.
    bodyView = std::make_shared<ui::TextView>(ui::Rect{10, 96, w - 20, page->bounds().Height() - 106});
    bodyView->font = ui::Font::System(16);
    for (auto v : std::initializer_list<ui::ViewPtr>{recipientsCaption, recipientsField, line, bodyView})
        page->addSubview(v);
    setView(root);
}

// Needs the controls made by loadView. The values are copied once, so changing `recipients` or
// `body` afterwards doesn't alter the page.
void MessageComposeViewController::viewDidLoad() {
    setTitle(titleLabel->text());
    std::string to;
    // Joined with a comma and a space, which onSend splits and trims again: 111 and 222 become
    // "111, 222" and then two entries once more.
    for (auto& r : recipients) to += (to.empty() ? "" : ", ") + r;
    recipientsField->setText(to);
    bodyView->setText(body);
    cancelButton->addTarget(
        this, [this](ui::Control*) { onCancel(); }, ui::ControlEventTouchUpInside);
    sendButton->addTarget(
        this, [this](ui::Control*) { onSend(); }, ui::ControlEventTouchUpInside);
}

// Ignored while a request is running, so that a message on its way isn't reported as cancelled.
void MessageComposeViewController::onCancel() {
    if (!sending_) finish(MessageComposeResult::Cancelled);
}

void MessageComposeViewController::onSend() {
    if (sending_) return;
    const std::string host = plat::Config::Get(kHostSetting);
    // Once the page is loaded, the user's edits take the place of the preset body.
    const std::string text = isViewLoaded() ? bodyView->text() : body;
    // The limit counts bytes, not characters; in UTF-8 a Chinese character usually takes three.
    // Either failure is reported at once, with no request made.
    if (host.empty() || text.size() > kMaxBodyBytes) {
        finish(MessageComposeResult::Failed);
        return;
    }
    std::vector<std::string> to;
    const std::string field = isViewLoaded() ? recipientsField->text() : std::string();
    // `end` is the text's size for the last piece, so `start` then passes the size and the loop
    // ends. An empty field runs once and adds nothing.
    for (size_t start = 0; start <= field.size();) {
        size_t end = field.find(',', start);
        if (end == std::string::npos) end = field.size();
        std::string one = field.substr(start, end - start);
        // For a piece of spaces only, the search gives npos and everything is erased, so ", ,"
        // adds no recipient.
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
    // Set before the request starts, so a second tap on Send returns early and can't post the
    // message twice.
    sending_ = true;
    sendButton->setEnabled(false);
    // The request is dropped together with `exchanges_`, which is why the callback may capture
    // `this`.
    exchanges_.Start(request, [this](plat::HttpResponse r) {
        sending_ = false;
        sendButton->setEnabled(true);
        // Comes last, after the state is reset, because the delegate may release this controller
        // in its callback. Only status 200 counts as sent; a 204 is reported as failed.
        finish(r.ok && r.status == 200 ? MessageComposeResult::Sent : MessageComposeResult::Failed);
    });
}

// Doesn't close the page; without a delegate the result goes nowhere.
void MessageComposeViewController::finish(MessageComposeResult result) {
    if (messageComposeDelegate)
        messageComposeDelegate->messageComposeViewControllerDidFinishWithResult(this, result);
}

}  // namespace partners
