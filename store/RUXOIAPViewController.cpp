/*
 * Sells products through in-app purchases. The screen loads product ids from the server, has
 * InAppPurchaseManager look them up and lists the results by price. A purchase first gets an order
 * id from the server and then goes to the manager with it; the paid transaction comes back through
 * the delegate methods, is sent to the server with its receipt and is settled with the manager.
 * The screen is the manager's delegate only from viewWillAppear() to viewWillDisappear().
 * Background steps hold a shared pointer to the screen or leave their result in a shared optional.
 */
#include "store/RUXOIAPViewController.h"

#include <algorithm>
#include <cctype>

#include "app/RUXOIconManager.h"
#include "app/RUXOTools.h"
#include "platform/foundation/Config.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/NamedImages.h"
#include "service/HttpSyncRequest.h"
#include "service/JSONMapping.h"
#include "service/LoginUserInfoMgr.h"
#include "service/PaymentRequests.h"
#include "service/StoreRequests.h"
#include "store/StoreHelpers.h"

namespace {

gfx::ImagePtr stretchable(const char* name, int left, int top) {
    auto img = gfx::ImageNamed(name);
    return img ? img->StretchableCopy(left, top) : nullptr;
}

// The web domain named in the promotion sentence, in capitals.
std::string promotionDomain() {
    // std::toupper is defined only for values of unsigned char and EOF, so a negative char must be
    // converted first.
    std::string domain = plat::Config::Get(plat::config_keys::kPromotionDomain, "SHOW.EXAMPLE.COM");
    for (char& c : domain) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return domain;
}

// The order id of an order answer: a text of 1 to 128 bytes without control
// characters, or a whole number of 0 or more. It travels with the payment on
// the store's queue, whose records keep short texts only (and the note
// escapes a control character in six bytes).
std::optional<std::string> iapOrderIdOf(const std::optional<service::Json>& answer) {
    if (!answer || !answer->is_object()) return std::nullopt;
    auto it = answer->find("orderId");
    if (it == answer->end()) return std::nullopt;
    if (it->is_string()) {
        const auto& id = it->get_ref<const std::string&>();
        if (id.empty() || id.size() > 128) return std::nullopt;
        // Read as unsigned on purpose of the comparison: as signed char, bytes from 0x80 up would
        // be negative, count as below 0x20 and have non-ASCII text refused.
        for (unsigned char c : id)
            if (c < 0x20 || c == 0x7f) return std::nullopt;
        return id;
    }
    // Asked first so that numbers above the signed 64-bit range keep their value. The signed
    // branch then refuses negatives, and a fraction such as 1.5 matches neither.
    if (it->is_number_unsigned()) return std::to_string(it->get<unsigned long long>());
    if (it->is_number_integer() && it->get<long long>() >= 0)
        return std::to_string(it->get<long long>());
    return std::nullopt;
}

}  // namespace

RUXOIAPViewController::RUXOIAPViewController() : RUXOBaseViewController("RUXOIAPViewController") {}

// Callbacks capture this pointer to keep the screen alive. A shared_ptr must already own the
// object, so the constructor and destructor cannot use it.
std::shared_ptr<RUXOIAPViewController> RUXOIAPViewController::self() {
    return std::static_pointer_cast<RUXOIAPViewController>(shared_from_this());
}

void RUXOIAPViewController::loadView() {
    auto v = std::make_shared<ui::View>(ui::Rect(0, 0, 540, 620));
    v->setBackgroundColor(gfx::Color::White());
    bgImageView = std::make_shared<ui::ImageView>(v->bounds());
    nameLabel = std::make_shared<ui::Label>(ui::Rect(30, 20, 480, 30));
    moneyLabel = std::make_shared<ui::Label>(ui::Rect(30, 55, 480, 30));
    productsTableView = std::make_shared<ui::TableView>(ui::Rect(30, 100, 480, 400));
    infoLabel = std::make_shared<ui::Label>(ui::Rect(30, 510, 480, 80));
    infoLabel->setNumberOfLines(0);
    for (auto& sub :
         std::vector<ui::ViewPtr>{bgImageView, nameLabel, moneyLabel, productsTableView, infoLabel})
        v->addSubview(sub);
    setView(v);
}

void RUXOIAPViewController::viewDidLoad() {
    RUXOBaseViewController::viewDidLoad();
    setTitle(plat::Localized("Deposit"));
    layoutView();
}

