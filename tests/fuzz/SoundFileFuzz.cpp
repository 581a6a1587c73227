// The sound loaders on arbitrary files. First byte: 0 WAV reader, else the
// compressed-file decoder; the rest is the file.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "sound/SfxAudioLoaders.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // On a memory file system where there is one: creating and truncating a
    // disk file at every run cost more than the parsing.
    static const std::string path =
        std::string(::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/sound_file_fuzz_" +
        std::to_string(::getpid());
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    if (size > 1) std::fwrite(data + 1, 1, size - 1, f);
    std::fclose(f);
    SfxAudioData out;
    if (data[0] == 0) {
        SfxLoadPcmFileData(path, out);
    } else {
        SfxLoadDecodedFileData(path, out);
    }
    return 0;
}
