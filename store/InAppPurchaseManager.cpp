#include "store/InAppPurchaseManager.h"

#include <algorithm>
#include <set>

#include "app/RUXOAppDelegateProtocol.h"
#include "app/RUXOBaseViewController.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/AlertView.h"
#include "service/PaymentRequests.h"
#include "store/FirstRechargeManager.h"
#include "store/StoreHelpers.h"

namespace {
InAppPurchaseManager* gInstance = nullptr;

bool paid(const sk::TransactionPtr& t) {
    return t && (t->transactionState == sk::TransactionState::Purchased ||
                 t->transactionState == sk::TransactionState::Restored);
}

// What the server is shown of a queued transaction: a restored one stands
// for the purchase it restores.
sk::TransactionPtr reportedOf(const sk::TransactionPtr& t) {
    if (t->transactionState == sk::TransactionState::Restored && t->originalTransaction)
        return t->originalTransaction;
    return t;
}
}  // namespace

namespace iap {

bool isDefiniteRefusal(int tagCode) {
    return tagCode == kReceiptInvalid || tagCode == kOrderUnknown || tagCode == kReceiptUsed;
}

std::string encodeNote(const PaymentNote& note) {
    return service::Json{{"orderId", note.orderId}, {"userId", note.userId}}.dump();
}

PaymentNote decodeNote(const std::string& text) {
    PaymentNote note;
    auto j = service::Json::parse(text, nullptr, false);
    if (!j.is_object()) {
        note.orderId = text;
        return note;
    }
    if (auto o = j.find("orderId"); o != j.end() && o->is_string()) note.orderId = o->get<std::string>();
    if (auto u = j.find("userId"); u != j.end() && u->is_number_integer()) note.userId = u->get<int>();
    return note;
}

}  // namespace iap

InAppPurchaseManager* InAppPurchaseManager::getInstance() {
    if (!gInstance) gInstance = new InAppPurchaseManager();
    return gInstance;
}

void InAppPurchaseManager::releaseInstance() {
    delete gInstance;
    gInstance = nullptr;
}

InAppPurchaseManager::~InAppPurchaseManager() {
    *alive_ = false;
    if (observing_) sk::PaymentQueue::defaultQueue().removeTransactionObserver(this);
}

void InAppPurchaseManager::initialize() {
    if (observing_) return;
    observing_ = true;
    sk::PaymentQueue::defaultQueue().addTransactionObserver(this);
}

bool InAppPurchaseManager::canMakePurchases() const {
    return sk::PaymentQueue::canMakePayments();
}

void InAppPurchaseManager::requestProductsInfo(const std::vector<std::string>& productIds) {
    auto request = std::make_shared<sk::ProductsRequest>(
        std::set<std::string>(productIds.begin(), productIds.end()));
    request->delegate = this;
    request->start();  // the request keeps itself alive until it answers
}

void InAppPurchaseManager::purchaseProduct(const std::string& productId,
                                           const std::string& orderId, int userId) {
    sk::PaymentQueue::defaultQueue().addPayment(
        sk::Payment{productId, 1, iap::encodeNote({orderId, userId})});
}

void InAppPurchaseManager::setDelegate(InAppPurchaseManagerDelegate* delegate) {
    delegate_ = delegate;
    if (delegate_) confirmPendingTransactions();
}

void InAppPurchaseManager::productsRequestDidReceiveResponse(sk::ProductsRequest*,
                                                             const sk::ProductsResponse& response) {
    if (delegate_) delegate_->didReceiveProductsResponse(&response.products);
    for (auto& id : response.invalidProductIdentifiers)
        plat::Logf(plat::LogLevel::Info, "store", "Invalid product id: %s\n", id.c_str());
}

void InAppPurchaseManager::paymentQueueUpdatedTransactions(
    sk::PaymentQueue*, const std::vector<sk::TransactionPtr>& transactions) {
    for (auto& t : transactions) onTransactionCompleted(t);
}

