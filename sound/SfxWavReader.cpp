// Our own RIFF/WAVE reader: the PCM layouts an OpenAL buffer takes directly.

#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/foundation/Log.h"
#include "sound/SfxAudioLoaders.h"

namespace {

constexpr std::uint16_t kWaveFormatPcm = 1;
constexpr std::uint16_t kWaveFormatExtensible = 0xFFFE;

// Each byte is widened to 32 bits before its shift, since a plain int shifted by 24 could reach
// the sign bit. Bytes 10 00 00 00 (hex) give 16 on any host.
std::uint32_t Le32(const std::uint8_t* p) {
    return p[0] | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
           (std::uint32_t{p[3]} << 24);
}
std::uint16_t Le16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

// Lets the unique_ptr close the file on every early return below.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

bool Fail(const std::string& path, const char* why) {
    plat::Logf(plat::LogLevel::Warning, "sound", "cannot read PCM from %s: %s", path.c_str(), why);
    return false;
}

}  // namespace

// Walks the chunks after the 12-byte RIFF header until a data chunk has been read, keeping pos
// equal to the file offset. The format chunk must come first. out is cleared at the start and
// filled only from the data chunk, so a false return leaves it empty.
bool SfxLoadPcmFileData(const std::string& path, SfxAudioData& out) {
    out = SfxAudioData{};
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
    if (!f) return Fail(path, "cannot open");
    if (std::fseek(f.get(), 0, SEEK_END) != 0) return Fail(path, "cannot seek");
    const long fileSizeLong = std::ftell(f.get());
    // Also catches ftell's -1 on failure, before the cast to unsigned.
    if (fileSizeLong < 12) return Fail(path, "too short");
    const std::uint64_t fileSize = static_cast<std::uint64_t>(fileSizeLong);
    if (fileSize > kSfxMaxSoundFileBytes) return Fail(path, "too large");
    std::rewind(f.get());

    std::uint8_t riff[12];
    if (std::fread(riff, 1, 12, f.get()) != 12) return Fail(path, "short header");
    if (std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0)
        return Fail(path, "not RIFF/WAVE");

    bool haveFormat = false;
    std::uint16_t channels = 0;
    std::uint16_t bits = 0;
    std::uint32_t rate = 0;
    std::uint16_t blockAlign = 0;
    std::uint64_t pos = 12;
    while (pos + 8 <= fileSize) {
        std::uint8_t hdr[8];
        if (std::fread(hdr, 1, 8, f.get()) != 8) return Fail(path, "short chunk header");
        pos += 8;
        const std::uint64_t size = Le32(hdr + 4);
        // Cannot wrap: the loop condition guaranteed the 8 header bytes.
        const std::uint64_t available = fileSize - pos;
        if (std::memcmp(hdr, "fmt ", 4) == 0) {
            if (size < 16 || size > available) return Fail(path, "bad format chunk");
            std::uint8_t fmt[40] = {};
            // At most 40 bytes are parsed; the remainder of a longer chunk is skipped below.
            const std::size_t want =
                size < sizeof fmt ? static_cast<std::size_t>(size) : sizeof fmt;
            if (std::fread(fmt, 1, want, f.get()) != want) return Fail(path, "short format chunk");
            pos += want;
            std::uint16_t tag = Le16(fmt);
            // The sub-format sits at offset 24 and needs 26 bytes. A shorter extensible chunk
            // keeps its tag and is refused as not PCM.
            if (tag == kWaveFormatExtensible && want >= 26)
                tag = Le16(fmt + 24);  // sub-format GUID's first word
            channels = Le16(fmt + 2);
            rate = Le32(fmt + 4);
            blockAlign = Le16(fmt + 12);
            bits = Le16(fmt + 14);
            if (tag != kWaveFormatPcm) return Fail(path, "not linear PCM");
            if (channels < 1 || channels > 2) return Fail(path, "more than two channels");
            if (bits != 8 && bits != 16) return Fail(path, "not 8 or 16 bits");
            // 16-bit stereo must give 2 * 16 / 8 = 4. The check also keeps blockAlign above zero
            // for the modulo in the data branch.
            if (blockAlign != channels * bits / 8) return Fail(path, "bad block alignment");
            haveFormat = true;
            // Unread bytes plus the pad byte of an odd size: size 50 leaves 10, size 19 leaves
            // only the pad, 1.
            const std::uint64_t rest = size - want + (size & 1);
            if (rest > fileSize - pos) break;
            if (rest && std::fseek(f.get(), static_cast<long>(rest), SEEK_CUR) != 0)
                return Fail(path, "cannot seek");
            pos += rest;
            continue;
        } else if (std::memcmp(hdr, "data", 4) == 0) {
            if (!haveFormat) return Fail(path, "data before format");
            // A writer that could not seek back leaves the size too large or
            // 0xFFFFFFFF: take what the file holds.
            std::uint64_t bytes = size < available ? size : available;
            // Drops a trailing partial frame: 1003 bytes of 16-bit stereo become 1000. An empty
            // data chunk still succeeds, with no samples.
            bytes -= bytes % blockAlign;
            if (bytes > kSfxMaxDecodedBytes) return Fail(path, "too large");
            out.samples.resize(static_cast<std::size_t>(bytes));
            if (bytes && std::fread(out.samples.data(), 1, out.samples.size(), f.get()) !=
                             out.samples.size()) {
                out = SfxAudioData{};
                return Fail(path, "short data");
            }
            if (channels > 1) {
                out.format = bits == 8 ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16;
            } else {
                out.format = bits == 8 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16;
            }
            // ALsizei is signed, so larger rates are capped at its maximum.
            out.frequency = static_cast<ALsizei>(rate > 0x7FFFFFFF ? 0x7FFFFFFF : rate);
            return true;
        }
        const std::uint64_t skip = size + (size & 1);  // chunks are padded to even sizes
        // Nothing can follow a chunk that runs past the end of the file, so the search ends.
        // Otherwise skip is below the file size, which came from a long, and the cast loses
        // nothing.
        if (skip > available) break;
        if (std::fseek(f.get(), static_cast<long>(skip), SEEK_CUR) != 0)
            return Fail(path, "cannot seek");
        pos += skip;
    }
    return Fail(path, "no data chunk");
}
