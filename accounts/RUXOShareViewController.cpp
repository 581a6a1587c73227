/*
 * Edits a share text and posts it to the selected networks. viewDidLoad derives the text, the
 * address and the length limit from the fields the creator set, so those must be set before the
 * view loads. Each toggle passes through toggleTarget, which parks an unbound network's button in
 * selBtn until otherPlatformDidBindCompleted. onSendBtnClicked counts the posts in pendingPosts_,
 * and otherPlatformDidSendMsgCompleted counts them down and closes the dialog or reports failure.
 */
#include "accounts/RUXOShareViewController.h"

#include "accounts/ShareTexts.h"
#include "accounts/SinaWeiboAuth.h"
#include "accounts/TencentAuth.h"
#include "app/DialogNavigationController.h"
#include "app/RUXOIconManager.h"
#include "app/RUXOTools.h"
#include "platform/ui/Utf16.h"
#include "service/LoginUserInfoMgr.h"

namespace {
constexpr double kWidth = 500, kHeight = 300;

// Gives nullopt both for a missing image and for one that encodes to nothing, so the senders
// receive either real PNG bytes or no picture at all.
std::optional<std::string> Png(const gfx::ImagePtr& image) {
    if (!image) return std::nullopt;
    auto bytes = image->EncodePNG();
    if (bytes.empty()) return std::nullopt;
    return std::string(bytes.begin(), bytes.end());
}
}  // namespace

RUXOShareViewController::RUXOShareViewController()
    : RUXOBaseViewController("RUXOShareViewController"),
      loginUserInfoMgr(&service::LoginUserInfoMgr::sharedInstance()) {}

// The text view keeps a raw pointer to this controller and may outlive it; it is null if loadView
// never ran.
RUXOShareViewController::~RUXOShareViewController() {
    if (_descriptionTextView) _descriptionTextView->textDelegate = nullptr;
}

void RUXOShareViewController::loadView() {
    auto root = std::make_shared<ui::View>(ui::Rect{0, 0, kWidth, kHeight});
    root->setBackgroundColor(ui::Color::White(0.95));
    _bgImageView = std::make_shared<ui::ImageView>(ui::Rect{0, 0, kWidth, kHeight});
    _thumbImageView = std::make_shared<ui::ImageView>(ui::Rect{20, 20, kThumbSize, kThumbSize});
    _descriptionTextView = std::make_shared<ui::TextView>(ui::Rect{160, 20, 320, 160});
    _descriptionTextView->font = ui::Font::System(16);
    _descriptionTextView->setBackgroundColor(ui::Color::White());
    _countLabel = std::make_shared<ui::Label>(ui::Rect{400, 184, 80, 20});
    _countLabel->setTextAlignment(ui::TextAlignment::Right);
    _countLabel->setHidden(true);
    // Builds the three network buttons alike; the check mark and the red title belong to the
    // selected state, so setSelected alone switches the look.
    auto toggle = [&](double x, const char* title) {
        auto b = std::make_shared<ui::Button>(ui::Rect{x, 206, 110, 34});
        b->setTitle(std::string(title));
        b->setTitleColor(ui::Color::DarkGray());
        b->setTitle("✓ " + std::string(title), ui::ControlStateSelected);
        b->setTitleColor(ui::Color::RGBA8(190, 30, 60), ui::ControlStateSelected);
        b->layer().borderWidth = 1;
        b->layer().borderColor = ui::Color::LightGray();
        b->layer().cornerRadius = 5;
        return b;
    };
    _sinaWeiboButton = toggle(20, "新浪微博");
    _qZoneButton = toggle(140, "QQ空间");
    _qqWeiboButton = toggle(260, "腾讯微博");
    _sendButton = std::make_shared<ui::Button>(ui::Rect{390, 206, 90, 34});
    _sendButton->setTitle(std::string("发送"));
    _sendButton->setBackgroundColor(ui::Color::RGBA(0.85, 0.2, 0.3, 1));
    for (ui::ViewPtr v : {ui::ViewPtr(_bgImageView), ui::ViewPtr(_thumbImageView),
                          ui::ViewPtr(_descriptionTextView), ui::ViewPtr(_countLabel),
                          ui::ViewPtr(_sinaWeiboButton), ui::ViewPtr(_qZoneButton),
                          ui::ViewPtr(_qqWeiboButton), ui::ViewPtr(_sendButton)})
        root->addSubview(v);
    setView(root);
}

