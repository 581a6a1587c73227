// Frames per second of the converter against libswscale and libyuv on the
// same pictures, one thread, printed with ratios (ours / theirs).
//   colorconv_bench [seconds-per-measurement]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/cpu.h>
#include <libavutil/log.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}
#ifdef HAVE_LIBYUV
#include <libyuv.h>
#endif

#include "colorconv/ColorConv.h"

namespace {

double g_seconds = 0.5;

double Fps(const std::function<void()>& once) {
    using Clock = std::chrono::steady_clock;
    once();
    long n = 0;
    auto start = Clock::now();
    double elapsed = 0;
    do {
        for (int i = 0; i < 16; ++i) once();
        n += 16;
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    } while (elapsed < g_seconds);
    return n / elapsed;
}

struct Buffer {
    std::vector<uint8_t> mem;
    uint8_t* p;
    explicit Buffer(size_t n, unsigned seed = 1) : mem(n + 64) {
        p = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(mem.data()) + 63) &
                                       ~uintptr_t(63));
        srand(seed);
        for (size_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(16 + rand() % 220);
    }
};

// One picture of a layout: plane pointers and pitches.
struct Pic {
    Buffer buf;
    uint8_t* plane[3];
    int32_t pitch[3];
    Pic(uint32_t code, int32_t w, int32_t h) : buf(static_cast<size_t>(w) * h * 4 + 64) {
        plane[0] = plane[1] = plane[2] = buf.p;
        pitch[0] = pitch[1] = pitch[2] = 0;
        switch (code) {
            case kColorConvI420:
                pitch[0] = w, pitch[1] = pitch[2] = w / 2;
                plane[1] = buf.p + w * h;
                plane[2] = plane[1] + (w / 2) * (h / 2);
                break;
            case kColorConvNv21:
                pitch[0] = pitch[1] = pitch[2] = w;
                plane[2] = buf.p + w * h;
                plane[1] = plane[2] + 1;
                break;
            case kColorConvYuyv:
                pitch[0] = w * 2;
                break;
            case kColorConvNv12:
                pitch[0] = pitch[1] = pitch[2] = w;
                plane[1] = buf.p + w * h;
                plane[2] = plane[1] + 1;
                break;
            case kColorConvRgb565:
                pitch[0] = w * 2;
                break;
            case kColorConvBgr24:
                pitch[0] = w * 3;
                break;
            default:
                pitch[0] = w * 4;
                break;
        }
    }
};

struct Ours {
    ColorConvHandle* h = nullptr;
    Ours(uint32_t dst, int32_t dw, int32_t dh, uint32_t src, int32_t sw, int32_t sh) {
        ColorConvFormat d{dst, dw, dh, nullptr}, s{src, sw, sh, nullptr};
        ColorConvParam p{};
        p.sampling = 1;
        p.alignment = 256;
        if (ColorConvCreate(&d, &s, &p, &h)) {
            std::fprintf(stderr, "create failed\n");
            std::exit(1);
        }
    }
    ~Ours() { ColorConvDestroy(h); }
    void Run(Pic& d, const Pic& s) const {
        const uint8_t* sp[3] = {s.plane[0], s.plane[1], s.plane[2]};
        ColorConvConvert(h, d.plane, nullptr, d.pitch, sp, s.pitch);
    }
};

double SwsFps(AVPixelFormat sf, int sw, int sh, AVPixelFormat df, int dw, int dh, Pic& d,
              const Pic& s, bool simd) {
    av_force_cpu_flags(simd ? -1 : 0);
    SwsContext* ctx = sws_getContext(sw, sh, sf, dw, dh, df, SWS_POINT, nullptr, nullptr, nullptr);
    av_force_cpu_flags(-1);
    if (!ctx) return 0;
    const uint8_t* sp[4] = {s.plane[0], s.plane[1], s.plane[2], nullptr};
    int spitch[4] = {s.pitch[0], s.pitch[1], s.pitch[2], 0};
    if (sf == AV_PIX_FMT_NV12) sp[2] = nullptr, spitch[2] = 0;
    if (sf == AV_PIX_FMT_NV21) sp[1] = s.plane[2], sp[2] = nullptr, spitch[2] = 0;
    uint8_t* dp[4] = {d.plane[0], d.plane[1], d.plane[2], nullptr};
    int dpitch[4] = {d.pitch[0], d.pitch[1], d.pitch[2], 0};
    if (df == AV_PIX_FMT_NV12) dp[2] = nullptr, dpitch[2] = 0;
    double fps = Fps([&] { sws_scale(ctx, sp, spitch, 0, sh, dp, dpitch); });
    sws_freeContext(ctx);
    return fps;
}

