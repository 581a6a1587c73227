/*
 * Shows a text box with a Send button and posts what the user typed as feedback. Send checks the
 * text and the network, fills a request from the logged-in user and passes it to the request step,
 * whose answer closes the page, reports a changed token or shows a failure. The tablet variant
 * builds on the same page and adds a second button that takes the same path.
 */
#include "accounts/RUXOFeedbackViewController.h"

#include "accounts/AccountRequest.h"
#include "accounts/RUXOPasswordViewController.h"
#include "app/RUXOIconManager.h"
#include "app/RUXOTools.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "service/LoginUserInfoMgr.h"

namespace {
constexpr const char* kTag = "Feedback";
}

FeedbackViewController::FeedbackViewController()
    : RUXOBaseViewController("FeedbackViewController") {}

// The text view holds a plain pointer to this object and may be held elsewhere too, so the link is
// cut here. The test covers a page whose view was never built.
FeedbackViewController::~FeedbackViewController() {
    if (_feedBackTextView) _feedBackTextView->textDelegate = nullptr;
}

void FeedbackViewController::loadView() {
    auto root = std::make_shared<ui::View>(ui::Rect{0, 0, 540, 620});
    root->setBackgroundColor(ui::Color::White(0.95));
    _feedBackTextView = std::make_shared<ui::TextView>(ui::Rect{40, 30, 460, 260});
    _feedBackTextView->font = ui::Font::System(16);
    placeholder = std::make_shared<ui::Label>(ui::Rect{48, 38, 440, 24});
    placeholder->setTextColor(ui::Color::LightGray());
    // The label lies over the text view, so it must let touches through to the field below.
    placeholder->setUserInteractionEnabled(false);
    root->addSubview(_feedBackTextView);
    root->addSubview(placeholder);
    setView(root);
}

void FeedbackViewController::viewDidLoad() {
    RUXOBaseViewController::viewDidLoad();
    setTitle(plat::Localized("Feedback"));
    placeholder->setText(plat::Localized("Please enter your suggestions"));
    _feedBackTextView->textDelegate = this;
    _feedBackTextView->becomeFirstResponder();
    auto& layer = _feedBackTextView->layer();
    layer.borderWidth = 0.5;
    layer.borderColor = ui::Color::DarkGray();
    layer.cornerRadius = 5;
    layer.masksToBounds = true;
    navigationItem().rightBarButtonItem = SettingsBarButton(
        plat::Localized("Send"), ui::Color::White(), [this] { oPinionBtnPre(nullptr); });
}

// Runs on each edit: the hint hides at the first character and returns when the text is empty
// again.
void FeedbackViewController::textViewDidChange(ui::TextView* textView) {
    placeholder->setHidden(!textView->text().empty());
}

void FeedbackViewController::oPinionBtnPre(ui::Control*) {
    _feedBackTextView->resignFirstResponder();
    if (_feedBackTextView->text().empty()) {
        showToastView(plat::Localized("TextFieldEmpty"));
        return;
    }
    // The loading view comes up only after both checks, because the early returns above have
    // nothing that would take it down.
    if (!RUXOTools::checkNetworkConnection(this)) return;
    showLoadingView(std::nullopt);
    auto me = service::LoginUserInfoMgr::sharedInstance().userDetailInfo();
    service::HttpRequestFeedback request;
    request.userId = me->userId;
    request.token = me->token;
    request.content = _feedBackTextView->text();
    UserFeedbackAnalytic(request);
}

void FeedbackViewController::UserFeedbackAnalytic(const service::HttpRequestFeedback& request) {
    auto param = std::make_shared<service::HttpRequestFeedback>(request);
    // The callback holds this shared pointer, so the page outlives the request even if the user
    // leaves. The controller must be owned by a shared_ptr for this to work.
    auto self = std::static_pointer_cast<FeedbackViewController>(shared_from_this());
    RunAccountRequest("Feedback", param, self, [self](const std::optional<std::string>& answer) {
        self->hideLoadingView();
        std::optional<int> tagCode = AnswerTagCode(answer);
        // An absent code does not equal 0, so it falls through to the failure branch.
        if (tagCode == 0) {
            // Once popped, this page's own view is leaving the screen, so the toast goes on the
            // navigation controller's view. Without a navigation controller nothing is popped and
            // the page's view is used.
            ui::View* parent = nullptr;
            if (auto* nav = self->navigationController()) {
                nav->popViewControllerAnimated(true);
                parent = nav->view();
            }
            ToastView(parent ? parent : self->view(), plat::Localized("FeedbackSuccess")).show();
        } else if (tagCode == kTokenChangedTagCode) {
            self->tokenChanged();
        } else {
            if (tagCode)
                plat::Logf(plat::LogLevel::Warning, kTag, "UserFeedBackAnalytic Error: %d",
                           *tagCode);
            self->showToastView(plat::Localized("Feedback failed"));
        }
    });
}

void RUXOIPadFeedbackViewController::loadView() {
    FeedbackViewController::loadView();
    btConfirm = std::make_shared<ui::Button>(ui::Rect{70, 310, 400, 44});
    btConfirm->setTitle(plat::Localized("Send"));
    btConfirm->setTitleColor(ui::Color::White(1.0));  // on the orange button
    btConfirm->addTarget(
        this, [this](ui::Control* s) { confirmButtonClicked(s); }, ui::ControlEventTouchUpInside);
    view()->addSubview(btConfirm);
}

// The button exists by now because loadView made it; the images are set after the base class has
// finished its setup.
void RUXOIPadFeedbackViewController::viewDidLoad() {
    FeedbackViewController::viewDidLoad();
    RUXOIconManager::setBackgroundImageForButton(btConfirm.get(), "zc-btn-1-n.png",
                                                 "zc-btn-1-p.png");
}
