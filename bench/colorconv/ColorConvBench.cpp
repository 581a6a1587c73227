// Frames per second of the converter, one selection row per line: ours (the
// row's own loop), the general kernel on the same band, and libyuv and
// libswscale (both as black boxes, with their SIMD paths) where they have the
// same conversion. One thread.
//   colorconv_bench [--csv] [--only SUBSTRING] [seconds-per-measurement]
//   colorconv_bench --pairs N [--only SUBSTRING] [seconds-per-measurement]
//   colorconv_bench --run ours|general|libyuv COUNT --only SUBSTRING
// The second form converts COUNT pictures of the first matching row with one
// side only and prints nothing, for timing whole processes against each other.
// The --pairs form measures ours and libyuv alternately N times on a row with
// a libyuv peer and prints the medians of the fps and of the per-pair ratios,
// which a busy machine skews less than one measurement of each.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/log.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}
#ifdef HAVE_LIBYUV
#include <libyuv.h>
#endif

#include "colorconv/ColorConvContext.h"

namespace {

// Least time in seconds that each measurement runs; a bare number on the command line replaces it.
double g_seconds = 0.3;

// Calls once repeatedly for at least g_seconds and returns calls per second. With a call of 1 ms
// and 0.3 s, it makes about 75 batches of four, 300 calls, and returns about 1000.
double Fps(const std::function<void()>& once) {
    using Clock = std::chrono::steady_clock;
    // One untimed call first, so that cold caches and first-use setup stay out of the figure.
    once();
    long n = 0;
    auto start = Clock::now();
    double elapsed = 0;
    do {
        // The clock is read once per four calls, which keeps its cost small beside short
        // conversions. The loop body runs at least once, so even a time of 0 measures one batch.
        for (int i = 0; i < 4; ++i) once();
        n += 4;
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    } while (elapsed < g_seconds);
    return n / elapsed;
}

// Memory whose start p is aligned to 64 bytes, filled with repeatable noise. p points into mem, so
// a copied Buffer would still point into the original's memory; hand it around by reference or
// shared pointer.
struct Buffer {
    std::vector<uint8_t> mem;
    uint8_t* p;
    explicit Buffer(size_t n, unsigned seed = 1) : mem(n + 64) {
        // Rounding up moves the start by at most 63 bytes, which the 64 extra bytes in mem make
        // room for.
        p = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(mem.data()) + 63) &
                                       ~uintptr_t(63));
        // The fixed seed gives the same pixels in each run. The values lie between 16 and 235, the
        // nominal range of video luma.
        srand(seed);
        for (size_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(16 + rand() % 220);
    }
};

// One picture of a layout: plane pointers and pitches.
struct Pic {
    Buffer buf;
    uint8_t* plane[3];
    int32_t pitch[3];
    // Four bytes a pixel is the largest layout here, so the one size holds every other layout too.
    Pic(uint32_t code, int32_t w, int32_t h) : buf(static_cast<size_t>(w) * h * 4 + 64) {
        // Planes a layout doesn't use keep a valid pointer to the start and a pitch of 0.
        plane[0] = plane[1] = plane[2] = buf.p;
        pitch[0] = pitch[1] = pitch[2] = 0;
        // Bits 12 and 13 are dropped, so codes that differ only there share one layout.
        const uint32_t c = code & ~0x3000u;
        switch (c) {
            case kColorConvI420:
            case kColorConvI422:
            case kColorConvI444:
            case 0x50000801: {
                // hf and vf say how many pixels one chroma sample spans across and down: 2 and 2
                // for I420, 2 and 1 for I422, 1 and 1 for I444, and 1 and 2 for 0x50000801.
                int32_t hf = c == kColorConvI444 || c == 0x50000801 ? 1 : 2;
                int32_t vf = c == kColorConvI420 || c == 0x50000801 ? 2 : 1;
                // Rounded up, so an odd last column or row still has chroma. For I420 at 333 by
                // 171 the chroma planes are 167 by 86.
                int32_t cw = (w + hf - 1) / hf, ch = (h + vf - 1) / vf;
                pitch[0] = w, pitch[1] = pitch[2] = cw;
                plane[1] = buf.p + w * h;
                plane[2] = plane[1] + cw * ch;
                break;
            }
            case kColorConvNv21:
                pitch[0] = pitch[1] = pitch[2] = w;
                // The two chroma values alternate in one plane with V first, so plane 2 is the
                // start of that plane and plane 1 lies one byte in. Code that wants the whole
                // interleaved plane must use plane 2 here.
                plane[2] = buf.p + w * h;
                plane[1] = plane[2] + 1;
                break;
            case kColorConvNv12:
            case kColorConvNv16:
                pitch[0] = pitch[1] = pitch[2] = w;
                // U comes first here, so plane 1 is the start of the interleaved plane. NV12 and
                // NV16 differ only in the number of chroma rows, which the buffer has room for
                // either way.
                plane[1] = buf.p + w * h;
                plane[2] = plane[1] + 1;
                break;
            case kColorConvYuyv:
                pitch[0] = w * 2;
                break;
            case kColorConvGrey:
                pitch[0] = w;
                break;
            default: {
                // For packed RGB, bits 24 to 27 of the code give the pixel size: 5 means two
                // bytes, 6 means three and the rest four. A row of 320 pixels is then 640, 960 or
                // 1280 bytes.
                int32_t s = (code >> 24) & 0xF;
                pitch[0] = w * (s == 5 ? 2 : (s == 6 ? 3 : 4));
                break;
            }
        }
    }
};

