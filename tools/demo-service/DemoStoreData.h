#pragma once
// The demo service's answers for the store, the demo account's own things and
// the gift rankings: memberships, cars, props, tasks, deposits, gift stars
// and banners, with the pictures they name.

#include "tests/support/fake/FakeService.h"

namespace demo {

void InstallDemoStoreData(testsupport::FakeService& service);

}  // namespace demo
