/*
 * Tracks whether a first recharge has been made and runs the dialogs around it. checkFirstRecharge
 * asks the server in the background and then, on the main loop, either sets a stored flag or keeps
 * the reward list that the dialogs draw. showFirstRechargeView offers the recharge in a notice
 * whose confirm button leads to the recharge screen; showFirstRechargeRewardView shows the gift
 * with a button that collects it and credits the money. Callbacks returning from background work
 * look gInstance up again, as it may have been released meanwhile.
 */
#include "store/FirstRechargeManager.h"

#include "app/AppServices.h"
#include "app/RUXOAppDelegateProtocol.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/NamedImages.h"
#include "platform/ui/Controls.h"
#include "platform/ui/RemoteImage.h"
#include "platform/ui/ViewController.h"
#include "service/LoginUserInfoMgr.h"
#include "service/StoreRequests.h"
#include "store/StoreHelpers.h"

namespace {

FirstRechargeManager* gInstance = nullptr;
constexpr const char* kIsCharged = "isCharged";
const char* kOrdinals[] = {"一", "二", "三"};

std::shared_ptr<ui::Label> makeLabel(ui::Rect frame, const std::string& text, ui::Font font,
                                     gfx::Color color) {
    auto l = std::make_shared<ui::Label>(frame);
    l->setText(text);
    l->setFont(font);
    l->setTextColor(color);
    l->setBackgroundColor(gfx::Color::Clear());
    return l;
}

}  // namespace

// The stock alert gets empty texts, since the content view brings its own titles and buttons.
RUXOAlertView::RUXOAlertView(std::shared_ptr<ui::View> contentView)
    : ui::AlertView("", "", nullptr, std::nullopt), contentView_(std::move(contentView)) {
    // Only the content shows: none of the stock alert's fill, corners or border.
    setBackgroundColor(gfx::Color::Clear());
    layer().cornerRadius = 0;
    layer().borderWidth = 0;
}

void RUXOAlertView::layoutSubviews() {
    // Only direct children are looked at, so buttons and images inside the content stay visible.
    for (auto& s : subviews())
        if (s != contentView_ &&
            (dynamic_cast<ui::Button*>(s.get()) || dynamic_cast<ui::ImageView*>(s.get())))
            s->setHidden(true);
    // Layout can run many times; the superview check keeps the content from being added again.
    if (contentView_ && contentView_->superview() != this) addSubview(contentView_);
}

void RUXOAlertView::show() {
    ui::AlertView::show();
    // Set after the stock show, so the alert ends up with the content's size whatever show()
    // chose.
    if (contentView_) setBounds(contentView_->bounds());
    layoutSubviews();
}

FirstRechargeManager* FirstRechargeManager::sharedInstance() {
    if (!gInstance) gInstance = new FirstRechargeManager();
    return gInstance;
}

// A background answer that arrives after this finds gInstance null and is dropped.
void FirstRechargeManager::releaseInstance() {
    delete gInstance;
    gInstance = nullptr;
}

// The hooks look the instance up at each call instead of capturing it, so they stay usable after
// releaseInstance and create a new one when needed.
void FirstRechargeManager::installAppHooks() {
    auto& s = AppServices::shared();
    s.isFirstRecharge = [] { return sharedInstance()->isFirstRecharge(); };
    s.showFirstRechargeView = [](ui::View* parent, bool shortage, ui::ViewController* vc) {
        sharedInstance()->showFirstRechargeView(parent, shortage, vc);
    };
}

// The stored flag has the opposite sense: isCharged true means this is no longer a first recharge.
bool FirstRechargeManager::isFirstRecharge() const {
    return !plat::UserDefaults::Standard().boolForKey(kIsCharged);
}

// Works one way only: false records the recharge, true changes nothing. The flag is written and
// synchronized just once, and nothing here resets it.
void FirstRechargeManager::updateFirstRechargeStatus(bool stillFirst) {
    if (stillFirst) return;
    auto& d = plat::UserDefaults::Standard();
    if (d.boolForKey(kIsCharged)) return;
    d.setBoolForKey(true, kIsCharged);
    d.synchronize();
}

