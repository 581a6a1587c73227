#pragma once
// Reads PVR containers (version 2 and 3), plain or packed as CCZ or gzip, and
// uploads all their mipmap levels as one GL texture.

#include <GLES2/gl2.h>

#include <cstdint>
#include <vector>

#include "engine/GxObject.h"
#include "engine/GxTexture2D.h"

namespace gx {

struct GxPVRMipmap {
    const unsigned char* address;
    unsigned int len;
};

struct GxPVRTexturePixelFormatInfo {
    GLenum internalFormat;
    GLenum format;
    GLenum type;
    std::uint32_t bpp;
    bool compressed;
    bool alpha;
    GxTexture2DPixelFormat ccPixelFormat;
};

constexpr int GX_PVRMIPMAP_MAX = 16;

class GxTexturePVR : public GxObject {
  public:
    // Largest side a PVR texture may declare.
    static constexpr unsigned int kMaxSide = 8192;

    GxTexturePVR();
    ~GxTexturePVR() override;

    // On failure the loader releases itself and the result is false.
    bool initWithContentsOfFile(const char* path);

    unsigned int getName() const { return m_uName; }
    unsigned int getWidth() const { return m_uWidth; }
    unsigned int getHeight() const { return m_uHeight; }
    bool hasAlpha() const { return m_bHasAlpha; }
    bool hasPremultipliedAlpha() const { return m_bHasPremultipliedAlpha; }
    bool isForcePremultipliedAlpha() const { return m_bForcePremultipliedAlpha; }
    unsigned int getNumberOfMipmaps() const { return m_uNumberOfMipmaps; }
    GxTexture2DPixelFormat getFormat() const { return m_eFormat; }
    bool isRetainName() const { return m_bRetainName; }
    void setRetainName(bool retainName) { m_bRetainName = retainName; }
    const GxPVRMipmap& getMipmap(unsigned int i) const { return m_asMipmaps[i]; }

    // Exposed for the tests: each fills the level table from a whole file.
    bool unpackPVRv2Data(const unsigned char* data, unsigned int len);
    bool unpackPVRv3Data(const unsigned char* data, unsigned int len);
    bool createGLTexture();

  private:
    void reset();

    GxPVRMipmap m_asMipmaps[GX_PVRMIPMAP_MAX] = {};
    unsigned int m_uNumberOfMipmaps = 0;
    unsigned int m_uWidth = 0;
    unsigned int m_uHeight = 0;
    GLuint m_uName = 0;
    bool m_bHasAlpha = false;
    bool m_bHasPremultipliedAlpha = false;
    bool m_bForcePremultipliedAlpha = false;
    bool m_bRetainName = false;
    GxTexture2DPixelFormat m_eFormat = kGxTexture2DPixelFormat_RGBA8888;
    const GxPVRTexturePixelFormatInfo* m_pPixelFormatInfo = nullptr;
};

}  // namespace gx
