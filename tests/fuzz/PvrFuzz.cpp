// The packed-texture readers on arbitrary bytes. First byte: 0 a PVR
// version 2 file, 1 version 3 (both parsed and uploaded to a software GL),
// 2 a CCZ file, 3 a gzip file; the rest is the file.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/GxTexturePVR.h"
#include "engine/ZipUtils.h"
#include "platform/gl/GLSurface.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static std::unique_ptr<plat::gl::GLSurface> surface = plat::gl::GLSurface::Create();
    if (size < 1 || !surface) return 0;
    const std::uint8_t mode = data[0] % 4;
    std::vector<unsigned char> file(data + 1, data + size);
    if (mode <= 1) {
        auto* pvr = new gx::GxTexturePVR();
        const auto len = static_cast<unsigned int>(file.size());
        const bool ok = mode == 0 ? pvr->unpackPVRv2Data(file.data(), len)
                                  : pvr->unpackPVRv3Data(file.data(), len);
        if (ok) pvr->createGLTexture();
        pvr->release();
        return 0;
    }
    // On a memory file system where there is one: creating and truncating a
    // disk file at every run cost more than the parsing.
    static const std::string path =
        std::string(::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/pvr_fuzz_" +
        std::to_string(::getpid());
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    if (!file.empty()) std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);
    unsigned char* out = nullptr;
    const int n = mode == 2 ? gx::ZipUtils::gxInflateCCZFile(path.c_str(), &out)
                            : gx::ZipUtils::gxInflateGZipFile(path.c_str(), &out);
    if (n >= 0) delete[] out;
    return 0;
}
