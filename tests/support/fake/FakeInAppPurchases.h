#pragma once
// The service's side of in-app purchases, served by a FakeService: the
// product list (10005034), orders (10005031) and receipt confirmations
// (10005032), plus the platform store's catalogue file for the same products.
// Confirmations are idempotent by order: an order is credited once, however
// often its receipt comes back. Used by the tests and the demo.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/fake/FakeService.h"

namespace testsupport {

// Coin balances by user id, shared by the fakes that credit deposits.
class FakeWallet {
  public:
    explicit FakeWallet(long long startBalance) : start_(startBalance) {}
    long long balance(int userId) const;
    long long credit(int userId, long long coins);  // the new balance

  private:
    mutable std::mutex mutex_;
    long long start_;
    std::map<int, long long> balances_;
};

struct FakeIAPProduct {
    std::string id, title;
    double price = 0;
    std::string priceLocale = "zh_CN@currency=CNY";
    long long coins = 0;  // credited by a confirmed purchase
};

struct FakeIAPOptions {
    std::vector<FakeIAPProduct> products;
    std::string catalogPath = "/storekit/catalog.json";
    // Extra ids in the server's product list that the store does not sell.
    std::vector<std::string> unsoldIds;
};

class FakeInAppPurchases {
  public:
    // The service's refusal codes of a receipt.
    static constexpr int kReceiptInvalid = 5040301;
    static constexpr int kOrderUnknown = 5040302;
    static constexpr int kReceiptUsed = 5040303;

    FakeInAppPurchases(FakeService& service, FakeIAPOptions options,
                       std::shared_ptr<FakeWallet> wallet = nullptr);

    std::string catalogUrl() const;
    // false: confirmations answer 503 with a page that is not JSON.
    void setAvailable(bool available);
    // Orders credited so far, and how often confirmations arrived.
    int credits() const;
    int confirmations() const;

    struct State;

  private:
    std::shared_ptr<State> state_;
    std::string base_;
    FakeIAPOptions options_;
};

}  // namespace testsupport
