#pragma once
// Talks to the platform store: product details, payments, and one delegate
// call per finished transaction. Main thread only.
//
// A paid transaction stays unfinished on the store's queue (which keeps it
// on disk) until the server has accepted its receipt or definitely refused
// it: money taken must never be lost to a failed confirmation or a restart.
// Transactions nobody is confirming are confirmed here, at launch and
// whenever a deposit screen opens, over at most four lanes, with every refusal of
// a round reported in one alert. An answer code the app does not know is
// retried for a week, then the purchase is kept in the app's ledger and
// reported. The server's "showMoney" is the paying user's new balance, so a
// repeated confirmation never counts coins twice; it is shown only when the
// order is the logged-in user's.

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/storekit/StoreKit.h"
#include "service/HttpRequestParam.h"

class InAppPurchaseManagerDelegate {
  public:
    virtual ~InAppPurchaseManagerDelegate() = default;
    virtual void didReceiveProductsResponse(const std::vector<sk::ProductPtr>* products) = 0;
    // nullptr: the payment failed.
    virtual void didCompleteTransaction(const sk::TransactionPtr& transaction) = 0;
    virtual void didCancelTransaction() = 0;
};

namespace iap {
// The server's definite refusals of a receipt confirmation: the purchase is
// settled (finished on the queue), nothing is credited.
inline constexpr int kReceiptInvalid = 5040301;  // the store's receipt does not hold
inline constexpr int kOrderUnknown = 5040302;    // no such order, or not for that product
inline constexpr int kReceiptUsed = 5040303;     // the transaction paid another order
bool isDefiniteRefusal(int tagCode);
// How long answers with codes the app does not know are retried, counted from
// the first such answer.
inline constexpr double kUnknownCodeRetrySeconds = 7 * 24 * 3600;

// What the app keeps with a payment: its server order, the user who paid,
// and whether its first confirmation has gone out (notes written before
// that mark existed read as not yet sent).
struct PaymentNote {
    std::string orderId;
    int userId = 0;
    bool firstConfirmationSent = false;
};
std::string encodeNote(const PaymentNote& note);
// A note that is not ours reads as an order id.
PaymentNote decodeNote(const std::string& text);
// Whether the order was paid for this (logged-in) user; an order without a
// known user is nobody's.
bool paidFor(const PaymentNote& note, int userId);
}  // namespace iap

class InAppPurchaseManager : public sk::ProductsRequestDelegate,
                             public sk::PaymentTransactionObserver {
  public:
    enum class Verdict {
        Confirmed,       // TagCode 0, the first time: add the coins
        Refused,         // a definite refusal: finished, nothing credited
        Open,            // no verdict (no answer, another code): kept for a retry
        AlreadySettled,  // someone else's confirmation settled it first
        Kept,            // unknown codes past their time: finished, kept in the ledger
    };

    static InAppPurchaseManager* getInstance();
    static void releaseInstance();

    ~InAppPurchaseManager() override;

    // Observes the payment queue; called once at launch so that transactions
    // left over from an earlier run arrive at once (and are confirmed).
    void initialize();
    bool canMakePurchases() const;
    void requestProductsInfo(const std::vector<std::string>& productIds);
    // The order and the user travel with the payment, so a purchase that ends
    // while no deposit screen is shown is still confirmed with its own order.
    // False, and no payment, when the note they make (with its first-
    // confirmation mark) would be too long for the store's queue to read back.
    bool purchaseProduct(const std::string& productId, const std::string& orderId = "",
                         int userId = 0);
    // What the app kept with a reported transaction: the note of the payment
    // queued for it (a restored one's own), else the transaction's.
    static iap::PaymentNote noteOf(const sk::TransactionPtr& reported);

    InAppPurchaseManagerDelegate* delegate() const { return delegate_; }
    // A deposit screen opening also retries every confirmation still open.
    void setDelegate(InAppPurchaseManagerDelegate* delegate);

    void productsRequestDidReceiveResponse(sk::ProductsRequest* request,
                                           const sk::ProductsResponse& response) override;
    void paymentQueueUpdatedTransactions(
        sk::PaymentQueue* queue, const std::vector<sk::TransactionPtr>& transactions) override;
    void onTransactionCompleted(const sk::TransactionPtr& transaction);

    // A screen about to confirm a reported transaction (the one handed to
    // didCompleteTransaction) claims it, so no second confirmation runs.
    void willConfirm(const sk::TransactionPtr& reported);
    // Whether the confirmation about to go out for a reported transaction is
    // its first; marks the stored payment, so that no later one (a reopened
    // screen, a later launch) counts as first. True only once the mark is on
    // disk: while the queue cannot be saved (another launch holds its file)
    // the confirmation counts as not first, and the receipt is checked.
    bool takeFirstConfirmation(const sk::TransactionPtr& reported);
    // The answer to that confirmation: finishes the queued transaction on
    // TagCode 0 or a definite refusal, or once unknown codes have had their
    // time.
    Verdict settle(const sk::TransactionPtr& reported, const std::optional<service::Json>& answer);
    // After TagCode 0: shows the answer's "showMoney" as the balance when the
    // order is the logged-in user's; false (nothing changed) otherwise.
    static bool creditIfOwn(const iap::PaymentNote& note,
                            const std::optional<service::Json>& answer);
    // Confirms every paid transaction still on the queue that nobody is
    // confirming (background requests; results on the main loop).
    void confirmPendingTransactions();

    // Paid transactions still waiting for the server's verdict.
    size_t pendingCount() const;
    size_t confirmingCount() const { return confirming_.size(); }
    // Transaction ids of purchases kept after their retries ran out.
    std::vector<std::string> keptPurchases() const;
    // Tests: the wall clock the retry time is measured on (nullptr: the real one).
    static void setWallClockForTesting(std::function<double()> clock);

  private:
    InAppPurchaseManager() = default;
    static sk::TransactionPtr queued(const sk::TransactionPtr& reported);
    // Marks the queued transaction's first confirmation as sent; whether it
    // was not yet. The caller saves the queue.
    bool markFirstConfirmation(const sk::TransactionPtr& queuedTransaction);
    // Reports one transaction to the screen; a paid one nobody confirms yet
    // is claimed and returned, to be confirmed in the background.
    sk::TransactionPtr dispatch(const sk::TransactionPtr& transaction);
    // The verdict on one answer; a transaction to finish goes to `finish`.
    Verdict judge(const sk::TransactionPtr& queuedTransaction,
                  const std::optional<service::Json>& answer,
                  std::vector<sk::TransactionPtr>& finish);
    // Confirms the transactions over at most four background lanes, each one
    // request at a time.
    void confirmInBackground(const std::vector<sk::TransactionPtr>& queuedTransactions);
    // Reports the transactions refused or kept since the last report, in one
    // alert.
    void reportRefusals();
    void finishSettled(const std::vector<sk::TransactionPtr>& settled);
    InAppPurchaseManagerDelegate* delegate_ = nullptr;
    bool observing_ = false;
    std::set<sk::PaymentTransaction*> confirming_;  // queued transactions being confirmed
    int backgroundConfirmations_ = 0;               // sent or waiting, not yet judged
    std::vector<std::string> unreported_;           // refused or kept, for the next report
    std::vector<sk::TransactionPtr> unsaved_;       // settled, to be finished at the next save
    double lastSave_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
