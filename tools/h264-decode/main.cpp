// Decodes an Annex B H.264 file to raw I420 frames (cropped, one after
// another), so a stream can be compared with another decoder's output.
//   h264-decode IN.264 OUT.yuv     ("-" for standard input or output)
#include <cstdio>
#include <cstring>
#include <vector>

#include "codecs/h264/H264Dec.h"

namespace {

bool ReadAll(const char* path, std::vector<uint8_t>& out) {
    FILE* f = std::strcmp(path, "-") == 0 ? stdin : std::fopen(path, "rb");
    if (!f) return false;
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0) out.insert(out.end(), buf, buf + n);
    if (f != stdin) std::fclose(f);
    return true;
}

bool WritePicture(FILE* out, const H264FrameDesc* d) {
    for (int y = 0; y < d->height; ++y)
        if (std::fwrite(d->planeY + y * d->pitchY, 1, size_t(d->width), out) != size_t(d->width))
            return false;
    const uint8_t* planes[2] = {d->planeU, d->planeV};
    for (const uint8_t* p : planes)
        for (int y = 0; y < d->height / 2; ++y)
            if (std::fwrite(p + y * d->pitchUV, 1, size_t(d->width / 2), out) !=
                size_t(d->width / 2))
                return false;
    return true;
}

// Offset of the start code of the last slice unit (types 1 and 5), or 0.
size_t LastSliceOffset(const std::vector<uint8_t>& d) {
    size_t last = 0;
    for (size_t i = 0; i + 3 < d.size(); ++i) {
        if (d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 1) {
            const int type = d[i + 3] & 31;
            if (type == 1 || type == 5) last = i;
            i += 2;
        }
    }
    return last;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s IN.264 OUT.yuv (- for stdin/stdout)\n", argv[0]);
        return 2;
    }
    std::vector<uint8_t> data;
    if (!ReadAll(argv[1], data)) {
        std::fprintf(stderr, "h264-decode: cannot read %s\n", argv[1]);
        return 1;
    }
    FILE* out = std::strcmp(argv[2], "-") == 0 ? stdout : std::fopen(argv[2], "wb");
    if (!out) {
        std::fprintf(stderr, "h264-decode: cannot write %s\n", argv[2]);
        return 1;
    }
    // Pictures go out a line at a time: a large buffer keeps that to a few
    // writes per picture.
    static char outBuffer[1 << 20];
    std::setvbuf(out, outBuffer, _IOFBF, sizeof(outBuffer));
    H264DecContext* dec = H264DecCreate();
    if (!dec) return 1;
    H264FrameDesc* desc = nullptr;
    H264DecGetParam(dec, H264_PARAM_FRAME_DESC, &desc);
    long pictures = 0;
    long errors = 0;
    bool writeFailed = false;
    size_t pos = 0;
    auto emit = [&](int32_t r) {
        if (r == H264_PICTURE) {
            ++pictures;
            if (!WritePicture(out, desc)) writeFailed = true;
        } else if (r != 0) {
            ++errors;
        }
    };
    // A call without any slice hands the previous picture out again, so the
    // input is fed only while a slice follows.
    const size_t lastSlice = LastSliceOffset(data);
    while (pos <= lastSlice && pos < data.size() && !writeFailed) {
        H264DecIO io{};
        io.inBuf = data.data() + pos;
        io.inSize = uint32_t(data.size() - pos > 0x7FFFFFFF ? 0x7FFFFFFF : data.size() - pos);
        const int32_t r = H264DecDecode(dec, &io);
        emit(r);
        if (io.inSize == 0 && r != H264_PICTURE) break;
        pos += io.inSize;
    }
    for (;;) {
        H264DecIO io{};
        const int32_t r = H264DecDecode(dec, &io);
        if (r != H264_PICTURE) break;
        emit(r);
    }
    H264DecDestroy(dec);
    if (out != stdout) std::fclose(out);
    std::fprintf(stderr, "%ld pictures, %ld errors\n", pictures, errors);
    return writeFailed ? 1 : 0;
}
