// Feeds arbitrary bytes to the image decoders (PNG, JPEG with EXIF, GIF).
#include <cstddef>
#include <cstdint>

#include "platform/graphics/Image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    gfx::ImagePtr img = gfx::Image::FromMemory(data, size);
    if (img) (void)img->Upright();
    return 0;
}
