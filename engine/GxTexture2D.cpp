/*
 * Creates GL textures from raw pixels, images, rendered text and PVR files, and records their
 * size, format and alpha state. The paths chain: initWithString renders into an image for
 * initWithImage, which checks the size limit and calls initPremultipliedATextureWithImage, and
 * that repacks the pixels where needed and uploads them with initWithData. initWithPVRFile stands
 * apart and takes over a texture name that its loader made. Creation depends on the current GL
 * context, whose share group is kept with the name for the destructor's delete call.
 */
#include "engine/GxTexture2D.h"

#include <cstdint>
#include <vector>

#include "engine/GxConfiguration.h"
#include "engine/GxDirector.h"
#include "engine/GxGLProgram.h"
#include "engine/GxImage.h"
#include "engine/GxShaderCache.h"
#include "engine/GxTexturePVR.h"
#include "engine/gxGLStateCache.h"
#include "platform/gl/GLContext.h"
#include "platform/gl/GLDispatch.h"

namespace gl = plat::gl;

namespace gx {

namespace {

// Shared by all textures and consulted when an image with alpha is converted, so a change affects
// later loads and not textures already made.
GxTexture2DPixelFormat s_defaultAlphaPixelFormat = kGxTexture2DPixelFormat_Default;
// Whether PVR textures count as premultiplied; never changed here.
bool s_PVRHaveAlphaPremultiplied = false;

float ContentScaleFactor() {
    return GxDirector::hasSharedDirector() ? GxDirector::sharedDirector()->getContentScaleFactor()
                                           : 1.0f;
}

}  // namespace

GxTexture2D::GxTexture2D() = default;

// A zero name means there is no GL texture to delete. The share group goes along with the name
// because a GL texture name has meaning only within its own group.
GxTexture2D::~GxTexture2D() {
    if (m_pShaderProgram) m_pShaderProgram->release();
    if (m_uName) gxGLDeleteTexture(m_uName, m_uShareGroup);
}

// The stored size is in pixels: 200 by 100 at a content scale of 2 is reported as 100 by 50.
GxSize GxTexture2D::getContentSize() const {
    const float s = ContentScaleFactor();
    return GxSize(m_tContentSize.width / s, m_tContentSize.height / s);
}

void GxTexture2D::setShaderProgram(GxGLProgram* program) {
    // Retaining before releasing keeps the program alive when the same one is set again.
    if (program) program->retain();
    if (m_pShaderProgram) m_pShaderProgram->release();
    m_pShaderProgram = program;
}

void GxTexture2D::setDefaultAlphaPixelFormat(GxTexture2DPixelFormat format) {
    s_defaultAlphaPixelFormat = format;
}
GxTexture2DPixelFormat GxTexture2D::defaultAlphaPixelFormat() {
    return s_defaultAlphaPixelFormat;
}

// For the byte size of an image, multiply by its area and divide by 8: 64 by 64 in PVRTC4 is 64 *
// 64 * 4 / 8 = 2048 bytes. An unlisted format gives 0.
unsigned int GxTexture2D::bitsPerPixelForFormat(GxTexture2DPixelFormat format) {
    switch (format) {
        case kGxTexture2DPixelFormat_RGBA8888:
            return 32;
        case kGxTexture2DPixelFormat_RGB888:
            return 24;
        case kGxTexture2DPixelFormat_RGB565:
        case kGxTexture2DPixelFormat_AI88:
        case kGxTexture2DPixelFormat_RGBA4444:
        case kGxTexture2DPixelFormat_RGB5A1:
            return 16;
        case kGxTexture2DPixelFormat_A8:
        case kGxTexture2DPixelFormat_I8:
            return 8;
        case kGxTexture2DPixelFormat_PVRTC4:
            return 4;
        case kGxTexture2DPixelFormat_PVRTC2:
            return 2;
    }
    return 0;
}

bool GxTexture2D::initWithData(const void* data, GxTexture2DPixelFormat pixelFormat,
                               unsigned int pixelsWide, unsigned int pixelsHigh,
                               const GxSize& contentSize) {
    const bool pot = gxNextPOT(pixelsWide) == pixelsWide && gxNextPOT(pixelsHigh) == pixelsHigh;
    // GL starts each row at a multiple of this value. RGBA8888 rows are multiples of 4 bytes
    // anyway; with 1, a 5-pixel RGB888 row is read as 15 bytes, where 4 would make GL expect 16.
    gl::PixelStorei(GL_UNPACK_ALIGNMENT,
                    pixelFormat == kGxTexture2DPixelFormat_RGBA8888 || pot ? 4 : 1);
    gl::GenTextures(1, &m_uName);
    m_uShareGroup = plat::gl::GLContext::CurrentShareGroup();
    gxGLBindTexture2D(m_uName);
    // The default minifying filter expects mipmaps and none are uploaded here, so leaving it would
    // make the texture incomplete.
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // OpenGL ES 2 without extensions requires clamping for sizes that are not powers of two.
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    const auto w = static_cast<GLsizei>(pixelsWide);
    const auto h = static_cast<GLsizei>(pixelsHigh);
    switch (pixelFormat) {
        case kGxTexture2DPixelFormat_RGBA8888:
            gl::TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, data);
            break;
        case kGxTexture2DPixelFormat_RGB888:
            gl::TexImage2D(GL_TEXTURE_2D, 0, GL_RGB, w, h, 0, GL_RGB, GL_UNSIGNED_BYTE, data);
            break;
        case kGxTexture2DPixelFormat_RGB565:
            gl::TexImage2D(GL_TEXTURE_2D, 0, GL_RGB, w, h, 0, GL_RGB, GL_UNSIGNED_SHORT_5_6_5,
                           data);
            break;
        case kGxTexture2DPixelFormat_A8:
            gl::TexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, w, h, 0, GL_ALPHA, GL_UNSIGNED_BYTE, data);
            break;
        case kGxTexture2DPixelFormat_I8:
            gl::TexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, w, h, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE,
                           data);
            break;
        case kGxTexture2DPixelFormat_AI88:
            gl::TexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE_ALPHA, w, h, 0, GL_LUMINANCE_ALPHA,
                           GL_UNSIGNED_BYTE, data);
            break;
        case kGxTexture2DPixelFormat_RGBA4444:
            gl::TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4,
                           data);
            break;
        case kGxTexture2DPixelFormat_RGB5A1:
            gl::TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1,
                           data);
            break;
        default:
            break;
    }
    m_tContentSize = contentSize;
    m_uPixelsWide = pixelsWide;
    m_uPixelsHigh = pixelsHigh;
    m_ePixelFormat = pixelFormat;
    // Share of the texture that the content covers: 100 used pixels in a width of 128 give
    // 0.78125. A zero dimension gives 0 instead of a division by zero.
    m_fMaxS = pixelsWide ? contentSize.width / static_cast<float>(pixelsWide) : 0.0f;
    m_fMaxT = pixelsHigh ? contentSize.height / static_cast<float>(pixelsHigh) : 0.0f;
    // Raw data counts as not premultiplied; a caller that knows otherwise sets the flag after this
    // method returns.
    m_bHasPremultipliedAlpha = false;
    m_bHasMipmaps = false;
    setShaderProgram(GxShaderCache::sharedShaderCache()->programForKey(kGxShader_PositionTexture));
    return true;
}

