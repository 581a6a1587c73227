/*
 * Fills the routine table in layers: the plain C++ routines first, then SSE2, SSSE3 and AVX2 up to
 * the given level. Later installs overwrite earlier entries, so the order must run from lowest
 * level to highest.
 */
#include "codecs/h264/H264Dsp.h"

void H264InitDsp(H264Dsp* dsp, plat::SimdLevel level) {
    H264InstallIntraRoutines(dsp);
    H264InstallMcRoutines(dsp);
    H264InstallTransformRoutines(dsp);
    H264InstallDeblockRoutines(dsp);
#if defined(__x86_64__)
    if (level >= plat::SimdLevel::SSE2) {
        H264InstallDeblockSse2(dsp);
        H264InstallStrengthSse2(dsp);
        H264InstallIntraSse2(dsp);
        H264InstallTransformSse2(dsp);
        H264InstallMcSse2(dsp);
    }
    if (level >= plat::SimdLevel::SSSE3) {
        H264InstallMcSsse3(dsp);
        H264InstallIntraSsse3(dsp);
    }
    if (level >= plat::SimdLevel::AVX2) {
        H264InstallMcAvx2(dsp);
        H264InstallDeblockAvx2(dsp);
        H264InstallIntraAvx2(dsp);
    }
#else
    (void)level;
#endif
}
