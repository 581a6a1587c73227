// Feeds arbitrary bytes to the GIF reader and composes every frame. The
// reader's own bounds let a few bytes cost a full-size composition per
// image (kept in a unit test); here the pixels are held to a small budget,
// so every input runs in a fraction of a millisecond.
#include <cstddef>
#include <cstdint>

#include "gift/GifReader.h"

namespace {
constexpr int64_t kFuzzMaxPixels = 256 * 256;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::unique_ptr<gift::GifFile> gif = gift::readGifData(data, size, 4 * kFuzzMaxPixels);
    if (!gif) return 0;
    if (static_cast<int64_t>(gif->screen.width) * gif->screen.height > kFuzzMaxPixels) return 0;
    gift::GifComposeState state;
    for (int frames = 0; frames < 64; ++frames) {
        const uint8_t* canvas = nullptr;
        int delay = 0;
        gift::GifComposeResult r = gift::composeNextFrame(*gif, state, &canvas, &delay);
        if (r == gift::GifComposeResult::Done) break;
        state.index += 1;
    }
    return 0;
}