// A missing or non-array value keeps the previous list; an empty array does replace it.
void FirstRechargeManager::updateFirstRechargeRewards(const std::optional<service::Json>& rewards) {
    if (rewards && rewards->is_array()) rewards_ = *rewards;
}

void FirstRechargeManager::checkFirstRecharge() {
    // Copied before the task starts, so the background thread works on its own user data.
    auto user = store::currentUser();
    plat::DispatchQueue::Global()->Async([user] {
        service::HttpRequestChargedParam p;
        p.userId = user.userId;
        p.token = user.token;
        auto answer = store::sendRequest(p);
        // A failed request leaves both the flag and the list as they were.
        if (!answer) return;
        // The flag and the list are read on the main loop only.
        plat::DispatchAsyncMain([answer] {
            if (!gInstance) return;
            // Anything but 1, an absent value included, counts as not yet recharged and takes the
            // reward branch.
            if (store::strictInt(answer, "isRecharged") == 1) {
                gInstance->updateFirstRechargeStatus(false);
            } else {
                std::optional<service::Json> list;
                if (answer->contains("firstRechargeReward"))
                    list = (*answer)["firstRechargeReward"];
                gInstance->updateFirstRechargeRewards(list);
            }
        });
    });
}

std::shared_ptr<ui::View> FirstRechargeManager::createContentView(
    const std::string& title1, const std::optional<std::string>& title2) const {
    double n = double(rewards_.size());
    // Each reward takes 68, a box of 60 and a gap of 8. With two titles and three rewards the
    // height is 68 * 3 + 85 = 289; the last box starts at 65 + 136 = 201 and ends at 261, leaving
    // 28 free below. With one title the boxes start at 40 and the same 28 remains.
    double height = 68 * n + (title2 ? 85 : 60);
    auto view = std::make_shared<ui::View>(ui::Rect(0, 0, 260, height));
    view->setBackgroundColor(gfx::Color::Clear());
    // A deep orange: the titles read on the white panel.
    gfx::Color orange = gfx::Color::RGBA8(188, 74, 0, 255);
    ui::Font bold17 = ui::Font::BoldSystem(17);
    auto t1 = makeLabel(ui::Rect(0, 0, 260, 25), title1, bold17, orange);
    t1->setTextAlignment(ui::TextAlignment::Center);
    view->addSubview(t1);
    if (title2) {
        auto t2 = makeLabel(ui::Rect(0, 25, 260, 25), *title2, bold17, orange);
        t2->setTextAlignment(ui::TextAlignment::Center);
        view->addSubview(t2);
    }
    for (size_t i = 0; i < rewards_.size(); ++i) {
        const auto& r = rewards_[i];
        double y = (title2 ? 65 : 40) + 68.0 * double(i);
        auto box = std::make_shared<ui::View>(ui::Rect(15, y, 230, 60));
        box->layer().borderWidth = 1;
        box->layer().borderColor = gfx::Color::White(0.77);
        auto icon = std::make_shared<ui::ImageView>(ui::Rect(0, 0, 76, 60));
        // Reward entries come from the server, so each field's type is checked before it is read.
        // A malformed entry still gets its box, with no picture and an empty description.
        if (r.is_object() && r.contains("icon") && r["icon"].is_string())
            ui::SetRemoteImage(icon, r["icon"].get<std::string>(), "");
        box->addSubview(icon);
        // The table covers the first three rewards; later ones use digits, so i = 3 gives "4".
        std::string ordinal = i < 3 ? kOrdinals[i] : std::to_string(i + 1);
        box->addSubview(makeLabel(ui::Rect(84, 4, 150, 30), ordinal + "重礼：",
                                  ui::Font::BoldSystem(16), gfx::Color::Black()));
        std::string desc = r.is_object() && r.contains("desc") && r["desc"].is_string()
                               ? r["desc"].get<std::string>()
                               : std::string();
        box->addSubview(makeLabel(ui::Rect(84, 34, 150, 20), desc, ui::Font::System(15),
                                  gfx::Color::White(0.4)));
        view->addSubview(box);
    }
    return view;
}

