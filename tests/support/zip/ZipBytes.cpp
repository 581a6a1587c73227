/*
 * Builds a zip archive in a temporary file, reads it back as a string and removes the file. The
 * good flag carries the first failure through the later steps, so the remaining entries are
 * skipped and the result stays empty.
 */
#include "tests/support/zip/ZipBytes.h"

#include <minizip/zip.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace testsupport {

std::string ZipBytes(const std::vector<std::pair<std::string, std::string>>& entries) {
    namespace fs = std::filesystem;
    // minizip writes only to files; a fresh one per call keeps parallel
    // callers (threads or processes) apart.
    std::string path = (fs::temp_directory_path() / "zipbytes-XXXXXX").string();
    const int fd = ::mkstemp(path.data());
    if (fd < 0) return {};
    ::close(fd);
    bool good = false;
    if (zipFile zf = zipOpen(path.c_str(), APPEND_STATUS_CREATE)) {
        good = true;
        for (const auto& [name, body] : entries) {
            zip_fileinfo info{};
            good = good &&
                   zipOpenNewFileInZip(zf, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                       Z_DEFLATED, Z_DEFAULT_COMPRESSION) == ZIP_OK &&
                   zipWriteInFileInZip(zf, body.data(), unsigned(body.size())) == ZIP_OK &&
                   zipCloseFileInZip(zf) == ZIP_OK;
        }
        // zipClose stands first in the && so that it runs even after a failed entry; the other way
        // round, the archive would stay open.
        good = zipClose(zf, nullptr) == ZIP_OK && good;
    }
    std::string bytes;
    if (good) {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::error_code ec;
    fs::remove(path, ec);
    return bytes;
}

}  // namespace testsupport
