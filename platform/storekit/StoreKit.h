#pragma once
// In-app purchase stand-in: products, product requests, payments, the payment
// queue with its observers, transactions and receipts. Everything reports on
// the main run loop. What the store answers (its catalogue, whether payments
// are allowed, how the next payment ends) is set through StoreBackend, which
// plays the part of the platform's store service for demos and tests.
//
// As on the real platform, the store's product catalogue is not the app's:
// it comes from the setting "StoreKitCatalog" (a JSON file path or an http
// address), and the payment queue keeps every unfinished transaction in the
// app's data folder, so that a purchase the app has not finished is handed
// to the observer again at the next launch. Several processes may share that
// folder: a save merges with what is on disk under a lock, so no process
// drops a transaction it did not finish itself.

#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace sk {

struct Product {
    std::string productIdentifier;
    std::string localizedTitle;
    std::string localizedDescription;
    double price = 0;
    // A locale name with its currency, e.g. "zh_CN@currency=CNY".
    std::string priceLocale = "en_US@currency=USD";
};
using ProductPtr = std::shared_ptr<const Product>;

// The price in the currency style of the given locale ("¥6.00", "$0.99").
std::string FormatCurrency(double price, const std::string& priceLocale);

// Setting naming the store's catalogue: a file path or an "http://" address of
// {"products":[{"productIdentifier","localizedTitle","localizedDescription",
// "price","priceLocale"}]}.
inline constexpr const char* kCatalogSetting = "StoreKitCatalog";
// Name of the payment queue's file in the data folder.
inline constexpr const char* kQueueFileName = "storekit-queue.json";

// Reads a catalogue text; nothing when it is not one. Bounded: at most
// kMaxCatalogProducts products, texts of at most 512 bytes, prices finite
// and not negative (other entries are skipped).
inline constexpr size_t kMaxCatalogBytes = 256u << 10;
inline constexpr size_t kMaxCatalogProducts = 200;
std::optional<std::vector<Product>> ParseCatalog(const std::string& text);

struct ProductsResponse {
    std::vector<ProductPtr> products;
    std::vector<std::string> invalidProductIdentifiers;
};

class ProductsRequest;

class ProductsRequestDelegate {
  public:
    virtual ~ProductsRequestDelegate() = default;
    virtual void productsRequestDidReceiveResponse(ProductsRequest* request,
                                                   const ProductsResponse& response) = 0;
};

// Keeps itself alive from start() until its answer has been delivered.
class ProductsRequest : public std::enable_shared_from_this<ProductsRequest> {
  public:
    explicit ProductsRequest(std::set<std::string> productIdentifiers);
    ProductsRequestDelegate* delegate = nullptr;  // not owned
    void start();
    void cancel();

  private:
    std::set<std::string> identifiers_;
    bool cancelled_ = false;
};

enum class TransactionState { Purchasing = 0, Purchased = 1, Failed = 2, Restored = 3 };

// Error codes of a failed transaction.
inline constexpr int kErrorUnknown = 0;
inline constexpr int kErrorClientInvalid = 1;
inline constexpr int kErrorPaymentCancelled = 2;
inline constexpr int kErrorPaymentInvalid = 3;
inline constexpr int kErrorPaymentNotAllowed = 4;

struct Payment {
    std::string productIdentifier;
    int quantity = 1;
    std::string applicationUsername;  // the app's own note, kept with the transaction
};

struct PaymentTransaction {
    Payment payment;
    TransactionState transactionState = TransactionState::Purchasing;
    std::string transactionIdentifier;                        // set once purchased or restored
    std::string transactionReceipt;                           // receipt bytes, set once purchased
    int errorCode = kErrorUnknown;                            // for Failed
    std::shared_ptr<PaymentTransaction> originalTransaction;  // for Restored
    // The queue's own name for its record on disk (a failed transaction has
    // no identifier); set when the transaction is first saved.
    std::string queueKey;
};
using TransactionPtr = std::shared_ptr<PaymentTransaction>;

class PaymentQueue;

class PaymentTransactionObserver {
  public:
    virtual ~PaymentTransactionObserver() = default;
    virtual void paymentQueueUpdatedTransactions(
        PaymentQueue* queue, const std::vector<TransactionPtr>& transactions) = 0;
};

class PaymentQueue {
  public:
    static PaymentQueue& defaultQueue();
    static bool canMakePayments();

    // A queue over the file in `dataDirectory`: what another process of the
    // app sharing that folder has (tests). The default queue uses the app's
    // data folder.
    explicit PaymentQueue(std::string dataDirectory);

