#pragma once
// The demo account's coins and the ways to buy them: the platform store's
// catalogue and the in-app purchase orders, and the fake UnionPay.

#include "tests/support/fake/FakeService.h"

namespace demo {

void InstallDemoPayments(testsupport::FakeService& service);

}  // namespace demo
