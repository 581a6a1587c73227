#pragma once
// Zipped animation packages: unpacked once into a folder beside the zip, and
// the entry a player starts from. A package comes from outside: every entry
// stays inside its folder, links are never made or followed, and the number
// of entries and the bytes written are bounded.

#include <cstdint>
#include <string>

namespace gift {

struct GiftPackageLimits {
    size_t maxEntries = 2048;
    uint64_t maxTotalBytes = 64u << 20;
};

// The folder a package unpacks into: the zip's path without its extension;
// a cached file has no extension of its own, so it then gets ".unzipped".
std::string giftPackageFolder(const std::string& zipPath);

// Unpacks the zip into `folder` unless a file or folder is already there (it
// is used as it stands). The entries go to a fresh folder beside it that takes
// the folder's name only once every entry is out whole (CRC and size
// checked), so a broken or hostile package never leaves a half-unpacked
// folder behind. A package with any entry refused (a name that leaves the
// folder, is cut or holds control characters, a link or special file, too
// many folders or too deep) is refused whole (see plua::UnpackZipInto).
// False when nothing usable is at `folder` afterwards. The folder of a zip
// in the download cache is the cache's: it counts toward the cache's bound
// and goes with its zip.
bool unpackGiftPackage(const std::string& zipPath, const std::string& folder,
                       const GiftPackageLimits& limits = {});

// The first regular file directly in `folder` whose name ends with
// `extension`, in name order, joined to the folder; empty when there is none.
std::string firstGiftPackageEntry(const std::string& folder, const std::string& extension);

}  // namespace gift
