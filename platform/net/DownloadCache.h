#pragma once
// The shared download cache: one stored copy per URL, kept across runs in a
// file whose name is a hash of the URL, revalidated with the server on every
// download and standing in when the exchange fails.
//
// A copy is its body file and its record (URL and validators) beside it; the
// two are written so that a failure of either leaves neither, and a body
// without its record counts as not stored. Bodies stream to disk as they
// arrive, so memory does not grow with the answer. The folder is bounded by
// total size: past the bound the oldest copies go first.

#include <cstddef>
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
    // exchange fails, answers an HTTP error or a body over `maxBytes`, the
    // stored copy stands in. Returns the stored copy's path, or nothing without
    // one. Any thread; calls for the same URL run one at a time; never throws.
    std::optional<std::string> Download(const std::string& url, double timeoutSeconds = 10,
                                        size_t maxBytes = kMaxFileBytes);

    // The stored copy's path, or nothing when none is stored.
    std::optional<std::string> CachedPath(const std::string& url) const;

    // The path the URL's copy has (whether stored or not).
    std::string PathForUrl(const std::string& url) const;

    // Bound of the folder's total size (bodies and records).
    void SetMaxTotalBytes(size_t bytes);
    size_t MaxTotalBytes() const;
    // Bytes the stored copies take now (a walk of the folder).
    size_t TotalBytes() const;

    static constexpr size_t kMaxFileBytes = 64u << 20;
    static constexpr size_t kDefaultMaxTotalBytes = 256u << 20;

  private:
    std::shared_ptr<std::mutex> LockFor(const std::string& name);
    std::optional<std::string> DownloadLocked(const std::string& url, double timeoutSeconds,
                                              size_t maxBytes);
    // Removes the oldest copies until the folder fits its bound, sparing
    // `keep` and copies being downloaded.
    void Trim(const std::string& keep);

    mutable std::mutex mutex_;
    std::string directory_;
    size_t maxTotalBytes_ = kDefaultMaxTotalBytes;
    std::map<std::string, std::weak_ptr<std::mutex>> fileLocks_;  // by file name
    std::mutex trimMutex_;
};

}  // namespace plat
