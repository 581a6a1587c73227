#include "platform/net/DownloadCache.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include <unistd.h>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/PendingWork.h"
#include "platform/net/HttpClient.h"

namespace plat {

namespace fs = std::filesystem;

namespace {

std::optional<std::string> ReadFile(const std::string& path, size_t limit) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string data;
    char buf[8192];
    while (in.read(buf, sizeof buf) || in.gcount() > 0) {
        data.append(buf, static_cast<size_t>(in.gcount()));
        if (data.size() > limit) return std::nullopt;
    }
    return data;
}

// Writes beside the target and renames over it, so a reader never sees half a
// file.
bool WriteFileAtomically(const std::string& path, const std::string& data) {
    static std::atomic<unsigned> counter{0};
    std::string tmp = path + ".tmp" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out.write(data.data(), static_cast<std::streamsize>(data.size()));
        if (!out) {
            std::error_code ec;
            fs::remove(tmp, ec);
            return false;
        }
    }
    std::error_code ec;
    fs::rename(tmp, path, ec);
    if (ec) {
        fs::remove(tmp, ec);
        return false;
    }
    return true;
}

}  // namespace

DownloadCache& DownloadCache::Shared() {
    static DownloadCache cache((fs::path(Bundle::Main().CachesDirectory()) / "downloads").string());
    return cache;
}

DownloadCache::DownloadCache(std::string directory) : directory_(std::move(directory)) {}

void DownloadCache::SetDirectory(const std::string& directory) {
    std::lock_guard<std::mutex> lock(mutex_);
    directory_ = directory;
}

std::string DownloadCache::Directory() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return directory_;
}

std::string DownloadCache::PathForUrl(const std::string& url) const {
    return (fs::path(Directory()) / Sha256Hex(url)).string();
}

std::optional<std::string> DownloadCache::CachedPath(const std::string& url) const {
    std::string path = PathForUrl(url);
    std::error_code ec;
    if (fs::is_regular_file(path, ec)) return path;
    return std::nullopt;
}

std::shared_ptr<std::mutex> DownloadCache::LockFor(const std::string& url) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = urlLocks_.begin(); it != urlLocks_.end();) {
        if (it->second.expired())
            it = urlLocks_.erase(it);
        else
            ++it;
    }
    auto& weak = urlLocks_[url];
    auto strong = weak.lock();
    if (!strong) {
        strong = std::make_shared<std::mutex>();
        weak = strong;
    }
    return strong;
}

std::optional<std::string> DownloadCache::Download(const std::string& url, double timeoutSeconds) {
    PendingWork inFlight(PendingKind::Download);
    auto urlLock = LockFor(url);
    std::lock_guard<std::mutex> guard(*urlLock);

    std::string path = PathForUrl(url);
    std::string metaPath = path + ".meta";
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    bool stored = fs::is_regular_file(path, ec);

    HttpRequest req;
    req.method = "GET";
    req.url = url;
    req.timeoutSeconds = timeoutSeconds;
    req.maxAnswerBytes = kMaxFileBytes;
    if (stored) {
        if (auto meta = ReadFile(metaPath, 1 << 16)) {
            auto j = nlohmann::json::parse(*meta, nullptr, false);
            // The validators belong to this URL's copy only.
            if (j.is_object() && j.value("url", "") == url) {
                std::string etag = j.value("etag", "");
                std::string modified = j.value("lastModified", "");
                if (!etag.empty()) req.headers.emplace_back("If-None-Match", etag);
                if (!modified.empty()) req.headers.emplace_back("If-Modified-Since", modified);
            }
        }
    }

    HttpResponse resp = PerformHttp(req);
    if (resp.ok && resp.status == 304 && stored) return path;
    if (resp.ok && resp.status >= 200 && resp.status < 300) {
        if (!WriteFileAtomically(path, resp.body))
            return stored ? std::optional<std::string>(path) : std::nullopt;
        nlohmann::json meta = {{"url", url}};
        if (auto it = resp.headers.find("etag"); it != resp.headers.end())
            meta["etag"] = it->second;
        if (auto it = resp.headers.find("last-modified"); it != resp.headers.end())
            meta["lastModified"] = it->second;
        WriteFileAtomically(metaPath, meta.dump());
        return path;
    }
    // No answer, or an error page: the stored copy, if any, stands in.
    if (stored) return path;
    return std::nullopt;
}

}  // namespace plat
