/*
 * Fills one RGBA byte buffer from three sources: encoded image bytes, raw pixels or rendered text.
 * initWithImageData picks between the first two; initWithString measures the text, chooses a
 * bitmap size, draws it and converts cairo's pixel words to bytes. On success each route sets the
 * size, depth and alpha flags along with the pixels. The failure checks come before the first
 * write, so a call that returns false leaves the earlier image in place.
 */
#include "engine/GxImage.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/Text.h"

namespace gx {

namespace {

// The 127 rounds to the nearest value: c = 200 with a = 128 gives 25727 / 255 = 100. Alpha 255
// leaves c unchanged and alpha 0 gives 0.
std::uint8_t Premultiply(std::uint8_t c, std::uint8_t a) {
    return static_cast<std::uint8_t>((c * a + 127) / 255);
}

// Widening before the shift keeps a high first byte out of the sign bit of int. Bytes 00 00 00 0D
// give 13.
std::uint32_t Be32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           p[3];
}

// Whether the encoded source carries alpha: a PNG by its colour type or a
// transparency chunk, a JPEG never, anything else by its decoded pixels.
bool SourceHasAlpha(const std::uint8_t* data, std::size_t size, const gfx::Image& image) {
    static const std::uint8_t kPngSig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (size >= 8 && std::memcmp(data, kPngSig, 8) == 0) {
        std::size_t pos = 8;
        // Walks the chunks: 4 bytes of length, 4 of type, the data, then a 4-byte checksum. A
        // 13-byte IHDR at 8 puts the next chunk at 33.
        while (pos + 8 <= size) {
            const std::uint32_t len = Be32(data + pos);
            const std::uint8_t* type = data + pos + 4;
            if (std::memcmp(type, "IHDR", 4) == 0 && len >= 13 && pos + 8 + 13 <= size) {
                // Byte 9 of the IHDR data, after width, height and bit depth. Types 4 and 6 have
                // an alpha channel; other types can still gain transparency from a tRNS chunk, so
                // the walk goes on.
                const std::uint8_t colorType = data[pos + 8 + 9];
                if (colorType == 4 || colorType == 6) return true;
            } else if (std::memcmp(type, "tRNS", 4) == 0) {
                return true;
            } else if (std::memcmp(type, "IDAT", 4) == 0 || std::memcmp(type, "IEND", 4) == 0) {
                // tRNS has to precede the image data, so there is nothing more to look for.
                return false;
            }
            // The loop condition guarantees pos + 8 <= size, so the subtraction cannot wrap; a
            // length running past the end stops the walk.
            if (len > size - pos - 8) return false;
            pos += 12 + static_cast<std::size_t>(len);
        }
        return false;
    }
    if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return false;
    const auto& px = image.RGBA();
    for (std::size_t i = 3; i < px.size(); i += 4) {
        if (px[i] != 255) return true;
    }
    return false;
}

// Reduces a font path to its bare file name: "fonts/Foo.ttf" gives "Foo". An empty result makes
// initWithString keep the system font.
std::string FontFamily(const char* fontName) {
    std::string name = fontName ? fontName : "";
    const std::size_t slash = name.find_last_of('/');
    if (slash != std::string::npos) name = name.substr(slash + 1);
    const std::size_t dot = name.find_last_of('.');
    if (dot != std::string::npos) name = name.substr(0, dot);
    return name;
}

}  // namespace

GxImage::GxImage() = default;
GxImage::~GxImage() = default;

bool GxImage::initWithImageData(const void* pData, int nDataLen, EImageFormat eFmt, int nWidth,
                                int nHeight, int nBitsPerComponent) {
    if (!pData || nDataLen <= 0) return false;
    if (eFmt == kFmtRawData)
        return initWithRawData(pData, nDataLen, nWidth, nHeight, nBitsPerComponent);
    return initWithEncodedData(static_cast<const std::uint8_t*>(pData),
                               static_cast<std::size_t>(nDataLen));
}