struct Row {
    std::string name;
    double ours, swsSimd, swsC, yuvSimd, yuvC;
};

std::string Ratio(double ours, double theirs) {
    if (theirs <= 0) return "  -  ";
    char b[32];
    std::snprintf(b, sizeof b, "%5.2f", ours / theirs);
    return b;
}

void Print(const Row& r) {
    std::printf("%-30s ours %7.0f | swscale %7.0f, C %7.0f | libyuv %7.0f, C %7.0f\n",
                r.name.c_str(), r.ours, r.swsSimd, r.swsC, r.yuvSimd, r.yuvC);
    std::printf("%-30s ratio: swscale %s, C %s | libyuv %s, C %s\n", "",
                Ratio(r.ours, r.swsSimd).c_str(), Ratio(r.ours, r.swsC).c_str(),
                Ratio(r.ours, r.yuvSimd).c_str(), Ratio(r.ours, r.yuvC).c_str());
}

#ifdef HAVE_LIBYUV
double YuvFps(const std::function<void()>& f, bool simd) {
    libyuv::MaskCpuFlags(simd ? -1 : 1);
    double fps = Fps(f);
    libyuv::MaskCpuFlags(-1);
    return fps;
}
#endif

void I420ToArgb(int32_t sw, int32_t sh, int32_t dw, int32_t dh) {
    Pic s(kColorConvI420, sw, sh), d(kColorConvBgrx32, dw, dh);
    Row r{"I420 " + std::to_string(sw) + "x" + std::to_string(sh) + " -> BGRX " +
              std::to_string(dw) + "x" + std::to_string(dh),
          0,
          0,
          0,
          0,
          0};
    Ours o(kColorConvBgrx32, dw, dh, kColorConvI420, sw, sh);
    r.ours = Fps([&] { o.Run(d, s); });
    r.swsSimd = SwsFps(AV_PIX_FMT_YUV420P, sw, sh, AV_PIX_FMT_BGR0, dw, dh, d, s, true);
    r.swsC = SwsFps(AV_PIX_FMT_YUV420P, sw, sh, AV_PIX_FMT_BGR0, dw, dh, d, s, false);
#ifdef HAVE_LIBYUV
    Pic t(kColorConvI420, dw, dh);
    auto f = [&] {
        if (sw == dw && sh == dh) {
            libyuv::I420ToARGB(s.plane[0], s.pitch[0], s.plane[1], s.pitch[1], s.plane[2],
                               s.pitch[2], d.plane[0], d.pitch[0], dw, dh);
        } else {
            libyuv::I420Scale(s.plane[0], s.pitch[0], s.plane[1], s.pitch[1], s.plane[2],
                              s.pitch[2], sw, sh, t.plane[0], t.pitch[0], t.plane[1], t.pitch[1],
                              t.plane[2], t.pitch[2], dw, dh, libyuv::kFilterNone);
            libyuv::I420ToARGB(t.plane[0], t.pitch[0], t.plane[1], t.pitch[1], t.plane[2],
                               t.pitch[2], d.plane[0], d.pitch[0], dw, dh);
        }
    };
    r.yuvSimd = YuvFps(f, true);
    r.yuvC = YuvFps(f, false);
#endif
    Print(r);
}

// A pair from 640 x 480 (to dw x dh).
void Pair(const char* name, uint32_t dst, uint32_t src, AVPixelFormat swsDst, AVPixelFormat swsSrc,
          const std::function<void(Pic&, const Pic&)>& yuv, int32_t dw = 640, int32_t dh = 480) {
    const int32_t w = 640, h = 480;
    Pic s(src, w, h), d(dst, dw, dh);
    Row r{name, 0, 0, 0, 0, 0};
    Ours o(dst, dw, dh, src, w, h);
    r.ours = Fps([&] { o.Run(d, s); });
    r.swsSimd = SwsFps(swsSrc, w, h, swsDst, dw, dh, d, s, true);
    r.swsC = SwsFps(swsSrc, w, h, swsDst, dw, dh, d, s, false);
#ifdef HAVE_LIBYUV
    r.yuvSimd = YuvFps([&] { yuv(d, s); }, true);
    r.yuvC = YuvFps([&] { yuv(d, s); }, false);
#else
    (void)yuv;
#endif
    Print(r);
}

}  // namespace

