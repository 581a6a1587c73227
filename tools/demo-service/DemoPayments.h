#pragma once
// The demo account's coins and the ways to buy them: the platform store's
// catalogue and the in-app purchase orders, and the fake UnionPay.

#include <memory>

#include "tests/support/fake/FakeInAppPurchases.h"
#include "tests/support/fake/FakeService.h"

namespace demo {

// `wallet` holds the demo account's coins, which the deposits credit.
void InstallDemoPayments(testsupport::FakeService& service,
                         std::shared_ptr<testsupport::FakeWallet> wallet);

}  // namespace demo
