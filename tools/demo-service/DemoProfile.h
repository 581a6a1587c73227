#pragma once
// The demo account's own profile card: its photo album (uploads add to it,
// deletes take from it, while the demo runs), its premium numbers, the
// upload address and the upload server that serves the posted pictures
// back, and a photo library folder of drawn pictures for the picker.

#include <string>

#include <nlohmann/json.hpp>

#include "tests/support/fake/FakeService.h"

namespace demo {

constexpr int kDemoUserId = 900100;

// Answers the album, upload and premium number requests; returns the photo
// library folder it made (empty when it could not).
std::string InstallDemoProfile(testsupport::FakeService& service);
void RemoveDemoPhotoLibrary(const std::string& folder);

// Adds the album, the uploaded portrait and the premium number in use to
// the demo account's profile answer.
void DecorateOwnProfile(nlohmann::json& me);

}  // namespace demo
