#pragma once
// Reading zip archives from outside. Every entry is checked before anything
// is written: names that would leave the folder, that the reader would cut
// (too long, a NUL inside) or that hold control characters, links and other
// special files, and entries over the bounds are refused. Entries go into a
// fresh folder that takes the target's place only when every one of them was
// written whole with a matching CRC, so a refused package leaves nothing.

#include <cstddef>
#include <cstdint>
#include <string>

namespace plua {

struct ZipLimits {
    size_t maxEntries = 4096;
    std::uint64_t maxEntryBytes = 16u << 20;
    std::uint64_t maxTotalBytes = 64u << 20;
    size_t maxFolders = 1000;  // folders made for one package
    size_t maxDepth = 16;      // components of one name
};

// Unpacks every entry of the open minizip archive `zip` below `root`, a
// folder made empty for it. Stops at the first entry refused or failed:
// false, with the reason (names escaped) in *why. Never writes through a link.
bool UnpackZipInto(void* zip, const std::string& root, const ZipLimits& limits, std::string* why);

class ZipArchive {
  public:
    static constexpr std::uint64_t kMaxEntryBytes = 16u << 20;
    static constexpr std::uint64_t kMaxTotalBytes = 64u << 20;
    static constexpr int kMaxEntries = 4096;
    static constexpr size_t kMaxNameBytes = 1024;

    ZipArchive() = default;
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    bool UnzipOpenFile(const std::string& path);
    // Unpacks the whole archive into a fresh folder beside `folder`, then puts
    // that in the place of `folder` (whose earlier files go). False, with
    // `folder` as it was, when any entry was refused or failed; with
    // `overwrite` false an existing `folder` is left alone (false too).
    bool UnzipFileTo(const std::string& folder, bool overwrite);
    bool UnzipCloseFile();
    // Why the last UnzipFileTo failed (escaped for a log line).
    const std::string& lastError() const { return lastError_; }

    void SetLimits(const ZipLimits& limits) { limits_ = limits; }

    // Whether an entry name stays inside the folder it is unpacked into.
    static bool IsSafeEntryName(const std::string& name);

  private:
    void* zip_ = nullptr;
    ZipLimits limits_;
    std::string lastError_;
};

}  // namespace plua