// The observer holds a bare this, so it must be removed before the object is gone, even if
// viewWillDisappear() was not called.
RUXOIAPViewController::~RUXOIAPViewController() {
    if (observing_) plat::NotificationCenter::Default().RemoveObserver(this);
}

void RUXOIAPViewController::viewWillAppear(bool) {
    // A purchase confirmed in the background shows in the balance at once.
    if (!observing_) {
        // The flag keeps a repeated call from registering a second observer and tells the
        // destructor whether there is one to remove.
        observing_ = true;
        plat::NotificationCenter::Default().AddObserver(
            this, store::kMyInfoChangedNotification, nullptr, [this](const plat::Notification&) {
                if (moneyLabel) moneyLabel->setText(store::balanceText(store::currentUser().money));
            });
    }
    InAppPurchaseManager::getInstance()->setDelegate(this);
}

void RUXOIAPViewController::viewWillDisappear(bool) {
    if (observing_) plat::NotificationCenter::Default().RemoveObserver(this);
    observing_ = false;
    // The manager was given a plain pointer, so it is cleared before the screen can go away.
    InAppPurchaseManager::getInstance()->setDelegate(nullptr);
}

void RUXOIAPViewController::layoutView() {
    bgImageView->setImage(stretchable("cz-bg-2", 10, 20));
    auto user = store::currentUser();
    nameLabel->setText(user.nickname);
    moneyLabel->setText(store::balanceText(user.money));
    auto tableBg = std::make_shared<ui::ImageView>(productsTableView->bounds());
    tableBg->setImage(stretchable("cz-bg-3", 7, 20));
    productsTableView->backgroundView = tableBg;
    productsTableView->dataSource = this;
    productsTableView->setDelegate(this);

    // Leaves before the loading view is shown, as no answer would come to hide it.
    if (!RUXOTools::checkNetworkConnection(this)) return;
    showLoadingView(plat::Localized("Loading..."));

    auto me = self();
    auto queue = plat::DispatchQueue::CreateSerial("rechargePromote");
    queue->Async([me] {
        auto text =
            service::HttpSyncRequest::requestWithPostObject(service::HttpRequestIAPProdListParam());
        // Having no answer is handled like an empty product list: on the main queue, where the
        // loading view is hidden and the failure shown.
        if (!text) {
            plat::DispatchAsyncMain([me] { me->didReceiveProductsResponse(nullptr); });
            return;
        }
        // Text that does not parse becomes an empty JSON value, and entries without a text
        // productId are skipped, so one bad entry does not lose the rest.
        std::vector<std::string> ids;
        auto json = service::parseJSON(*text).value_or(service::Json());
        if (json.is_object() && json.contains("productList") && json["productList"].is_array())
            for (auto& p : json["productList"])
                if (p.is_object() && p.contains("productId") && p["productId"].is_string())
                    ids.push_back(p["productId"].get<std::string>());
        plat::DispatchAsyncMain(
            [ids] { InAppPurchaseManager::getInstance()->requestProductsInfo(ids); });
    });
    // Runs after the product step, as the queue is serial. A failure stays silent, since the list
    // works without the promotion text.
    queue->Async([me] {
        service::LoginUserInfoMgr::sharedInstance().checkReviewState();
        auto answer = store::sendRequest(service::HttpRequestRechargePromote());
        plat::DispatchAsyncMain([me, answer] {
            if (!answer || !answer->contains("content") || !(*answer)["content"].is_string())
                return;
            std::string content = (*answer)["content"].get<std::string>();
            if (content.empty()) return;
            me->infoLabel->setText(content);
            if (!service::LoginUserInfoMgr::sharedInstance().isReviewing())
                me->infoLabel->setText(content + "（访问" + promotionDomain() +
                                       "或联系官方代理可享更多充值优惠！）");
        });
    });
}

void RUXOIAPViewController::didReceiveProductsResponse(const std::vector<sk::ProductPtr>* list) {
    hideLoadingView();
    if (!list || list->empty()) {
        showToastView(plat::Localized("Loading Failed"));
        return;
    }
    // A row number is the index into products and is also stored in the buy buttons, so the list
    // is sorted before the reload and must not change without another one.
    products = *list;
    std::stable_sort(
        products.begin(), products.end(),
        [](const sk::ProductPtr& a, const sk::ProductPtr& b) { return a->price < b->price; });
    productsTableView->reloadData();
}

int RUXOIAPViewController::tableViewNumberOfRowsInSection(ui::TableView*, int) {
    return int(products.size());
}

