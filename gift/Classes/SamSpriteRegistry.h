#pragma once
// The images of ".sam" animations as textured quads, by image file name.
// An image comes from a loaded sprite sheet's frame of the same name when
// there is one, else from its own image file.

#include <string>

#include "engine/GxTypes.h"

namespace gx {
class GxTexture2D;
}

namespace SwfAnim {

struct SwfAnimSprite {
    gx::GxTexture2D* texture = nullptr;  // retained
    gx::gxV3F_C4B_T2F_Quad quad{};       // centred on the origin, in pixels
};

// The sprite identifier (the name as passed in), or empty when the image is
// missing. A message box tells the user of the first missing image since the
// last beginSpriteLoads(); later ones are only logged, so a damaged package
// naming many absent images cannot stack an alert for each.
std::string loadSprite(const std::string& name);
void beginSpriteLoads();
// Releases the sprite, then every other sprite with the registry.
void unloadSprite(const std::string& id);
void destroySpriteRegistry();
const SwfAnimSprite* findSprite(const std::string& id);
size_t spriteCount();

}  // namespace SwfAnim
