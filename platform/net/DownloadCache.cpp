#include "platform/net/DownloadCache.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/JsonReader.h"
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

// A temporary name beside `path`, unique in this process and across processes.
std::string TempPath(const std::string& path) {
    static std::atomic<unsigned> counter{0};
    return path + ".tmp" + std::to_string(getpid()) + "-" + std::to_string(counter++);
}

bool WriteWhole(const std::string& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    out.flush();
    return static_cast<bool>(out);
}

constexpr std::string_view kPartSuffix = ".part-";

// A cache file name: the 64 hex digits of the URL's hash, then nothing (the
// body), ".meta" (the record), a temporary suffix, the folder made beside
// the body, or that folder's unfinished form. Anything else is not ours.
std::optional<std::string> KeyOf(const std::string& name) {
    if (name.size() < 64) return std::nullopt;
    for (size_t i = 0; i < 64; ++i) {
        char c = name[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
    }
    std::string_view rest(name.data() + 64, name.size() - 64);
    const std::string_view unpacked = DownloadCache::kUnpackedSuffix;
    if (rest.empty() || rest == ".meta" || rest.rfind(".tmp", 0) == 0 ||
        rest.rfind(".meta.tmp", 0) == 0 || rest.rfind(unpacked, 0) == 0)
        return name.substr(0, 64);
    return std::nullopt;
}

// Whether a cache file name is that of an unpacking's unfinished folder.
bool IsUnfinishedFolderName(const std::string& name) {
    const std::string prefix =
        std::string(DownloadCache::kUnpackedSuffix) + std::string(kPartSuffix);
    return KeyOf(name) && name.compare(64, prefix.size(), prefix) == 0;
}

// An unfinished folder younger than ten minutes may be another running
// copy's unpacking under way; older ones were left by an app that ended.
bool IsOld(const fs::path& path) {
    std::error_code ec;
    const auto written = fs::last_write_time(path, ec);
    return !ec && written < fs::file_time_type::clock::now() - std::chrono::minutes(10);
}

// What an entry of the folder takes: a file its size, a folder made beside a
// body everything in it, each of its entries at least a block (so a package
// of many empty files is not free). Links are not followed.
size_t EntryBytes(const fs::directory_entry& entry) {
    constexpr size_t kBlock = 4096;
    std::error_code ec;
    const auto status = entry.symlink_status(ec);
    if (ec) return 0;
    if (fs::is_regular_file(status)) {
        auto size = entry.file_size(ec);
        return ec ? 0 : static_cast<size_t>(size);
    }
    if (!fs::is_directory(status)) return 0;
    size_t total = kBlock;
    for (fs::recursive_directory_iterator it(entry.path(), ec), end; !ec && it != end;
         it.increment(ec)) {
        std::error_code e;
        size_t bytes = 0;
        if (it->is_regular_file(e) && !it->is_symlink(e))
            bytes = static_cast<size_t>(it->file_size(e));
        total += std::max(e ? 0 : bytes, kBlock);
    }
    return total;
}

void RemoveQuietly(const std::string& path) {
    std::error_code ec;
    fs::remove(path, ec);
}

// A body file written while it arrives.
class BodyFile {
  public:
    explicit BodyFile(std::string path) : path_(std::move(path)) {
        file_ = std::fopen(path_.c_str(), "wb");
    }
    ~BodyFile() {
        Close();
        if (!kept_) RemoveQuietly(path_);
    }
    bool IsOpen() const { return file_ != nullptr; }
    bool Write(std::string_view data) {
        if (!file_ || failed_) return false;
        if (std::fwrite(data.data(), 1, data.size(), file_) != data.size()) failed_ = true;
        return !failed_;
    }
    // Closes the file; answers whether every byte reached it.
    bool Finish() {
        bool ok = file_ && !failed_;
        if (!Close()) ok = false;
        return ok;
    }
    void Keep() { kept_ = true; }
    const std::string& Path() const { return path_; }

  private:
    bool Close() {
        if (!file_) return true;
        bool ok = std::fclose(file_) == 0;
        file_ = nullptr;
        return ok;
    }
    std::string path_;
    std::FILE* file_ = nullptr;
    bool failed_ = false;
    bool kept_ = false;
};

}  // namespace

