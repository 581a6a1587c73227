/*
 * Unpacks a zip archive through minizip into a temporary folder and puts that folder in the
 * target's place only once the whole archive has been written. An archive has to be opened first;
 * the unpacking call then makes the temporary folder and hands it to an Unpacker, which walks the
 * entries in archive order. Each entry has its name, type and declared size checked, then its
 * folders made, then its bytes written and counted. The counters live in the Unpacker, so they
 * bound the package as a whole and not just one entry. The first failure ends the walk, and its
 * reason travels back through the `why` pointer to lastError_.
 */
#include "platform/lua/ZipArchive.h"

#include <fcntl.h>
#include <minizip/unzip.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>
#include <vector>

#include "platform/foundation/Log.h"
#include "platform/foundation/SafeText.h"

namespace plua {

namespace {

namespace fs = std::filesystem;

// Closes a descriptor when it goes out of scope.
struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd >= 0) close(fd);
    }
};

// Splits a checked name into its components ("." and empty ones dropped).
std::vector<std::string> Components(const std::string& name) {
    // "a//./b/" gives {"a", "b"}, and "./" gives nothing, which the caller has to handle. ".." is
    // not treated specially here, so IsSafeEntryName must have passed the name before.
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        std::string part = name.substr(start, end - start);
        if (!part.empty() && part != ".") parts.push_back(std::move(part));
        start = end + 1;
    }
    return parts;
}

bool HasControl(const std::string& name) {
    // Unsigned on purpose: where char is signed, the bytes of a UTF-8 name from 0x80 up would be
    // negative and count as below 0x20.
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F) return true;
    return false;
}

// Unix hosts keep the file mode in the high half of the external attributes;
// anything but a plain file or folder (a link, a device, a pipe) is refused.
bool IsSpecialEntry(const unz_file_info64& info) {
    const unsigned host = info.version >> 8;
    if (host != 3 && host != 19) return false;
    const unsigned type = static_cast<unsigned>(info.external_fa >> 16) & S_IFMT;
    // A type of 0 means the archive recorded none, so the entry is handled as plain. Attributes of
    // 0xA1FF0000 give 0xA000 after the shift and mask, which is S_IFLNK and is refused.
    return type != 0 && type != S_IFREG && type != S_IFDIR;
}

// Holds the running counts of one unpacking, so an object serves one archive and one Run. The zip
// handle is borrowed: it is neither opened nor closed here.
class Unpacker {
  public:
    Unpacker(void* zip, const ZipLimits& limits) : zip_(zip), limits_(limits) {}

