#pragma once
// Pictures from the network for image views and buttons: the placeholder at
// once, then the picture fetched through the download cache and decoded off
// the main thread. A later call for the same view (a reused cell) cancels the
// earlier one; a view that is gone gets nothing.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Controls.h"

namespace ui {

// Bounds of one picture from the network: its file, its decoded pixels, and
// the downloads running at once.
constexpr size_t kMaxPictureBytes = 4u << 20;
constexpr int64_t kMaxPicturePixels = 2048LL * 2048;
constexpr int kMaxConcurrentPictures = 4;

// Only http and https addresses are fetched; anything else leaves the placeholder.
void SetRemoteImage(const std::shared_ptr<ImageView>& view, const std::optional<std::string>& url,
                    const std::string& placeholder);
void SetRemoteImage(const std::shared_ptr<Button>& button, const std::optional<std::string>& url,
                    const std::string& placeholder);
void SetRemoteBackgroundImage(const std::shared_ptr<Button>& button,
                              const std::optional<std::string>& url,
                              const std::string& placeholder);
// Forgets what the view waits for (cell reuse with no picture).
void CancelRemoteImage(const View* view);
// Downloads still running, for tests and the tour.
int PendingRemoteImages();

}  // namespace ui
