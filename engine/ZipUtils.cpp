#include "engine/ZipUtils.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "engine/GxFileUtils.h"
#include "platform/foundation/Log.h"

namespace gx {

namespace {

std::uint32_t Be32(const unsigned char* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           p[3];
}
std::uint16_t Be16(const unsigned char* p) {
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

constexpr std::size_t kCCZHeaderSize = 16;
// A small first buffer: most packed textures are small, and mapping half a
// megabyte for each cost more than inflating them.
constexpr unsigned long kGZipBufferSize = 64 * 1024;
// Deflate packs at most 1,032 to 1: a header claiming more than its data
// could unpack to is refused before anything is allocated for it.
constexpr unsigned long kMaxDeflateRatio = 1032;

}  // namespace

int ZipUtils::gxInflateCCZFile(const char* filename, unsigned char** out) {
    *out = nullptr;
    unsigned long fileLen = 0;
    std::unique_ptr<unsigned char[]> compressed(
        GxFileUtils::sharedFileUtils()->getFileData(filename, "rb", &fileLen));
    if (!compressed || fileLen == 0) return -1;
    if (fileLen < kCCZHeaderSize) return -1;
    const unsigned char* h = compressed.get();
    if (h[0] != 'C' || h[1] != 'C' || h[2] != 'Z' || h[3] != '!') return -1;
    if (Be16(h + 6) > 2) return -1;   // version
    if (Be16(h + 4) != 0) return -1;  // compression type: zlib only
    const std::uint32_t len = Be32(h + 12);
    if (len == 0 || len > kMaxInflatedSize ||
        len / kMaxDeflateRatio > fileLen - kCCZHeaderSize + 1) {
        plat::Logf(plat::LogLevel::Warning, "engine", "%s: unpacked size %u refused", filename,
                   len);
        return -1;
    }
    auto* buffer = new (std::nothrow) unsigned char[len];
    if (!buffer) return -1;
    uLongf destLen = len;
    const int ret =
        uncompress(buffer, &destLen, compressed.get() + kCCZHeaderSize, fileLen - kCCZHeaderSize);
    if (ret != Z_OK) {
        delete[] buffer;
        return -1;
    }
    // A stream shorter than its header says is handed out at its real length.
    *out = buffer;
    return static_cast<int>(destLen);
}

int ZipUtils::gxInflateGZipFile(const char* filename, unsigned char** out) {
    *out = nullptr;
    gzFile in = gzopen(filename, "rb");
    if (!in) return -1;
    // The buffer doubles up to one byte past the limit: holding that byte
    // proves the data is over it, and nothing beyond is ever read.
    unsigned long capacity = kGZipBufferSize;
    unsigned long offset = 0;
    auto* buffer = static_cast<unsigned char*>(std::malloc(capacity));
    if (!buffer) {
        gzclose(in);
        return -1;
    }
    for (;;) {
        if (offset == capacity) {
            if (capacity > kMaxInflatedSize) break;
            const unsigned long grownSize = std::min(capacity * 2, kMaxInflatedSize + 1);
            auto* grown = static_cast<unsigned char*>(std::realloc(buffer, grownSize));
            if (!grown) {
                std::free(buffer);
                gzclose(in);
                return -1;
            }
            buffer = grown;
            capacity = grownSize;
        }
        const int len = gzread(in, buffer + offset, static_cast<unsigned>(capacity - offset));
        if (len < 0) {
            std::free(buffer);
            gzclose(in);
            return -1;
        }
        if (len == 0) break;
        offset += static_cast<unsigned long>(len);
    }
    gzclose(in);
    if (offset > kMaxInflatedSize) {
        plat::Logf(plat::LogLevel::Warning, "engine", "%s: unpacks to more than the allowed size",
                   filename);
        std::free(buffer);
        return -1;
    }
    // Callers free with delete[], like every other file buffer of the engine.
    auto* result = new unsigned char[offset ? offset : 1];
    std::memcpy(result, buffer, offset);
    std::free(buffer);
    *out = result;
    return static_cast<int>(offset);
}

}  // namespace gx
