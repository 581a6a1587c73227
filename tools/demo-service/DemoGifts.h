#pragma once
// The gift resources of the demo service: icons drawn on request, the GIF
// and the zipped sequence and SwfAnim packages made from the gift fixtures.

#include <string>

#include "tests/support/fake/FakeService.h"

namespace demo {

// Serves /gift/icon/<id>.png, /gift/small/<id>.png, /gift/gif/<id>.gif and
// /gift/zip/<id>.zip for the gifts of the chat's gift list; false when a
// fixture could not be read.
bool InstallDemoGifts(testsupport::FakeService& service, const std::string& fixturesDir);

// A zip of every file in `folder` (no subfolders); "" when it cannot be made.
std::string ZipFolder(const std::string& folder);

}  // namespace demo
