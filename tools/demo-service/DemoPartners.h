#pragma once
// The partners the demo stands in for: WeChat takes shares, the messaging
// host takes text messages, and the client's settings point at them.

#include "tests/support/fake/FakeService.h"

namespace demo {

void InstallDemoPartners(testsupport::FakeService& service);

}  // namespace demo