bool GxImage::initWithEncodedData(const std::uint8_t* data, std::size_t size) {
    gfx::ImagePtr image = gfx::Image::FromMemory(data, size);
    if (!image) return false;
    // Orientation tags are honoured, as the platform decoder does.
    if (image->Orientation() != gfx::ImageOrientation::Up) image = image->Upright();
    if (!image) return false;
    const int w = image->PixelWidth();
    const int h = image->PixelHeight();
    // The sides are stored as unsigned short, so larger ones are refused instead of truncated.
    if (w <= 0 || h <= 0 || w > 0xFFFF || h > 0xFFFF) return false;
    const bool sourceAlpha = SourceHasAlpha(data, size, *image);
    m_pData = image->RGBA();
    if (sourceAlpha) {
        for (std::size_t i = 0; i + 3 < m_pData.size(); i += 4) {
            const std::uint8_t a = m_pData[i + 3];
            m_pData[i] = Premultiply(m_pData[i], a);
            m_pData[i + 1] = Premultiply(m_pData[i + 1], a);
            m_pData[i + 2] = Premultiply(m_pData[i + 2], a);
        }
    } else {
        for (std::size_t i = 3; i < m_pData.size(); i += 4) m_pData[i] = 255;
    }
    m_nWidth = static_cast<unsigned short>(w);
    m_nHeight = static_cast<unsigned short>(h);
    m_nBitsPerComponent = 8;
    // Reports the fourth channel, which exists even for an opaque source; m_bPreMulti tells
    // whether the colours were multiplied.
    m_bHasAlpha = true;
    m_bPreMulti = sourceAlpha;
    return true;
}

bool GxImage::initWithRawData(const void* pData, int nDatalen, int nWidth, int nHeight,
                              int nBitsPerComponent) {
    if (nWidth <= 0 || nHeight <= 0 || nWidth > 0xFFFF || nHeight > 0xFFFF) return false;
    const std::size_t bytes =
        static_cast<std::size_t>(nWidth) * static_cast<std::size_t>(nHeight) * 4;
    // Never read past what the caller handed over.
    if (!pData || nDatalen < 0 || static_cast<std::size_t>(nDatalen) < bytes) return false;
    const auto* p = static_cast<const std::uint8_t*>(pData);
    m_pData.assign(p, p + bytes);
    m_nWidth = static_cast<unsigned short>(nWidth);
    m_nHeight = static_cast<unsigned short>(nHeight);
    m_nBitsPerComponent = nBitsPerComponent;
    m_bHasAlpha = true;
    m_bPreMulti = false;
    return true;
}

