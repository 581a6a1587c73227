#pragma once
// The demo's script patch: a small package for the client's version with a
// manifest signed by a key made for this run, whose public half the demo
// configures as the client's patch signing key.

#include <string>

#include "tests/support/fake/FakeService.h"

namespace demo {

// What the demo patch's start.lua answers; the tour looks for it.
inline constexpr const char* kDemoPatchResult = "demo patch ran";

// Serves the package and its signed manifest for `version`; false when no
// key could be made.
bool InstallDemoPatch(testsupport::FakeService& service, const std::string& version);

}  // namespace demo
