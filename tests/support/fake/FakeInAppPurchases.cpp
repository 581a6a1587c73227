/*
 * Sets up a shop on a FakeService: a catalogue file and a product list fixed at construction, and
 * two handlers that open orders and confirm receipts. Both handlers share one State through a
 * shared_ptr, so they keep working after the FakeInAppPurchases object is gone. An order has to
 * come first, because a confirmation finds the buyer and the product through the order id before
 * it credits the wallet. State's mutex guards the orders and counters; the wallet has its own
 * lock, taken while State's is held.
 */
#include "tests/support/fake/FakeInAppPurchases.h"

namespace testsupport {

using nlohmann::json;

long long FakeWallet::balance(int userId) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = balances_.find(userId);
    return it == balances_.end() ? start_ : it->second;
}

long long FakeWallet::credit(int userId, long long coins) {
    std::lock_guard<std::mutex> lock(mutex_);
    // try_emplace leaves an existing balance alone, so the start balance is laid down once: from a
    // start of 100, two credits of 60 return 160 and then 220.
    auto it = balances_.try_emplace(userId, start_).first;
    it->second += coins;
    return it->second;
}

struct FakeInAppPurchases::State {
    std::mutex mutex;
    bool available = true;
    int nextOrder = 1;
    int credits = 0;
    int confirmations = 0;
    struct Order {
        int userId = 0;
        std::string productId;
        std::string transaction;  // the purchase that paid it, once confirmed
    };
    // Keyed by order id. Together with transactions it ties one payment to one order, and both are
    // written in the same locked step.
    std::map<std::string, Order> orders;
    std::map<std::string, std::string> transactions;  // transaction id -> order id
    std::shared_ptr<FakeWallet> wallet;
};

namespace {

Answer Ok(json j) {
    j["TagCode"] = 0;
    return Answer(200, j.dump());
}
Answer Code(int code) {
    return Answer(200, json{{"TagCode", code}}.dump());
}

// A missing key, a wrong type or a request without parameters gives an empty string, which the
// handlers then refuse as an unknown product or order.
std::string Text(const std::optional<json>& p, const char* key) {
    if (!p || !p->is_object() || !p->contains(key) || !(*p)[key].is_string()) return {};
    return (*p)[key].get<std::string>();
}
int Int(const std::optional<json>& p, const char* key) {
    if (!p || !p->is_object() || !p->contains(key) || !(*p)[key].is_number_integer()) return 0;
    return (*p)[key].get<int>();
}

}  // namespace

FakeInAppPurchases::FakeInAppPurchases(FakeService& service, FakeIAPOptions options,
                                       std::shared_ptr<FakeWallet> wallet)
    : state_(std::make_shared<State>()), base_(service.BaseUrl()), options_(std::move(options)) {
    // Without a wallet, this shop gets one of its own that starts at 0. The base address is read
    // at construction too, so the service must already have its port.
    state_->wallet = wallet ? std::move(wallet) : std::make_shared<FakeWallet>(0);
    json catalog = json::array();
    json list = json::array();
    for (const auto& p : options_.products) {
        catalog.push_back({{"productIdentifier", p.id},
                           {"localizedTitle", p.title},
                           {"localizedDescription", p.title},
                           {"price", p.price},
                           {"priceLocale", p.priceLocale}});
        list.push_back({{"productId", p.id}});
    }
    // These ids are listed for sale but are missing from the catalogue and from the products, so
    // an order for one is refused.
    for (const auto& id : options_.unsoldIds) list.push_back({{"productId", id}});
    service.SetStaticFile(options_.catalogPath, json{{"products", catalog}}.dump());
    service.SetEntranceAnswer("10005034", Ok({{"productList", list}}));

    auto state = state_;
    // The lookup owns a copy of the products, so the pointers it returns stay good while a handler
    // uses them.
    auto products = options_.products;
    auto find = [products](const std::string& id) -> const FakeIAPProduct* {
        for (const auto& p : products)
            if (p.id == id) return &p;
        return nullptr;
    };
    service.SetEntranceHandler("10005031", [state, find](const RecordedRequest& r) {
        const std::string productId = Text(r.parameter, "productId");
        const int userId = Int(r.parameter, "userId");
        // Int answers 0 for a missing user id, so 0 has to count as no user.
        if (!find(productId) || userId == 0) return Code(kOrderUnknown);
        std::lock_guard<std::mutex> lock(state->mutex);
        std::string id = "iap-" + std::to_string(state->nextOrder++);
        state->orders[id] = State::Order{userId, productId, {}};
        return Ok({{"orderId", id}});
    });
    service.SetEntranceHandler("10005032", [state, find](const RecordedRequest& r) {
        std::lock_guard<std::mutex> lock(state->mutex);
        // Counted before any check, so refused confirmations and those answered 503 are included.
        ++state->confirmations;
        if (!state->available) return Answer(503, "<html>down</html>", "text/html");
        const std::string orderId = Text(r.parameter, "orderId");
        const std::string transaction = Text(r.parameter, "iphoneChargeId");
        auto order = state->orders.find(orderId);
        if (order == state->orders.end()) return Code(kOrderUnknown);
        // The receipt must name this transaction and the order's product.
        json receipt = json::parse(Text(r.parameter, "receiptData"), nullptr, false);
        if (!receipt.is_object() || !receipt.contains("transaction-id") ||
            receipt["transaction-id"] != transaction || !receipt.contains("product-id") ||
            receipt["product-id"] != order->second.productId || transaction.empty())
            return Code(kReceiptInvalid);
        const FakeIAPProduct* product = find(order->second.productId);
        if (!product) return Code(kOrderUnknown);
        // One transaction pays one order and the reverse. Once t1 has paid iap-1, t1 for iap-2 and
        // t2 for iap-1 are both refused as used, while t1 for iap-1 passes again.
        auto used = state->transactions.find(transaction);
        if (used != state->transactions.end() && used->second != orderId) return Code(kReceiptUsed);
        if (!order->second.transaction.empty() && order->second.transaction != transaction)
            return Code(kReceiptUsed);
        // The lock is held from the lookup to the credit, so two confirmations arriving together
        // cannot both find the order unpaid.
        if (order->second.transaction.empty()) {
            order->second.transaction = transaction;
            state->transactions[transaction] = orderId;
            state->wallet->credit(order->second.userId, product->coins);
            ++state->credits;
        }
        // A repeated confirmation answers as the first did and credits nothing:
        // "showMoney" is the paying user's balance.
        return Ok({{"showMoney", state->wallet->balance(order->second.userId)}});
    });
}

std::string FakeInAppPurchases::catalogUrl() const {
    return base_ + options_.catalogPath;
}

void FakeInAppPurchases::setAvailable(bool available) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->available = available;
}

int FakeInAppPurchases::credits() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->credits;
}

int FakeInAppPurchases::confirmations() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->confirmations;
}

}  // namespace testsupport
