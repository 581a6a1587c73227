#pragma once
// A zip archive of the given entries, as bytes: what the patch host serves.

#include <minizip/zip.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

inline std::string MakeZip(const std::vector<std::pair<std::string, std::string>>& entries) {
    namespace fs = std::filesystem;
    static int serial = 0;
    const std::string path =
        (fs::temp_directory_path() /
         ("zipbytes-" + std::to_string(::getpid()) + "-" + std::to_string(++serial) + ".zip"))
            .string();
    zipFile zf = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
    for (auto& [name, body] : entries) {
        zipOpenNewFileInZip(zf, name.c_str(), nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                            Z_DEFAULT_COMPRESSION);
        zipWriteInFileInZip(zf, body.data(), unsigned(body.size()));
        zipCloseFileInZip(zf);
    }
    zipClose(zf, nullptr);
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    fs::remove(path);
    return ss.str();
}