// One selection row: a conversion whose bands that row takes.
struct Case {
    const char* name;
    // The conversion is from src at sw by sh to dst at dw by dh.
    uint32_t dst, src;
    int32_t sw, sh, dw, dh;
    // Rotation is a set of bits: in the rows below, 1 exchanges width and height, 2 mirrors and 4
    // flips, so 6 is a half turn. Sampling is 1 in the nearest rows and 2 in the bilinear ones.
    int32_t rotation = 0, alignment = 3, sampling = 1, dither = 0;
    // AV_PIX_FMT_NONE as the source means that libswscale is not measured for this row.
    AVPixelFormat swsSrc = AV_PIX_FMT_NONE, swsDst = AV_PIX_FMT_NONE;
    std::function<void(Pic&, const Pic&)> yuv;  // libyuv's same conversion, if any
};

// Frames per second of each side; 0 stands for a side that has no peer or could not be set up, and
// is printed as a blank or a dash.
struct Result {
    double ours = 0, general = 0, yuv = 0, sws = 0;
};

// Measures this converter on one row. The handle is made before and destroyed after the timing, so
// the figure covers the conversion alone. With generalOnly the same handle setup runs the general
// kernel in place of the row's own loop.
double Ours(const Case& k, Pic& d, const Pic& s, bool generalOnly) {
    ColorConvFormat df{k.dst, k.dw, k.dh, nullptr}, sf{k.src, k.sw, k.sh, nullptr};
    ColorConvParam p{};
    p.sampling = k.sampling;
    p.rotation = k.rotation;
    p.alignment = k.alignment;
    p.dither = k.dither;
    ColorConvHandle* h = nullptr;
    // A nonzero result is a failure; the row then shows 0 and the benchmark goes on with the next
    // one.
    if (ColorConvCreate(&df, &sf, &p, &h)) {
        std::fprintf(stderr, "%s: create failed\n", k.name);
        return 0;
    }
    ColorConvSetFallbackOnly(h, generalOnly);
    const uint8_t* sp[3] = {s.plane[0], s.plane[1], s.plane[2]};
    double fps = Fps([&] { ColorConvConvert(h, d.plane, nullptr, d.pitch, sp, s.pitch); });
    ColorConvDestroy(h);
    return fps;
}

// The same conversion through libswscale with point sampling, again with the setup outside the
// timing. Returns 0 if no context can be made for the pair of formats.
double Sws(const Case& k, Pic& d, const Pic& s) {
    SwsContext* ctx = sws_getContext(k.sw, k.sh, k.swsSrc, k.dw, k.dh, k.swsDst, SWS_POINT, nullptr,
                                     nullptr, nullptr);
    if (!ctx) return 0;
    const uint8_t* sp[4] = {s.plane[0], s.plane[1], s.plane[2], nullptr};
    int spitch[4] = {s.pitch[0], s.pitch[1], s.pitch[2], 0};
    // libswscale takes interleaved chroma as a single second plane, so the third pointer and pitch
    // are cleared.
    if (k.swsSrc == AV_PIX_FMT_NV12) sp[2] = nullptr, spitch[2] = 0;
    // For NV21 that plane starts with V, which Pic keeps as plane 2.
    if (k.swsSrc == AV_PIX_FMT_NV21) sp[1] = s.plane[2], sp[2] = nullptr, spitch[2] = 0;
    uint8_t* dp[4] = {d.plane[0], d.plane[1], d.plane[2], nullptr};
    int dpitch[4] = {d.pitch[0], d.pitch[1], d.pitch[2], 0};
    // The same holds for an NV12 target; NV21 never occurs as a libswscale target in the table.
    if (k.swsDst == AV_PIX_FMT_NV12) dp[2] = nullptr, dpitch[2] = 0;
    double fps = Fps([&] { sws_scale(ctx, sp, spitch, 0, k.sh, dp, dpitch); });
    sws_freeContext(ctx);
    return fps;
}

