#pragma once
// The shared store of textures, one per full path, until the cache is purged
// or a texture is held by nobody else.

#include <string>

#include "engine/GxObject.h"

namespace gx {

class GxDictionary;
class GxTexture2D;

class GxTextureCache : public GxObject {
  public:
    static GxTextureCache* sharedTextureCache();
    static void purgeSharedTextureCache();
    static bool hasSharedTextureCache();

    GxTextureCache();
    ~GxTextureCache() override;

    // The texture of the image at `path` (resolved to a full path), owned by
    // the cache; null when it cannot be read, decoded or uploaded.
    GxTexture2D* addImage(const char* path);
    GxTexture2D* addPVRImage(const char* path);
    // Drops every texture that only the cache holds.
    void removeUnusedTextures();
    GxTexture2D* textureForKey(const char* key);
    unsigned int textureCount() const;

  private:
    GxDictionary* m_pTextures;
};

}  // namespace gx
