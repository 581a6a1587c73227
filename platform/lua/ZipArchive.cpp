#include "platform/lua/ZipArchive.h"

#include <minizip/unzip.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/foundation/Log.h"

namespace plua {

ZipArchive::~ZipArchive() {
    UnzipCloseFile();
}

bool ZipArchive::UnzipOpenFile(const std::string& path) {
    UnzipCloseFile();
    zip_ = unzOpen(path.c_str());
    return zip_ != nullptr;
}

bool ZipArchive::UnzipCloseFile() {
    if (!zip_) return false;
    unzClose(static_cast<unzFile>(zip_));
    zip_ = nullptr;
    return true;
}

bool ZipArchive::IsSafeEntryName(const std::string& name) {
    if (name.empty() || name.size() > 1024) return false;
    if (name[0] == '/' || name[0] == '\\') return false;
    if (name.find('\\') != std::string::npos || name.find(':') != std::string::npos) return false;
    if (name.find('\0') != std::string::npos) return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        if (name.compare(start, end - start, "..") == 0 && end - start == 2) return false;
        start = end + 1;
    }
    return true;
}

bool ZipArchive::UnzipFileTo(const std::string& folder, bool overwrite) {
    if (!zip_) return false;
    auto zf = static_cast<unzFile>(zip_);
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path root = fs::weakly_canonical(folder, ec);
    if (ec) return false;
    bool ok = true;
    std::uint64_t total = 0;
    int entries = 0;
    for (int rc = unzGoToFirstFile(zf); rc == UNZ_OK; rc = unzGoToNextFile(zf)) {
        if (++entries > kMaxEntries) return false;
        char nameBuf[1025] = {};
        unz_file_info info{};
        if (unzGetCurrentFileInfo(zf, &info, nameBuf, sizeof nameBuf - 1, nullptr, 0, nullptr, 0) !=
            UNZ_OK)
            return false;
        const std::string name(nameBuf);
        if (!IsSafeEntryName(name) || info.uncompressed_size > kMaxEntryBytes) {
            plat::Log(plat::LogLevel::Warning, "zip", "refused entry " + name);
            ok = false;
            continue;
        }
        const fs::path target = (root / name).lexically_normal();
        if (target.string().rfind(root.string(), 0) != 0) {
            ok = false;
            continue;
        }
        if (name.back() == '/') {
            fs::create_directories(target, ec);
            continue;
        }
        if (!overwrite && fs::exists(target, ec)) continue;
        fs::create_directories(target.parent_path(), ec);
        if (unzOpenCurrentFile(zf) != UNZ_OK) {
            ok = false;
            continue;
        }
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
        std::vector<char> buf(64 * 1024);
        std::uint64_t written = 0;
        int n = 0;
        while ((n = unzReadCurrentFile(zf, buf.data(), unsigned(buf.size()))) > 0) {
            written += unsigned(n);
            total += unsigned(n);
            // The header's size is not trusted: the bytes are counted.
            if (written > kMaxEntryBytes || total > kMaxTotalBytes) {
                n = -1;
                break;
            }
            out.write(buf.data(), n);
        }
        unzCloseCurrentFile(zf);
        out.close();
        if (n < 0 || !out) {
            fs::remove(target, ec);
            ok = false;
            if (total > kMaxTotalBytes) return false;
        }
    }
    return ok;
}

}  // namespace plua
