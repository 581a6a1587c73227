#pragma once
// Talks to the platform store: product details, payments, and one delegate
// call per finished transaction. Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "platform/storekit/StoreKit.h"

class InAppPurchaseManagerDelegate {
  public:
    virtual ~InAppPurchaseManagerDelegate() = default;
    virtual void didReceiveProductsResponse(const std::vector<sk::ProductPtr>* products) = 0;
    // nullptr: the payment failed.
    virtual void didCompleteTransaction(const sk::TransactionPtr& transaction) = 0;
    virtual void didCancelTransaction() = 0;
};

class InAppPurchaseManager : public sk::ProductsRequestDelegate,
                             public sk::PaymentTransactionObserver {
  public:
    static InAppPurchaseManager* getInstance();
    static void releaseInstance();

    ~InAppPurchaseManager() override;

    // Observes the payment queue; called once at launch so that transactions
    // left over from an earlier run arrive at once.
    void initialize();
    bool canMakePurchases() const;
    void requestProductsInfo(const std::vector<std::string>& productIds);
    // The order id travels with the payment, so a purchase that ends while
    // no deposit screen is shown is still confirmed with its own order.
    void purchaseProduct(const std::string& productId, const std::string& orderId = "");

    InAppPurchaseManagerDelegate* delegate() const { return delegate_; }
    // A newly set delegate also receives the purchases that arrived while
    // nobody listened, so that they are confirmed with the server.
    void setDelegate(InAppPurchaseManagerDelegate* delegate);

    void productsRequestDidReceiveResponse(sk::ProductsRequest* request,
                                           const sk::ProductsResponse& response) override;
    void paymentQueueUpdatedTransactions(
        sk::PaymentQueue* queue, const std::vector<sk::TransactionPtr>& transactions) override;
    void onTransactionCompleted(const sk::TransactionPtr& transaction);

    // Purchases kept unfinished until a deposit screen can confirm them.
    size_t pendingCount() const { return pending_.size(); }

  private:
    InAppPurchaseManager() = default;
    InAppPurchaseManagerDelegate* delegate_ = nullptr;
    bool observing_ = false;
    std::vector<sk::TransactionPtr> pending_;
};