bool GxImage::initWithString(const char* pText, int nWidth, int nHeight, ETextAlign eAlignMask,
                             const char* pFontName, int nSize) {
    if (!pText) return false;
    gfx::Font font = gfx::Font::System(nSize);
    const std::string family = FontFamily(pFontName);
    if (!family.empty()) font.family = family;

    // Each line measured alone, wrapped at the constraint width.
    const double maxWidth = nWidth > 0 ? nWidth : 0;
    const double lineHeight = gfx::MetricsOf(font).lineHeight;
    double textWidth = 0;
    double textHeight = 0;
    std::string_view rest(pText);
    for (;;) {
        const std::size_t nl = rest.find('\n');
        const std::string_view line = rest.substr(0, nl);
        gfx::Size s = gfx::MeasureText(line, font, maxWidth, gfx::LineBreakMode::WordWrap, 0);
        // A blank line still takes up one line of height.
        if (line.empty()) s.height = lineHeight;
        // Applied to one source line at a time: with nHeight 50 and a line height of 20,
        // floor(2.5) keeps two rows, 40 high; with nHeight 15 the minimum of one row gives 20.
        if (nHeight > 0 && s.height > nHeight && lineHeight > 0) {
            // A height constraint keeps the whole lines that fit (one at least).
            s.height = std::max(1.0, std::floor(nHeight / lineHeight)) * lineHeight;
        }
        textWidth = std::max(textWidth, s.width);
        textHeight += s.height;
        if (nl == std::string_view::npos) break;
        rest = rest.substr(nl + 1);
    }

    int startY = 0;
    if (nHeight > textHeight) {
        // High nibble: 1 top, 3 centre, otherwise bottom. With nHeight 100 and text 40 high the
        // offsets are 0, 30 and 60.
        switch (eAlignMask & 0xF0) {
            case 0x10:
                startY = 0;
                break;
            case 0x30:
                startY = static_cast<int>((nHeight - textHeight) * 0.5);
                break;
            default:
                startY = static_cast<int>(nHeight - textHeight);
                break;
        }
    }
    const double w = (nWidth > 0 && nWidth > textWidth) ? nWidth : textWidth;
    const double h = (nHeight > 0 && nHeight > textHeight) ? nHeight : textHeight;
    const int pw = static_cast<int>(w);
    const int ph = static_cast<int>(h);
    // Empty text with no width constraint has zero width and fails here.
    if (pw <= 0 || ph <= 0 || pw > 0xFFFF || ph > 0xFFFF) return false;

    gfx::BitmapContext ctx(gfx::Size{static_cast<double>(pw), static_cast<double>(ph)}, 1);
    if (!ctx.Valid()) return false;
    gfx::TextStyle style;
    style.font = font;
    style.color = gfx::Color::White();
    style.lineBreak = gfx::LineBreakMode::WordWrap;
    style.numberOfLines = 0;
    switch (eAlignMask & 0x0F) {
        case 0x02:
            style.alignment = gfx::TextAlignment::Right;
            break;
        case 0x03:
            style.alignment = gfx::TextAlignment::Center;
            break;
        default:
            style.alignment = gfx::TextAlignment::Left;
            break;
    }
    ctx.DrawText(pText, gfx::Rect(gfx::Point{0, static_cast<double>(startY)}, gfx::Size{w, h}),
                 style);

    // The bitmap's own pixels are premultiplied 32-bit words; take them as
    // R, G, B, A bytes.
    cairo_surface_t* surface = cairo_get_target(ctx.Cairo());
    // cairo may hold pending drawing, so a flush is required before reading the pixels directly.
    cairo_surface_flush(surface);
    const unsigned char* src = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    // Bounds the copy by both the surface and the output; pixels not covered keep the zero fill
    // and stay transparent.
    const int sw = std::min(pw, cairo_image_surface_get_width(surface));
    const int sh = std::min(ph, cairo_image_surface_get_height(surface));
    m_pData.assign(static_cast<std::size_t>(pw) * ph * 4, 0);
    for (int y = 0; y < sh && src; ++y) {
        // Rows are stepped by stride, which may exceed the width times 4.
        const auto* row =
            reinterpret_cast<const std::uint32_t*>(src + static_cast<std::size_t>(y) * stride);
        std::uint8_t* out = &m_pData[static_cast<std::size_t>(y) * pw * 4];
        for (int x = 0; x < sw; ++x) {
            const std::uint32_t px = row[x];
            // cairo's word holds alpha in the top byte, then red, green and blue, in native byte
            // order, so shifting works on either endianness: 0x80402010 becomes bytes 40 20 10 80.
            out[x * 4 + 0] = static_cast<std::uint8_t>(px >> 16);
            out[x * 4 + 1] = static_cast<std::uint8_t>(px >> 8);
            out[x * 4 + 2] = static_cast<std::uint8_t>(px);
            out[x * 4 + 3] = static_cast<std::uint8_t>(px >> 24);
        }
    }
    m_nWidth = static_cast<unsigned short>(pw);
    m_nHeight = static_cast<unsigned short>(ph);
    m_nBitsPerComponent = 8;
    m_bHasAlpha = true;
    m_bPreMulti = true;
    return true;
}

}  // namespace gx
