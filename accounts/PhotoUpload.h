#pragma once
// Pictures going to the server: the two-step upload (an address for the
// picture kind, then the JPEG posted there as the multipart part
// "inputFile"), and the bytes it sends: always re-encoded from decoded,
// upright pixels and never larger than kMaxUploadSide on either side.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/graphics/Image.h"
#include "service/SocialRequests.h"

namespace photoupload {

constexpr int kMaxUploadSide = 1280;
constexpr int kJPEGQuality = 80;
constexpr int kTokenChangedTagCode = 30001005;

// JPEG of the picture, upright and scaled down to fit kMaxUploadSide; empty
// when there is no picture.
std::vector<uint8_t> UploadJPEG(const gfx::ImagePtr& picture);

struct Result {
    enum class Outcome { Stored, TokenChanged, Failed };
    Outcome outcome = Outcome::Failed;
    nlohmann::json body;  // the upload answer's "body" when stored
};

// Runs both steps on the calling thread (never the main one). Failures log
// "uploadPhoto error: %d" (address request) or "uploadPhoto failed: rc = %d";
// an upload answer without an integer "rc" is a failure.
Result Upload(const service::HttpRequestUploadPhotoParam& request, const gfx::ImagePtr& picture,
              std::function<void(double)> progress);

// The value of the first "thumbUrl" entry whose first key is `key`.
std::optional<std::string> ThumbnailURL(const nlohmann::json& body, const std::string& key);

}  // namespace photoupload
