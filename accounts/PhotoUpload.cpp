/*
 * Uploads a picture in two requests: the first asks the service for an upload address, the second
 * sends the JPEG there. Upload does this synchronously; UploadInBackground runs it on a queue and
 * brings progress and result back to the main loop. UploadJPEG prepares the bytes, and
 * ThumbnailURL reads a thumbnail address from the body of a stored result.
 */
#include "accounts/PhotoUpload.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/JPEGEncoder.h"
#include "service/HttpSyncRequest.h"
#include "service/JSONMapping.h"

namespace photoupload {

namespace {

constexpr const char* kTag = "PhotoUpload";

bool IsWebAddress(const std::string& url) {
    return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
}

}  // namespace

// Returns no bytes when the picture is missing or a drawing step fails, and Upload then stops. The
// orientation is applied first, so the sides measured below are those of the upright picture.
std::vector<uint8_t> UploadJPEG(const gfx::ImagePtr& picture) {
    if (!picture) return {};
    gfx::ImagePtr upright =
        picture->Orientation() == gfx::ImageOrientation::Up ? picture : picture->Upright();
    if (!upright) return {};
    const int w = upright->PixelWidth(), h = upright->PixelHeight();
    // Capped at 1, so small pictures are not enlarged. The cast keeps the division from truncating
    // to a whole number.
    const double factor = std::min(1.0, double(kMaxUploadSide) / std::max(w, h));
    if (factor < 1) {
        // Each side keeps at least one pixel: with a factor of 0.1, 2000 by 3 becomes 200 by 1,
        // because 0.3 would round to 0.
        const gfx::Size size{std::max(1.0, std::round(w * factor)),
                             std::max(1.0, std::round(h * factor))};
        gfx::BitmapContext ctx(size, 1);
        if (!ctx.Valid()) return {};
        ctx.DrawImage(*upright->WithScale(1, gfx::ImageOrientation::Up),
                      gfx::Rect(gfx::Point{}, size));
        upright = ctx.MakeImage();
        if (!upright) return {};
    }
    return gfx::EncodeJPEG(*upright, kJPEGQuality);
}

// Blocks the calling thread during both requests. The outcome is set only for a changed token and
// for a stored picture; other returns leave it at its initial value.
Result Upload(const service::HttpRequestUploadPhotoParam& request, const gfx::ImagePtr& picture,
              std::function<void(double)> progress) {
    Result result;
    auto answer = service::HttpSyncRequest::requestWithPostObject(request);
    std::optional<nlohmann::json> json;
    if (answer) json = service::parseJSONObject(*answer);
    if (!json) return result;
    const int tagCode = service::jsonIntForKey(*json, "TagCode");
    if (tagCode == kTokenChangedTagCode) {
        result.outcome = Result::Outcome::TokenChanged;
        return result;
    }
    if (tagCode != 0) {
        plat::Logf(plat::LogLevel::Warning, kTag, "uploadPhoto error: %d", tagCode);
        return result;
    }
    const std::string url = service::jsonTextForKey(*json, "url").value_or("");
    // A missing url has become an empty text above and stops here too.
    if (!IsWebAddress(url)) return result;
    const std::vector<uint8_t> jpeg = UploadJPEG(picture);
    if (jpeg.empty()) return result;
    auto stored = service::HttpSyncRequest::uploadWithUrlAndDataAndProgress(
        url, std::string(jpeg.begin(), jpeg.end()), std::move(progress));
    if (!stored || !stored->is_object()) return result;
    auto rc = stored->find("rc");
    // The type is checked before get, which throws on a mismatch; an rc sent as the text "0"
    // therefore does not count as stored.
    if (rc == stored->end() || !rc->is_number_integer()) return result;
    if (rc->get<long long>() != 0) {
        plat::Logf(plat::LogLevel::Warning, kTag, "uploadPhoto failed: rc = %d",
                   int(rc->get<long long>()));
        return result;
    }
    auto body = stored->find("body");
    // A missing or malformed body does not undo the success: it becomes an empty object, in which
    // ThumbnailURL finds nothing.
    result.body = body != stored->end() && body->is_object() ? *body : nlohmann::json::object();
    result.outcome = Result::Outcome::Stored;
    return result;
}

// progress and done are called without a test, so both must be set. They run on the main loop, and
// whatever they capture has to live until then.
void UploadInBackground(std::shared_ptr<const service::HttpRequestUploadPhotoParam> request,
                        gfx::ImagePtr picture, std::function<void(double)> progress,
                        std::function<void(const Result&)> done) {
    auto onMain = [progress = std::move(progress)](double fraction) {
        plat::RunLoop::Main().Post([progress, fraction] { progress(fraction); });
    };
    // Each call makes its own queue, so separate uploads are not put in order with each other.
    plat::DispatchQueue::CreateSerial("uploadPhoto")
        ->Async([request = std::move(request), picture = std::move(picture), onMain,
                 done = std::move(done)] {
            Result result = Upload(*request, picture, onMain);
            plat::RunLoop::Main().Post([done, result = std::move(result)] { done(result); });
        });
}

std::optional<std::string> ThumbnailURL(const nlohmann::json& body, const std::string& key) {
    if (!body.is_object()) return std::nullopt;
    auto thumbs = body.find("thumbUrl");
    if (thumbs == body.end() || !thumbs->is_array()) return std::nullopt;
    // For the key "m", [{"s":"a"},{"m":"b"}] skips the first entry and gives "b". The first entry
    // that matches decides: if its value is not a text, the search ends with nothing.
    for (const auto& entry : *thumbs) {
        // nlohmann keeps keys sorted: a one-key object's only key is its first.
        if (!entry.is_object() || entry.empty() || entry.begin().key() != key) continue;
        if (entry.begin()->is_string()) return entry.begin()->get<std::string>();
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace photoupload