bool GxTexture2D::initWithImage(GxImage* uiImage) {
    if (!uiImage) return false;
    const unsigned int imageWidth = uiImage->getWidth();
    const unsigned int imageHeight = uiImage->getHeight();
    const unsigned int maxTextureSize =
        static_cast<unsigned int>(GxConfiguration::sharedConfiguration()->getMaxTextureSize());
    // Refused before a GL texture is created: with a limit of 2048, a width of 2049 returns false.
    if (imageWidth > maxTextureSize || imageHeight > maxTextureSize) return false;
    return initPremultipliedATextureWithImage(uiImage, imageWidth, imageHeight);
}

// Does not multiply colour by alpha; it uploads the colours as they come and copies the image's
// own premultiplied flag.
bool GxTexture2D::initPremultipliedATextureWithImage(GxImage* image, unsigned int width,
                                                     unsigned int height) {
    const unsigned char* data = image->getData();
    const bool hasAlpha = image->hasAlpha();
    GxTexture2DPixelFormat pixelFormat;
    // Images with alpha follow the shared default format; opaque ones ignore it and go by
    // component depth.
    if (hasAlpha) {
        pixelFormat = s_defaultAlphaPixelFormat;
    } else {
        pixelFormat = image->getBitsPerComponent() >= 8 ? kGxTexture2DPixelFormat_RGB888
                                                        : kGxTexture2DPixelFormat_RGB565;
    }
    const std::size_t n = static_cast<std::size_t>(width) * height;
    // These buffers are declared out here because upload may point into them while initWithData
    // reads.
    std::vector<std::uint16_t> packed16;
    std::vector<std::uint8_t> packed8;
    // RGBA8888 and opaque RGB888 need no repacking and upload the image's own buffer.
    const void* upload = data;
    switch (pixelFormat) {
        case kGxTexture2DPixelFormat_RGB565:
            packed16.resize(n);
            for (std::size_t i = 0; i < n; ++i) {
                // Without alpha the source is read as 3-byte pixels.
                const unsigned char* p = hasAlpha ? data + i * 4 : data + i * 3;
                // Keeps the top 5, 6 and 5 bits: (255, 128, 64) becomes 31<<11 | 32<<5 | 8 =
                // 0xFC08.
                packed16[i] = static_cast<std::uint16_t>(((p[0] >> 3) << 11) | ((p[1] >> 2) << 5) |
                                                         (p[2] >> 3));
            }
            upload = packed16.data();
            break;
        case kGxTexture2DPixelFormat_RGBA4444:
            packed16.resize(n);
            for (std::size_t i = 0; i < n; ++i) {
                const unsigned char* p = data + i * 4;
                // Keeps the top four bits of each channel: (255, 128, 64, 255) becomes 0xF84F.
                packed16[i] = static_cast<std::uint16_t>(((p[0] >> 4) << 12) | ((p[1] >> 4) << 8) |
                                                         ((p[2] >> 4) << 4) | (p[3] >> 4));
            }
            upload = packed16.data();
            break;
        case kGxTexture2DPixelFormat_RGB5A1:
            packed16.resize(n);
            for (std::size_t i = 0; i < n; ++i) {
                const unsigned char* p = data + i * 4;
                // Alpha shrinks to one bit, set from 128 up: (255, 128, 64) gives 0xFC11 with
                // alpha 128 and 0xFC10 with alpha 127.
                packed16[i] = static_cast<std::uint16_t>(((p[0] >> 3) << 11) | ((p[1] >> 3) << 6) |
                                                         ((p[2] >> 3) << 1) | (p[3] >> 7));
            }
            upload = packed16.data();
            break;
        case kGxTexture2DPixelFormat_A8:
            packed8.resize(n);
            for (std::size_t i = 0; i < n; ++i) packed8[i] = data[i * 4 + 3];
            upload = packed8.data();
            break;
        case kGxTexture2DPixelFormat_RGB888:
            if (hasAlpha) {
                packed8.resize(n * 3);
                for (std::size_t i = 0; i < n; ++i) {
                    packed8[i * 3] = data[i * 4];
                    packed8[i * 3 + 1] = data[i * 4 + 1];
                    packed8[i * 3 + 2] = data[i * 4 + 2];
                }
                upload = packed8.data();
            }
            break;
        default:
            break;
    }
    initWithData(upload, pixelFormat, width, height,
                 GxSize(static_cast<float>(width), static_cast<float>(height)));
    // Must follow initWithData, which resets the flag to false.
    m_bHasPremultipliedAlpha = image->isPremultipliedAlpha();
    return true;
}

