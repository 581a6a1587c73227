// Feeds arbitrary bytes to the GIF reader and composes every frame.
#include <cstddef>
#include <cstdint>

#include "gift/GifReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::unique_ptr<gift::GifFile> gif = gift::readGifData(data, size);
    if (!gif) return 0;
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
