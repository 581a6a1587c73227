/*
 * Holds one GL texture name with the facts needed to draw it: pixel size, content size, S and T
 * extents, pixel format, and the alpha and mipmap flags. It is built in two steps: the member
 * defaults describe a blank texture with name 0, and one of the init functions then fills it.
 * GxTextureCache follows that order for image and PVR files and stores the object only when its
 * init returned true. GxTextureAtlas binds the result through getName() when it draws.
 */
#pragma once
// One GL texture: raw pixels in one of eight formats, an image converted to
// the format chosen for it, a rendered text, or a PVR file's levels.

#include <GLES2/gl2.h>

#include <cstdint>

#include "engine/GxGeometry.h"
#include "engine/GxObject.h"

namespace gx {

class GxImage;
class GxGLProgram;

// GxTexturePVR gives each PVRTC value to both the RGB and the RGBA variant, so the value alone
// does not tell whether a compressed texture has alpha.
enum GxTexture2DPixelFormat {
    kGxTexture2DPixelFormat_RGBA8888 = 0,
    kGxTexture2DPixelFormat_RGB888 = 1,
    kGxTexture2DPixelFormat_RGB565 = 2,
    kGxTexture2DPixelFormat_A8 = 3,
    kGxTexture2DPixelFormat_I8 = 4,
    kGxTexture2DPixelFormat_AI88 = 5,
    kGxTexture2DPixelFormat_RGBA4444 = 6,
    kGxTexture2DPixelFormat_RGB5A1 = 7,
    kGxTexture2DPixelFormat_PVRTC4 = 8,
    kGxTexture2DPixelFormat_PVRTC2 = 9,
    // Shares its value with RGBA8888, so a switch cannot have a case for both.
    kGxTexture2DPixelFormat_Default = kGxTexture2DPixelFormat_RGBA8888,
};

enum GxTextAlignment {
    kGxTextAlignmentLeft = 0,
    kGxTextAlignmentCenter = 1,
    kGxTextAlignmentRight = 2
};
enum GxVerticalTextAlignment {
    kGxVerticalTextAlignmentTop = 0,
    kGxVerticalTextAlignmentCenter = 1,
    kGxVerticalTextAlignmentBottom = 2,
};

class GxTexture2D : public GxObject {
  public:
    GxTexture2D();
    ~GxTexture2D() override;

    virtual GxTexture2DPixelFormat getPixelFormat() const { return m_ePixelFormat; }
    virtual unsigned int getPixelsWide() const { return m_uPixelsWide; }
    virtual unsigned int getPixelsHigh() const { return m_uPixelsHigh; }
    // 0 while no texture has been made.
    virtual GLuint getName() const { return m_uName; }
    virtual GLfloat getMaxS() const { return m_fMaxS; }
    // Changes the stored extent only; nothing is sent to GL.
    virtual void setMaxS(GLfloat maxS) { m_fMaxS = maxS; }
    virtual GLfloat getMaxT() const { return m_fMaxT; }
    virtual void setMaxT(GLfloat maxT) { m_fMaxT = maxT; }
    // In points.
    virtual GxSize getContentSize() const;
    virtual GxGLProgram* getShaderProgram() const { return m_pShaderProgram; }
    virtual void setShaderProgram(GxGLProgram* program);

    bool hasPremultipliedAlpha() const { return m_bHasPremultipliedAlpha; }
    bool hasMipmaps() const { return m_bHasMipmaps; }
    // Refers to the member itself, so it must not be used after the texture is gone.
    const GxSize& getContentSizeInPixels() const { return m_tContentSize; }

    // Always true; a format outside 0..7 uploads nothing.
    bool initWithData(const void* data, GxTexture2DPixelFormat pixelFormat, unsigned int pixelsWide,
                      unsigned int pixelsHigh, const GxSize& contentSize);
    // False for a null image or one beyond the maximum texture size.
    bool initWithImage(GxImage* uiImage);
    bool initWithString(const char* text, const char* fontName, float fontSize,
                        const GxSize& dimensions, GxTextAlignment hAlignment,
                        GxVerticalTextAlignment vAlignment);
    bool initWithString(const char* text, const char* fontName, float fontSize);
    bool initWithPVRFile(const char* file);

    // Belongs to the class, not to one texture.
    static void setDefaultAlphaPixelFormat(GxTexture2DPixelFormat format);
    static GxTexture2DPixelFormat defaultAlphaPixelFormat();
    static unsigned int bitsPerPixelForFormat(GxTexture2DPixelFormat format);

  private:
    bool initPremultipliedATextureWithImage(GxImage* image, unsigned int pixelsWide,
                                            unsigned int pixelsHigh);

    GxTexture2DPixelFormat m_ePixelFormat = kGxTexture2DPixelFormat_RGBA8888;
    unsigned int m_uPixelsWide = 0;
    unsigned int m_uPixelsHigh = 0;
    GLuint m_uName = 0;
    // The share group of the context that made the name (0: none yet).
    std::uint64_t m_uShareGroup = 0;
    GLfloat m_fMaxS = 0;
    GLfloat m_fMaxT = 0;
    GxSize m_tContentSize;
    bool m_bHasPremultipliedAlpha = false;
    bool m_bHasMipmaps = false;
    GxGLProgram* m_pShaderProgram = nullptr;
};

}  // namespace gx
