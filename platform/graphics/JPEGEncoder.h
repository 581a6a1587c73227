#pragma once
// JPEG encoding of decoded pixels (alpha dropped over white).

#include <cstdint>
#include <vector>

#include "platform/graphics/Image.h"

namespace gfx {

// Baseline JPEG of the stored pixels at quality 1..100; empty on failure.
std::vector<uint8_t> EncodeJPEG(const Image& image, int quality);

}  // namespace gfx
