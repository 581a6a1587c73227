#pragma once
// Reading zip archives: open a file and unpack every entry into a folder,
// overwriting files there. Names that would leave the folder (absolute, "..",
// drive letters) and oversized entries are refused, never written.

#include <cstdint>
#include <string>

namespace plua {

class ZipArchive {
  public:
    static constexpr std::uint64_t kMaxEntryBytes = 16u << 20;
    static constexpr std::uint64_t kMaxTotalBytes = 64u << 20;
    static constexpr int kMaxEntries = 4096;

    ZipArchive() = default;
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    bool UnzipOpenFile(const std::string& path);
    // False when any entry was refused or could not be written; the entries
    // before it stay written.
    bool UnzipFileTo(const std::string& folder, bool overwrite);
    bool UnzipCloseFile();

    // Whether an entry name stays inside the folder it is unpacked into.
    static bool IsSafeEntryName(const std::string& name);

  private:
    void* zip_ = nullptr;
};

}  // namespace plua