// Builds the table of rows. The rows with peers come first and are completed through the pointer
// that add returns; those after them compare only the row's own loop with the general kernel. The
// order matters to RunOnly, which takes the first row whose name matches.
std::vector<Case> Cases() {
    const uint32_t I420 = kColorConvI420, I422 = kColorConvI422, I444 = kColorConvI444,
                   I420V = 0x50000801, YUYV = kColorConvYuyv, NV21 = kColorConvNv21,
                   NV12 = kColorConvNv12, NV16 = kColorConvNv16, GREY = kColorConvGrey,
                   BGRX = kColorConvBgrx32, BGR24 = kColorConvBgr24, RGB24 = kColorConvRgb24,
                   RGB565 = kColorConvRgb565, BGR565 = kColorConvBgr565;
    std::vector<Case> v;
    auto add = [&](const char* name, uint32_t dst, uint32_t src, int32_t sw, int32_t sh, int32_t dw,
                   int32_t dh, int32_t rot, int32_t align, int32_t sampling = 1,
                   int32_t dither = 0) {
        Case k;
        k.name = name, k.dst = dst, k.src = src, k.sw = sw, k.sh = sh, k.dw = dw, k.dh = dh;
        k.rotation = rot, k.alignment = align, k.sampling = sampling, k.dither = dither;
        v.push_back(k);
        // The pointer is good only until the next add, since growing the vector can move its
        // elements. Set the peer fields of a row before adding another.
        return &v.back();
    };
    // The player's path and the other hot paths, with their peers.
    Case* k = add("I420->BGRX 320x240 1:1", BGRX, I420, 320, 240, 320, 240, 0, 256);
    k->swsSrc = AV_PIX_FMT_YUV420P, k->swsDst = AV_PIX_FMT_BGR0;
#ifdef HAVE_LIBYUV
    // The sizes are written out again in each libyuv call and must be kept equal to those of the
    // row. What libyuv calls ARGB is stored as B, G, R, A, the byte order of BGRX.
    k->yuv = [](Pic& d, const Pic& s) {
        libyuv::I420ToARGB(s.plane[0], s.pitch[0], s.plane[1], s.pitch[1], s.plane[2], s.pitch[2],
                           d.plane[0], d.pitch[0], 320, 240);
    };
#endif
    k = add("I420->BGRX 640x480 to 320x240", BGRX, I420, 640, 480, 320, 240, 0, 256);
    k->swsSrc = AV_PIX_FMT_YUV420P, k->swsDst = AV_PIX_FMT_BGR0;
#ifdef HAVE_LIBYUV
    // libyuv does this in two steps, scaling into an I420 picture in between and then converting.
    // The picture is held by a shared pointer because std::function copies its lambda, and a
    // copied Pic would have pointers into the wrong buffer. It is made once, so the timing leaves
    // out its allocation.
    k->yuv = [t = std::make_shared<Pic>(I420, 320, 240)](Pic& d, const Pic& s) {
        libyuv::I420Scale(s.plane[0], s.pitch[0], s.plane[1], s.pitch[1], s.plane[2], s.pitch[2],
                          640, 480, t->plane[0], t->pitch[0], t->plane[1], t->pitch[1], t->plane[2],
                          t->pitch[2], 320, 240, libyuv::kFilterNone);
        libyuv::I420ToARGB(t->plane[0], t->pitch[0], t->plane[1], t->pitch[1], t->plane[2],
                           t->pitch[2], d.plane[0], d.pitch[0], 320, 240);
    };
#endif
    // An odd source size with an uneven scale in both directions, and no peer to compare with.
    k = add("I420->BGRX 333x171 to 320x240", BGRX, I420, 333, 171, 320, 240, 0, 256);
    k = add("BGR24->I420 640x480", I420, BGR24, 640, 480, 640, 480, 0, 256);
    k->swsSrc = AV_PIX_FMT_BGR24, k->swsDst = AV_PIX_FMT_YUV420P;
#ifdef HAVE_LIBYUV
    // libyuv's RGB24 is stored as B, G, R, so it is the match for BGR24 here.
    k->yuv = [](Pic& d, const Pic& s) {
        libyuv::RGB24ToI420(s.plane[0], s.pitch[0], d.plane[0], d.pitch[0], d.plane[1], d.pitch[1],
                            d.plane[2], d.pitch[2], 640, 480);
    };
#endif
    k = add("NV21->I420 640x480", I420, NV21, 640, 480, 640, 480, 0, 256);
    k->swsSrc = AV_PIX_FMT_NV21, k->swsDst = AV_PIX_FMT_YUV420P;
#ifdef HAVE_LIBYUV
    // Takes plane 2 as the start of the interleaved chroma. Passing pitch 0 for it works because
    // every NV21 pitch in Pic is the width.
    k->yuv = [](Pic& d, const Pic& s) {
        libyuv::NV21ToI420(s.plane[0], s.pitch[0], s.plane[2], s.pitch[0], d.plane[0], d.pitch[0],
                           d.plane[1], d.pitch[1], d.plane[2], d.pitch[2], 640, 480);
    };
#endif
    k = add("I420->NV12 640x480", NV12, I420, 640, 480, 640, 480, 0, 256);
    k->swsSrc = AV_PIX_FMT_YUV420P, k->swsDst = AV_PIX_FMT_NV12;
#ifdef HAVE_LIBYUV
    // The interleaved target is given by plane 1, which is its first byte in NV12.
    k->yuv = [](Pic& d, const Pic& s) {
        libyuv::I420ToNV12(s.plane[0], s.pitch[0], s.plane[1], s.pitch[1], s.plane[2], s.pitch[2],
                           d.plane[0], d.pitch[0], d.plane[1], d.pitch[1], 640, 480);
    };
#endif
    k = add("I420->RGB565 640x480", RGB565, I420, 640, 480, 640, 480, 0, 256);
    k->swsSrc = AV_PIX_FMT_YUV420P, k->swsDst = AV_PIX_FMT_RGB565LE;
#ifdef HAVE_LIBYUV
    k->yuv = [](Pic& d, const Pic& s) {
        libyuv::I420ToRGB565(s.plane[0], s.pitch[0], s.plane[1], s.pitch[1], s.plane[2], s.pitch[2],
                             d.plane[0], d.pitch[0], 640, 480);
    };
#endif
    k = add("RGB565->I420 640x480", I420, RGB565, 640, 480, 640, 480, 0, 256);
    k->swsSrc = AV_PIX_FMT_RGB565LE, k->swsDst = AV_PIX_FMT_YUV420P;
#ifdef HAVE_LIBYUV
    k->yuv = [](Pic& d, const Pic& s) {
        libyuv::RGB565ToI420(s.plane[0], s.pitch[0], d.plane[0], d.pitch[0], d.plane[1], d.pitch[1],
                             d.plane[2], d.pitch[2], 640, 480);
    };
#endif
    k = add("I420 640x480 -> I420 320x240", I420, I420, 640, 480, 320, 240, 0, 256);
    k->swsSrc = AV_PIX_FMT_YUV420P, k->swsDst = AV_PIX_FMT_YUV420P;
#ifdef HAVE_LIBYUV
    // No picture in between is needed here, as the scaler writes straight into the target.
    // kFilterNone picks single pixels, like the row's sampling of 1.
    k->yuv = [](Pic& d, const Pic& s) {
        libyuv::I420Scale(s.plane[0], s.pitch[0], s.plane[1], s.pitch[1], s.plane[2], s.pitch[2],
                          640, 480, d.plane[0], d.pitch[0], d.plane[1], d.pitch[1], d.plane[2],
                          d.pitch[2], 320, 240, libyuv::kFilterNone);
    };
#endif
    k = add("BGRX->YUYV 1:1 upright", YUYV, BGRX, 320, 240, 320, 240, 0, 3);
    k->swsSrc = AV_PIX_FMT_BGR0, k->swsDst = AV_PIX_FMT_YUYV422;
#ifdef HAVE_LIBYUV
    // YUY2 is libyuv's name for the byte order Y0 U Y1 V.
    k->yuv = [](Pic& d, const Pic& s) {
        libyuv::ARGBToYUY2(s.plane[0], s.pitch[0], d.plane[0], d.pitch[0], 320, 240);
    };
#endif
    k = add("I420->YUYV 1:1 quad", YUYV, I420, 320, 240, 320, 240, 0, 3);
    k->swsSrc = AV_PIX_FMT_YUV420P, k->swsDst = AV_PIX_FMT_YUYV422;
#ifdef HAVE_LIBYUV
    k->yuv = [](Pic& d, const Pic& s) {
        libyuv::I420ToYUY2(s.plane[0], s.pitch[0], s.plane[1], s.pitch[1], s.plane[2], s.pitch[2],
                           d.plane[0], d.pitch[0], 320, 240);
    };
#endif

    // 32-bit RGB and packed Y0 U Y1 V.
    add("BGRX->YUYV 1:1 turned", YUYV, BGRX, 240, 320, 320, 240, 3, 3);
    // With rotation bit 1 clear the picture keeps its shape, so source and target are both 320 by
    // 240; the quarter turns around this row start from 240 by 320.
    add("BGRX->YUYV 1:1 half turn", YUYV, BGRX, 320, 240, 320, 240, 6, 3);
    add("BGRX->YUYV 1:1 other quarter turn", YUYV, BGRX, 240, 320, 320, 240, 5, 3);
    add("YUYV->BGRX 1:1 upright", BGRX, YUYV, 320, 240, 320, 240, 0, 3);
    // Planar YUV resize.
    add("I420->I422 1:1 turned", I422, I420, 240, 320, 320, 240, 3, 3);
    add("I420->I422 nearest upright", I422, I420, 640, 480, 320, 240, 0, 3);
    add("I420->I420V nearest turned", I420V, I420, 480, 640, 320, 240, 3, 3);
    add("I420->I420 1:1 copy", I420, I420, 320, 240, 320, 240, 0, 1);
    add("I420 nearest 2x2", I420, I420, 640, 480, 480, 360, 0, 3);
    // The bilinear rows go from 640 by 480 to 480 by 360. The step is 640 / 480 = 1.33 pixels, so
    // most samples fall between pixels and need real blending; halving would give a step of
    // exactly 2.
    add("I420 bilinear", I420, I420, 640, 480, 480, 360, 0, 2, 2);
    add("I422 1:1 copy", I422, I422, 320, 240, 320, 240, 0, 3);
    add("I422 nearest", I422, I422, 640, 480, 480, 360, 0, 3);
    add("I422 bilinear", I422, I422, 640, 480, 480, 360, 0, 2, 2);
    add("I420V nearest", I420V, I420V, 640, 480, 480, 360, 0, 3);
    add("I420V bilinear", I420V, I420V, 640, 480, 480, 360, 0, 2, 2);
    add("I444 nearest", I444, I444, 640, 480, 480, 360, 0, 3);
    add("I444 bilinear", I444, I444, 640, 480, 480, 360, 0, 2, 2);
    // YUV re-layout.
    add("I422->I420 1:1 any alignment", I420, I422, 320, 240, 320, 240, 0, 1);
    add("I420->I420V 1:1 flipped", I420V, I420, 320, 240, 320, 240, 4, 1);
    add("I444 1:1 copy by fours", I444, I444, 320, 240, 320, 240, 0, 3);
    add("I420 1:1 copy any alignment", I420, I420, 320, 240, 320, 240, 0, 2);
    // The same turn twice, with only the alignment changed from 3 to 2, so that each of two block
    // sizes gets its own row.
    add("NV21->I420 quarter turn 4x4", I420, NV21, 240, 320, 320, 240, 5, 3);
    add("NV21->I420 quarter turn 2x2", I420, NV21, 240, 320, 320, 240, 5, 2);
    add("NV21->I420 1:1 upright", I420, NV21, 320, 240, 320, 240, 0, 3);
    add("NV21->I420 scaled by fours", I420, NV21, 640, 480, 320, 240, 0, 3);
    add("NV21->I420 scaled any alignment", I420, NV21, 640, 480, 320, 240, 0, 1);
    add("YUYV->I420 1:1", I420, YUYV, 320, 240, 320, 240, 0, 3);
    add("NV16->I420 1:1", I420, NV16, 320, 240, 320, 240, 0, 3);
    add("NV16 1:1 mirrored", NV16, NV16, 320, 240, 320, 240, 2, 3);
    add("NV16 1:1 half turn", NV16, NV16, 320, 240, 320, 240, 6, 3);
    add("NV16 1:1 mirrored quarter turn", NV16, NV16, 240, 320, 320, 240, 3, 3);
    add("NV16 1:1 flipped", NV16, NV16, 320, 240, 320, 240, 4, 3);
    add("NV16 1:1 quarter turn", NV16, NV16, 240, 320, 320, 240, 5, 3);
    add("NV16 scaled copy", NV16, NV16, 640, 480, 320, 240, 0, 3);
    add("I420->NV12 1:1 rows", NV12, I420, 320, 240, 320, 240, 0, 3);
    add("I420->NV21 1:1 mirrored rows", NV21, I420, 320, 240, 320, 240, 2, 3);
    add("I444->NV12 1:1 4x4 blocks", NV12, I444, 240, 320, 320, 240, 1, 3);
    add("I420->NV12 1:1 mirrored 4x4 blocks", NV12, I420, 240, 320, 320, 240, 3, 3);
    add("GREY->NV12 1:1", NV12, GREY, 320, 240, 320, 240, 0, 3);
    add("I422->NV16 1:1 rows", NV16, I422, 320, 240, 320, 240, 0, 3);
    add("I420->NV16 1:1 mirrored rows", NV16, I420, 320, 240, 320, 240, 2, 3);
    add("I420->NV16 1:1 4x4 blocks", NV16, I420, 240, 320, 320, 240, 5, 3);
    add("I420->NV16 1:1 mirrored 4x4 blocks", NV16, I420, 240, 320, 320, 240, 3, 3);
    add("YUYV scaled packed copy", YUYV, YUYV, 640, 480, 320, 240, 0, 2);
    // Packed 4:2:2 targets.
    add("I420->YUYV 1:1 pair", YUYV, I420, 320, 240, 320, 240, 0, 2);
    // Alignment selects between loops for one and the same conversion: I420 to YUYV at 1:1 appears
    // as quad with 3, as pair with 2 and here with 1.
    add("I420->YUYV 1:1 any rectangle", YUYV, I420, 320, 240, 320, 240, 0, 1);
    add("I420->YUYV 1:1 swapped pair", YUYV, I420, 240, 320, 320, 240, 1, 3);
    add("I420->YUYV 1:1 mirrored pair", YUYV, I420, 320, 240, 320, 240, 2, 3);
    add("I420->YUYV 1:1 swapped-mirrored quad", YUYV, I420, 240, 320, 320, 240, 3, 3);
    add("I422->YUYV 1:1 swapped-mirrored pair", YUYV, I422, 240, 320, 320, 240, 3, 3);
    add("I420->YUYV scaled quad", YUYV, I420, 640, 480, 320, 240, 0, 3);
    add("I420->YUYV scaled pair", YUYV, I420, 640, 480, 320, 240, 0, 2);
    add("I420->YUYV scaled flipped pair", YUYV, I420, 640, 480, 320, 240, 4, 3);
    // Scaled and turned at once: 480 by 640 becomes 640 by 480 after the exchange and is then
    // halved to 320 by 240.
    add("I420->YUYV scaled swapped pair", YUYV, I420, 480, 640, 320, 240, 1, 3);
    add("I420->YUYV scaled mirrored pair", YUYV, I420, 640, 480, 320, 240, 2, 3);
    add("I420->YUYV scaled swapped-mirrored pair", YUYV, I420, 480, 640, 320, 240, 3, 3);
    add("I420->YUYV scaled any rectangle", YUYV, I420, 640, 480, 320, 240, 0, 1);
    add("GREY->YUYV 1:1 quad", YUYV, GREY, 320, 240, 320, 240, 0, 3);
    add("GREY->YUYV 1:1 swapped-mirrored", YUYV, GREY, 240, 320, 320, 240, 3, 3);
    add("GREY->YUYV scaled quad", YUYV, GREY, 640, 480, 320, 240, 0, 3);
    add("BGR24->YUYV 1:1 quad", YUYV, BGR24, 320, 240, 320, 240, 0, 3);
    add("BGR24->YUYV 1:1 swapped-mirrored", YUYV, BGR24, 240, 320, 320, 240, 3, 3);
    add("BGR24->YUYV scaled quad", YUYV, BGR24, 640, 480, 320, 240, 0, 3);
    add("BGR24->YUYV 1:1 pair", YUYV, BGR24, 320, 240, 320, 240, 0, 2);
    add("YUYV 1:1 copy", YUYV, YUYV, 320, 240, 320, 240, 0, 3);
    add("YUYV 1:1 swapped-mirrored copy", YUYV, YUYV, 240, 320, 320, 240, 3, 3);
    add("YUYV 1:1 mirrored-flipped copy", YUYV, YUYV, 320, 240, 320, 240, 6, 3);
    add("YUYV 1:1 swapped-flipped copy", YUYV, YUYV, 240, 320, 320, 240, 5, 3);
    // 16-bit RGB from YUV.
    add("I420->RGB565 1:1 block", RGB565, I420, 320, 240, 320, 240, 0, 3);
    // The last argument turns dithering on; the sampling of 1 before it has to be written out to
    // reach it.
    add("I420->RGB565 1:1 dithered blocks", RGB565, I420, 320, 240, 320, 240, 0, 3, 1, 1);
    add("I420->RGB565 1:1 any rectangle", RGB565, I420, 320, 240, 320, 240, 0, 1);
    add("I420->RGB565 nearest", RGB565, I420, 640, 480, 320, 240, 0, 3);
    add("I420->RGB565 bilinear luma", RGB565, I420, 640, 480, 480, 360, 0, 3, 2);
    add("I420->BGR565 1:1 block", BGR565, I420, 320, 240, 320, 240, 0, 3);
    add("NV21->RGB565 1:1 block", RGB565, NV21, 320, 240, 320, 240, 0, 2);
    add("NV21->RGB565 1:1 dithered class 2", RGB565, NV21, 320, 240, 320, 240, 0, 2, 1, 1);
    add("NV21->RGB565 1:1 turned", RGB565, NV21, 240, 320, 320, 240, 5, 3);
    // 16-bit RGB from RGB, RGB565 to YUV.
    add("RGB565 1:1 copy", RGB565, RGB565, 320, 240, 320, 240, 0, 3);
    add("RGB565 1:1 turned pair copy", RGB565, RGB565, 240, 320, 320, 240, 3, 3);
    // This row and the next differ only in alignment, 1 against 3, which separates the loop for
    // single pixels from the one for words.
    add("RGB565 nearest", RGB565, RGB565, 640, 480, 320, 240, 0, 1);
    add("RGB565 nearest words", RGB565, RGB565, 640, 480, 320, 240, 0, 3);
    add("RGB565 bilinear", RGB565, RGB565, 640, 480, 480, 360, 0, 1, 2);
    add("RGB565 bilinear pair", RGB565, RGB565, 640, 480, 480, 360, 0, 2, 2);
    add("RGB565->I420 1:1 quad", I420, RGB565, 320, 240, 320, 240, 0, 3);
    add("RGB565->I420 1:1 pixel", I420, RGB565, 320, 240, 320, 240, 0, 1);
    add("RGB565->I420 bilinear", I420, RGB565, 640, 480, 480, 360, 0, 3, 2);
    add("BGR24->RGB565 1:1", RGB565, BGR24, 320, 240, 320, 240, 0, 3);
    add("BGR24->RGB565 1:1 dithered", RGB565, BGR24, 320, 240, 320, 240, 0, 3, 1, 1);
    add("BGR24->RGB565 nearest upright", RGB565, BGR24, 640, 480, 320, 240, 0, 3);
    add("BGR24->RGB565 nearest turned", RGB565, BGR24, 480, 640, 320, 240, 3, 1);
    add("BGR24->RGB565 nearest pair turned", RGB565, BGR24, 480, 640, 320, 240, 3, 3);
    add("BGR24->RGB565 bilinear", RGB565, BGR24, 640, 480, 480, 360, 0, 1, 2);
    add("BGR24->RGB565 bilinear pair", RGB565, BGR24, 640, 480, 480, 360, 0, 2, 2);
    add("RGB24->BGR565 nearest pair", BGR565, RGB24, 640, 480, 320, 240, 0, 3);
    add("RGB24->BGR565 bilinear pair", BGR565, RGB24, 640, 480, 480, 360, 0, 2, 2);
    // Unlike BGR24 to RGB565, this pair also has to exchange red and blue.
    add("RGB24->RGB565 exchanging pair", RGB565, RGB24, 640, 480, 320, 240, 0, 3);
    return v;
}

