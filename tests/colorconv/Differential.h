#pragma once
// Runs one conversion twice, through the kernel groups and through the
// general kernel alone, and compares the outputs byte for byte.

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "colorconv/ColorConvContext.h"
#include "tests/colorconv/Picture.h"

namespace cctest {

struct Job {
    uint32_t dst, src;
    int32_t sw, sh, dw, dh;
    ColorConvParam p;
    bool useRect = false;
    ColorConvRect rect{};
    int32_t pad = 4;  // pitch padding of both pictures
    bool negativePitch = false;
    bool simd = true;  // vector kernels allowed (where the CPU has them)

    std::string Describe() const {
        std::ostringstream o;
        o << std::hex << "dst 0x" << dst << " src 0x" << src << std::dec << " " << sw << "x" << sh
          << " -> " << dw << "x" << dh << " samp " << p.sampling << " rot " << p.rotation
          << " align " << p.alignment << " dither " << p.dither << " b/c/s " << p.brightness << "/"
          << p.contrast << "/" << p.saturation << " src@" << p.srcX << "," << p.srcY << " dst@"
          << p.dstX << "," << p.dstY << " pad " << pad << " simd " << simd;
        if (useRect)
            o << " rect " << rect.left << "," << rect.top << "," << rect.right << ","
              << rect.bottom;
        return o.str();
    }
};

struct Outcome {
    int32_t createErr = 0;
    bool guards = true;
    bool sourceKept = true;
};

enum RunMode { kKernels, kGeneralOnly, kReference };

inline Outcome RunOnce(const Job& j, RunMode mode, uint32_t seed, Picture& dst) {
    Outcome o;
    Picture src(j.src, j.p.srcX + j.sw + 1, j.p.srcY + j.sh + 1, j.pad, j.negativePitch);
    src.Randomise(seed);
    Picture copy = src;
    dst.Randomise(seed + 1);
    ColorConvFormat d{j.dst, j.dw, j.dh, nullptr},
        s{j.src, j.sw, j.sh, src.palette.empty() ? nullptr : src.palette.data()};
    ColorConvHandle* h = nullptr;
    o.createErr = ColorConvCreate(&d, &s, &j.p, &h);
    if (o.createErr) return o;
    ColorConvSetFallbackOnly(h, mode == kGeneralOnly);
    ColorConvSetReference(h, mode == kReference);
    ColorConvSetSimd(h, j.simd);
    // The source planes as the caller gives them (semi-planar: plane 1 the
    // first U byte, plane 2 the first V byte, one pitch).
    EXPECT_EQ(ColorConvConvert(h, dst.Planes(), j.useRect ? &j.rect : nullptr, dst.pitch,
                               src.CPlanes(), src.pitch),
              0);
    ColorConvDestroy(h);
    o.guards = dst.GuardsIntact();
    for (int k = 0; k < src.Bufs(); ++k) o.sourceKept = o.sourceKept && src.buf[k] == copy.buf[k];
    return o;
}

// Against the general kernel (kGeneralOnly), or against the general kernel run
// with each selected kernel's own chroma or dither rule (kReference).
inline ::testing::AssertionResult Differential(const Job& j, uint32_t seed = 1,
                                               RunMode reference = kGeneralOnly) {
    Picture a(j.dst, j.p.dstX + j.dw + 1, j.p.dstY + j.dh + 1, j.pad, j.negativePitch);
    Picture b = a;
    Outcome oa = RunOnce(j, kKernels, seed, a);
    if (oa.createErr)
        return ::testing::AssertionFailure() << "create " << oa.createErr << ": " << j.Describe();
    Outcome ob = RunOnce(j, reference, seed, b);
    if (!oa.guards || !ob.guards)
        return ::testing::AssertionFailure() << "guard bytes overwritten: " << j.Describe();
    if (!oa.sourceKept) return ::testing::AssertionFailure() << "source modified: " << j.Describe();
    for (int k = 0; k < a.Bufs(); ++k) {
        if (a.buf[k] == b.buf[k]) continue;
        size_t i = 0;
        while (a.buf[k][i] == b.buf[k][i]) ++i;
        int32_t p = std::abs(a.pitch[a.semi ? 0 : k]);
        size_t off = i - kGuard;
        return ::testing::AssertionFailure()
               << "plane " << k << " differs at row " << off / p << " byte " << off % p
               << ": kernel " << int(a.buf[k][i]) << " general " << int(b.buf[k][i]) << " — "
               << j.Describe();
    }
    return ::testing::AssertionSuccess();
}

inline ColorConvParam Params(int32_t sampling, int32_t rotation, int32_t alignment) {
    ColorConvParam p{};
    p.sampling = sampling;
    p.rotation = rotation;
    p.alignment = alignment;
    return p;
}

}  // namespace cctest
