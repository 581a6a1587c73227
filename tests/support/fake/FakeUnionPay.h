#pragma once
// A fake UnionPay served by a FakeService: the service's UnionPay orders
// (10005026, a trade number per order) and order results (10005027), and the
// payment page the UnionPay library shows for a trade number, with a pay and
// a cancel button. Paying credits the order's coins to the wallet once; a
// declined card (setDeclining) fails the payment. The page ends by going to
// "<host>/result?code=success|fail|cancel". Used by the tests and the demo.

#include <memory>
#include <string>

#include "tests/support/fake/FakeInAppPurchases.h"
#include "tests/support/fake/FakeService.h"

namespace testsupport {

class FakeUnionPay {
  public:
    static constexpr const char* kPayId = "pay";
    static constexpr const char* kCancelId = "cancel";
    static constexpr int kNotPaid = 5040401;  // result of an order not (yet) paid

    FakeUnionPay(FakeService& service, std::shared_ptr<FakeWallet> wallet,
                 std::string prefix = "/unionpay");

    // The UnionPay library's host setting.
    std::string host() const;
    void setDeclining(bool declining);
    int payments() const;  // trades paid

    struct State;

  private:
    std::shared_ptr<State> state_;
    std::string host_;
};

}  // namespace testsupport