int main(int argc, char** argv) {
    av_log_set_level(AV_LOG_ERROR);
    if (argc > 1) g_seconds = std::atof(argv[1]);
    std::printf("frames per second, one thread; ratio = ours / theirs\n");
    I420ToArgb(320, 240, 320, 240);
    I420ToArgb(640, 480, 320, 240);
#ifdef HAVE_LIBYUV
    using namespace libyuv;
#define YUV(expr) [](Pic& d, const Pic& s) { expr; }
#else
#define YUV(expr) [](Pic&, const Pic&) {}
#endif
    const int w = 640, h = 480;
    Pair("BGR24 -> I420 640x480", kColorConvI420, kColorConvBgr24, AV_PIX_FMT_YUV420P,
         AV_PIX_FMT_BGR24,
         YUV(RGB24ToI420(s.plane[0], s.pitch[0], d.plane[0], d.pitch[0], d.plane[1], d.pitch[1],
                         d.plane[2], d.pitch[2], w, h)));
    Pair("I420 -> NV12 640x480", kColorConvNv12, kColorConvI420, AV_PIX_FMT_NV12,
         AV_PIX_FMT_YUV420P,
         YUV(I420ToNV12(s.plane[0], s.pitch[0], s.plane[1], s.pitch[1], s.plane[2], s.pitch[2],
                        d.plane[0], d.pitch[0], d.plane[1], d.pitch[1], w, h)));
    Pair("I420 -> RGB565 640x480", kColorConvRgb565, kColorConvI420, AV_PIX_FMT_RGB565LE,
         AV_PIX_FMT_YUV420P,
         YUV(I420ToRGB565(s.plane[0], s.pitch[0], s.plane[1], s.pitch[1], s.plane[2], s.pitch[2],
                          d.plane[0], d.pitch[0], w, h)));
    Pair("RGB565 -> I420 640x480", kColorConvI420, kColorConvRgb565, AV_PIX_FMT_YUV420P,
         AV_PIX_FMT_RGB565LE,
         YUV(RGB565ToI420(s.plane[0], s.pitch[0], d.plane[0], d.pitch[0], d.plane[1], d.pitch[1],
                          d.plane[2], d.pitch[2], w, h)));
    Pair("BGR24 -> BGRX 640x480", kColorConvBgrx32, kColorConvBgr24, AV_PIX_FMT_BGR0,
         AV_PIX_FMT_BGR24, YUV(RGB24ToARGB(s.plane[0], s.pitch[0], d.plane[0], d.pitch[0], w, h)));
    Pair("BGRX -> YUYV 640x480", kColorConvYuyv, kColorConvBgrx32, AV_PIX_FMT_YUYV422,
         AV_PIX_FMT_BGR0, YUV(ARGBToYUY2(s.plane[0], s.pitch[0], d.plane[0], d.pitch[0], w, h)));
    Pair("I420 -> YUYV 640x480", kColorConvYuyv, kColorConvI420, AV_PIX_FMT_YUYV422,
         AV_PIX_FMT_YUV420P,
         YUV(I420ToYUY2(s.plane[0], s.pitch[0], s.plane[1], s.pitch[1], s.plane[2], s.pitch[2],
                        d.plane[0], d.pitch[0], w, h)));
    Pair("NV21 -> I420 640x480", kColorConvI420, kColorConvNv21, AV_PIX_FMT_YUV420P,
         AV_PIX_FMT_NV21,
         YUV(NV21ToI420(s.plane[0], s.pitch[0], s.plane[2], s.pitch[0], d.plane[0], d.pitch[0],
                        d.plane[1], d.pitch[1], d.plane[2], d.pitch[2], w, h)));
    Pair("I420 640x480 -> I420 320x240", kColorConvI420, kColorConvI420, AV_PIX_FMT_YUV420P,
         AV_PIX_FMT_YUV420P,
         YUV(I420Scale(s.plane[0], s.pitch[0], s.plane[1], s.pitch[1], s.plane[2], s.pitch[2], w, h,
                       d.plane[0], d.pitch[0], d.plane[1], d.pitch[1], d.plane[2], d.pitch[2], 320,
                       240, kFilterNone)),
         320, 240);
    return 0;
}
