// The colour converter with random formats, geometry and parameters: create,
// then convert pictures whose planes are exactly as large as the declared
// areas. The source planes sit in allocations of their exact size so any
// read past them is caught; the destination has guard bytes around it.

#include <cstdint>
#include <cstring>
#include <memory>

#include "colorconv/ColorConv.h"
#include "colorconv/ColorConvContext.h"
#include "tests/colorconv/Picture.h"

namespace {

// The first two input bytes pick from this table by position, modulo its length. Adding, removing
// or moving an entry changes what saved inputs mean.
constexpr uint32_t kCodes[] = {
    kColorConvRgb565, kColorConvBgr565, 0x15000444,     0x15000333,       kColorConvBgr24,
    kColorConvRgb24,  kColorConvBgrx32, kColorConvRgbx32, 0x17000999,     0x37000777,
    kColorConvI420,   kColorConvYv12,   kColorConvI422, 0x50000801,       kColorConvI444,
    0x50000821,       0x50000A21,       kColorConvYuyv, 0x50000210,       0x50000410,
    0x50000610,       0x50000110,       0x50000310,     0x50000000,       0x50000200,
    0x50000400,       0x50000600,       kColorConvGrey, kColorConvNv21,   kColorConvNv12,
    kColorConvNv16,   0x70000005,       0x70000008,     0x41000000,       0x43000000,
    0x44000000,       kColorConvI420 | kColorConvFullRange, kColorConvI420 | kColorConvBt709,
    kColorConvNv12 | kColorConvBt709 | kColorConvFullRange,  kColorConvGrey | kColorConvFullRange};
constexpr size_t kCodeCount = sizeof(kCodes) / sizeof(kCodes[0]);

struct Bytes {
    const uint8_t* p;
    size_t n;
    // Gives 0 once the input is used up and leaves p where it is, so reading parameters never runs
    // past the end.
    uint8_t next() {
        if (!n) return 0;
        --n;
        return *p++;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The parameters take at most 22 bytes: 2 codes, 4 sizes, 2 mode bytes, 3 levels, origins,
    // clip flag, 4 clip edges, 4 rectangle edges and padding. That leaves at least two for the
    // picture.
    if (size < 24) return 0;
    Bytes in{data, size};
    const uint32_t dstCode = kCodes[in.next() % kCodeCount];
    const uint32_t srcCode = kCodes[in.next() % kCodeCount];
    const int32_t sw = 1 + in.next() % 48, sh = 1 + in.next() % 48;
    const int32_t dw = 1 + in.next() % 48, dh = 1 + in.next() % 48;
    ColorConvParam p{};
    const uint8_t modes = in.next();
    // Fields are packed from the lowest bit up. For modes 0x35 the sampling is 2, the rotation 2,
    // the quality 4 and the dither 1.
    p.sampling = (modes & 1) ? 2 : 1;
    p.rotation = (modes >> 1) & 7;
    p.quality = (modes & 16) ? 4 : 0;
    p.dither = (modes >> 5) & 1;
    // Must keep eight entries, since the index is three bits wide. Zero, negative and odd values
    // are included on purpose; creation may refuse them.
    const int32_t alignments[] = {1, 2, 3, 4, 256, 0, 5, -1};
    const uint8_t more = in.next();
    p.alignment = alignments[more & 7];
    p.fit = (more >> 3) & 3;
    const bool negativePitch = (more >> 5) & 1;
    const bool useRect = (more >> 6) & 1;
    const bool simd = !((more >> 7) & 1);
    // Levels a little beyond their range too: they must be clamped.
    p.brightness = static_cast<int8_t>(in.next()) * 5 / 4;
    // A signed byte times 5/4 spans -160 to 158.
    p.contrast = static_cast<int8_t>(in.next()) * 5 / 4;
    p.saturation = static_cast<int8_t>(in.next()) * 5 / 4;
    const uint8_t origins = in.next();
    // Two bits per origin, each 0 to 3: 0xE4 gives source (0, 1) and destination (2, 3).
    p.srcX = origins & 3, p.srcY = (origins >> 2) & 3;
    p.dstX = (origins >> 4) & 3, p.dstY = (origins >> 6) & 3;
    const uint8_t clip = in.next();
    if (clip & 1) {
        // Edges run from 0 to 51, past the largest side of 48, and may be reversed.
        p.clipLeft = in.next() % 52, p.clipTop = in.next() % 52;
        p.clipRight = in.next() % 52, p.clipBottom = in.next() % 52;
    }
    ColorConvRect rect{};
    if (useRect) {
        // The remainder keeps its sign, so edges range from -55 to 55.
        rect.left = static_cast<int8_t>(in.next()) % 56, rect.top = static_cast<int8_t>(in.next()) % 56;
        rect.right = static_cast<int8_t>(in.next()) % 56, rect.bottom = static_cast<int8_t>(in.next()) % 56;
    }
    const int32_t pad = in.next() % 5;

    // Allocated for origin plus size, so the area still fits when it starts at its origin.
    cctest::Picture src(srcCode, p.srcX + sw, p.srcY + sh, pad, negativePitch);
    cctest::Picture dst(dstCode, p.dstX + dw, p.dstY + dh, pad, negativePitch);
    // The picture bytes (and palette) from the rest of the input, repeated.
    if (in.n) {
        size_t k = 0;
        for (int b = 0; b < src.Bufs(); ++b)
            for (int32_t r = 0; r < src.Rows(b); ++r) {
                uint8_t* row = src.Row(b, r);
                for (int32_t i = 0; i < src.RowBytes(b); ++i) row[i] = in.p[k++ % in.n];
            }
        for (auto& v : src.palette) v = in.p[k++ % in.n];
    }
    // Exact-size copies of the source buffers, each plane at the same offset.
    std::unique_ptr<uint8_t[]> exact[3];
    const uint8_t* srcPlanes[3] = {nullptr, nullptr, nullptr};
    for (int b = 0; b < src.Bufs(); ++b) {
        // A negative pitch only reverses the row direction, so its magnitude sizes the buffer.
        const size_t pitch = static_cast<size_t>(std::abs(src.pitch[src.semi ? 0 : b]));
        // The last row counts without its padding: pitch 20, 4 rows and 18 bytes per row give 20 *
        // 3 + 18 = 78.
        const size_t bytes = pitch * static_cast<size_t>(src.Rows(b) - 1) + src.RowBytes(b);
        exact[b].reset(new uint8_t[bytes]);
        std::memcpy(exact[b].get(), src.buf[b].data() + cctest::kGuard, bytes);
    }
    for (int k = 0; k < 3; ++k) {
        if (!src.plane[k]) continue;
        // In semi-planar pictures planes 1 and 2 share buffer 1; otherwise plane k has buffer k.
        const int b = src.semi && k > 0 ? 1 : k;
        srcPlanes[k] = exact[b].get() + (src.plane[k] - (src.buf[b].data() + cctest::kGuard));
    }
    ColorConvFormat d = dst.Format(), s = src.Format();
    // Declares the area alone, without the origin that was added for allocation.
    d.width = dw, d.height = dh;
    s.width = sw, s.height = sh;
    ColorConvHandle* h = nullptr;
    if (ColorConvCreate(&d, &s, &p, &h) != kColorConvOk) {
        // Refusing a combination is a normal outcome, but a failed create must leave the handle
        // null.
        if (h) __builtin_trap();
        return 0;
    }
    ColorConvSetSimd(h, simd);
    // The result is ignored: any status will do, as long as no byte outside the planes is touched.
    ColorConvConvert(h, dst.Planes(), useRect ? &rect : nullptr, dst.pitch, srcPlanes, src.pitch);
    ColorConvDestroy(h);
    if (!dst.GuardsIntact()) __builtin_trap();
    return 0;
}