DownloadCache& DownloadCache::Shared() {
    static DownloadCache cache((fs::path(Bundle::Main().CachesDirectory()) / "downloads").string());
    return cache;
}

DownloadCache::DownloadCache(std::string directory) : directory_(std::move(directory)) {
    RemoveUnfinished(directory_);
}

void DownloadCache::SetDirectory(const std::string& directory) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        directory_ = directory;
    }
    RemoveUnfinished(directory);
}

// Nothing of this process unpacks before the cache is opened, so such a
// folder is what an app that ended while unpacking left.
void DownloadCache::RemoveUnfinished(const std::string& directory) {
    std::vector<fs::path> stale;
    std::error_code ec;
    for (fs::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec))
        if (IsUnfinishedFolderName(it->path().filename().string()) && IsOld(it->path()))
            stale.push_back(it->path());
    for (const fs::path& path : stale) fs::remove_all(path, ec);
}

bool DownloadCache::IsCopyPath(const std::string& path) const {
    const fs::path p(path);
    const std::string name = p.filename().string();
    auto key = KeyOf(name);
    return key && *key == name && p.parent_path() == fs::path(Directory());
}

std::shared_ptr<void> DownloadCache::Hold(const std::string& path) {
    auto lock = LockFor(fs::path(path).filename().string());
    lock->lock();
    return std::shared_ptr<void>(lock.get(), [lock](void*) { lock->unlock(); });
}

void DownloadCache::Fit(const std::string& path) {
    Trim(fs::path(path).filename().string());
}

std::string DownloadCache::Directory() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return directory_;
}

void DownloadCache::SetMaxTotalBytes(size_t bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    maxTotalBytes_ = bytes;
}

size_t DownloadCache::MaxTotalBytes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return maxTotalBytes_;
}

std::string DownloadCache::PathForUrl(const std::string& url) const {
    return (fs::path(Directory()) / Sha256Hex(url)).string();
}

std::optional<std::string> DownloadCache::CachedPath(const std::string& url) const {
    std::string path = PathForUrl(url);
    std::error_code ec;
    if (fs::is_regular_file(path, ec) && fs::is_regular_file(path + ".meta", ec)) return path;
    return std::nullopt;
}

std::shared_ptr<std::mutex> DownloadCache::LockFor(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = fileLocks_.begin(); it != fileLocks_.end();) {
        if (it->second.expired())
            it = fileLocks_.erase(it);
        else
            ++it;
    }
    auto& weak = fileLocks_[name];
    auto strong = weak.lock();
    if (!strong) {
        strong = std::make_shared<std::mutex>();
        weak = strong;
    }
    return strong;
}

size_t DownloadCache::TotalBytes() const {
    size_t total = 0;
    std::error_code ec;
    for (fs::directory_iterator it(Directory(), ec), end; !ec && it != end; it.increment(ec)) {
        if (!KeyOf(it->path().filename().string())) continue;
        total += EntryBytes(*it);
    }
    return total;
}

