// Decodes an Annex B file one access unit per call, as the player does, and
// prints the best frames per second over a few runs, counted in CPU time so
// that a busy machine does not skew the comparison with the reference
// decoder's user time.
//   h264_bench STREAM.264 [runs]
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <vector>

#include "codecs/h264/H264Dec.h"

static double CpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s STREAM.264 [runs]\n", argv[0]);
        return 2;
    }
    std::ifstream f(argv[1], std::ios::binary);
    std::vector<uint8_t> data(std::istreambuf_iterator<char>(f), {});
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    double best = 0;
    long frames = 0;
    for (int run = 0; run < runs; ++run) {
        std::vector<uint8_t> in = data;
        H264DecContext* dec = H264DecCreate();
        const int32_t noDelay = 1;
        H264DecSetParam(dec, H264_PARAM_NO_DELAY, &noDelay);
        H264FrameDesc* desc = nullptr;
        H264DecGetParam(dec, H264_PARAM_FRAME_DESC, &desc);
        frames = 0;
        const double t0 = CpuSeconds();
        size_t pos = 0;
        while (pos < in.size()) {
            H264DecIO io{};
            io.inBuf = in.data() + pos;
            io.inSize = uint32_t(in.size() - pos);
            if (H264DecDecode(dec, &io) == 1) ++frames;
            if (io.inSize == 0) break;
            pos += io.inSize;
        }
        const double s = CpuSeconds() - t0;
        H264DecDestroy(dec);
        if (s > 0 && frames / s > best) best = frames / s;
    }
    std::printf("%ld frames, %.1f fps\n", frames, best);
    return 0;
}
