#include "codecs/h264/H264Dsp.h"

void H264InitDsp(H264Dsp* dsp, plat::SimdLevel level) {
    H264InstallIntraRoutines(dsp);
    H264InstallMcRoutines(dsp);
    H264InstallTransformRoutines(dsp);
    H264InstallDeblockRoutines(dsp);
#if defined(__x86_64__)
    if (level >= plat::SimdLevel::SSE2) {
        H264InstallDeblockSse2(dsp);
        H264InstallTransformSse2(dsp);
    }
#else
    (void)level;
#endif
}
