#include "platform/storekit/StoreKit.h"

#include <algorithm>
#include <cstdio>

#include "platform/foundation/RunLoop.h"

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

ProductsRequest::ProductsRequest(std::set<std::string> productIdentifiers)
    : identifiers_(std::move(productIdentifiers)) {}

void ProductsRequest::start() {
    auto self = shared_from_this();
    ProductsResponse response = StoreBackend::shared().answer(identifiers_);
    plat::RunLoop::Main().Post([self, response] {
        if (!self->cancelled_ && self->delegate)
            self->delegate->productsRequestDidReceiveResponse(self.get(), response);
    });
}

void ProductsRequest::cancel() {
    cancelled_ = true;
}

PaymentQueue& PaymentQueue::defaultQueue() {
    static PaymentQueue queue;
    return queue;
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
    products_ = std::move(products);
}
void StoreBackend::setCanMakePayments(bool allowed) {
    canMakePayments_ = allowed;
}
void StoreBackend::setOutcome(Outcome outcome, int failureCode) {
    outcome_ = outcome;
    failureCode_ = failureCode;
}

ProductsResponse StoreBackend::answer(const std::set<std::string>& identifiers) {
    requests_.push_back(identifiers);
    ProductsResponse r;
    for (auto& id : identifiers) {
        auto it = std::find_if(products_.begin(), products_.end(),
                               [&](const Product& p) { return p.productIdentifier == id; });
        if (it == products_.end())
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
    t->transactionIdentifier = std::to_string(1000000000 + nextTransaction_++);
    t->transactionReceipt = "{\"product-id\":\"" + payment.productIdentifier +
                            "\",\"transaction-id\":\"" + t->transactionIdentifier +
                            "\",\"quantity\":\"" + std::to_string(payment.quantity) + "\"}";
    return t;
}

TransactionPtr StoreBackend::addUnfinishedPurchase(const std::string& productIdentifier,
                                                   const std::string& applicationUsername) {
    auto t = makePurchase(Payment{productIdentifier, 1, applicationUsername});
    PaymentQueue::defaultQueue().unfinished_.push_back(t);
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
        queue.deliver({t});
    });
}

void StoreBackend::resetForTesting() {
    *this = StoreBackend{};
    auto& queue = PaymentQueue::defaultQueue();
    queue.observers_.clear();
    queue.unfinished_.clear();
}

}  // namespace sk
