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
//
// What a client makes of a copy (a zip's unpacked files) lives in a folder
// beside its body, named like the body plus kUnpackedSuffix: it counts
// toward the bound and goes with its copy, when the copy is evicted or a new
// body replaces it. Folders of unpackings that never finished are removed
// when the cache is opened.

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

    // Opens the cache in `directory`, removing what unfinished work left.
    explicit DownloadCache(std::string directory);

    // Tests: stores copies in `directory` from now on (opened as above).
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

    // Bound of the folder's total size (bodies, records and folders made
    // beside them).
    void SetMaxTotalBytes(size_t bytes);
    size_t MaxTotalBytes() const;
    // Bytes the stored copies take now (a walk of the folder).
    size_t TotalBytes() const;

    // Whether `path` is the body of a copy in this cache's folder.
    bool IsCopyPath(const std::string& path) const;
    // Holds the copy whose body is at `path`: while the result lives, no
    // download replaces it and no trimming removes it or its folder. Blocks
    // while the copy is being downloaded.
    std::shared_ptr<void> Hold(const std::string& path);
    // Brings the folder back within its bound, sparing the copy at `path`
    // (after a folder was made beside it).
    void Fit(const std::string& path);

    // The folder beside a copy's body that what is made of it goes in.
    static constexpr const char* kUnpackedSuffix = ".unzipped";

    static constexpr size_t kMaxFileBytes = 64u << 20;
    static constexpr size_t kDefaultMaxTotalBytes = 256u << 20;

  private:
    std::shared_ptr<std::mutex> LockFor(const std::string& name);
    std::optional<std::string> DownloadLocked(const std::string& url, double timeoutSeconds,
                                              size_t maxBytes);
    // Removes the oldest copies until the folder fits its bound, sparing
    // `keep` and copies being downloaded.
    void Trim(const std::string& keep);
    // Removes folders of unpackings that never finished.
    void RemoveUnfinished(const std::string& directory);

    mutable std::mutex mutex_;
    std::string directory_;
    size_t maxTotalBytes_ = kDefaultMaxTotalBytes;
    std::map<std::string, std::weak_ptr<std::mutex>> fileLocks_;  // by file name
    std::mutex trimMutex_;
};

}  // namespace plat
