// Feeds arbitrary bytes to the H.264 decoder the way its callers do: call by
// call over the remaining input, with drains, flushes and both output modes,
// at the SIMD level the first byte names.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "codecs/h264/H264Dec.h"
#include "platform/media/CpuFeatures.h"

// A few pictures reach every stage of the decoder (an intra picture, then
// predicted ones), and under the sanitizers each costs milliseconds.
constexpr int kMaxPictures = 2;
constexpr int kMaxCalls = 24;

// A small quarantine still catches a use after free within one input; the
// default one makes every input's fresh picture stores fault in new pages.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=16"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t mode = data[0];
    std::vector<uint8_t> in(data + 1, data + size);
    // Bits 4 and 5 pick the routine table's SIMD level (capped by the machine),
    // so every level's routines meet the same inputs.
    plat::ForceSimdLevel(static_cast<plat::SimdLevel>((mode >> 4) & 3));
    H264DecContext* dec = H264DecCreate();
    if (!dec) return 0;
    // Hostile size claims would make every input allocate and clear picture
    // stores of a level 5.1 stream. Small pictures keep the target at
    // hundreds of inputs a second: the seeds are at most 128x128 (64
    // macroblocks), and every stage of the decoder meets them as it meets a
    // large picture.
    const int32_t maxMbs = 64;
    H264DecSetParam(dec, H264_PARAM_MAX_MBS, &maxMbs);
    const int32_t noDelay = mode & 1;
    H264DecSetParam(dec, H264_PARAM_NO_DELAY, &noDelay);
    H264FrameDesc* desc = nullptr;
    if (mode & 2) H264DecGetParam(dec, H264_PARAM_FRAME_DESC, &desc);
    std::vector<uint8_t> out((mode & 4) ? 1 << 16 : 0);
    volatile uint32_t sink = 0;
    size_t pos = 0;
    int pictures = 0;
    for (int calls = 0; calls < kMaxCalls && pos < in.size() && pictures < kMaxPictures; ++calls) {
        H264DecIO io{};
        io.outBuf = out.empty() ? nullptr : out.data();
        io.outCapacity = uint32_t(out.size());
        io.inBuf = in.data() + pos;
        io.inSize = uint32_t(in.size() - pos);
        const int32_t r = H264DecDecode(dec, &io);
        if (io.inSize > in.size() - pos) __builtin_trap();
        if (r == 1) ++pictures;
        if (r == 1 && desc && desc->planeY) {
            // Touch the corners of the described planes.
            const H264FrameDesc& d = *desc;
            uint32_t s = d.planeY[0] + d.planeY[(d.height - 1) * d.pitchY + d.width - 1];
            s += d.planeU[(d.height / 2 - 1) * d.pitchUV + d.width / 2 - 1];
            s += d.planeV[(d.height / 2 - 1) * d.pitchUV + d.width / 2 - 1];
            sink = sink + s;
        }
        if (io.inSize == 0) {
            if (r != 1) break;
            continue;
        }
        pos += io.inSize;
        if ((mode & 8) && calls % 7 == 3) H264DecSetParam(dec, H264_PARAM_FLUSH, nullptr);
    }
    for (int i = 0; i < kMaxPictures; ++i) {
        H264DecIO io{};
        io.outBuf = out.empty() ? nullptr : out.data();
        io.outCapacity = uint32_t(out.size());
        if (H264DecDecode(dec, &io) != 1) break;
    }
    int32_t wh[2];
    H264DecGetParam(dec, H264_PARAM_SIZE, wh);
    H264DecDestroy(dec);
    (void)sink;
    return 0;
}