void RUXOShareViewController::viewDidLoad() {
    RUXOBaseViewController::viewDidLoad();
    setTitle("分享给好友");
    msgText = share_texts::RoomShareString(nickName);
    roomUrl = share_texts::RoomUrlPart(userId);
    // The address is appended to the text when posting to the two microblogs, so its length is
    // reserved here: an address of 30 units leaves 110 of the 140 for the text.
    textLimitedLength = kPostLength - static_cast<int>(ui::Utf16Length(roomUrl));
    RUXOIconManager::setBackgroundImageForButton(_sendButton.get(), "zc-btn-1-n.png",
                                                 "zc-btn-1-p.png");
    RUXOIconManager::setImageViewWithImageName(_bgImageView.get(), "fx-bg-1");
    if (screenShotImage) {
        _thumbImageView->setImage(RUXOIconManager::scaleImageProportionallyToMinimumSize(
            screenShotImage, {kThumbSize, kThumbSize}));
        auto& layer = _thumbImageView->layer();
        layer.cornerRadius = 5;
        layer.borderColor = ui::Color::LightGray();
        layer.borderWidth = 2;
        layer.masksToBounds = true;
    } else {
        // The text takes the thumbnail's place.
        auto f = _descriptionTextView->frame();
        // The width must grow before the origin moves, since it uses the old x. From x 160 and
        // width 320 it becomes 320 + 140 = 460 at x 20, so the right edge stays at 480.
        f.size.width += f.origin.x - 20;
        f.origin.x = 20;
        _descriptionTextView->setFrame(f);
        _thumbImageView->setHidden(true);
    }
    _descriptionTextView->textDelegate = this;
    _descriptionTextView->becomeFirstResponder();
    _descriptionTextView->setText(msgText);
    // Preselects the network the dialog was opened for, without the binding check of toggleTarget.
    // The default -1, kWeChat and kMessage match no button and leave all three off.
    if (initSelBtnType == kSinaWeibo) _sinaWeiboButton->setSelected(true);
    if (initSelBtnType == kQZone) _qZoneButton->setSelected(true);
    if (initSelBtnType == kQQWeibo) _qqWeiboButton->setSelected(true);
    // Needs both the limit and the text set above, as it subtracts one from the other.
    updateCount();
    const unsigned up = ui::ControlEventTouchUpInside;
    _sinaWeiboButton->addTarget(
        this, [this](ui::Control* c) { onSinaWeiboButtonClicked(c); }, up);
    _qZoneButton->addTarget(
        this, [this](ui::Control* c) { onQZoneButtonClicked(c); }, up);
    _qqWeiboButton->addTarget(
        this, [this](ui::Control* c) { onQQWeiboButtonClicked(c); }, up);
    _sendButton->addTarget(
        this, [this](ui::Control* c) { onSendBtnClicked(c); }, up);
}

void RUXOShareViewController::viewDidAppear(bool animated) {
    RUXOBaseViewController::viewDidAppear(animated);
    loginUserInfoMgr->prepareSinaWeibo(this);
    loginUserInfoMgr->prepareTencent(this);
}

void RUXOShareViewController::viewWillDisappear(bool animated) {
    RUXOBaseViewController::viewWillDisappear(animated);
    // Counterpart of viewDidAppear, which hands this controller to both accounts. Clearing the
    // delegates keeps them from calling a dialog that has gone; either account may be null.
    for (auto& p : {loginUserInfoMgr->sinaweibo(), loginUserInfoMgr->tencent()})
        if (p) p->setDelegate(nullptr);
}

std::optional<bool> RUXOShareViewController::textViewShouldChangeTextInRange(
    ui::TextView* view, size_t location, size_t length, const std::string& text) {
    std::u16string now = ui::ToUtf16(view->text());
    // Refuses a range that starts past the end, which would also make the unsigned subtraction on
    // the next line wrap around.
    if (location > now.size()) return false;
    const size_t removed = std::min(length, now.size() - location);
    // Computes the length the edit would produce, in UTF-16 units. With 108 units and a limit of
    // 110, replacing 3 units by 6 gives 111 and is refused; replacing 3 by 5 gives 110 and passes.
    const size_t after = now.size() - removed + ui::ToUtf16(text).size();
    // An address longer than the post makes the limit negative; without the clamp to 0 the cast
    // would turn it into a huge size and allow everything.
    return after <= static_cast<size_t>(std::max(textLimitedLength, 0));
}

void RUXOShareViewController::textViewDidChange(ui::TextView*) {
    updateCount();
}

void RUXOShareViewController::updateCount() {
    const int left =
        textLimitedLength - static_cast<int>(ui::Utf16Length(_descriptionTextView->text()));
    _countLabel->setText(std::to_string(left));
}