bool GxTexture2D::initWithString(const char* text, const char* fontName, float fontSize) {
    return initWithString(text, fontName, fontSize, GxSizeZero, kGxTextAlignmentCenter,
                          kGxVerticalTextAlignmentTop);
}

bool GxTexture2D::initWithString(const char* text, const char* fontName, float fontSize,
                                 const GxSize& dimensions, GxTextAlignment hAlignment,
                                 GxVerticalTextAlignment vAlignment) {
    GxImage::ETextAlign align;
    if (vAlignment == kGxVerticalTextAlignmentTop) {
        align = hAlignment == kGxTextAlignmentCenter ? GxImage::kAlignTop
                : hAlignment == kGxTextAlignmentLeft ? GxImage::kAlignTopLeft
                                                     : GxImage::kAlignTopRight;
    } else if (vAlignment == kGxVerticalTextAlignmentCenter) {
        align = hAlignment == kGxTextAlignmentCenter ? GxImage::kAlignCenter
                : hAlignment == kGxTextAlignmentLeft ? GxImage::kAlignLeft
                                                     : GxImage::kAlignRight;
    } else if (vAlignment == kGxVerticalTextAlignmentBottom) {
        align = hAlignment == kGxTextAlignmentCenter ? GxImage::kAlignBottom
                : hAlignment == kGxTextAlignmentLeft ? GxImage::kAlignBottomLeft
                                                     : GxImage::kAlignBottomRight;
    } else {
        return false;
    }
    auto* image = new GxImage();
    bool ok = image->initWithString(text, static_cast<int>(dimensions.width),
                                    static_cast<int>(dimensions.height), align, fontName,
                                    static_cast<int>(fontSize));
    if (ok) ok = initWithImage(image);
    image->release();
    return ok;
}

bool GxTexture2D::initWithPVRFile(const char* file) {
    auto* pvr = new GxTexturePVR();
    if (!pvr->initWithContentsOfFile(file)) return false;  // the loader released itself
    // Ownership of the GL name moves here: the loader must leave the texture alone when it is
    // released below, and this object's destructor deletes it.
    pvr->setRetainName(true);
    m_uName = pvr->getName();
    m_uShareGroup = plat::gl::GLContext::CurrentShareGroup();
    m_fMaxS = 1.0f;
    m_fMaxT = 1.0f;
    m_uPixelsWide = pvr->getWidth();
    m_uPixelsHigh = pvr->getHeight();
    m_tContentSize = GxSize(static_cast<float>(m_uPixelsWide), static_cast<float>(m_uPixelsHigh));
    m_bHasPremultipliedAlpha = s_PVRHaveAlphaPremultiplied;
    m_ePixelFormat = pvr->getFormat();
    // A single level is the base image alone, which counts as having no mipmaps.
    m_bHasMipmaps = pvr->getNumberOfMipmaps() > 1;
    pvr->release();
    return true;
}

}  // namespace gx
