#pragma once
// Colour conversion and scaling between RGB, palette, grey and YUV layouts.
// A converter is created once for a pair of formats and a geometry, then
// converts any number of pictures. It has no threads and no locks: one
// converter is used by one thread at a time.

#include <cstdint>

// Results.
enum : int32_t {
    kColorConvOk = 0,
    kColorConvErrArgument = 2,  // null record, zero size, geometry out of range
    kColorConvErrFormat = 3,    // unsupported code or layout
    kColorConvErrMemory = 4,
};

// Some format codes (see ColorConvFormat::code).
enum : uint32_t {
    kColorConvRgb565 = 0x15000454,
    kColorConvBgr565 = 0x15001454,
    kColorConvBgr24 = 0x16000777,   // bytes B, G, R
    kColorConvRgb24 = 0x16001777,   // bytes R, G, B
    kColorConvBgrx32 = 0x17000777,  // bytes B, G, R, 0
    kColorConvRgbx32 = 0x17001777,  // bytes R, G, B, 0
    kColorConvI420 = 0x50000811,
    kColorConvYv12 = 0x50000A11,
    kColorConvI422 = 0x50000810,
    kColorConvI444 = 0x50000800,
    kColorConvYuyv = 0x50000010,  // packed Y0 U Y1 V
    kColorConvGrey = 0x64000000,
    kColorConvNv21 = 0x70000002,   // semi-planar 4:2:0, pairs V U
    kColorConvNv12 = 0x70000003,   // semi-planar 4:2:0, pairs U V
    kColorConvNv16 = 0x70000004,   // semi-planar 4:2:2, pairs U V
    kColorConvFullRange = 0x1000,  // YUV colour-space bits: BT.601 full range
    kColorConvBt709 = 0x2000,      // BT.709 studio; with kColorConvFullRange BT.709 full
};

struct ColorConvFormat {
    uint32_t code;
    int32_t width;
    int32_t height;
    const uint8_t* palette;  // palette codes only: entries of 4 bytes B, G, R, unused
};

struct ColorConvParam {
    int32_t sampling;    // 2 = bilinear, centre aligned; else nearest, corner aligned
    int32_t rotation;    // bit 0 exchange axes, bit 1 mirror horizontally, bit 2 flip vertically
    int32_t quality;     // 4 = rotated bands of 64 lines instead of 32
    int32_t alignment;   // 256 = split into three parts; 2, 3, 4 = alignment class; else 1
    int32_t fit;         // bit 0 fit inside, bit 1 fill, both keeping the aspect ratio
    int32_t dither;      // carry the bits dropped when narrowing a channel
    int32_t brightness;  // -128..128
    int32_t contrast;    // -128..128
    int32_t saturation;  // -128..128
    int32_t srcX, srcY;  // origin of the source area inside the source planes
    int32_t dstX, dstY;  // origin of the destination area inside the destination planes
    int32_t clipLeft, clipTop, clipRight, clipBottom;  // all 0 = the source area
};

struct ColorConvRect {
    int32_t left, top, right, bottom;  // right and bottom exclusive
};

struct ColorConvHandle;

// Destination first, source second. *out is null after any failure.
int32_t ColorConvCreate(const ColorConvFormat* dst, const ColorConvFormat* src,
                        const ColorConvParam* param, ColorConvHandle** out);

// rect: destination rectangle to produce, null for the whole destination area.
// Pitches are in bytes and may be negative.
int32_t ColorConvConvert(ColorConvHandle* handle, uint8_t* const dstPlanes[3],
                         const ColorConvRect* rect, const int32_t dstPitches[3],
                         const uint8_t* const srcPlanes[3], const int32_t srcPitches[3]);

void ColorConvDestroy(ColorConvHandle* handle);
