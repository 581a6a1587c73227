/*
 * Builds immutable pixel images, derives changed copies from them, and turns them into cairo
 * surfaces and PNG data. File input runs from FromFile through ReadFileBytes to FromMemory, which
 * picks a decoder by the leading bytes. Public calls hand out pointers to const, so a new scale or
 * cap means a fresh object that is altered before it is returned. The cairo surface is the one
 * part filled in later, on first request.
 */
#include "platform/graphics/Image.h"

#include <atomic>

#include <cairo.h>
#include <png.h>

#include <cstdio>
#include <cstring>

namespace gfx {

// Every construction takes a new number, so a clone differs in serial from its source. Relaxed
// ordering is enough because only uniqueness matters.
Image::Image() {
    static std::atomic<std::uint64_t> next{1};
    serial_ = next.fetch_add(1, std::memory_order_relaxed);
}


bool IsValidOrientation(int value) {
    return value >= 0 && value <= 7;
}

namespace {

bool TurnedSideways(ImageOrientation o) {
    return o == ImageOrientation::Left || o == ImageOrientation::Right ||
           o == ImageOrientation::LeftMirrored || o == ImageOrientation::RightMirrored;
}

// Sides are tested before the product, which is taken in 64 bits. 8192 x 4096 is exactly the pixel
// cap and passes; 8192 x 8192 has legal sides but is refused.
bool SizeAllowed(int w, int h) {
    return w > 0 && h > 0 && w <= kMaxImageSide && h <= kMaxImageSide &&
           int64_t(w) * h <= kMaxImagePixels;
}

}  // namespace

ImagePtr Image::Create(int width, int height, std::vector<uint8_t> rgba, double scale,
                       ImageOrientation orientation) {
    // The size test comes first so that a negative side is not cast to size_t. Writing !(scale >
    // 0) refuses NaN as well as zero and negative scales.
    if (!SizeAllowed(width, height) || rgba.size() != size_t(width) * height * 4 || !(scale > 0))
        return nullptr;
    auto img = std::shared_ptr<Image>(new Image());
    img->width_ = width;
    img->height_ = height;
    img->rgba_ = std::move(rgba);
    img->scale_ = scale;
    img->orientation_ = orientation;
    return img;
}

ImagePtr Image::CreateBlank(int width, int height, double scale) {
    // Tested here as well as in Create, because the buffer is allocated before Create runs.
    if (!SizeAllowed(width, height)) return nullptr;
    return Create(width, height, std::vector<uint8_t>(size_t(width) * height * 4, 0), scale);
}

Image::~Image() {
    if (surface_) cairo_surface_destroy(surface_);
}

// Copies pixels and display settings but not surface_ or its once flag: the copy makes its own
// surface, and two images must not destroy the same one.
std::shared_ptr<Image> Image::Clone() const {
    auto img = std::shared_ptr<Image>(new Image());
    img->width_ = width_;
    img->height_ = height_;
    img->rgba_ = rgba_;
    img->scale_ = scale_;
    img->orientation_ = orientation_;
    img->caps_ = caps_;
    img->stretchable_ = stretchable_;
    return img;
}

Size Image::PointSize() const {
    // 200 x 100 pixels at scale 2 turned Right give 100 x 50, then 50 x 100 after the swap.
    Size s{width_ / scale_, height_ / scale_};
    if (TurnedSideways(orientation_)) std::swap(s.width, s.height);
    return s;
}

ImagePtr Image::StretchableCopy(int leftCap, int topCap) const {
    Size s = PointSize();
    EdgeInsets caps;
    if (leftCap > 0) {
        // For a width of 20 and a left cap of 9, the right cap is 20 - 9 - 1 = 10. A left cap
        // reaching the full width gives 0, not a negative cap.
        caps.left = leftCap;
        caps.right = std::max(0.0, s.width - leftCap - 1);
    }
    if (topCap > 0) {
        caps.top = topCap;
        caps.bottom = std::max(0.0, s.height - topCap - 1);
    }
    auto img = Clone();
    img->caps_ = caps;
    img->stretchable_ = true;
    return img;
}

ImagePtr Image::ResizableCopy(const EdgeInsets& caps) const {
    auto img = Clone();
    img->caps_ = caps;
    img->stretchable_ = true;
    return img;
}

ImagePtr Image::WithScale(double scale, ImageOrientation orientation) const {
    if (!(scale > 0)) return nullptr;
    auto img = Clone();
    img->scale_ = scale;
    img->orientation_ = orientation;
    return img;
}

// Moves each stored pixel to its displayed place. With w = 3, h = 2 and Right, the result is 2 x
// 3: pixel (0, 0) goes to (1, 0) and (2, 1) to (0, 2).
ImagePtr Image::Upright() const {
    if (orientation_ == ImageOrientation::Up) return Clone();
    const int w = width_, h = height_;
    const bool side = TurnedSideways(orientation_);
    const int W = side ? h : w, H = side ? w : h;
    std::vector<uint8_t> out(size_t(W) * H * 4);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Where stored pixel (x, y) lands on the upright picture.
            int u = x, v = y;
            switch (orientation_) {
                case ImageOrientation::Up:
                    break;
                case ImageOrientation::Down:
                    u = w - 1 - x, v = h - 1 - y;
                    break;
                case ImageOrientation::Left:
                    u = y, v = w - 1 - x;
                    break;
                case ImageOrientation::Right:
                    u = h - 1 - y, v = x;
                    break;
                case ImageOrientation::UpMirrored:
                    u = w - 1 - x;
                    break;
                case ImageOrientation::DownMirrored:
                    v = h - 1 - y;
                    break;
                case ImageOrientation::LeftMirrored:
                    u = y, v = x;
                    break;
                case ImageOrientation::RightMirrored:
                    u = h - 1 - y, v = w - 1 - x;
                    break;
            }
            std::memcpy(&out[(size_t(v) * W + u) * 4], &rgba_[(size_t(y) * w + x) * 4], 4);
        }
    }
    // orientation_ keeps its default Up, since the turn is now in the pixels. The caps carry over
    // because the size in points as displayed is unchanged.
    auto img = std::shared_ptr<Image>(new Image());
    img->width_ = W;
    img->height_ = H;
    img->rgba_ = std::move(out);
    img->scale_ = scale_;
    img->caps_ = caps_;
    img->stretchable_ = stretchable_;
    return img;
}

