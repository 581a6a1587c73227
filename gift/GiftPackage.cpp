#include "gift/GiftPackage.h"

#include <fcntl.h>
#include <minizip/unzip.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <vector>

#include "platform/foundation/Log.h"

namespace fs = std::filesystem;

namespace gift {

namespace {

constexpr size_t kMaxNameBytes = 1024;

// A relative name whose every component stays below the package folder.
bool isSafeEntryName(const std::string& name) {
    if (name.empty() || name.size() > kMaxNameBytes) return false;
    if (name[0] == '/' || name.find('\\') != std::string::npos) return false;
    if (name.find('\0') != std::string::npos) return false;
    if (name.size() >= 2 && name[1] == ':') return false;  // a drive letter
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        if (name.compare(start, end - start, "..") == 0 && end - start == 2) return false;
        start = end + 1;
    }
    return true;
}

bool isLinkEntry(const unz_file_info64& info) {
    // Unix hosts keep the file mode in the high half of the external attributes.
    unsigned host = info.version >> 8;
    if (host != 3 && host != 19) return false;
    unsigned mode = static_cast<unsigned>(info.external_fa >> 16);
    return (mode & S_IFMT) == S_IFLNK;
}

struct ZipCloser {
    void operator()(void* zip) const { unzClose(zip); }
};

// Makes the directories of a relative path below root, never through a link.
bool makeParents(const fs::path& root, const fs::path& relative) {
    fs::path dir = root;
    for (auto it = relative.begin(); it != relative.end(); ++it) {
        auto next = std::next(it);
        if (next == relative.end()) break;
        if (it->empty() || *it == ".") continue;
        dir /= *it;
        struct stat st;
        if (lstat(dir.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) return false;
        } else if (mkdir(dir.c_str(), 0755) != 0) {
            return false;
        }
    }
    return true;
}

// Extracts every entry into root; false when a limit is exceeded or the
// archive is damaged.
bool extractAll(void* zip, const fs::path& root, const GiftPackageLimits& limits) {
    uint64_t written = 0;
    size_t entries = 0;
    std::vector<char> buffer(64 * 1024);
    int status = unzGoToFirstFile(zip);
    while (status == UNZ_OK) {
        if (++entries > limits.maxEntries) {
            plat::Log(plat::LogLevel::Warning, "gift", "package: too many entries");
            return false;
        }
        unz_file_info64 info;
        char nameBuf[kMaxNameBytes + 1];
        if (unzGetCurrentFileInfo64(zip, &info, nameBuf, sizeof nameBuf, nullptr, 0, nullptr, 0) !=
            UNZ_OK) {
            return false;
        }
        std::string name(nameBuf, strnlen(nameBuf, sizeof nameBuf));
        bool isDir = !name.empty() && name.back() == '/';
        if (info.size_filename > kMaxNameBytes || !isSafeEntryName(name) || isLinkEntry(info)) {
            plat::Log(plat::LogLevel::Warning, "gift", "package: entry refused");
        } else if (isDir) {
            if (!makeParents(root, fs::path(name) / "x")) return false;
        } else {
            fs::path rel(name);
            if (!makeParents(root, rel)) return false;
            if (unzOpenCurrentFile(zip) != UNZ_OK) return false;
            fs::path target = root / rel;
            // O_EXCL on a fresh folder: nothing in the way, nothing followed.
            int fd =
                open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
            if (fd < 0) {
                // A duplicate name: the later entry overwrites the earlier one.
                if (errno == EEXIST && unlink(target.c_str()) == 0)
                    fd = open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                              0644);
                if (fd < 0) {
                    unzCloseCurrentFile(zip);
                    return false;
                }
            }
            bool ok = true;
            for (;;) {
                int n =
                    unzReadCurrentFile(zip, buffer.data(), static_cast<unsigned>(buffer.size()));
                if (n == 0) break;
                if (n < 0) {
                    ok = false;
                    break;
                }
                written += static_cast<uint64_t>(n);
                if (written > limits.maxTotalBytes) {
                    plat::Log(plat::LogLevel::Warning, "gift", "package: too large");
                    ok = false;
                    break;
                }
                if (::write(fd, buffer.data(), static_cast<size_t>(n)) != n) {
                    ok = false;
                    break;
                }
            }
            close(fd);
            // A bad checksum shows on close.
            if (unzCloseCurrentFile(zip) != UNZ_OK) ok = false;
            if (!ok) return false;
        }
        status = unzGoToNextFile(zip);
    }
    return status == UNZ_END_OF_LIST_OF_FILE;
}

}  // namespace

std::string giftPackageFolder(const std::string& zipPath) {
    fs::path p(zipPath);
    if (p.has_extension() && p.stem() != "") return p.replace_extension().string();
    return zipPath + ".unzipped";
}

bool unpackGiftPackage(const std::string& zipPath, const std::string& folder,
                       const GiftPackageLimits& limits) {
    std::error_code ec;
    if (fs::exists(fs::symlink_status(folder, ec))) return fs::is_directory(folder, ec);

    std::unique_ptr<void, ZipCloser> zip(unzOpen64(zipPath.c_str()));
    if (!zip) return false;

    std::random_device rd;
    fs::path temp = folder + ".part" + std::to_string(rd());
    if (mkdir(temp.c_str(), 0755) != 0) return false;
    bool ok = extractAll(zip.get(), temp, limits);
    if (ok && rename(temp.c_str(), folder.c_str()) != 0) ok = false;
    if (!ok) {
        fs::remove_all(temp, ec);
        plat::Log(plat::LogLevel::Warning, "gift", "package could not be unpacked");
    }
    return ok || fs::is_directory(folder, ec);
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
