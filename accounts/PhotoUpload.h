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

#include "app/Overlays.h"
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

// Both steps on a serial queue; `progress` (the share sent, 0 to 1) and
// `done` run on the main loop.
void UploadInBackground(std::shared_ptr<const service::HttpRequestUploadPhotoParam> request,
                        gfx::ImagePtr picture, std::function<void(double)> progress,
                        std::function<void(const Result&)> done);

// The one way a screen sends a picture: a progress overlay over the screen
// (its `uploadView`) whose bar follows the upload, then `done` once the
// overlay is gone. The screen is kept until the upload ends.
template <class Screen>
void UploadWithProgress(Screen& screen,
                        std::shared_ptr<const service::HttpRequestUploadPhotoParam> request,
                        const gfx::ImagePtr& picture,
                        std::function<void(Screen&, const Result&)> done) {
    screen.uploadView = std::make_unique<ProgressView>(screen.view());
    screen.uploadView->show("正在上传...");
    auto self = std::static_pointer_cast<Screen>(screen.shared_from_this());
    std::weak_ptr<Screen> weak = self;
    UploadInBackground(
        std::move(request), picture,
        [weak](double fraction) {
            if (auto s = weak.lock(); s && s->uploadView)
                if (auto* bar = s->uploadView->getProgressView()) bar->setProgress(fraction);
        },
        [self, done = std::move(done)](const Result& result) {
            if (self->uploadView) self->uploadView->hide();
            self->uploadView.reset();
            done(*self, result);
        });
}

// The value of the first "thumbUrl" entry whose first key is `key`.
std::optional<std::string> ThumbnailURL(const nlohmann::json& body, const std::string& key);

}  // namespace photoupload