std::vector<uint8_t> Image::PremultipliedRGBA() const {
    std::vector<uint8_t> out(rgba_.size());
    for (size_t i = 0; i < rgba_.size(); i += 4) {
        // Adding 127 rounds to nearest: colour 200 at alpha 128 gives 25727 / 255 = 100.
        const unsigned a = rgba_[i + 3];
        for (int k = 0; k < 3; ++k)
            out[i + k] = static_cast<uint8_t>((rgba_[i + k] * a + 127) / 255);
        out[i + 3] = static_cast<uint8_t>(a);
    }
    return out;
}

uint32_t Image::PixelAt(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    const uint8_t* p = &rgba_[(size_t(y) * width_ + x) * 4];
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

cairo_surface_t* Image::Surface() const {
    // Threads that ask at the same time share one surface. The image owns it and destroys it in
    // the destructor, so a caller that needs it longer must take its own cairo reference.
    std::call_once(surfaceOnce_, [this] {
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width_, height_);
        // Cairo reports failure through a surface in an error state, not a null pointer. A 1 x 1
        // surface replaces it, so the size can differ from the image's.
        if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(s);
            s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
        } else {
            cairo_surface_flush(s);
            uint8_t* base = cairo_image_surface_get_data(s);
            const int stride = cairo_image_surface_get_stride(s);
            for (int y = 0; y < height_; ++y) {
                // Cairo may pad rows, so they are found by stride, not width * 4. Each pixel is a
                // native-endian 0xAARRGGBB word, hence shifts in place of a byte copy.
                auto* row = reinterpret_cast<uint32_t*>(base + size_t(y) * stride);
                const uint8_t* src = &rgba_[size_t(y) * width_ * 4];
                for (int x = 0; x < width_; ++x, src += 4) {
                    uint32_t a = src[3];
                    if (a == 255) {  // opaque (a video frame): nothing to multiply
                        row[x] = 0xFF000000u | (uint32_t(src[0]) << 16) |
                                 (uint32_t(src[1]) << 8) | src[2];
                        continue;
                    }
                    uint32_t r = (src[0] * a + 127) / 255, g = (src[1] * a + 127) / 255,
                             b = (src[2] * a + 127) / 255;
                    row[x] = (a << 24) | (r << 16) | (g << 8) | b;
                }
            }
            cairo_surface_mark_dirty(s);
        }
        surface_ = s;
    });
    return surface_;
}

std::vector<uint8_t> Image::EncodePNG() const {
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    img.width = width_;
    img.height = height_;
    img.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // With no buffer this call only reports the size needed; the second call writes. Scale and
    // orientation are not passed on, so a turned image needs Upright first to look the same in the
    // file.
    if (!png_image_write_to_memory(&img, nullptr, &size, 0, rgba_.data(), 0, nullptr)) return {};
    std::vector<uint8_t> out(size);
    if (!png_image_write_to_memory(&img, out.data(), &size, 0, rgba_.data(), 0, nullptr)) return {};
    out.resize(size);
    return out;
}

bool Image::WritePNG(const std::string& path) const {
    // Encoding comes before fopen, which empties an existing file, so an encoding failure leaves
    // that file alone.
    std::vector<uint8_t> bytes = EncodePNG();
    if (bytes.empty()) return false;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose is evaluated first, so the file is closed even after a short write, and an error
    // while flushing counts as failure.
    return std::fclose(f) == 0 && ok;
}

ImagePtr Image::FromMemory(const uint8_t* data, size_t size, double scale) {
    if (!data || size < 4 || !(scale > 0)) return nullptr;
    ImagePtr img;
    if (size >= 8 && std::memcmp(data, "\x89PNG\r\n\x1a\n", 8) == 0)
        img = DecodePNG(data, size);
    else if (data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF)
        img = DecodeJPEG(data, size);
    else if (size >= 6 &&
             (std::memcmp(data, "GIF87a", 6) == 0 || std::memcmp(data, "GIF89a", 6) == 0))
        img = DecodeGIFFirstFrame(data, size);
    if (!img || scale == 1) return img;
    // Decoders answer at scale 1; passing the orientation through keeps the one a JPEG brought
    // along.
    return img->WithScale(scale, img->Orientation());
}

bool ReadFileBytes(const std::string& path, std::vector<uint8_t>& out, size_t maxBytes) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    out.clear();
    uint8_t buf[65536];
    size_t n;
    bool ok = true;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        // A file of exactly maxBytes passes. On failure out can hold the part already read, so use
        // it only when the answer is true.
        if (out.size() + n > maxBytes) {
            ok = false;
            break;
        }
        out.insert(out.end(), buf, buf + n);
    }
    if (std::ferror(f)) ok = false;
    std::fclose(f);
    return ok;
}

ImagePtr Image::FromFile(const std::string& path, double scale) {
    std::vector<uint8_t> bytes;
    if (!ReadFileBytes(path, bytes)) return nullptr;
    return FromMemory(bytes.data(), bytes.size(), scale);
}

}  // namespace gfx