void FirstRechargeManager::showFirstRechargeView(ui::View* parent, bool notEnoughMoney,
                                                 ui::ViewController* dismissModalVC) {
    // Kept for clickedConfirmButton, which closes this controller before the recharge screen
    // opens.
    dismissModalVC_ = dismissModalVC;
    // On a shortage of money the balance message takes the first title line and the offer moves to
    // the second; otherwise the offer stands alone.
    auto content = notEnoughMoney ? createContentView("您的余额不足哦～",
                                                      std::string("首次充值，豪华大礼包免费送"))
                                  : createContentView("首次充值，豪华大礼包免费送", std::nullopt);
    showNoticeView(parent, content, "马上充值", kOfferMode);
}

void FirstRechargeManager::showNoticeView(ui::View* parent,
                                          const std::shared_ptr<ui::View>& content,
                                          const std::string& buttonTitle, int mode) {
    // One notice at a time: an open one is dismissed before its pointer is replaced.
    if (noticeView_) hideNoticeView();
    noticeView_ = RUXONoticeView::loadFromNib();
    // Passing this lets the notice report its buttons to clickedConfirmButton and
    // clickedCancelButton.
    noticeView_->setSuperViewTitleContentView(parent, std::nullopt, content, std::nullopt,
                                              buttonTitle, mode, this);
    noticeView_->showNoticeView();
    if (auto& b = noticeView_->confirmButton) {
        // Done after the notice is shown, since the new place is relative to the frame the button
        // has by then: 20 higher, at a fixed 120 by 40.
        ui::Rect f = b->frame();
        b->setFrame(ui::Rect(f.X(), f.Y() - 20, 120, 40));
        b->titleLabel()->setFont(ui::Font::BoldSystem(17));
        b->setTitleColor(gfx::Color::White());
        b->setBackgroundImage(gfx::ImageNamed("rw-btn-n"), ui::ControlStateNormal);
        b->setBackgroundImage(gfx::ImageNamed("rw-btn-p"), ui::ControlStateHighlighted);
    }
    if (noticeView_->noticeView) noticeView_->noticeView->layer().cornerRadius = 6;
}

void FirstRechargeManager::hideNoticeView() {
    if (!noticeView_) return;
    // The member is emptied before the dismissal, so a call back into hideNoticeView from there
    // finds no notice and returns.
    auto notice = std::move(noticeView_);
    noticeView_.reset();
    notice->dismissNoticeView();
}

void FirstRechargeManager::clickedConfirmButton(RUXONoticeView* notice) {
    // Only the offer leads on to the recharge screen; in other modes confirming just closes the
    // notice, as cancelling does.
    if (notice && notice->noticeMode == kOfferMode) {
        if (dismissModalVC_) dismissModalVC_->dismissViewControllerAnimated(false);
        dismissModalVC_ = nullptr;
        // The recharge screen opens 0.2 seconds later from the main loop, once this handler has
        // returned and closed the notice. The callback captures nothing, so it does not depend on
        // the manager still existing.
        plat::RunLoop::Main().AddTimer(0.2, false, [] {
            if (auto* app = CurrentAppDelegateProtocol()) app->showRechargeView();
        });
    }
    clickedCancelButton(notice);
}

void FirstRechargeManager::clickedCancelButton(RUXONoticeView*) {
    // The notice may be mid-callback: keep it alive until the loop turns.
    auto keep = noticeView_;
    hideNoticeView();
    plat::RunLoop::Main().Post([keep] {});
}

