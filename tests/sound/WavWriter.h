/*
 * MakeWav assembles a whole file in memory from a WavSpec and raw sample bytes, WriteFile stores
 * it, and TempDir supplies the folder to put it in. The spec's switches produce unusual headers as
 * well as ordinary ones.
 */
#pragma once
// Writes small WAV files for the sound tests.

#include <unistd.h>
#include <cstdint>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace soundtest {

// Appends the low bytes of x, lowest first: 0x1234 with 2 bytes becomes 0x34, 0x12. bytes must not
// exceed 4, the width of x.
inline void PutLe(std::vector<std::uint8_t>& v, std::uint32_t x, int bytes) {
    for (int i = 0; i < bytes; ++i) v.push_back(static_cast<std::uint8_t>(x >> (8 * i)));
}

struct WavSpec {
    std::uint16_t formatTag = 1;
    std::uint16_t channels = 1;
    std::uint32_t rate = 22050;
    std::uint16_t bits = 16;
    bool extensible = false;
    bool junkBeforeData = false;         // an odd-sized chunk between format and data
    // A negative value means the real size is written.
    std::int64_t dataSizeOverride = -1;  // a lying data size
};

inline std::vector<std::uint8_t> MakeWav(const WavSpec& s, const std::vector<std::uint8_t>& pcm) {
    std::vector<std::uint8_t> v;
    v.insert(v.end(), {'R', 'I', 'F', 'F'});
    PutLe(v, 0, 4);  // patched below
    v.insert(v.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    // Bytes per frame: 2 channels of 16 bits give 4, and the byte rate below is the sample rate
    // times this.
    const std::uint16_t align = static_cast<std::uint16_t>(s.channels * s.bits / 8);
    // The extensible form adds a 2-byte length and the 22 bytes it announces to the basic 16,
    // which makes 40.
    PutLe(v, s.extensible ? 40 : 16, 4);
    PutLe(v, s.extensible ? 0xFFFE : s.formatTag, 2);
    PutLe(v, s.channels, 2);
    PutLe(v, s.rate, 4);
    PutLe(v, s.rate * align, 4);
    PutLe(v, align, 2);
    PutLe(v, s.bits, 2);
    if (s.extensible) {
        PutLe(v, 22, 2);
        PutLe(v, s.bits, 2);
        PutLe(v, 0, 4);
        PutLe(v, s.formatTag, 2);  // sub-format GUID, first word
        for (int i = 0; i < 14; ++i) v.push_back(0);
    }
    if (s.junkBeforeData) {
        v.insert(v.end(), {'L', 'I', 'S', 'T'});
        // The size field says 3 and leaves out the pad byte, which is there because RIFF chunks
        // start at even offsets.
        PutLe(v, 3, 4);
        v.insert(v.end(), {1, 2, 3, 0});  // 3 bytes + pad
    }
    v.insert(v.end(), {'d', 'a', 't', 'a'});
    // An override changes only this field; the sample bytes that follow are written in full.
    PutLe(v,
          s.dataSizeOverride >= 0 ? static_cast<std::uint32_t>(s.dataSizeOverride)
                                  : static_cast<std::uint32_t>(pcm.size()),
          4);
    v.insert(v.end(), pcm.begin(), pcm.end());
    // The RIFF size leaves out its own 8-byte header and is known only once everything has been
    // appended.
    const std::uint32_t riffSize = static_cast<std::uint32_t>(v.size() - 8);
    for (int i = 0; i < 4; ++i) v[4 + i] = static_cast<std::uint8_t>(riffSize >> (8 * i));
    return v;
}

inline bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Closing comes first in the test so that the file is closed even after a short write. A
    // failed close counts as failure because buffered bytes may be written only then.
    return std::fclose(f) == 0 && ok;
}

// A folder of this process's own under the build tree (ctest runs cases in
// parallel processes).
inline std::string TempDir(const char* name) {
    std::filesystem::path dir = std::filesystem::path(SHOWROOM_BUILD_DIR) / "test_tmp" /
                                (std::string(name) + "_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return dir.string();
}

}  // namespace soundtest