void RUXOShareViewController::toggleTarget(
    ui::Button* button, const std::shared_ptr<service::OtherPlatformAuth>& auth) {
    // The manager returns the service type, while checkAuthStatus is called on the global
    // OtherPlatformAuth, hence the cast; a null account gives a null partner.
    auto* partner = dynamic_cast<::OtherPlatformAuth*>(auth.get());
    // Switching a network off never needs an account. Switching it on while unbound only records
    // the button, and the selection follows when the binding succeeds.
    if (!button->isSelected() && (!partner || !partner->checkAuthStatus())) {
        selBtn = button;
        _descriptionTextView->resignFirstResponder();
        return;
    }
    button->setSelected(!button->isSelected());
}

void RUXOShareViewController::onSinaWeiboButtonClicked(ui::Control*) {
    toggleTarget(_sinaWeiboButton.get(), loginUserInfoMgr->prepareSinaWeibo(this));
}

void RUXOShareViewController::onQZoneButtonClicked(ui::Control*) {
    toggleTarget(_qZoneButton.get(), loginUserInfoMgr->prepareTencent(this));
}

void RUXOShareViewController::onQQWeiboButtonClicked(ui::Control*) {
    toggleTarget(_qqWeiboButton.get(), loginUserInfoMgr->prepareTencent(this));
}

void RUXOShareViewController::onSendBtnClicked(ui::Control*) {
    _descriptionTextView->resignFirstResponder();
    const bool sina = _sinaWeiboButton->isSelected(), qzone = _qZoneButton->isSelected(),
               weibo = _qqWeiboButton->isSelected();
    if (!sina && !qzone && !weibo) {
        showToastView("请选择要分享到的社交网站");
        return;
    }
    if (!RUXOTools::checkNetworkConnection(this)) return;
    // An emptied text view falls back to the original share text, so a post is not sent without
    // words.
    const std::string text =
        _descriptionTextView->text().empty() ? msgText : _descriptionTextView->text();
    auto sinaAuth =
        std::dynamic_pointer_cast<SinaWeiboAuth>(loginUserInfoMgr->prepareSinaWeibo(this));
    // QZone and Tencent Weibo share this one account object; with both selected it is given two
    // posts and counted twice.
    auto qqAuth = std::dynamic_pointer_cast<TencentAuth>(loginUserInfoMgr->prepareTencent(this));
    const auto png = Png(screenShotImage);
    pendingPosts_ = 0;
    postFailed_ = false;
    showLoadingView("正在发送...");
    // Every selected post reports once; the dialog decides when all have.
    if (sina && sinaAuth) ++pendingPosts_;
    if (qzone && qqAuth) ++pendingPosts_;
    if (weibo && qqAuth) ++pendingPosts_;
    // Reached when networks are selected but none of their accounts has the expected type. No
    // report would ever arrive, so the loading view is removed here.
    if (pendingPosts_ == 0) {
        hideLoadingView();
        showToastView("分享失败");
        return;
    }
    // Sending starts after the count is complete. If a post reported back immediately while being
    // counted, the total could reach 0 early and close the dialog with others still unsent.
    if (sina && sinaAuth) sinaAuth->sendMessageText(text + roomUrl, png);
    // QZone takes the room address as a separate argument, so the text goes out without roomUrl.
    if (qzone && qqAuth)
        qqAuth->sendQQZoneMessageText(text, share_texts::RoomShareUrl(userId), png);
    if (weibo && qqAuth) qqAuth->sendTencentWeiboMessageText(text + roomUrl, png);
}

void RUXOShareViewController::otherPlatformDidAutherized(::OtherPlatformAuth*) {
    showLoadingView("正在绑定...");
}

void RUXOShareViewController::otherPlatformDidBindCompleted(
    ::OtherPlatformAuth*, const std::optional<std::string>& error) {
    hideLoadingView();
    if (error)
        showToastView(*error);
    else if (selBtn)
        selBtn->setSelected(true);
    // Cleared after success and failure alike, so a later binding cannot select a button left over
    // from this one.
    selBtn = nullptr;
}

void RUXOShareViewController::otherPlatformDidSendMsgCompleted(::OtherPlatformAuth*, bool sent) {
    // Drops reports that belong to no running send, which would otherwise push the count below
    // zero.
    if (pendingPosts_ <= 0) return;
    if (!sent) postFailed_ = true;
    // With two posts, the first report lowers the count to 1 and returns; the second reaches 0 and
    // settles the result. One failure is enough to mark the whole send as failed.
    if (--pendingPosts_ > 0) return;
    hideLoadingView();
    if (postFailed_) {
        showToastView("分享失败");
        // The dialog stays open with its text and selection, so the user can send again.
        return;
    }
    if (auto* dialog = dynamic_cast<DialogNavigationController*>(navigationController()))
        dialog->onCloseDialog(nullptr);
    else if (presentingViewController())
        dismissViewControllerAnimated(true);
}