void DownloadCache::Trim(const std::string& keep) {
    std::lock_guard<std::mutex> trimming(trimMutex_);
    const size_t bound = MaxTotalBytes();
    struct Copy {
        size_t bytes = 0;
        fs::file_time_type time = fs::file_time_type::min();
        std::vector<fs::path> files;
    };
    std::map<std::string, Copy> copies;
    size_t total = 0;
    std::error_code ec;
    for (fs::directory_iterator it(Directory(), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        auto key = KeyOf(name);
        if (!key) continue;
        std::error_code e;
        const size_t size = EntryBytes(*it);
        auto time = it->last_write_time(e);
        Copy& c = copies[*key];
        c.bytes += size;
        // A copy is as old as its body (a record alone, as its record).
        if (!e && (name == *key || (c.time == fs::file_time_type::min() && time > c.time)))
            c.time = time;
        c.files.push_back(it->path());
        total += static_cast<size_t>(size);
    }
    if (total <= bound) return;
    std::vector<std::pair<fs::file_time_type, std::string>> order;
    for (const auto& [key, c] : copies)
        if (key != keep) order.emplace_back(c.time, key);
    std::sort(order.begin(), order.end());
    for (const auto& [time, key] : order) {
        if (total <= bound) break;
        // A copy being downloaded right now is left to its download.
        auto lock = LockFor(key);
        std::unique_lock<std::mutex> held(*lock, std::try_to_lock);
        if (!held.owns_lock()) continue;
        Copy& c = copies[key];
        // The record goes first: a body without it no longer counts as stored.
        std::sort(c.files.begin(), c.files.end(), [](const fs::path& a, const fs::path& b) {
            return a.extension() == ".meta" && b.extension() != ".meta";
        });
        for (const auto& file : c.files) {
            std::error_code removeEc;
            fs::remove_all(file, removeEc);
        }
        total -= std::min(total, c.bytes);
    }
}

std::optional<std::string> DownloadCache::Download(const std::string& url, double timeoutSeconds,
                                                   size_t maxBytes) {
    PendingWork inFlight(PendingKind::Download);
    try {
        return DownloadLocked(url, timeoutSeconds, maxBytes);
    } catch (...) {
        return CachedPath(url);
    }
}

std::optional<std::string> DownloadCache::DownloadLocked(const std::string& url,
                                                         double timeoutSeconds, size_t maxBytes) {
    const std::string path = PathForUrl(url);
    const std::string key = fs::path(path).filename().string();
    auto fileLock = LockFor(key);
    std::unique_lock<std::mutex> guard(*fileLock);

    const std::string metaPath = path + ".meta";
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    const bool stored = fs::is_regular_file(path, ec) && fs::is_regular_file(metaPath, ec);

    HttpRequest req;
    req.method = "GET";
    req.url = url;
    req.timeoutSeconds = timeoutSeconds;
    req.maxAnswerBytes = std::min(maxBytes, kMaxFileBytes);
    if (stored) {
        if (auto meta = ReadFile(metaPath, 1 << 16)) {
            auto j = plat::ReadJson(*meta).value_or(nlohmann::json());
            // The validators belong to this URL's copy only.
            if (j.is_object() && j.value("url", "") == url) {
                std::string etag = j.value("etag", "");
                std::string modified = j.value("lastModified", "");
                if (!etag.empty()) req.headers.emplace_back("If-None-Match", etag);
                if (!modified.empty()) req.headers.emplace_back("If-Modified-Since", modified);
            }
        }
    }

    BodyFile body(TempPath(path));
    if (!body.IsOpen()) return stored ? std::optional<std::string>(path) : std::nullopt;
    req.bodySink = [&body](std::string_view data) { return body.Write(data); };

    HttpResponse resp = PerformHttp(req);
    const bool complete = body.Finish();
    if (resp.ok && resp.status == 304 && stored) return path;
    if (!(resp.ok && resp.status >= 200 && resp.status < 300) || !complete) {
        // No answer, an error page or a body that could not be kept: the
        // stored copy, if any, stands in.
        return stored ? std::optional<std::string>(path) : std::nullopt;
    }

    nlohmann::json meta = {{"url", url}};
    if (auto it = resp.headers.find("etag"); it != resp.headers.end()) meta["etag"] = it->second;
    if (auto it = resp.headers.find("last-modified"); it != resp.headers.end())
        meta["lastModified"] = it->second;
    const std::string metaTmp = TempPath(metaPath);
    if (!WriteWhole(metaTmp, meta.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace))) {
        RemoveQuietly(metaTmp);
        return stored ? std::optional<std::string>(path) : std::nullopt;
    }
    // Record out, body in, record in: at every step either both files belong
    // to one answer or the body stands alone (not stored).
    RemoveQuietly(metaPath);
    fs::rename(body.Path(), path, ec);
    if (!ec) {
        body.Keep();
        // What was made of the old body does not belong to the new one.
        std::error_code removeEc;
        fs::remove_all(path + kUnpackedSuffix, removeEc);
        fs::rename(metaTmp, metaPath, ec);
    }
    if (ec) {
        RemoveQuietly(metaTmp);
        RemoveQuietly(path);
        return std::nullopt;
    }
    guard.unlock();
    Trim(key);
    return path;
}

}  // namespace plat