ui::TableViewCellPtr RUXOIAPViewController::tableViewCellForRowAtIndexPath(ui::TableView* table,
                                                                           ui::IndexPath ip) {
    static constexpr int kLineTag = 2002;
    auto cell = table->dequeueReusableCellWithIdentifier("cell");
    // The button is made once per cell and looked up again on reuse. Its handler knows no product;
    // the tag set below tells it the row.
    if (!cell) {
        cell = std::make_shared<ui::TableViewCell>(ui::TableViewCell::Style::Default, "cell");
        auto buy = ui::Button::buttonWithType(ui::ButtonType::Custom);
        gfx::Size size{94, 44};
        if (auto n = stretchable("card-recharge-btn-n", 15, 0))
            buy->setBackgroundImage(RUXOIconManager::scaleImageToSize(n, size),
                                    ui::ControlStateNormal);
        if (auto p = stretchable("card-recharge-btn-p", 15, 0))
            buy->setBackgroundImage(RUXOIconManager::scaleImageToSize(p, size),
                                    ui::ControlStateHighlighted);
        buy->setFrame(ui::Rect(table->bounds().Width() - 70, 8, 60, 28));
        buy->addTarget(
            this, [this](ui::Control* b) { onBuyBtnClicked(b); }, ui::ControlEventTouchUpInside);
        cell->contentView()->addSubview(buy);
    }
    if (ip.row < 0 || ip.row >= int(products.size())) return cell;
    const auto& product = products[size_t(ip.row)];
    // A reused cell still has the line from its last use, so that one is removed before a new one
    // is added.
    if (auto* old = cell->viewWithTag(kLineTag)) old->removeFromSuperview();
    auto line = std::make_shared<ui::ImageView>(ui::Rect(0, 43, table->bounds().Width(), 1));
    line->setTag(kLineTag);
    line->setImage(stretchable("cz-line", 2, 0));
    cell->addSubview(line);
    cell->textLabel()->setText(product->localizedTitle);
    cell->textLabel()->setFont(ui::Font::BoldSystem(14));
    ui::Button* buy = nullptr;
    for (auto& sub : cell->contentView()->subviews())
        if (auto* b = dynamic_cast<ui::Button*>(sub.get())) buy = b;
    if (buy) {
        buy->setTitle(sk::FormatCurrency(product->price, product->priceLocale));
        buy->setTitleColor(gfx::Color::White());
        buy->titleLabel()->setFont(ui::Font::System(13));
        // Cells move between rows when reused; a stale tag would buy another row's product.
        buy->setTag(ip.row);
    }
    cell->selectionStyle = ui::TableViewCell::SelectionStyle::None;
    return cell;
}

void RUXOIAPViewController::onBuyBtnClicked(ui::Control* sender) {
    if (!InAppPurchaseManager::getInstance()->canMakePurchases()) {
        auto alert = std::make_shared<ui::AlertView>("", "您没有权限购买该产品", nullptr,
                                                     plat::Localized("OK"));
        alert->show();
        return;
    }
    // A null sender becomes -1 and fails the range check. The product id is then copied, so the
    // request does not depend on products staying unchanged.
    int row = sender ? sender->tag() : -1;
    if (row < 0 || row >= int(products.size())) return;
    std::string productId = products[size_t(row)]->productIdentifier;
    showLoadingView(plat::Localized("Depositing"));
    auto me = self();
    auto user = store::currentUser();
    auto answer = std::make_shared<std::optional<service::Json>>();
    store::runInBackground(
        [user, productId, answer] {
            service::HttpRequestIAPParam p;
            p.userId = user.userId;
            p.token = user.token;
            p.productId = productId;
            *answer = store::sendRequest(p);
        },
        [me, answer, productId] {
            // No payment without an order to confirm it against: the server
            // could credit nothing for it.
            // Nor with an order the store's queue could not keep with it.
            if (auto id = iapOrderIdOf(*answer);
                id && store::tagCode(*answer) == 0 &&
                InAppPurchaseManager::getInstance()->purchaseProduct(productId, *id,
                                                                     store::currentUser().userId)) {
                // The loading view stays up on this path; didCancelTransaction() or the end of the
                // confirmation hides it.
                me->orderId = *id;
                return;
            }
            // Reached without an answer, with an unusable order id, with a tag code other than 0
            // or when the manager did not accept the purchase.
            me->hideLoadingView();
            me->showToastView(plat::Localized("DepositFailed"));
        });
}

