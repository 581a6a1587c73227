// Fuzzes AACDecDecode over ADTS and raw input, and the configuration front
// end over the same bytes (with damaged first headers too). Seeds:
// tests/fixtures/aac/*.aac and *.raw.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "codecs/aac/AACDec.h"
#include "platform/media/PlatStream.h"

namespace {

// Frames past the first few rarely reach code the first ones did not, and
// every frame, or every try at one after a byte of resynchronisation, costs
// the whole filter bank under the sanitizers.
constexpr int kMaxFrames = 4;
constexpr int kMaxCalls = 12;

void Drain(AACDecHandle* h, const uint8_t* data, size_t size, int room) {
    std::vector<uint8_t> out((size_t)room + 1);
    size_t pos = 0;
    int frames = 0;
    for (int guard = 0; guard < kMaxCalls; guard++) {
        AACDecBuffer in = {const_cast<uint8_t*>(data) + pos, (int32_t)(size - pos), 0};
        AACDecBuffer o = {out.data() + (guard & 1), room, 0};
        int st = AACDecDecode(h, &in, &o, &frames);
        if (in.used < 0 || (size_t)in.used > size - pos || o.used < 0 || o.used > room)
            __builtin_trap();
        pos += (size_t)in.used;
        if (st == AACDEC_MORE_INPUT && in.used == 0 && o.used == 0) {
            // As a caller of whole access units does: the frame is concealed.
            AACDecBuffer c = {out.data(), room, 0};
            AACDecConceal(h, &c, &frames);
            if (c.used < 0 || c.used > room) __builtin_trap();
            break;
        }
        if (frames >= kMaxFrames) break;
        if (st == AACDEC_OUTPUT_FULL) continue;
        if (pos >= size) break;
        if (in.used == 0) {
            if (st == AACDEC_DONE && o.used > 0) continue;
            pos++;  // resynchronise
        }
    }
}

}  // namespace

// A small quarantine still catches a use after free within one input; the
// default one makes every input's fresh decoder fault in new pages.
extern "C" const char* __asan_default_options() {
    return "quarantine_size_mb=16";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    uint8_t mode = data[0];
    int room = 64 + (data[1] & 15) * 1024;
    if (mode & 1) {
        // ADTS (or ADIF) through stream probing, as a file player would.
        // With the top bit, the sampling-rate index of the first 1 to 16
        // frames (followed by their lengths) is changed first, as damage or
        // junk frames in front would: probing must still find the header
        // the frames keep agreeing on.
        std::vector<uint8_t> copy;
        if (mode & 0x80) {
            copy.assign(data, data + size);
            size_t at = 2;
            for (int k = 0; k <= data[1] >> 4 && at + 7 <= size && copy[at] == 0xFF; k++) {
                int index = ((copy[at + 2] >> 2) + 1 + ((mode >> 5) & 1)) & 15;
                copy[at + 2] = (uint8_t)((copy[at + 2] & 0xC3) | (index << 2));
                size_t len =
                    ((copy[at + 3] & 3u) << 11) | (copy[at + 4] << 3) | (copy[at + 5] >> 5);
                if (len < 7) break;
                at += len;
            }
            data = copy.data();
        }
        PlatStream* s = PlatStreamOpenMem(data + 2, (int32_t)(size - 2));
        AACDecConfig cfg = {};
        int r = s ? AACDecGetConfig(1, s, &cfg, (mode >> 1) & 1, (mode >> 2) & 3) : -1;
        if (s) PlatStreamClose(s);
        if (r == 0) {
            AACDecOutputFormat fmt = {(uint32_t)((mode >> 4) & 3),
                                      (uint32_t)(mode & 0x40 ? cfg.sampleRate / 2 : 0)};
            if (AACDecHandle* h = AACDecOpen(&cfg, &fmt)) {
                if ((size_t)cfg.firstFrameOffset < size - 2)
                    Drain(h, data + 2 + cfg.firstFrameOffset,
                          size - 2 - (size_t)cfg.firstFrameOffset, room);
                AACDecClose(h);
            }
            AACDecFreeConfig(&cfg);
        }
        return 0;
    }
    // Raw frames after a 2-byte AudioSpecificConfig, probing the first frame.
    AACDecConfigSource src = {data + 2, 2, 1, data + 4, (int32_t)(size - 4)};
    AACDecConfig cfg = {};
    if (AACDecGetConfig(0, &src, &cfg, 0, (mode >> 1) & 3) != 0) return 0;
    AACDecOutputFormat fmt = {(uint32_t)((mode >> 4) & 3), 0};
    if (AACDecHandle* h = AACDecOpen(&cfg, &fmt)) {
        Drain(h, data + 4, size - 4, room);
        AACDecClose(h);
    }
    AACDecFreeConfig(&cfg);
    return 0;
}
