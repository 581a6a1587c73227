#include "platform/storekit/StoreKit.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Config.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/JsonReader.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/HttpClient.h"

namespace sk {

std::string FormatCurrency(double price, const std::string& priceLocale) {
    std::string currency = "USD";
    if (auto at = priceLocale.find("@currency="); at != std::string::npos)
        currency = priceLocale.substr(at + 10, 3);
    std::string symbol = currency == "CNY"   ? "¥"
                         : currency == "USD" ? "$"
                         : currency == "EUR" ? "€"
                         : currency == "JPY" ? "¥"
                                             : currency + " ";
    bool yen = currency == "JPY";
    char buf[64];
    std::snprintf(buf, sizeof buf, yen ? "%.0f" : "%.2f", price < 0 ? -price : price);
    std::string digits = buf;
    size_t dot = digits.find('.');
    size_t intLen = dot == std::string::npos ? digits.size() : dot;
    std::string out;
    for (size_t i = 0; i < intLen; ++i) {
        if (i > 0 && (intLen - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    out += digits.substr(intLen);
    return (price < 0 ? "-" : "") + symbol + out;
}

namespace {

using nlohmann::json;

// A save that finds the queue's lock taken tries again after a pause that
// doubles each time, from the first (another launch's save is over within
// it) to the longest (a launch that holds the lock for good costs a try
// every few seconds, not the main thread's time).
constexpr double kFirstSaveRetrySeconds = 0.05;
constexpr double kLongestSaveRetrySeconds = 8.0;

constexpr size_t kMaxText = 512;
// At most this many unfinished transactions are handed out per launch; the
// rest wait in the file for a later one.
constexpr size_t kMaxQueued = 1000;
constexpr size_t kMaxReceipt = 64u << 10;
// Larger than any queue of kMaxQueued transactions with full receipts.
constexpr size_t kMaxQueueFileBytes = 96u << 20;

std::string randomHex() {
    std::random_device rd;
    char buf[24];
    std::snprintf(buf, sizeof buf, "%08x%08x", unsigned(rd()), unsigned(rd()));
    return buf;
}

std::optional<std::string> shortText(const json& o, const char* key) {
    auto it = o.find(key);
    if (it == o.end() || !it->is_string()) return std::nullopt;
    auto s = it->get<std::string>();
    if (s.size() > kMaxText) return std::nullopt;
    return s;
}

// The catalogue's text, from a file or an http address; nothing when it
// cannot be read.
std::optional<std::string> readCatalog(const std::string& where) {
    if (where.rfind("http://", 0) == 0 || where.rfind("https://", 0) == 0) {
        plat::HttpRequest req;
        req.url = where;
        req.timeoutSeconds = 10;
        req.maxAnswerBytes = kMaxCatalogBytes;
        auto resp = plat::PerformHttp(req);
        if (!resp.ok || resp.status != 200) return std::nullopt;
        return resp.body;
    }
    std::ifstream in(where, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text(kMaxCatalogBytes + 1, '\0');
    in.read(text.data(), std::streamsize(text.size()));
    text.resize(size_t(in.gcount()));
    if (text.size() > kMaxCatalogBytes) return std::nullopt;
    return text;
}

json toJson(const PaymentTransaction& t) {
    json j{{"key", t.queueKey},
           {"state", int(t.transactionState)},
           {"identifier", t.transactionIdentifier},
           {"receipt", t.transactionReceipt},
           {"error", t.errorCode},
           {"product", t.payment.productIdentifier},
           {"quantity", t.payment.quantity},
           {"note", t.payment.applicationUsername}};
    if (t.originalTransaction) j["original"] = toJson(*t.originalTransaction);
    return j;
}

// A record's key: its own, else its transaction's identifier, else (a
// failed transaction written without a key) one made from its contents, the
// same in every process.
std::string keyOf(const json& j) {
    if (!j.is_object()) return "h" + std::to_string(std::hash<std::string>{}(j.dump()));
    for (const char* name : {"key", "identifier"})
        if (auto it = j.find(name);
            it != j.end() && it->is_string() && !it->get_ref<const std::string&>().empty())
            return it->get<std::string>();
    return "h" + std::to_string(std::hash<std::string>{}(
                     j.dump(-1, ' ', false, json::error_handler_t::replace)));
}

TransactionPtr fromJson(const json& j, int depth = 0) {
    if (!j.is_object() || depth > 1) return nullptr;
    auto state = j.find("state");
    if (state == j.end() || !state->is_number_integer()) return nullptr;
    int s = state->get<int>();
    if (s < 1 || s > 3) return nullptr;
    auto t = std::make_shared<PaymentTransaction>();
    t->transactionState = TransactionState(s);
    auto id = shortText(j, "identifier");
    auto product = shortText(j, "product");
    auto note = shortText(j, "note");
    auto receipt = j.find("receipt");
    if (!id || !product || !note || receipt == j.end() || !receipt->is_string() ||
        receipt->get_ref<const std::string&>().size() > kMaxReceipt)
        return nullptr;
    t->transactionIdentifier = *id;
    t->transactionReceipt = receipt->get<std::string>();
    t->payment = Payment{*product, 1, *note};
    if (auto q = j.find("quantity"); q != j.end() && q->is_number_integer())
        t->payment.quantity = std::clamp(q->get<int>(), 1, 10);
    if (auto e = j.find("error"); e != j.end() && e->is_number_integer())
        t->errorCode = e->get<int>();
    if (auto o = j.find("original"); o != j.end()) t->originalTransaction = fromJson(*o, depth + 1);
    if (depth == 0) t->queueKey = keyOf(j);
    return t;
}

// While held, this process alone merges and writes the queue's file (an
// exclusive lock on a lock file beside it; closing releases it). Saves run
// on the main thread, so the lock is only tried, never waited for: a queue
// that finds it taken saves again later.
class QueueLock {
  public:
    explicit QueueLock(const std::string& file) {
        fd_ = ::open((file + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0) {
            error_ = errno;
            return;
        }
        int rc;
        do rc = ::flock(fd_, LOCK_EX | LOCK_NB);
        while (rc != 0 && errno == EINTR);
        if (rc == 0)
            held_ = true;
        else if (errno != EWOULDBLOCK)
            error_ = errno;
    }
    ~QueueLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    QueueLock(const QueueLock&) = delete;
    QueueLock& operator=(const QueueLock&) = delete;
    bool held() const { return held_; }
    // Why the lock could not be had, when not because another holds it.
    int error() const { return error_; }

  private:
    int fd_ = -1;
    bool held_ = false;
    int error_ = 0;
};

enum class FileState { Missing, Read, Unreadable };

// The file's "transactions" array.
FileState readQueueFile(const std::string& file, json& list) {
    list = json::array();
    struct stat st;
    if (::stat(file.c_str(), &st) != 0)
        return errno == ENOENT ? FileState::Missing : FileState::Unreadable;
    if (!S_ISREG(st.st_mode) || size_t(st.st_size) > kMaxQueueFileBytes)
        return FileState::Unreadable;
    std::ifstream in(file, std::ios::binary);
    if (!in) return FileState::Unreadable;
    std::string text(size_t(st.st_size), '\0');
    in.read(text.data(), std::streamsize(text.size()));
    text.resize(size_t(in.gcount()));
    json j = plat::ReadJson(text).value_or(json());
    if (!j.is_object()) return FileState::Unreadable;
    auto it = j.find("transactions");
    if (it == j.end() || !it->is_array()) return FileState::Unreadable;
    list = std::move(*it);
    return FileState::Read;
}

// An unreadable queue is moved aside, not overwritten: what it holds stays
// for a person to recover.
void setAside(const std::string& file) {
    std::string aside = file + ".unreadable-" + randomHex();
    if (::rename(file.c_str(), aside.c_str()) == 0)
        plat::Logf(plat::LogLevel::Error, "storekit", "unreadable payment queue moved to %s",
                   aside.c_str());
    else
        plat::Logf(plat::LogLevel::Error, "storekit", "the payment queue's file is unreadable (%s)",
                   std::strerror(errno));
}

// Records this launch cannot read go once to a file of their own beside the
// queue, for a person to recover, instead of riding along in every save.
void setAsideUnreadableRecords(const std::string& file, json& disk) {
    json unreadable = json::array();
    json readable = json::array();
    for (auto& d : disk) (fromJson(d) ? readable : unreadable).push_back(std::move(d));
    if (unreadable.empty()) {
        disk = std::move(readable);
        return;
    }
    const std::string aside = file + ".unreadable-records-" + randomHex();
    const std::string text =
        json{{"transactions", unreadable}}.dump(-1, ' ', false, json::error_handler_t::replace);
    if (!plat::ReplaceFile(aside, text)) {
        plat::Logf(plat::LogLevel::Error, "storekit",
                   "cannot set aside %zu unreadable records of the payment queue",
                   unreadable.size());
        for (auto& d : unreadable) readable.push_back(std::move(d));
        disk = std::move(readable);
        return;
    }
    plat::Logf(plat::LogLevel::Warning, "storekit",
               "%zu unreadable records of the payment queue moved to %s", unreadable.size(),
               aside.c_str());
    disk = std::move(readable);
}

// Written whole to a file of its own, then renamed over the queue.
bool writeQueueFile(const std::string& file, const json& list) {
    return plat::ReplaceFile(
        file, json{{"transactions", list}}.dump(-1, ' ', false, json::error_handler_t::replace));
}

}  // namespace

std::optional<std::vector<Product>> ParseCatalog(const std::string& text) {
    if (text.size() > kMaxCatalogBytes) return std::nullopt;
    auto parsed = plat::ReadJsonObjectLogged(text, "storekit");
    if (!parsed) return std::nullopt;
    const json& j = *parsed;
    auto list = j.find("products");
    if (list == j.end() || !list->is_array()) return std::nullopt;
    std::vector<Product> products;
    for (const auto& p : *list) {
        if (products.size() >= kMaxCatalogProducts) break;
        if (!p.is_object()) continue;
        auto id = shortText(p, "productIdentifier");
        auto price = p.find("price");
        if (!id || id->empty() || price == p.end() || !price->is_number()) continue;
        double value = price->get<double>();
        if (!std::isfinite(value) || value < 0) continue;
        Product product;
        product.productIdentifier = *id;
        product.price = value;
        product.localizedTitle = shortText(p, "localizedTitle").value_or("");
        product.localizedDescription = shortText(p, "localizedDescription").value_or("");
        if (auto locale = shortText(p, "priceLocale")) product.priceLocale = *locale;
        products.push_back(std::move(product));
    }
    return products;
}

ProductsRequest::ProductsRequest(std::set<std::string> productIdentifiers)
    : identifiers_(std::move(productIdentifiers)) {}

void ProductsRequest::start() {
    auto self = shared_from_this();
    // The store may have to fetch its catalogue: never on the main thread.
    plat::DispatchQueue::Global()->Async([self] {
        ProductsResponse response = StoreBackend::shared().answer(self->identifiers_);
        plat::RunLoop::Main().Post([self, response] {
            if (!self->cancelled_ && self->delegate)
                self->delegate->productsRequestDidReceiveResponse(self.get(), response);
        });
    });
}

void ProductsRequest::cancel() {
    cancelled_ = true;
}

PaymentQueue::PaymentQueue(std::string dataDirectory) : directory_(std::move(dataDirectory)) {
    load();
}

PaymentQueue& PaymentQueue::defaultQueue() {
    static PaymentQueue queue;
    queue.load();
    return queue;
}

namespace {
bool gSaveFault = false;
}
void PaymentQueue::setSaveFaultForTesting(bool fail) {
    gSaveFault = fail;
}

std::string PaymentQueue::path() const {
    return (directory_.empty() ? plat::Bundle::Main().DataDirectory() : directory_) + "/" +
           kQueueFileName;
}

void PaymentQueue::load() {
    if (loaded_) return;
    loaded_ = true;
    unfinished_.clear();
    onDisk_.clear();
    finishedKeys_.clear();
    const std::string file = path();
    plat::RemoveStaleReplacements(file);
    // The file is only ever replaced whole: it reads without the lock.
    json list;
    const FileState state = readQueueFile(file, list);
    size_t unreadable = 0;
    for (const auto& j : list) {
        auto t = fromJson(j);
        if (!t) {
            ++unreadable;
        } else if (unfinished_.size() < kMaxQueued) {
            onDisk_.insert(t->queueKey);
            unfinished_.push_back(t);
        }
    }
    // What cannot be read is set aside now, under the lock, with one line:
    // left to the next save, it stayed for good in a queue that had nothing
    // else to save, and was met again at every launch.
    if (state == FileState::Unreadable || unreadable > 0) save();
}

// Merges with the file under the lock: records of other processes stay as
// they are, this queue's are written as it has them, the ones it finished
// go, and the ones it had seen on disk that are gone were finished by
// another process (this queue forgets them too).
bool PaymentQueue::save() {
    if (gSaveFault) {
        saveWanted_ = false;
        return false;
    }
    saveWanted_ = true;  // until the file holds it
    const std::string file = path();
    ++lockTries_;
    QueueLock lock(file);
    if (!lock.held()) {
        retryLater(lock.error());
        return false;
    }
    retryPause_ = 0;
    json disk;
    if (readQueueFile(file, disk) == FileState::Unreadable) {
        setAside(file);
        onDisk_.clear();  // nothing can be known finished elsewhere
    }
    setAsideUnreadableRecords(file, disk);
    std::map<std::string, const PaymentTransaction*> mine;
    for (auto& t : unfinished_) {
        if (t->transactionState == TransactionState::Purchasing) continue;
        if (t->queueKey.empty())
            t->queueKey =
                t->transactionIdentifier.empty() ? "k" + randomHex() : t->transactionIdentifier;
        mine[t->queueKey] = t.get();
    }
    json out = json::array();
    std::set<std::string> written;
    for (auto& d : disk) {
        std::string key = keyOf(d);
        if (finishedKeys_.count(key) || !written.insert(key).second) continue;
        auto m = mine.find(key);
        out.push_back(m != mine.end() ? toJson(*m->second) : std::move(d));
    }
    std::vector<TransactionPtr> goneElsewhere;
    for (auto& t : unfinished_) {
        if (t->transactionState == TransactionState::Purchasing || written.count(t->queueKey))
            continue;
        if (onDisk_.count(t->queueKey)) {
            goneElsewhere.push_back(t);
            continue;
        }
        out.push_back(toJson(*t));
        written.insert(t->queueKey);
    }
    for (auto& t : goneElsewhere) {
        plat::Logf(plat::LogLevel::Info, "storekit",
                   "transaction %s was finished by another process",
                   t->transactionIdentifier.c_str());
        unfinished_.erase(std::find(unfinished_.begin(), unfinished_.end(), t));
        mine.erase(t->queueKey);
    }
    if (!writeQueueFile(file, out)) {
        plat::Log(plat::LogLevel::Error, "storekit", "cannot save the payment queue");
        return false;
    }
    saveWanted_ = false;
    onDisk_.clear();
    for (auto& [key, t] : mine) onDisk_.insert(key);
    finishedKeys_.clear();
    return true;
}

// What another launch holds is saved on a later turn, the pause growing
// while the lock stays taken; the queue in memory stays as it is until then.
// One line tells of the wait, not one per try.
void PaymentQueue::retryLater(int error) {
    if (retryPending_) return;
    retryPending_ = true;
    if (retryPause_ == 0) {
        if (error)
            plat::Logf(plat::LogLevel::Warning, "storekit",
                       "cannot lock the payment queue's file (%s); saving again later",
                       std::strerror(error));
        else
            plat::Log(plat::LogLevel::Warning, "storekit",
                      "the payment queue's file is busy; saving again once it is free");
    }
    retryPause_ = retryPause_ == 0 ? kFirstSaveRetrySeconds
                                   : std::min(retryPause_ * 2, kLongestSaveRetrySeconds);
    std::weak_ptr<char> life = life_;
    plat::RunLoop::Main().AddTimer(retryPause_, false, [this, life] {
        if (!life.lock()) return;
        retryPending_ = false;
        save();
    });
}

// Within a hand-over the save waits for its end; otherwise it is posted,
// so everything finished in this turn goes in one save.
void PaymentQueue::saveSoon() {
    saveWanted_ = true;
    if (handing_ > 0 || savePosted_) return;
    savePosted_ = true;
    std::weak_ptr<char> life = life_;
    plat::RunLoop::Main().Post([this, life] {
        if (!life.lock()) return;
        savePosted_ = false;
        if (saveWanted_) save();
    });
}

bool PaymentQueue::flush() {
    return !saveWanted_ || save();
}

void PaymentQueue::handTo(PaymentTransactionObserver* observer,
                          const std::vector<TransactionPtr>& transactions) {
    ++handing_;
    observer->paymentQueueUpdatedTransactions(this, transactions);
    if (--handing_ == 0 && saveWanted_) save();
}

void PaymentQueue::reopen(const std::string& dataDirectory) {
    flush();
    observers_.clear();
    directory_ = dataDirectory;
    loaded_ = false;
    load();
}

void PaymentQueue::addUnfinished(const TransactionPtr& transaction) {
    if (!transaction) return;
    unfinished_.push_back(transaction);
    save();
}

void PaymentQueue::wipeForTesting() {
    observers_.clear();
    saveWanted_ = false;
    retryPause_ = 0;
    unfinished_.clear();
    onDisk_.clear();
    finishedKeys_.clear();
    const std::string file = path();
    QueueLock lock(file);
    writeQueueFile(file, json::array());
}

bool PaymentQueue::canMakePayments() {
    return StoreBackend::shared().canMakePayments();
}

void PaymentQueue::addTransactionObserver(PaymentTransactionObserver* observer) {
    if (!observer || std::find(observers_.begin(), observers_.end(), observer) != observers_.end())
        return;
    observers_.push_back(observer);
    std::vector<TransactionPtr> pending;
    for (auto& t : unfinished_)
        if (t->transactionState != TransactionState::Purchasing) pending.push_back(t);
    if (pending.empty()) return;
    plat::RunLoop::Main().Post([this, observer, pending] {
        if (std::find(observers_.begin(), observers_.end(), observer) != observers_.end())
            handTo(observer, pending);
    });
}

void PaymentQueue::removeTransactionObserver(PaymentTransactionObserver* observer) {
    observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

bool PaymentQueue::addPayment(const Payment& payment) {
    if (payment.applicationUsername.size() > kMaxNoteBytes) {
        plat::Logf(plat::LogLevel::Warning, "storekit",
                   "payment refused: its note of %zu bytes is longer than %zu",
                   payment.applicationUsername.size(), kMaxNoteBytes);
        return false;
    }
    StoreBackend::shared().process(payment);
    return true;
}

void PaymentQueue::finishTransaction(const TransactionPtr& transaction) {
    finishTransactions({transaction});
}

void PaymentQueue::finishTransactions(const std::vector<TransactionPtr>& transactions) {
    int count = 0;
    for (auto& t : transactions) {
        if (!t || t->transactionState == TransactionState::Purchasing) continue;
        auto it = std::find(unfinished_.begin(), unfinished_.end(), t);
        if (it == unfinished_.end()) continue;
        if (!t->queueKey.empty()) finishedKeys_.insert(t->queueKey);
        unfinished_.erase(it);
        ++count;
    }
    if (count == 0) return;
    saveSoon();
    StoreBackend::shared().finished_ += count;
}

bool PaymentQueue::setApplicationUsername(const TransactionPtr& transaction,
                                          const std::string& note) {
    static_assert(kMaxNoteBytes <= kMaxText, "a note kept must read back");
    if (!transaction || note.size() > kMaxNoteBytes) return false;
    if (transaction->payment.applicationUsername == note) return true;
    transaction->payment.applicationUsername = note;
    if (std::find(unfinished_.begin(), unfinished_.end(), transaction) != unfinished_.end())
        saveSoon();
    return true;
}

std::vector<TransactionPtr> PaymentQueue::transactions() const {
    return unfinished_;
}

void PaymentQueue::deliver(const std::vector<TransactionPtr>& transactions) {
    auto observers = observers_;
    for (auto* o : observers)
        if (std::find(observers_.begin(), observers_.end(), o) != observers_.end())
            handTo(o, transactions);
}

StoreBackend& StoreBackend::shared() {
    static StoreBackend backend;
    return backend;
}

void StoreBackend::setProducts(std::vector<Product> products) {
    std::lock_guard<std::mutex> lock(mutex_);
    products_ = std::move(products);
}

std::vector<std::set<std::string>> StoreBackend::productRequests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}
void StoreBackend::setCanMakePayments(bool allowed) {
    canMakePayments_ = allowed;
}
void StoreBackend::setOutcome(Outcome outcome, int failureCode) {
    outcome_ = outcome;
    failureCode_ = failureCode;
}

ProductsResponse StoreBackend::answer(const std::set<std::string>& identifiers) {
    std::optional<std::vector<Product>> products;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(identifiers);
        products = products_;
    }
    if (!products) {
        // Read once it could be read; until then every identifier is unknown.
        const std::string where = plat::Config::Get(kCatalogSetting);
        auto text = where.empty() ? std::nullopt : readCatalog(where);
        products = text ? ParseCatalog(*text) : std::nullopt;
        if (products) {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!products_) products_ = products;
        } else {
            plat::Logf(plat::LogLevel::Warning, "storekit", "no product catalogue at \"%s\"",
                       where.c_str());
        }
    }
    ProductsResponse r;
    const std::vector<Product> none;
    const auto& list = products ? *products : none;
    for (auto& id : identifiers) {
        auto it = std::find_if(list.begin(), list.end(),
                               [&](const Product& p) { return p.productIdentifier == id; });
        if (it == list.end())
            r.invalidProductIdentifiers.push_back(id);
        else
            r.products.push_back(std::make_shared<const Product>(*it));
    }
    return r;
}

TransactionPtr StoreBackend::makePurchase(const Payment& payment) {
    auto t = std::make_shared<PaymentTransaction>();
    t->payment = payment;
    t->transactionState = TransactionState::Purchased;
    t->transactionIdentifier = nextTransactionIdentifier();
    t->transactionReceipt = "{\"product-id\":\"" + payment.productIdentifier +
                            "\",\"transaction-id\":\"" + t->transactionIdentifier +
                            "\",\"quantity\":\"" + std::to_string(payment.quantity) + "\"}";
    return t;
}

// Unique across launches: the server tells purchases apart by it.
std::string StoreBackend::nextTransactionIdentifier() {
    // Drawn afresh each time: a process forked from another must not repeat
    // its identifiers.
    std::random_device rng;
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::system_clock::now().time_since_epoch())
                  .count();
    char buf[48];
    std::snprintf(buf, sizeof buf, "%lld%03u%04u", (long long)ms, nextTransaction_++ % 1000,
                  unsigned(rng() % 10000));
    return buf;
}

TransactionPtr StoreBackend::addUnfinishedPurchase(const std::string& productIdentifier,
                                                   const std::string& applicationUsername) {
    auto t = makePurchase(Payment{productIdentifier, 1, applicationUsername});
    PaymentQueue::defaultQueue().addUnfinished(t);
    return t;
}

void StoreBackend::process(const Payment& payment) {
    auto t = std::make_shared<PaymentTransaction>();
    t->payment = payment;
    auto& queue = PaymentQueue::defaultQueue();
    queue.unfinished_.push_back(t);
    Outcome outcome = canMakePayments_ ? outcome_ : Outcome::Fail;
    int code = canMakePayments_ ? failureCode_ : kErrorPaymentNotAllowed;
    plat::RunLoop::Main().Post([this, t, outcome, code] {
        auto& queue = PaymentQueue::defaultQueue();
        queue.deliver({t});  // the payment sheet is up
        if (outcome == Outcome::Purchase) {
            auto done = makePurchase(t->payment);
            t->transactionState = done->transactionState;
            t->transactionIdentifier = done->transactionIdentifier;
            t->transactionReceipt = done->transactionReceipt;
        } else {
            t->transactionState = TransactionState::Failed;
            t->errorCode = outcome == Outcome::Cancel ? kErrorPaymentCancelled : code;
        }
        // On disk before anyone hears of it: the money is taken now.
        queue.save();
        queue.deliver({t});
    });
}

void StoreBackend::resetForTesting() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        products_.reset();
        requests_.clear();
        canMakePayments_ = true;
        outcome_ = Outcome::Purchase;
        failureCode_ = kErrorUnknown;
        finished_ = 0;
    }
    PaymentQueue::defaultQueue().wipeForTesting();
}

}  // namespace sk
