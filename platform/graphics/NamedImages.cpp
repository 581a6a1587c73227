/*
 * Finds artwork by name in a list of resource folders, loads it and keeps it for reuse. ImageNamed
 * is the cached route: it looks under the lock, loads with the lock released, then locks again to
 * store the result or answer a shared placeholder. ImageFromResource uses the same search without
 * cache or placeholder. One process-wide registry holds the folders, the cache and the names
 * already reported missing, and its mutex guards them all.
 */
#include "platform/graphics/NamedImages.h"

#include "platform/foundation/Bundle.h"

#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>

#include "platform/foundation/Log.h"

namespace gfx {
namespace {

struct Registry {
    std::mutex mu;
    std::vector<std::string> dirs;
    bool dirsSet = false;
    std::map<std::string, ImagePtr> cache;
    std::set<std::string> reported;
};

// Grey with a magenta frame and cross: stretched over any view, it shows
// where artwork is missing.
ImagePtr Placeholder() {
    // Made once, because IsPlaceholderImage recognises it by pointer.
    static const ImagePtr image = [] {
        constexpr int kSide = 24;
        std::vector<uint8_t> rgba(kSide * kSide * 4);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                // A frame two pixels wide plus both diagonals; with a side of 24 the second one
                // runs where x + y is within 1 of 23.
                const bool mark = x < 2 || y < 2 || x >= kSide - 2 || y >= kSide - 2 ||
                                  std::abs(x - y) < 2 || std::abs(x + y - kSide + 1) < 2;
                uint8_t* p = &rgba[(y * kSide + x) * 4];
                p[0] = mark ? 230 : 200;
                p[1] = mark ? 0 : 200;
                p[2] = mark ? 170 : 200;
                p[3] = 255;
            }
        return Image::Create(kSide, kSide, std::move(rgba));
    }();
    return image;
}

Registry& Reg() {
    static Registry r;
    return r;
}

// The application's resources folder and its "images" subfolder.
std::vector<std::string> DefaultDirs() {
    std::string base = plat::Bundle::Main().ResourcesDirectory();
    return {base, base + "/images"};
}

// Call with r.mu held. dirsSet keeps an explicitly set empty list apart from no list, which means
// the defaults.
std::vector<std::string> DirsLocked(Registry& r) {
    return r.dirsSet ? r.dirs : DefaultDirs();
}

bool IsFile(const std::string& p) {
    std::error_code ec;
    return std::filesystem::is_regular_file(p, ec);
}

// Resource names are plain file names or relative paths inside the folders.
bool SafeName(const std::string& name) {
    if (name.empty() || name[0] == '/') return false;
    // Whole components are compared: "a..b.png" passes, "a/../b.png" does not.
    for (const auto& part : std::filesystem::path(name))
        if (part == "..") return false;
    return true;
}

std::string Find(const std::vector<std::string>& dirs, const std::string& file) {
    for (const auto& d : dirs) {
        std::string p = d + "/" + file;
        if (IsFile(p)) return p;
    }
    return "";
}

ImagePtr Load(const std::vector<std::string>& dirs, const std::string& name) {
    if (!SafeName(name)) return nullptr;
    std::filesystem::path p(name);
    std::vector<std::string> candidates;
    if (p.has_extension())
        candidates.push_back(name);
    else
        candidates = {name + ".png", name + ".jpg", name + ".gif"};
    for (const auto& c : candidates) {
        std::string path = Find(dirs, c);
        if (!path.empty()) return Image::FromFile(path, 1);
        std::filesystem::path cp(c);
        std::string hi =
            (cp.parent_path() / (cp.stem().string() + "@2x")).string() + cp.extension().string();
        path = Find(dirs, hi);
        if (!path.empty()) return Image::FromFile(path, 2);
    }
    return nullptr;
}

}  // namespace

void SetResourceDirectories(std::vector<std::string> dirs) {
    Registry& r = Reg();
    std::lock_guard<std::mutex> lock(r.mu);
    r.dirs = std::move(dirs);
    r.dirsSet = true;
    // Cached images came from the old folders. Names already reported missing stay on record and
    // are not logged again.
    r.cache.clear();
}

std::vector<std::string> ResourceDirectories() {
    Registry& r = Reg();
    std::lock_guard<std::mutex> lock(r.mu);
    return DirsLocked(r);
}

std::string PathForResource(const std::string& name) {
    if (!SafeName(name)) return "";
    return Find(ResourceDirectories(), name);
}

ImagePtr ImageNamed(const std::string& name) {
    Registry& r = Reg();
    std::vector<std::string> dirs;
    {
        std::lock_guard<std::mutex> lock(r.mu);
        auto it = r.cache.find(name);
        if (it != r.cache.end()) return it->second;
        dirs = DirsLocked(r);
    }
    ImagePtr img = Load(dirs, name);
    std::lock_guard<std::mutex> lock(r.mu);
    // The placeholder is not cached, so a later call searches again, while the warning is logged
    // once per name. Names refused by SafeName get nullptr.
    if (!img) {
        if (!SafeName(name)) return nullptr;
        if (r.reported.insert(name).second)
            plat::Log(plat::LogLevel::Warning, "images", "no artwork named \"" + name + "\"");
        return Placeholder();
    }
    // If another thread stored this name meanwhile, emplace keeps its image, and both callers
    // share one pointer.
    return r.cache.emplace(name, img).first->second;
}

bool IsPlaceholderImage(const ImagePtr& image) {
    return image && image == Placeholder();
}

ImagePtr ImageFromResource(const std::string& name) {
    return Load(ResourceDirectories(), name);
}

void ClearImageCache() {
    Registry& r = Reg();
    std::lock_guard<std::mutex> lock(r.mu);
    // Images still held elsewhere live on through their shared pointers; a later ImageNamed loads
    // a new object with a new serial.
    r.cache.clear();
}

}  // namespace gfx
