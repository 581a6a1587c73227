#pragma once
// The shared download cache: one stored copy per URL, kept across runs in a
// file whose name is a hash of the URL, revalidated with the server on every
// download and standing in when the exchange fails.

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/net/Digest.h"

namespace plat {

class DownloadCache {
  public:
    // The cache in the caches folder ("downloads").
    static DownloadCache& Shared();

    explicit DownloadCache(std::string directory);

    // Tests: stores copies in `directory` from now on.
    void SetDirectory(const std::string& directory);
    std::string Directory() const;

    // Fetches the URL, conditionally when a copy is stored: an unchanged answer
    // (304) keeps the stored file as it is, a new body replaces it. When the
    // exchange fails or answers an HTTP error, the stored copy stands in.
    // Returns the stored copy's path, or nothing without one. Any thread; calls
    // for the same URL run one at a time.
    std::optional<std::string> Download(const std::string& url, double timeoutSeconds = 10);

    // The stored copy's path, or nothing when none is stored.
    std::optional<std::string> CachedPath(const std::string& url) const;

    // The path the URL's copy has (whether stored or not).
    std::string PathForUrl(const std::string& url) const;

    static constexpr size_t kMaxFileBytes = 64u << 20;

  private:
    std::shared_ptr<std::mutex> LockFor(const std::string& url);

    mutable std::mutex mutex_;
    std::string directory_;
    std::map<std::string, std::weak_ptr<std::mutex>> urlLocks_;
};

// Lower-case hexadecimal SHA-256 of the bytes.

}  // namespace plat