// A missing figure becomes an empty CSV field, not a 0 that could be read as a speed.
std::string Num(double v) {
    if (v <= 0) return "";
    char b[32];
    std::snprintf(b, sizeof b, "%.0f", v);
    return b;
}
// Above 1 means ours is faster: 3000 against 2000 frames per second gives 1.50. The dash is padded
// to six characters, the width of the number, to keep the columns in line.
std::string Ratio(double ours, double theirs) {
    if (theirs <= 0) return "   -  ";
    char b[32];
    std::snprintf(b, sizeof b, "%6.2f", ours / theirs);
    return b;
}

// One side of one row, count times.
int RunOnly(const char* only, const char* side, long count) {
    for (const Case& k : Cases()) {
        // A part of the name is enough, and without a filter the very first row is taken.
        // "I420->BGRX" therefore means the 320x240 1:1 row.
        if (only && !std::strstr(k.name, only)) continue;
        // Building the table and filling the pictures count towards the time of the whole process,
        // so use a count large enough to outweigh them.
        Pic s(k.src, k.sw, k.sh), d(k.dst, k.dw, k.dh);
        if (!std::strcmp(side, "libyuv")) {
            // A matching row without a libyuv peer ends the search, even if a later match has one,
            // and leads to the error below.
            if (!k.yuv) break;
            for (long i = 0; i < count; ++i) k.yuv(d, s);
            return 0;
        }
        ColorConvFormat df{k.dst, k.dw, k.dh, nullptr}, sf{k.src, k.sw, k.sh, nullptr};
        ColorConvParam p{};
        p.sampling = k.sampling, p.rotation = k.rotation, p.alignment = k.alignment;
        p.dither = k.dither;
        ColorConvHandle* h = nullptr;
        if (ColorConvCreate(&df, &sf, &p, &h)) return 1;
        // Only "general" and "libyuv" are recognized; every other side name runs ours.
        ColorConvSetFallbackOnly(h, !std::strcmp(side, "general"));
        const uint8_t* sp[3] = {s.plane[0], s.plane[1], s.plane[2]};
        for (long i = 0; i < count; ++i)
            ColorConvConvert(h, d.plane, nullptr, d.pitch, sp, s.pitch);
        ColorConvDestroy(h);
        return 0;
    }
    std::fprintf(stderr, "no such row or peer\n");
    return 1;
}