    // Adding an observer hands it every unfinished transaction at once (on
    // the next turn of the main loop), as after a restart.
    void addTransactionObserver(PaymentTransactionObserver* observer);
    void removeTransactionObserver(PaymentTransactionObserver* observer);
    // A payment whose note (applicationUsername) is longer than kMaxNoteBytes
    // is refused (false): the queue could not read it back at the next launch.
    bool addPayment(const Payment& payment);
    // Finishing is saved once a turn of the main loop: finishes made while
    // the queue hands transactions to its observers are saved as that hand-
    // over ends, others once the loop has run the work posted before them.
    // At launch hundreds of failed payments are finished one by one; a save
    // each (read, merge, write, sync) held the window for seconds.
    void finishTransaction(const TransactionPtr& transaction);
    void finishTransactions(const std::vector<TransactionPtr>& transactions);
    // The app's note kept with an unfinished transaction (its payment's
    // applicationUsername) changes; saved as a finish is. A note longer than
    // kMaxNoteBytes could not be read back: it is refused (false).
    static constexpr size_t kMaxNoteBytes = 512;
    bool setApplicationUsername(const TransactionPtr& transaction, const std::string& note);
    // Saves at once what waits for the end of the turn (before the app ends,
    // or before a request that must find the change on disk goes out).
    // Whether every change is on disk now: false while another launch holds
    // the file's lock (the save is tried again later) or the file cannot be
    // written.
    bool flush();
    // Transactions not yet finished.
    std::vector<TransactionPtr> transactions() const;

    // Saves what waits, forgets observers and what is in memory and reads
    // the unfinished transactions again from `dataDirectory` (empty: the
    // app's data folder): what a new launch of the app finds.
    void reopen(const std::string& dataDirectory = {});
    // Tests: while set, saving writes nothing, as if the process had died
    // right before the save.
    static void setSaveFaultForTesting(bool fail);

    // Tests: how many times a save has tried the file's lock.
    int lockTriesForTesting() const { return lockTries_; }

    // Adds a paid transaction (one left by an earlier run) and saves it.
    void addUnfinished(const TransactionPtr& transaction);
    // Tests: empties the queue and its file.
    void wipeForTesting();

  private:
    friend class StoreBackend;
    PaymentQueue() = default;
    void deliver(const std::vector<TransactionPtr>& transactions);
    // Hands transactions to one observer; what it finishes meanwhile is
    // saved once, as it returns.
    void handTo(PaymentTransactionObserver* observer,
                const std::vector<TransactionPtr>& transactions);
    void load();
    // Whether the file now holds every change; what could not be saved stays
    // wanted.
    bool save();
    void saveSoon();
    void retryLater(int error);
    std::string path() const;
    std::vector<PaymentTransactionObserver*> observers_;
    std::vector<TransactionPtr> unfinished_;
    // Keys of records this queue has read from or written to its file: one
    // of them missing from the file later was finished by another process.
    std::set<std::string> onDisk_;
    // Keys this queue finished and has not yet removed from the file.
    std::set<std::string> finishedKeys_;
    std::string directory_;  // empty: the app's data folder
    bool loaded_ = false;
    bool retryPending_ = false;
    bool saveWanted_ = false;  // a change not yet on disk
    bool savePosted_ = false;  // a save waits on the main loop
    int handing_ = 0;          // hand-overs to observers under way
    double retryPause_ = 0;    // the last pause before a save; 0: none pending
    int lockTries_ = 0;
    std::shared_ptr<char> life_ = std::make_shared<char>();  // for the retry's timer
};

// The store service's side.
class StoreBackend {
  public:
    enum class Outcome { Purchase, Cancel, Fail };

    static StoreBackend& shared();
    // Replaces the catalogue (tests); otherwise it is read from the
    // kCatalogSetting on the first products request.
    void setProducts(std::vector<Product> products);
    void setCanMakePayments(bool allowed);
    bool canMakePayments() const { return canMakePayments_; }
    // How payments end from now on.
    void setOutcome(Outcome outcome, int failureCode = kErrorUnknown);
    // A purchased transaction left unfinished by an earlier run.
    TransactionPtr addUnfinishedPurchase(const std::string& productIdentifier,
                                         const std::string& applicationUsername = "");
    // Products requested, in order (tests).
    std::vector<std::set<std::string>> productRequests() const;
    int finishedCount() const { return finished_; }
    void resetForTesting();

  private:
    friend class ProductsRequest;
    friend class PaymentQueue;
    // Any thread: may read the catalogue from its address.
    ProductsResponse answer(const std::set<std::string>& identifiers);
    TransactionPtr makePurchase(const Payment& payment);
    void process(const Payment& payment);
    std::string nextTransactionIdentifier();

    mutable std::mutex mutex_;
    std::optional<std::vector<Product>> products_;
    std::vector<std::set<std::string>> requests_;
    bool canMakePayments_ = true;
    Outcome outcome_ = Outcome::Purchase;
    int failureCode_ = kErrorUnknown;
    unsigned nextTransaction_ = 1;
    int finished_ = 0;
};

}  // namespace sk
