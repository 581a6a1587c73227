#pragma once
// The partners the demo stands in for: Sina Weibo and QQ with their authorise
// pages, token exchange, profiles, posts and QZone shares; WeChat takes
// shares and the messaging host text messages. The client's settings point
// at them, and the demo account's bindings are kept for the binding screen.

#include "tests/support/fake/FakeService.h"

namespace demo {

void InstallDemoPartners(testsupport::FakeService& service);

}  // namespace demo