    bool Run(const std::string& root, std::string* why) {
        Fd rootFd(open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (rootFd.fd < 0) return Fail(why, "target folder cannot be opened");
        int status = unzGoToFirstFile(zip_);
        while (status == UNZ_OK) {
            // Counted before the entry is looked at: with a bound of 4096, the 4097th entry fails
            // while the earlier ones are already on disk. Removing them is left to the caller.
            if (++entries_ > limits_.maxEntries) return Fail(why, "too many entries");
            if (!Entry(rootFd.fd, why)) return false;
            status = unzGoToNextFile(zip_);
        }
        // The loop also ends on a read error, so only the end-of-list status proves that the whole
        // directory was seen.
        if (status != UNZ_END_OF_LIST_OF_FILE) return Fail(why, "archive is damaged");
        return true;
    }

  private:
    bool Fail(std::string* why, const std::string& reason) {
        if (why) *why = reason;
        return false;
    }
    bool Refuse(std::string* why, const std::string& name, const char* reason) {
        return Fail(why, std::string(reason) + ": " + plat::EscapedText(name, 200));
    }

    bool Entry(int rootFd, std::string* why) {
        unz_file_info64 info{};
        char nameBuf[ZipArchive::kMaxNameBytes + 1] = {};
        if (unzGetCurrentFileInfo64(zip_, &info, nameBuf, sizeof nameBuf, nullptr, 0, nullptr, 0) !=
            UNZ_OK)
            return Fail(why, "archive is damaged");
        // The reader cuts long names and C strings end at a NUL: either way
        // the name written would not be the name stored.
        if (info.size_filename > ZipArchive::kMaxNameBytes)
            return Refuse(why, std::string(nameBuf, ZipArchive::kMaxNameBytes), "name too long");
        // Built from the stored length, not up to the first NUL, so that the next check can find a
        // NUL inside. The length check above keeps this within nameBuf.
        const std::string name(nameBuf, info.size_filename);
        if (std::memchr(name.data(), '\0', name.size()))
            return Refuse(why, name, "name with a NUL");
        if (HasControl(name)) return Refuse(why, name, "name with control characters");
        if (!ZipArchive::IsSafeEntryName(name)) return Refuse(why, name, "name leaves the folder");
        if (IsSpecialEntry(info)) return Refuse(why, name, "link or special file");
        if (info.flag & 1) return Refuse(why, name, "encrypted entry");
        // back() needs a name that is not empty, which IsSafeEntryName has just ensured.
        const bool isDir = name.back() == '/';
        std::vector<std::string> parts = Components(name);
        if (parts.empty()) return Refuse(why, name, "empty name");
        if (parts.size() > limits_.maxDepth) return Refuse(why, name, "name nested too deep");
        // An early refusal from the header alone; WriteFile applies the same bound again to the
        // bytes that really come out.
        if (info.uncompressed_size > limits_.maxEntryBytes)
            return Refuse(why, name, "entry too large");

        // Walk down from the root one component at a time, never through a link.
        const size_t folders = isDir ? parts.size() : parts.size() - 1;
        // rootFd belongs to Run and is only borrowed, while `held` owns the deeper folder reached
        // so far. For "a/b/c.txt" the loop makes and enters "a" and "b", and the file is then
        // created relative to "b".
        int dirFd = rootFd;
        Fd held(-1);
        for (size_t i = 0; i < folders; ++i) {
            if (mkdirat(dirFd, parts[i].c_str(), 0755) == 0) {
                // Only folders newly made count; one that an earlier entry made gives EEXIST and
                // is just entered.
                if (++folders_ > limits_.maxFolders) return Refuse(why, name, "too many folders");
            } else if (errno != EEXIST) {
                return Refuse(why, name, "folder cannot be made");
            }
            int next =
                openat(dirFd, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            // EEXIST may also have meant a file or a link of that name; O_DIRECTORY and O_NOFOLLOW
            // make the open fail for those.
            if (next < 0) return Refuse(why, name, "folder in the way");
            if (held.fd >= 0) close(held.fd);
            held.fd = next;
            dirFd = next;
        }
        if (isDir) return true;
        return WriteFile(dirFd, parts.back(), name, info, why);
    }

    bool WriteFile(int dirFd, const std::string& leaf, const std::string& name,
                   const unz_file_info64& info, std::string* why) {
        const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
        Fd out(openat(dirFd, leaf.c_str(), flags, 0644));
        if (out.fd < 0 && errno == EEXIST) {
            // A name given twice: the later entry replaces a plain file only.
            struct stat st;
            // O_EXCL stays on for the second attempt, so the file written is always a new one. A
            // folder of that name is not removed, and out.fd stays negative.
            if (fstatat(dirFd, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISREG(st.st_mode) && unlinkat(dirFd, leaf.c_str(), 0) == 0)
                out.fd = openat(dirFd, leaf.c_str(), flags, 0644);
        }
        if (out.fd < 0) return Refuse(why, name, "file cannot be made");
        if (unzOpenCurrentFile(zip_) != UNZ_OK) return Refuse(why, name, "entry cannot be read");
        std::uint64_t written = 0;
        uLong crc = crc32(0L, Z_NULL, 0);
        bool ok = true;
        const char* reason = nullptr;
        for (;;) {
            const int n = unzReadCurrentFile(zip_, buffer_.data(), unsigned(buffer_.size()));
            if (n == 0) break;
            if (n < 0) {
                reason = "entry is damaged";
                ok = false;
                break;
            }
            written += unsigned(n);
            total_ += unsigned(n);
            // Sizes in the headers are not trusted: the bytes are counted.
            if (written > limits_.maxEntryBytes || total_ > limits_.maxTotalBytes) {
                reason = "package too large";
                ok = false;
                break;
            }
            crc = crc32(crc, reinterpret_cast<const Bytef*>(buffer_.data()), unsigned(n));
            // write may take only part of the chunk, so it goes on from where it stopped.
            for (int done = 0; done < n;) {
                const ssize_t w = ::write(out.fd, buffer_.data() + done, size_t(n - done));
                if (w <= 0) {
                    reason = "file cannot be written";
                    ok = false;
                    break;
                }
                done += int(w);
            }
            if (!ok) break;
        }
        // Closed after a failure too, as the entry was opened above. minizip reports a CRC
        // mismatch here once an entry was read to its end.
        const int closed = unzCloseCurrentFile(zip_);
        if (ok && (written != info.uncompressed_size || crc != info.crc || closed != UNZ_OK)) {
            reason = written != info.uncompressed_size ? "size differs from its header"
                                                       : "CRC does not match";
            ok = false;
        }
        // Closed by hand because close can still report a failed write; the -1 then keeps the
        // destructor from closing the descriptor twice.
        const int closedFile = close(out.fd);
        out.fd = -1;
        if (ok && closedFile != 0) {
            reason = "file cannot be written";
            ok = false;
        }
        return ok || Refuse(why, name, reason);
    }

    void* zip_;
    ZipLimits limits_;
    size_t entries_ = 0;
    size_t folders_ = 0;
    // Bytes unpacked over all entries, unlike `written`, which starts again for each one.
    std::uint64_t total_ = 0;
    std::vector<char> buffer_ = std::vector<char>(64 * 1024);
};

}  // namespace

bool UnpackZipInto(void* zip, const std::string& root, const ZipLimits& limits, std::string* why) {
    return Unpacker(zip, limits).Run(root, why);
}

ZipArchive::~ZipArchive() {
    UnzipCloseFile();
}

bool ZipArchive::UnzipOpenFile(const std::string& path) {
    // An archive still open is closed first, so its handle is not leaked. After a failed open zip_
    // is null, and UnzipFileTo answers "no archive open".
    UnzipCloseFile();
    zip_ = unzOpen64(path.c_str());
    return zip_ != nullptr;
}

bool ZipArchive::UnzipCloseFile() {
    if (!zip_) return false;
    unzClose(static_cast<unzFile>(zip_));
    // Cleared so that the destructor does nothing after an explicit close.
    zip_ = nullptr;
    return true;
}

bool ZipArchive::IsSafeEntryName(const std::string& name) {
    if (name.empty() || name.size() > kMaxNameBytes) return false;
    if (name[0] == '/' || name[0] == '\\') return false;
    if (name.find('\\') != std::string::npos || name.find(':') != std::string::npos) return false;
    if (name.find('\0') != std::string::npos) return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        // Only a whole component of ".." is refused: "a/../b" fails, while "a..b" and "..." pass.
        if (name.compare(start, end - start, "..") == 0 && end - start == 2) return false;
        start = end + 1;
    }
    return true;
}

bool ZipArchive::UnzipFileTo(const std::string& folder, bool overwrite) {
    lastError_.clear();
    if (!zip_) {
        lastError_ = "no archive open";
        return false;
    }
    struct stat st;
    // lstat looks at a link itself, so a link at `folder` counts as existing but not as a folder;
    // it is unlinked below and its target left alone.
    const bool exists = lstat(folder.c_str(), &st) == 0;
    if (exists && !overwrite) {
        lastError_ = "folder exists";
        return false;
    }
    // Made beside the target because a rename works only within one file system. mkdtemp fills in
    // the X's in place.
    std::string pattern = folder + ".part-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        lastError_ = "no temporary folder";
        return false;
    }
    const std::string temp = pattern;
    std::error_code ec;
    bool ok = UnpackZipInto(zip_, temp, limits_, &lastError_);
    if (ok) {
        if (exists && S_ISDIR(st.st_mode)) {
            // Swapped in one step: the folder is never missing or half new.
            ok = renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, folder.c_str(), RENAME_EXCHANGE) == 0;
        } else {
            if (exists) unlink(folder.c_str());
            ok = rename(temp.c_str(), folder.c_str()) == 0;
        }
        if (!ok) lastError_ = "folder cannot be replaced";
    }
    // What lies at `temp` depends on the path taken: the old folder after an exchange, nothing
    // after a plain rename, the partial unpacking after a failure.
    fs::remove_all(temp, ec);
    if (!ok) plat::Log(plat::LogLevel::Warning, "zip", "package refused: " + lastError_);
    return ok;
}

}  // namespace plua
