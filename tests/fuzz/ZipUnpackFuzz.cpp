// Feeds arbitrary bytes, as a downloaded zip file, to the two unpackers of
// downloaded packages: the script patch's (byte 0 even) and the gift
// packages' (byte 0 odd). Whatever the archive claims, nothing may be
// written outside the target folder.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "gift/GiftPackage.h"
#include "platform/lua/ZipArchive.h"

namespace fs = std::filesystem;

namespace {
const fs::path& Root() {
    static const fs::path root = [] {
        // On a memory file system where there is one: the unpackers create
        // and remove files at every run.
        const fs::path base =
            ::access("/dev/shm", W_OK) == 0 ? fs::path("/dev/shm") : fs::temp_directory_path();
        fs::path p = base / ("zip-fuzz-" + std::to_string(::getpid()));
        fs::create_directories(p);
        return p;
    }();
    return root;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const fs::path zip = Root() / "in.zip";
    const fs::path out = Root() / "out";
    {
        std::ofstream f(zip, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(data + 1), std::streamsize(size - 1));
    }
    std::error_code ec;
    fs::remove_all(out, ec);
    if (data[0] & 1) {
        gift::unpackGiftPackage(zip.string(), out.string(), {64, 1u << 20});
    } else {
        fs::create_directories(out);
        plua::ZipArchive archive;
        if (archive.UnzipOpenFile(zip.string())) archive.UnzipFileTo(out.string(), true);
    }
    // Only "in.zip" and "out" may exist beside each other.
    for (const auto& entry : fs::directory_iterator(Root(), ec)) {
        const std::string name = entry.path().filename().string();
        if (name != "in.zip" && name != "out") std::abort();
    }
    fs::remove_all(out, ec);
    return 0;
}