void FirstRechargeManager::showFirstRechargeRewardView() {
    if (!isFirstRecharge()) return;
    // Recorded before the dialog is built, so it appears only once: a second call stops at the
    // check above, even if the gift was never collected.
    updateFirstRechargeStatus(false);
    auto content = createContentView("充值成功！", std::string("恭喜您，获得首次充值豪华大礼包"));
    ui::Rect cb = content->bounds();
    // The white panel adds 10 on each side of the content, 15 above and 60 below. For content of
    // 260 by 289 it is 280 by 364.
    auto frame = std::make_shared<ui::View>(ui::Rect(0, 0, cb.Width() + 20, cb.Height() + 75));
    frame->setBackgroundColor(gfx::Color::White());
    frame->layer().cornerRadius = 6;
    // Reaches 4 beyond the panel on each side, hence 28 = 20 + 8 and 83 = 75 + 8.
    auto bg = std::make_shared<ui::ImageView>(ui::Rect(-4, -4, cb.Width() + 28, cb.Height() + 83));
    if (auto img = gfx::ImageNamed("DialogFrm.png")) bg->setImage(img->StretchableCopy(10, 10));
    frame->addSubview(bg);
    content->setFrame(ui::Rect(10, 15, cb.Width(), cb.Height()));
    frame->addSubview(content);
    auto button = ui::Button::buttonWithType(ui::ButtonType::Custom);
    button->setTitle(std::string("领取"));
    button->titleLabel()->setFont(ui::Font::BoldSystem(17));
    button->setTitleColor(gfx::Color::White());
    button->setBackgroundImage(gfx::ImageNamed("rw-btn-n"), ui::ControlStateNormal);
    button->setBackgroundImage(gfx::ImageNamed("rw-btn-p"), ui::ControlStateHighlighted);
    double contentBottom = 15 + cb.Height();
    // Centered: (280 - 120) / 2 = 80. It starts 5 above the content's end, inside the strip left
    // free under the last reward; with content 289 high it spans 299 to 339 of the panel's 364.
    button->setFrame(ui::Rect((frame->bounds().Width() - 120) / 2, contentBottom - 5, 120, 40));
    button->addTarget(
        this, [this](ui::Control* s) { drawFirstChargeReward(s); }, ui::ControlEventTouchUpInside);
    frame->addSubview(button);
    alertView_ = std::make_shared<RUXOAlertView>(frame);
    alertView_->show();
}

void FirstRechargeManager::drawFirstChargeReward(ui::Control*) {
    // The alert doubles as the guard: once a finished request has cleared it, a further tap sends
    // nothing.
    if (!alertView_) return;
    loading_ = std::make_shared<LoadingView>(alertView_.get(), "");
    loading_->show();
    auto user = store::currentUser();
    // Shared by both callbacks, the first writing and the second reading, because this method has
    // returned by the time they finish.
    auto answer = std::make_shared<std::optional<service::Json>>();
    store::runInBackground(
        [user, answer] {
            service::HttpCollectTheirPrizes p;
            p.userId = user.userId;
            p.token = user.token;
            p.taskId = kFirstRechargeRewardTaskId;
            *answer = store::sendRequest(p);
        },
        [answer] {
            if (!gInstance) return;
            auto* self = gInstance;
            // The loading view and the gift dialog are closed whatever the outcome, before the
            // answer is examined.
            if (self->loading_) self->loading_->hide();
            self->loading_.reset();
            if (self->alertView_) self->alertView_->dismissWithClickedButtonIndex(0, true);
            self->alertView_.reset();
            if (!*answer) return;
            // A nonzero code means the gift was not handed out; the message sends the user to the
            // task list to collect it later, and no money is credited.
            if (store::tagCode(*answer) != 0) {
                auto alert = std::make_shared<ui::AlertView>(
                    "领取大礼包失败", "请稍后到任务列表中领取", nullptr, plat::Localized("OK"));
                alert->show();
                return;
            }
            // An answer without an amount credits 0.
            store::creditUserMoney(store::strictInt(*answer, "getMoney").value_or(0));
            if (auto me = service::LoginUserInfoMgr::sharedInstance().userDetailInfo())
                me->updateProps(static_cast<int32_t>(store::jsonInt(*answer, "getVip")));
            // Posted after the money and props are updated, so observers that read them now see
            // the new values.
            plat::NotificationCenter::Default().Post(store::kMyInfoChangedNotification, self);
            auto alert = std::make_shared<ui::AlertView>("领取大礼包成功", "", nullptr,
                                                         plat::Localized("OK"));
            alert->show();
        });
}
