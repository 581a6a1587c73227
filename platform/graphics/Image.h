#pragma once
// An immutable RGBA image: pixels, point scale, display orientation and the
// cap insets of a stretchable image. Decoders give nothing (nullptr) for
// files that are truncated, of an unknown kind or larger than the caps below.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/graphics/Geometry.h"

typedef struct _cairo_surface cairo_surface_t;

namespace gfx {

// How the stored pixels are turned for display (values as the client stores them).
enum class ImageOrientation : int {
    Up = 0,
    Down = 1,           // 180 degrees
    Left = 2,           // 90 degrees counter-clockwise
    Right = 3,          // 90 degrees clockwise
    UpMirrored = 4,     // flipped horizontally
    DownMirrored = 5,   // flipped vertically
    LeftMirrored = 6,   // flipped horizontally, then turned counter-clockwise
    RightMirrored = 7,  // flipped horizontally, then turned clockwise
};
bool IsValidOrientation(int value);

// Decoded images larger than this are refused, whatever the file declares.
constexpr int kMaxImageSide = 8192;
constexpr int64_t kMaxImagePixels = 32LL * 1024 * 1024;
// Files larger than this are not read at all.
constexpr size_t kMaxImageFileBytes = 64u * 1024 * 1024;

class Image;
using ImagePtr = std::shared_ptr<const Image>;

// Lowers the pixel cap of every decode on this thread while it lives (for
// pictures from places that need no more, such as the network).
class ScopedDecodeLimit {
  public:
    explicit ScopedDecodeLimit(int64_t maxPixels);
    ~ScopedDecodeLimit();
    ScopedDecodeLimit(const ScopedDecodeLimit&) = delete;
    ScopedDecodeLimit& operator=(const ScopedDecodeLimit&) = delete;
    // The cap in force on this thread.
    static int64_t MaxPixels();

  private:
    int64_t previous_;
};

class Image {
  public:
    // rgba: width*height*4 bytes, straight alpha, rows top to bottom.
    // Answers nullptr for bad sizes or a buffer of the wrong length.
    static ImagePtr Create(int width, int height, std::vector<uint8_t> rgba, double scale = 1,
                           ImageOrientation orientation = ImageOrientation::Up);
    // A fully transparent image.
    static ImagePtr CreateBlank(int width, int height, double scale = 1);

    // PNG, JPEG (with its EXIF orientation) or GIF (first frame), by content.
    static ImagePtr FromMemory(const uint8_t* data, size_t size, double scale = 1);
    static ImagePtr FromFile(const std::string& path, double scale = 1);

    ~Image();
    // Unique to this image in the process (an address can be reused once an
    // image is gone): tells pictures apart across frames.
    std::uint64_t Serial() const { return serial_; }
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    int PixelWidth() const { return width_; }
    int PixelHeight() const { return height_; }
    const std::vector<uint8_t>& RGBA() const { return rgba_; }
    // The same pixels with colour multiplied by alpha (as GL textures take them).
    std::vector<uint8_t> PremultipliedRGBA() const;
    double Scale() const { return scale_; }
    ImageOrientation Orientation() const { return orientation_; }
    // Size in points as displayed: pixels / scale, sides exchanged when turned by 90 degrees.
    Size PointSize() const;

    // Cap insets in points; non-zero insets make the image stretchable (only the
    // middle part is stretched). A zero inset on an axis stretches that axis whole.
    const EdgeInsets& CapInsets() const { return caps_; }
    bool IsStretchable() const { return stretchable_; }
    int LeftCapWidth() const { return static_cast<int>(caps_.left); }
    int TopCapHeight() const { return static_cast<int>(caps_.top); }

    // A copy stretched around a one-point middle: right cap = width - left - 1,
    // bottom cap = height - top - 1; a cap of 0 leaves that axis stretched whole.
    ImagePtr StretchableCopy(int leftCap, int topCap) const;
    ImagePtr ResizableCopy(const EdgeInsets& caps) const;
    ImagePtr WithScale(double scale, ImageOrientation orientation) const;
    // The pixels turned upright (orientation Up), same scale.
    ImagePtr Upright() const;

    // Straight RGBA of one stored pixel; zeros outside.
    uint32_t PixelAt(int x, int y) const;  // 0xRRGGBBAA

    bool WritePNG(const std::string& path) const;
    std::vector<uint8_t> EncodePNG() const;

    // The pixels as a premultiplied cairo surface, made once and shared.
    cairo_surface_t* Surface() const;

  private:
    Image();
    std::uint64_t serial_;
    int width_ = 0, height_ = 0;
    std::vector<uint8_t> rgba_;
    double scale_ = 1;
    ImageOrientation orientation_ = ImageOrientation::Up;
    EdgeInsets caps_;
    bool stretchable_ = false;
    mutable std::once_flag surfaceOnce_;
    mutable cairo_surface_t* surface_ = nullptr;

    std::shared_ptr<Image> Clone() const;
};

// Decoders by kind; each answers nullptr on any fault.
ImagePtr DecodePNG(const uint8_t* data, size_t size);
ImagePtr DecodeJPEG(const uint8_t* data, size_t size);
ImagePtr DecodeGIFFirstFrame(const uint8_t* data, size_t size);

// Reads a whole file up to maxBytes; false when missing, unreadable or too large.
bool ReadFileBytes(const std::string& path, std::vector<uint8_t>& out,
                   size_t maxBytes = kMaxImageFileBytes);

}  // namespace gfx
