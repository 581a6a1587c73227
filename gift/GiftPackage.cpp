#include "gift/GiftPackage.h"

#include <minizip/unzip.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/foundation/Log.h"
#include "platform/lua/ZipArchive.h"
#include "platform/net/DownloadCache.h"

namespace fs = std::filesystem;

namespace gift {

namespace {
struct ZipCloser {
    void operator()(void* zip) const { unzClose(zip); }
};

// Unpacks unless something is at `folder` already; *made tells whether this
// call made the folder.
bool UnpackInto(const std::string& zipPath, const std::string& folder,
                const GiftPackageLimits& limits, bool* made) {
    *made = false;
    std::error_code ec;
    if (fs::exists(fs::symlink_status(folder, ec))) return fs::is_directory(folder, ec);

    std::unique_ptr<void, ZipCloser> zip(unzOpen64(zipPath.c_str()));
    if (!zip) return false;

    std::string pattern = folder + ".part-XXXXXX";
    if (!mkdtemp(pattern.data())) return false;
    const fs::path temp = pattern;
    plua::ZipLimits bounds;
    bounds.maxEntries = limits.maxEntries;
    bounds.maxEntryBytes = limits.maxTotalBytes;
    bounds.maxTotalBytes = limits.maxTotalBytes;
    std::string why;
    bool ok = plua::UnpackZipInto(zip.get(), temp.string(), bounds, &why);
    if (ok && rename(temp.c_str(), folder.c_str()) != 0) ok = false;
    if (!ok) {
        fs::remove_all(temp, ec);
        plat::Log(plat::LogLevel::Warning, "gift", "package could not be unpacked: " + why);
    }
    *made = ok;
    return ok || fs::is_directory(folder, ec);
}
}  // namespace

std::string giftPackageFolder(const std::string& zipPath) {
    fs::path p(zipPath);
    if (p.has_extension() && p.stem() != "") return p.replace_extension().string();
    return zipPath + plat::DownloadCache::kUnpackedSuffix;
}

bool unpackGiftPackage(const std::string& zipPath, const std::string& folder,
                       const GiftPackageLimits& limits) {
    bool made = false;
    auto& cache = plat::DownloadCache::Shared();
    if (!cache.IsCopyPath(zipPath) || folder != zipPath + plat::DownloadCache::kUnpackedSuffix)
        return UnpackInto(zipPath, folder, limits, &made);
    // A package from the download cache: its folder is the cache's to bound
    // and to remove with the copy. The copy is held while it is unpacked, so
    // neither a refresh nor a trim takes it meanwhile.
    bool ok = false;
    {
        auto hold = cache.Hold(zipPath);
        ok = UnpackInto(zipPath, folder, limits, &made);
    }
    if (made) cache.Fit(zipPath);
    return ok;
}

std::string firstGiftPackageEntry(const std::string& folder, const std::string& extension) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        if (!entry.is_regular_file(ec) || entry.is_symlink(ec)) continue;
        std::string name = entry.path().filename().string();
        if (name.size() > extension.size() &&
            name.compare(name.size() - extension.size(), extension.size(), extension) == 0)
            names.push_back(name);
    }
    if (names.empty()) return "";
    // Name order: the same on every file system.
    std::sort(names.begin(), names.end());
    return (fs::path(folder) / names.front()).string();
}

}  // namespace gift