void RUXOIAPViewController::didCancelTransaction() {
    hideLoadingView();
}

// Null stands for a failed purchase. Otherwise the order id, number and receipt go into members,
// because a retry from the alert calls confirm() long after this method has returned.
void RUXOIAPViewController::didCompleteTransaction(const sk::TransactionPtr& transaction) {
    if (!transaction) {
        hideLoadingView();
        showToastView(plat::Localized("DepositFailed"));
        return;
    }
    // Confirmed with its own order, whichever purchase this screen started,
    // and with none when it has none, as in the background.
    orderId = InAppPurchaseManager::noteOf(transaction).orderId;
    this->transaction = transaction;
    transactionId = transaction->transactionIdentifier;
    transactionReceipt = transaction->transactionReceipt;
    confirm(true);
}

void RUXOIAPViewController::confirm(bool firstAttempt) {
    auto me = self();
    service::HttpRequestIAPOKParam p;
    p.orderId = orderId;
    p.iphoneChargeId = transactionId;
    p.receiptData = transactionReceipt;
    auto answer = std::make_shared<std::optional<service::Json>>();
    auto* manager = InAppPurchaseManager::getInstance();
    // Only the transaction's first attempt in review mode skips the receipt
    // check; the mark stays with the stored payment.
    if (firstAttempt && manager->takeFirstConfirmation(transaction) &&
        service::LoginUserInfoMgr::sharedInstance().isReviewing())
        p.skipVerify = 1;
    manager->willConfirm(transaction);
    // The member may be replaced by a later purchase before the answer comes, so the callback
    // settles this copy.
    auto sent = transaction;
    // Read while it is queued: a settled one is no longer there.
    auto note = InAppPurchaseManager::noteOf(transaction);
    auto job = [p, answer] { *answer = store::sendRequest(p); };
    auto done = [me, answer, firstAttempt, sent, note] {
        me->hideLoadingView();
        using V = InAppPurchaseManager::Verdict;
        // Success is a settlement made now, or one made earlier by another confirmation if this
        // answer also has tag code 0. Anything else leads to one of the alerts below.
        V verdict = InAppPurchaseManager::getInstance()->settle(sent, *answer);
        // Settled first by another confirmation: the same answer again.
        if (verdict == V::Confirmed ||
            (verdict == V::AlreadySettled && store::tagCode(*answer) == 0)) {
            me->confirmed(note, *answer);
            return;
        }
        if (*answer)
            plat::Logf(plat::LogLevel::Warning, "store", "HttpRequestIAPSuccessParam failed:%d",
                       store::tagCode(*answer));
        // The first alert has this screen as its delegate, so its button leads to
        // alertViewClickedButtonAtIndex() and confirm(false). The second has none, which ends the
        // chain after one retry.
        if (firstAttempt) {
            auto alert = std::make_shared<ui::AlertView>(
                "", "支付已经完成，但是确认订单失败，请检查网络连接后点击“确定”按钮重试。",
                me.get(), plat::Localized("OK"));
            alert->setTag(kRetryAlertTag);
            alert->show();
        } else {
            auto alert = std::make_shared<ui::AlertView>(
                "", "再次确认订单失败。该笔交易号为" + me->transactionId + "，请提供给客服处理。",
                nullptr, plat::Localized("OK"));
            alert->show();
        }
    };
    // First attempts go through the serial queue; a retry goes to the background directly and does
    // not wait behind them.
    if (firstAttempt)
        store::runOnSerialQueue("IAPRecharge", job, done);
    else
        store::runInBackground(job, done);
}

// Alerts with a negative tag belong to the base class. Others are taken as the retry alert, which
// has a single button, so the index is not looked at.
void RUXOIAPViewController::alertViewClickedButtonAtIndex(ui::AlertView* alert, int index) {
    if (alert && alert->tag() < 0) {
        RUXOBaseViewController::alertViewClickedButtonAtIndex(alert, index);
        return;
    }
    showLoadingView(std::string("正在确认订单..."));
    confirm(false);
}

// Works from the note read before settling, because the settled transaction is no longer queued.
// When creditIfOwn() returns false, no success message appears.
void RUXOIAPViewController::confirmed(const iap::PaymentNote& note,
                                      const std::optional<service::Json>& answer) {
    // Another user's order: settled, but nothing of it is shown as this user's.
    if (!InAppPurchaseManager::creditIfOwn(note, answer)) return;
    store::depositSucceeded(this, plat::Localized("DepositSuccess"));
}
