#include "store/InAppPurchaseManager.h"

#include <algorithm>
#include <set>

#include "platform/foundation/Log.h"

namespace {
InAppPurchaseManager* gInstance = nullptr;
}

InAppPurchaseManager* InAppPurchaseManager::getInstance() {
    if (!gInstance) gInstance = new InAppPurchaseManager();
    return gInstance;
}

void InAppPurchaseManager::releaseInstance() {
    delete gInstance;
    gInstance = nullptr;
}

InAppPurchaseManager::~InAppPurchaseManager() {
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
                                           const std::string& orderId) {
    sk::PaymentQueue::defaultQueue().addPayment(sk::Payment{productId, 1, orderId});
}

void InAppPurchaseManager::setDelegate(InAppPurchaseManagerDelegate* delegate) {
    delegate_ = delegate;
    if (!delegate_ || pending_.empty()) return;
    auto pending = std::move(pending_);
    pending_.clear();
    for (auto& t : pending) onTransactionCompleted(t);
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
    bool paid = state == S::Purchased || state == S::Restored;
    if (paid && !delegate_) {
        // Nobody can send the receipt now: finishing would lose a paid
        // purchase, so it waits unfinished for the next deposit screen.
        if (std::find(pending_.begin(), pending_.end(), transaction) == pending_.end())
            pending_.push_back(transaction);
        return;
    }
    if (delegate_) {
        switch (state) {
            case S::Purchased:
                delegate_->didCompleteTransaction(transaction);
                break;
            case S::Failed:
                if (transaction->errorCode == sk::kErrorPaymentCancelled)
                    delegate_->didCancelTransaction();
                else
                    delegate_->didCompleteTransaction(nullptr);
                break;
            case S::Restored:
                delegate_->didCompleteTransaction(transaction->originalTransaction
                                                      ? transaction->originalTransaction
                                                      : transaction);
                break;
            default:
                break;
        }
    }
    sk::PaymentQueue::defaultQueue().finishTransaction(transaction);
}
