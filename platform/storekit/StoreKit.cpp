#include "platform/storekit/StoreKit.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Config.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/JsonFileStore.h"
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

constexpr size_t kMaxText = 512;
// More unfinished transactions than this are not a real queue's.
constexpr size_t kMaxQueued = 1000;
constexpr size_t kMaxReceipt = 64u << 10;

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
    json j{{"state", int(t.transactionState)},
           {"identifier", t.transactionIdentifier},
           {"receipt", t.transactionReceipt},
           {"error", t.errorCode},
           {"product", t.payment.productIdentifier},
           {"quantity", t.payment.quantity},
           {"note", t.payment.applicationUsername}};
    if (t.originalTransaction) j["original"] = toJson(*t.originalTransaction);
    return j;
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
    return t;
}

}  // namespace

std::optional<std::vector<Product>> ParseCatalog(const std::string& text) {
    if (text.size() > kMaxCatalogBytes) return std::nullopt;
    json j = json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return std::nullopt;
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

PaymentQueue::PaymentQueue() = default;

PaymentQueue& PaymentQueue::defaultQueue() {
    static PaymentQueue queue;
    queue.load();
    return queue;
}

namespace {
plat::JsonFileStore& queueFile() {
    static plat::JsonFileStore file(kQueueFileName);
    return file;
}
}  // namespace

void PaymentQueue::load() {
    if (loaded_) return;
    loaded_ = true;
    unfinished_.clear();
    auto list = queueFile().Get("transactions");
    if (!list || !list->is_array()) return;
    for (const auto& j : *list) {
        if (unfinished_.size() >= kMaxQueued) break;
        if (auto t = fromJson(j))
            unfinished_.push_back(t);
        else
            plat::Log(plat::LogLevel::Warning, "storekit", "skipping an unreadable transaction");
    }
}

void PaymentQueue::save() {
    json list = json::array();
    for (const auto& t : unfinished_)
        if (t->transactionState != TransactionState::Purchasing) list.push_back(toJson(*t));
    queueFile().Set("transactions", std::move(list));
    if (!queueFile().Save())
        plat::Log(plat::LogLevel::Error, "storekit", "cannot save the payment queue");
}

void PaymentQueue::reopen(const std::string& dataDirectory) {
    observers_.clear();
    queueFile().Reopen(dataDirectory.empty() ? plat::Bundle::Main().DataDirectory()
                                             : dataDirectory);
    loaded_ = false;
    load();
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
            observer->paymentQueueUpdatedTransactions(this, pending);
    });
}

void PaymentQueue::removeTransactionObserver(PaymentTransactionObserver* observer) {
    observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

void PaymentQueue::addPayment(const Payment& payment) {
    StoreBackend::shared().process(payment);
}

void PaymentQueue::finishTransaction(const TransactionPtr& transaction) {
    if (!transaction || transaction->transactionState == TransactionState::Purchasing) return;
    auto it = std::find(unfinished_.begin(), unfinished_.end(), transaction);
    if (it == unfinished_.end()) return;
    unfinished_.erase(it);
    save();
    ++StoreBackend::shared().finished_;
}

std::vector<TransactionPtr> PaymentQueue::transactions() const {
    return unfinished_;
}

void PaymentQueue::deliver(const std::vector<TransactionPtr>& transactions) {
    auto observers = observers_;
    for (auto* o : observers)
        if (std::find(observers_.begin(), observers_.end(), o) != observers_.end())
            o->paymentQueueUpdatedTransactions(this, transactions);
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
    static std::mt19937 rng{std::random_device{}()};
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
    auto& queue = PaymentQueue::defaultQueue();
    queue.unfinished_.push_back(t);
    queue.save();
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
    auto& queue = PaymentQueue::defaultQueue();
    queue.observers_.clear();
    queue.unfinished_.clear();
    queue.save();
}

}  // namespace sk
