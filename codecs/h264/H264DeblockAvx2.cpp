// Deblocking edges with AVX2: the same kernels as SSE2, with all 16 lanes of
// an edge in one register of 16-bit lanes.
#include "codecs/h264/H264DeblockKernels.h"

void H264InstallDeblockAvx2(H264Dsp* dsp) {
    dsp->lumaEdge[kH264VerticalEdge] = LumaEdgeV;
    dsp->lumaEdge[kH264HorizontalEdge] = LumaEdgeH;
    dsp->lumaStrong[kH264VerticalEdge] = LumaStrongV;
    dsp->lumaStrong[kH264HorizontalEdge] = LumaStrongH;
    dsp->chromaEdge[kH264VerticalEdge] = ChromaEdgeV;
    dsp->chromaEdge[kH264HorizontalEdge] = ChromaEdgeH;
    dsp->chromaStrong[kH264VerticalEdge] = ChromaStrongV;
    dsp->chromaStrong[kH264HorizontalEdge] = ChromaStrongH;
}