// Takes a copy because it sorts. An even count gives the mean of the two middle values, so 1, 2,
// 4, 9 gives 3; an empty list gives 0.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : (n & 1) ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Ours and libyuv alternately, pairs times per row.
int RunPairs(const char* only, int pairs) {
    std::printf("frames per second, one thread, medians of %d alternating pairs\n", pairs);
    for (const Case& k : Cases()) {
        if ((only && !std::strstr(k.name, only)) || !k.yuv) continue;
        Pic s(k.src, k.sw, k.sh), d(k.dst, k.dw, k.dh);
        std::vector<double> ours, yuv, ratio;
        for (int i = 0; i < pairs; ++i) {
            ours.push_back(Ours(k, d, s, false));
            yuv.push_back(Fps([&] { k.yuv(d, s); }));
            // The ratio is kept per pair, and its median can differ from the ratio of the medians.
            // Pairs of 1000/500, 600/300 and 900/500 have a median ratio of 2.00, while the
            // medians 900 and 500 would give 1.80.
            ratio.push_back(ours.back() / yuv.back());
        }
        // Taking the smallest and largest ratio needs at least one pair, which main ensures by
        // calling this only for a positive count.
        std::printf("%-40s ours %8.0f | libyuv %8.0f | ratio median %5.2f (min %5.2f, max %5.2f)\n",
                    k.name, Median(ours), Median(yuv), Median(ratio),
                    *std::min_element(ratio.begin(), ratio.end()),
                    *std::max_element(ratio.begin(), ratio.end()));
        // Shows each finished row at once, even when the output goes to a pipe or a file.
        std::fflush(stdout);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Keeps libswscale's warnings and notes out of the results.
    av_log_set_level(AV_LOG_ERROR);
    bool csv = false;
    const char* only = nullptr;
    const char* run = nullptr;
    long count = 0;
    int pairs = 0;
    // An option counts only if its values follow it. Anything not recognized falls through to the
    // last branch and is read as the measuring time, where text that is not a number gives 0 and
    // so a single batch per measurement.
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--csv"))
            csv = true;
        else if (!std::strcmp(argv[i], "--run") && i + 2 < argc)
            run = argv[++i], count = std::atol(argv[++i]);
        else if (!std::strcmp(argv[i], "--pairs") && i + 1 < argc)
            pairs = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--only") && i + 1 < argc)
            only = argv[++i];
        else
            g_seconds = std::atof(argv[i]);
    }
    // If several modes are given, --run goes before --pairs, and both go before the full table, so
    // --csv has an effect only on the latter.
    if (run) return RunOnly(only, run, count);
    if (pairs > 0) return RunPairs(only, pairs);
    if (csv)
        std::printf("name,ours_fps,general_fps,libyuv_fps,libswscale_fps\n");
    else
        std::printf("frames per second, one thread; ratios = ours / theirs\n");
    for (const Case& k : Cases()) {
        if (only && !std::strstr(k.name, only)) continue;
        // All sides read the same source and write to the same target buffer, so differences in
        // content or placement in memory can't favor one of them.
        Pic s(k.src, k.sw, k.sh), d(k.dst, k.dw, k.dh);
        Result r;
        r.ours = Ours(k, d, s, false);
        r.general = Ours(k, d, s, true);
        // The libswscale figure is measured before libyuv's but printed after it; the CSV fields
        // must stay in the order of the header.
        if (k.swsSrc != AV_PIX_FMT_NONE) r.sws = Sws(k, d, s);
        if (k.yuv) r.yuv = Fps([&] { k.yuv(d, s); });
        if (csv) {
            std::printf("%s,%s,%s,%s,%s\n", k.name, Num(r.ours).c_str(), Num(r.general).c_str(),
                        Num(r.yuv).c_str(), Num(r.sws).c_str());
        } else {
            std::printf("%-40s ours %8.0f | general x%s | libyuv x%s | swscale x%s\n", k.name,
                        r.ours, Ratio(r.ours, r.general).c_str(), Ratio(r.ours, r.yuv).c_str(),
                        Ratio(r.ours, r.sws).c_str());
        }
        std::fflush(stdout);
    }
    return 0;
}
