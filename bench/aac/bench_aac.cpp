// Decode speed of the AAC decoder in times real time, against ffmpeg's
// fixed-point and floating-point AAC decoders run on the same stream as black
// boxes (when ffmpeg is on the PATH). Run by hand:
//   bench_aac [FILE.aac] [SECONDS]
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "codecs/aac/AACDec.h"
#include "platform/media/PlatStream.h"

namespace {

// A file that can't be opened and an empty one both give an empty vector, which main reports as
// unreadable.
std::vector<uint8_t> ReadFile(const std::string& path) {
    std::vector<uint8_t> out;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return out;
    uint8_t buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), f)) > 0) out.insert(out.end(), buf, buf + n);
    fclose(f);
    return out;
}

// Seconds of CPU time ffmpeg reports for decoding `path` with `codec`, or -1.
double FfmpegSeconds(const char* codec, const std::string& path) {
    // ffmpeg writes its benchmark line to stderr, so stderr is joined to the pipe. One thread
    // keeps the comparison even, and the null output discards the samples.
    std::string cmd = std::string("ffmpeg -nostdin -hide_banner -benchmark -threads 1 -c:a ") +
                      codec + " -i '" + path + "' -f null - 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return -1;
    char line[512];
    double utime = -1;
    while (fgets(line, sizeof(line), p)) {
        const char* u = strstr(line, "utime=");
        // Skips the six characters of "utime="; atof stops at the unit. If several lines match,
        // the last one counts. A missing ffmpeg prints no such line and leaves -1.
        if (u) utime = atof(u + 6);
    }
    pclose(p);
    return utime;
}

// CPU time of this process, so time spent waiting for other processes is not counted.
double CpuSeconds() {
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

}  // namespace

int main(int argc, char** argv) {
    std::string path =
        argc > 1 ? argv[1] : std::string(SHOWROOM_FIXTURES_DIR) + "/aac/lc44_stereo.aac";
    int seconds = argc > 2 ? atoi(argv[2]) : 120;
    std::vector<uint8_t> one = ReadFile(path);
    if (one.empty()) {
        fprintf(stderr, "bench_aac: cannot read %s\n", path.c_str());
        return 1;
    }
    AACDecConfig cfg = {};
    PlatStream* s = PlatStreamOpenMem(one.data(), (int32_t)one.size());
    int r = AACDecGetConfig(1, s, &cfg, 1, 0);
    PlatStreamClose(s);
    if (r != 0) {
        fprintf(stderr, "bench_aac: not an ADTS/ADIF stream\n");
        return 1;
    }
    // Repeat the stream to the requested length; ADTS frames simply concatenate.
    size_t frameBytes = one.size() - (size_t)cfg.firstFrameOffset;
    // Bytes before the first frame are kept once; only the frames after them are repeated.
    std::vector<uint8_t> data(one.begin(), one.begin() + cfg.firstFrameOffset);
    double perCopy = 0;
    {
        // A trial decode of one copy finds how long it plays. Four output bytes count as one
        // sample per channel.
        AACDecOutputFormat fmt = {2, (uint32_t)cfg.sampleRate};
        AACDecHandle* h = AACDecOpen(&cfg, &fmt);
        std::vector<uint8_t> out(1 << 16);
        size_t pos = (size_t)cfg.firstFrameOffset, samples = 0;
        int frames;
        while (pos < one.size()) {
            AACDecBuffer in = {one.data() + pos, (int32_t)(one.size() - pos), 0},
                         o = {out.data(), (int32_t)out.size(), 0};
            int st = AACDecDecode(h, &in, &o, &frames);
            samples += (size_t)o.used / 4;
            pos += (size_t)in.used;
            // When no input was taken, going on makes sense only if the output was full, since the
            // next call gets an empty buffer. Anything else, such as a cut-off last frame, would
            // loop forever.
            if (in.used == 0 && st != AACDEC_OUTPUT_FULL) break;
        }
        AACDecClose(h);
        perCopy = (double)samples / cfg.sampleRate;
    }
    // Rounds down and adds one, so the stream is at least as long as asked: 120 s of a 7 s file is
    // 17 + 1 = 18 copies, or 126 s. A copy that decodes to nothing is used once, which avoids
    // dividing by zero.
    int copies = perCopy > 0 ? (int)(seconds / perCopy) + 1 : 1;
    for (int i = 0; i < copies; i++)
        data.insert(data.end(), one.begin() + cfg.firstFrameOffset,
                    one.begin() + cfg.firstFrameOffset + (long)frameBytes);

    // CPU time, best of three, as ffmpeg's own figure is.
    double ours = 1e30;
    size_t samples = 0;
    for (int run = 0; run < 3; run++) {
        AACDecOutputFormat fmt = {2, (uint32_t)cfg.sampleRate};
        // Each run starts with a fresh decoder, and the clock starts after the setup, so only the
        // decoding loop is timed.
        AACDecHandle* h = AACDecOpen(&cfg, &fmt);
        std::vector<uint8_t> out(1 << 16);
        samples = 0;
        double t0 = CpuSeconds();
        size_t pos = (size_t)cfg.firstFrameOffset;
        int frames;
        while (pos < data.size()) {
            AACDecBuffer in = {data.data() + pos, (int32_t)(data.size() - pos), 0},
                         o = {out.data(), (int32_t)out.size(), 0};
            int st = AACDecDecode(h, &in, &o, &frames);
            samples += (size_t)o.used / 4;
            pos += (size_t)in.used;
            if (in.used == 0 && st != AACDEC_OUTPUT_FULL) break;
        }
        double t = CpuSeconds() - t0;
        if (t < ours) ours = t;
        AACDecClose(h);
    }
    double audio = (double)samples / cfg.sampleRate;
    printf("stream: %s, %.1f s of audio, %d Hz, %d channels\n", path.c_str(), audio, cfg.sampleRate,
           cfg.channels);
    printf("this decoder:      %8.0fx real time\n", audio / ours);
    AACDecFreeConfig(&cfg);

    char tmpl[] = "/tmp/bench_aacXXXXXX";
    int fd = mkstemp(tmpl);
    // The decoder's own figure is already printed, so failing here still ends with status 0.
    if (fd < 0 || write(fd, data.data(), data.size()) != (ssize_t)data.size()) {
        fprintf(stderr, "bench_aac: cannot write a temporary file\n");
        return 0;
    }
    close(fd);
    std::string tmp = std::string(tmpl);
    std::string adts = tmp + ".aac";
    rename(tmp.c_str(), adts.c_str());
    const char* codecs[] = {"aac_fixed", "aac"};
    for (const char* c : codecs) {
        double t = 1e30;
        for (int run = 0; run < 3; run++) {
            double u = FfmpegSeconds(c, adts);
            // Failed runs return -1 and are passed over; if all three fail, t keeps its starting
            // value and the codec is reported as not available.
            if (u > 0 && u < t) t = u;
        }
        if (t >= 1e30) {
            printf("ffmpeg %-10s  not available\n", c);
            continue;
        }
        // The ratio is ffmpeg's time over ours: 0.6 s against 0.4 s gives 1.50, so above 1 this
        // decoder is the faster.
        printf("ffmpeg %-10s  %8.0fx real time; ratio %.2f\n", c, audio / t, t / ours);
    }
    printf("libfaad: not measured\n");
    unlink(adts.c_str());
    return 0;
}
