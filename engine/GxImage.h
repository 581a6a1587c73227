#pragma once
// An image decoded (PNG, JPEG, GIF) or a text rendered into 32-bit RGBA pixels
// in memory, rows top to bottom, ready to become a texture.

#include <cstdint>
#include <vector>

#include "engine/GxObject.h"

namespace gx {

class GxImage : public GxObject {
  public:
    enum EImageFormat {
        kFmtJpg = 0,
        kFmtPng = 1,
        kFmtTiff = 2,
        kFmtWebp = 3,
        kFmtRawData = 4,
        kFmtUnKnown = 5,
    };

    // High nibble vertical (1 top, 2 bottom, 3 centre), low nibble
    // horizontal (1 left, 2 right, 3 centre).
    enum ETextAlign {
        kAlignCenter = 0x33,
        kAlignTop = 0x13,
        kAlignTopRight = 0x12,
        kAlignRight = 0x32,
        kAlignBottomRight = 0x22,
        kAlignBottom = 0x23,
        kAlignBottomLeft = 0x21,
        kAlignLeft = 0x31,
        kAlignTopLeft = 0x11,
    };

    GxImage();
    ~GxImage() override;

    // Encoded bytes of any kind the decoder knows (recognised by content), or
    // with kFmtRawData width x height RGBA pixels.
    bool initWithImageData(const void* pData, int nDataLen, EImageFormat eFmt = kFmtUnKnown,
                           int nWidth = 0, int nHeight = 0, int nBitsPerComponent = 8);
    bool initWithRawData(const void* pData, int nDatalen, int nWidth, int nHeight,
                         int nBitsPerComponent);
    // Renders white text (premultiplied) into a bitmap of the constraint size,
    // or of the text's size where a constraint is 0 or too small.
    bool initWithString(const char* pText, int nWidth = 0, int nHeight = 0,
                        ETextAlign eAlignMask = kAlignCenter, const char* pFontName = nullptr,
                        int nSize = 0);

    virtual unsigned short getWidth() const { return m_nWidth; }
    virtual unsigned short getHeight() const { return m_nHeight; }
    virtual int getBitsPerComponent() const { return m_nBitsPerComponent; }

    unsigned char* getData() { return m_pData.empty() ? nullptr : m_pData.data(); }
    int getDataLen() const { return static_cast<int>(m_pData.size()); }
    bool hasAlpha() const { return m_bHasAlpha; }
    bool isPremultipliedAlpha() const { return m_bPreMulti; }

  private:
    bool initWithEncodedData(const std::uint8_t* data, std::size_t size);

    unsigned short m_nWidth = 0;
    unsigned short m_nHeight = 0;
    int m_nBitsPerComponent = 0;
    std::vector<std::uint8_t> m_pData;
    bool m_bHasAlpha = false;
    bool m_bPreMulti = false;
};

}  // namespace gx
