// FLV tag bodies from the network into decoder input: the input is a run of
// tags, each a type byte (8 audio, else video), a 16-bit length and a body.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "player/FlvExtract.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FlvVideoExtractor extractor;
    std::vector<uint8_t> out(4096);
    size_t pos = 0;
    while (pos + 3 <= size) {
        uint8_t type = data[pos];
        size_t length = static_cast<size_t>(data[pos + 1]) << 8 | data[pos + 2];
        pos += 3;
        if (length > size - pos) length = size - pos;
        // An exact-size copy so any over-read is caught.
        std::vector<uint8_t> body(data + pos, data + pos + length);
        if (type == 8) {
            FlvAudioPayload p = FlvExtractAudio(body.data(), static_cast<uint32_t>(body.size()));
            if (p.kind != FlvAudioKind::None && (p.size < 0 || p.data < body.data() ||
                                                 p.data + p.size > body.data() + body.size()))
                __builtin_trap();
        } else {
            int32_t n = extractor.Extract(body.data(), static_cast<uint32_t>(body.size()),
                                          out.data(), static_cast<int32_t>(out.size()));
            if (n > static_cast<int32_t>(out.size())) __builtin_trap();
            // Where a show can be joined is read from the same decoder input.
            if (n > 0) {
                std::vector<uint8_t> input(out.begin(), out.begin() + n);
                AnnexBJoinPoint(input.data(), n);
            }
            AnnexBJoinPoint(body.data(), static_cast<int32_t>(body.size()));
        }
        pos += length;
    }
    return 0;
}