void InAppPurchaseManager::onTransactionCompleted(const sk::TransactionPtr& transaction) {
    if (!transaction) return;
    using S = sk::TransactionState;
    S state = transaction->transactionState;
    if (state == S::Purchasing) return;
    if (paid(transaction)) {
        // Finished only once the server has given its verdict on the receipt.
        if (confirming_.count(transaction.get())) return;
        if (delegate_)
            delegate_->didCompleteTransaction(reportedOf(transaction));
        if (!confirming_.count(transaction.get())) confirmInBackground(transaction);
        return;
    }
    if (delegate_ && state == S::Failed) {
        if (transaction->errorCode == sk::kErrorPaymentCancelled)
            delegate_->didCancelTransaction();
        else
            delegate_->didCompleteTransaction(nullptr);
    }
    // Nothing was paid: nothing to keep.
    sk::PaymentQueue::defaultQueue().finishTransaction(transaction);
}

sk::TransactionPtr InAppPurchaseManager::queued(const sk::TransactionPtr& reported) const {
    if (!reported) return nullptr;
    for (auto& t : sk::PaymentQueue::defaultQueue().transactions())
        if (t == reported || (t->originalTransaction && t->originalTransaction == reported))
            return t;
    return nullptr;
}

void InAppPurchaseManager::willConfirm(const sk::TransactionPtr& reported) {
    if (auto t = queued(reported)) confirming_.insert(t.get());
}

InAppPurchaseManager::Verdict InAppPurchaseManager::settle(
    const sk::TransactionPtr& reported, const std::optional<service::Json>& answer) {
    auto t = queued(reported);
    if (t) confirming_.erase(t.get());
    if (!answer) return Verdict::Open;
    int code = store::tagCode(answer);
    bool refused = iap::isDefiniteRefusal(code);
    if (code != 0 && !refused) return Verdict::Open;
    if (!t) return Verdict::AlreadySettled;
    sk::PaymentQueue::defaultQueue().finishTransaction(t);
    return refused ? Verdict::Refused : Verdict::Confirmed;
}

size_t InAppPurchaseManager::pendingCount() const {
    size_t n = 0;
    for (auto& t : sk::PaymentQueue::defaultQueue().transactions()) n += paid(t) ? 1 : 0;
    return n;
}

void InAppPurchaseManager::confirmPendingTransactions() {
    for (auto& t : sk::PaymentQueue::defaultQueue().transactions())
        if (paid(t) && !confirming_.count(t.get())) confirmInBackground(t);
}

void InAppPurchaseManager::confirmInBackground(const sk::TransactionPtr& t) {
    confirming_.insert(t.get());
    auto reported = reportedOf(t);
    auto note = iap::decodeNote(t->payment.applicationUsername);
    service::HttpRequestIAPOKParam p;
    p.orderId = note.orderId;
    p.iphoneChargeId = reported->transactionIdentifier;
    p.receiptData = reported->transactionReceipt;
    auto answer = std::make_shared<std::optional<service::Json>>();
    auto alive = alive_;
    store::runOnSerialQueue(
        "IAPRecharge", [p, answer] { *answer = store::sendRequest(p); },
        [alive, this, t, reported, note, answer] {
            if (!*alive) return;
            confirming_.erase(t.get());
            Verdict v = settle(reported, *answer);
            if (v == Verdict::Open) {
                plat::Logf(plat::LogLevel::Warning, "store",
                           "confirmation of %s still open (TagCode %d); kept for a retry",
                           reported->transactionIdentifier.c_str(), store::tagCode(*answer));
                return;
            }
            if (v == Verdict::Refused) {
                plat::Logf(plat::LogLevel::Warning, "store", "HttpRequestIAPSuccessParam failed:%d",
                           store::tagCode(*answer));
                auto alert = std::make_shared<ui::AlertView>(
                    "",
                    "再次确认订单失败。该笔交易号为" + reported->transactionIdentifier +
                        "，请提供给客服处理。",
                    nullptr, plat::Localized("OK"));
                alert->show();
                return;
            }
            if (v != Verdict::Confirmed) return;
            // The coins are the paying user's: another user's balance stays.
            auto user = store::currentUser();
            if (user.userId == 0 || (note.userId != 0 && note.userId != user.userId)) return;
            store::addUserMoney(store::jsonInt(*answer, "showMoney"));
            ui::ViewController* root = nullptr;
            if (auto* app = CurrentAppDelegateProtocol()) root = app->getRootViewController();
            if (auto* base = dynamic_cast<RUXOBaseViewController*>(root))
                base->showToastView(plat::Localized("DepositSuccess"));
            plat::NotificationCenter::Default().Post(store::kMyInfoChangedNotification);
            FirstRechargeManager::sharedInstance()->showFirstRechargeRewardView();
        });
}
