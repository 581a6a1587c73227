// The decoder's hot routines behind one table, filled once per decoder from
// the machine's SIMD level. The plain C++ routines are the reference every
// other entry must match bit for bit, and the fallback on any machine.
//
// This header holds only types and declarations, so the files built with
// wider instruction sets can include it without sharing inline code with the
// rest of the decoder.
#pragma once

#include <cstdint>

#include "platform/media/CpuFeatures.h"

// Intra prediction: neighbours through pointers and a step, so one routine
// serves the picture and a saved column.
using H264IntraFn = void (*)(uint8_t* dst, const uint8_t* left, const uint8_t* top, int leftStep,
                             int pitch, int flags);
// Luma motion compensation at one quarter-sample position; w is 4, 8 or 16,
// h 4, 8 or 16; source and destination share the pitch.
using H264LumaMcFn = void (*)(const uint8_t* src, uint8_t* dst, int pitch, int w, int h);
// Chroma eighth-sample bilinear; w is 2, 4 or 8, h 2, 4 or 8.
using H264ChromaMcFn = void (*)(const uint8_t* src, uint8_t* dst, int pitch, int w, int h, int fx,
                                int fy);
// Adds a 4x4 inverse transform to the samples and clears the coefficients it
// used (all 16, or only [0] for the DC-only routine).
using H264IdctAddFn = void (*)(uint8_t* dst, int pitch, int16_t* coeffs);
// Deblocking of one edge. pix (or u and v) points at q0 of the first line;
// luma edges are 16 lines with tc0[k] for lines 4k..4k+3, chroma edges 8 lines
// of each plane with tc0[k] for lines 2k and 2k+1 (the chroma tC is tc0 + 1).
// A negative tc0 leaves its lines alone (bS 0).
using H264LumaEdgeFn = void (*)(uint8_t* pix, int pitch, int alpha, int beta, const int8_t* tc0);
using H264LumaStrongFn = void (*)(uint8_t* pix, int pitch, int alpha, int beta);
using H264ChromaEdgeFn = void (*)(uint8_t* u, uint8_t* v, int pitch, int alpha, int beta,
                                  const int8_t* tc0);
using H264ChromaStrongFn = void (*)(uint8_t* u, uint8_t* v, int pitch, int alpha, int beta);

// Boundary strengths (0, 1 or 2) of the four edges of one direction of a
// macroblock where neither side is intra: bs[e * 4 + k] for edge e (0 the
// macroblock edge) and line group k. nnz holds the macroblock's 16 luma counts
// in raster order; ref (reference store per 4x4 block) and mv (two per block)
// point at its first block, with `stride` blocks per row. The p sides of edge
// 0 come as four entries each (nnzP, refP, mvP: the left column or the row
// above). Vertical edges compare columns, horizontal ones rows.
using H264StrengthFn = void (*)(uint8_t* bs, const uint8_t* nnz, const uint8_t* nnzP,
                                const int8_t* ref, const int8_t* refP, const int16_t* mv,
                                const int16_t* mvP, int stride);

constexpr int kH264IntraSlots = 26;
// Flags of the 4x4 intra routines.
constexpr int kH264NoTopRight = 1;
constexpr int kH264CornerFromTop = 2;

// Edge directions of the deblocking entries.
constexpr int kH264VerticalEdge = 0;
constexpr int kH264HorizontalEdge = 1;

struct H264Dsp {
    H264IntraFn intra[kH264IntraSlots];
    H264LumaMcFn lumaMc[16];  // fy * 4 + fx
    H264ChromaMcFn chromaMc;
    H264IdctAddFn idctAdd;
    H264IdctAddFn idctDcAdd;
    H264LumaEdgeFn lumaEdge[2];      // bS 1 to 3, by direction
    H264LumaStrongFn lumaStrong[2];  // bS 4
    H264ChromaEdgeFn chromaEdge[2];
    H264ChromaStrongFn chromaStrong[2];
    H264StrengthFn strength[2];
};

// Fills every entry for `level` (capped by what this build has).
void H264InitDsp(H264Dsp* dsp, plat::SimdLevel level);

// The plain routines, by family.
void H264InstallIntraRoutines(H264Dsp* dsp);
void H264InstallMcRoutines(H264Dsp* dsp);
void H264InstallTransformRoutines(H264Dsp* dsp);
void H264InstallDeblockRoutines(H264Dsp* dsp);

// The wider versions; each level overwrites the entries it has on top of the
// level below.
void H264InstallDeblockSse2(H264Dsp* dsp);
void H264InstallStrengthSse2(H264Dsp* dsp);
void H264InstallTransformSse2(H264Dsp* dsp);
void H264InstallMcSse2(H264Dsp* dsp);
void H264InstallMcSsse3(H264Dsp* dsp);
void H264InstallMcAvx2(H264Dsp* dsp);
void H264InstallDeblockAvx2(H264Dsp* dsp);
void H264InstallIntraSse2(H264Dsp* dsp);
void H264InstallIntraSsse3(H264Dsp* dsp);
void H264InstallIntraAvx2(H264Dsp* dsp);
