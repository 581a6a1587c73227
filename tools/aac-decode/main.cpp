// aac-decode: decodes an ADTS or ADIF file, or raw frames with their
// AudioSpecificConfig, into a 16-bit WAV at the decoder's output rate. It
// reads and writes as it decodes, so memory stays the same for any length;
// the WAV sizes are patched at the end when the output is seekable ("-"
// writes to standard output).
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "codecs/aac/AACDec.h"
#include "platform/media/PlatStream.h"

namespace {

bool ParseHex(const char* s, std::vector<uint8_t>* out) {
    size_t n = strlen(s);
    if (n == 0 || n % 2) return false;
    for (size_t i = 0; i < n; i += 2) {
        char b[3] = {s[i], s[i + 1], 0};
        char* end;
        long v = strtol(b, &end, 16);
        if (*end) return false;
        out->push_back((uint8_t)v);
    }
    return true;
}

// A window on the input file that slides as the decoder consumes it; it
// always holds more than the largest frame unless the file has ended.
class Input {
  public:
    explicit Input(FILE* f) : file(f), buf(new uint8_t[kSize]) {}
    const uint8_t* data() const { return buf.get() + pos; }
    size_t size() const { return end - pos; }
    void consume(size_t n) { pos += n < size() ? n : size(); }
    bool atEnd() const { return eof; }
    void refill() {
        if (eof || end - pos >= kLow) return;
        memmove(buf.get(), buf.get() + pos, end - pos);
        end -= pos;
        pos = 0;
        while (!eof && end < kSize) {
            size_t n = fread(buf.get() + end, 1, kSize - end, file);
            if (n == 0) eof = true;
            end += n;
        }
    }

  private:
    // Frames are at most a few kilobytes; the buffer is filled as it is
    // read, never cleared.
    static constexpr size_t kSize = 1 << 18, kLow = 1 << 16;
    FILE* file;
    std::unique_ptr<uint8_t[]> buf;
    size_t pos = 0, end = 0;
    bool eof = false;
};

void Put32(uint8_t* p, uint32_t x) {
    for (int i = 0; i < 4; i++) p[i] = (uint8_t)(x >> (8 * i));
}

// 16-bit PCM WAV: the header goes first with the largest sizes, so a reader
// of a pipe takes everything up to the end; a file gets the real sizes.
class WavOut {
  public:
    bool open(const char* path, int channels, int rate) {
        toStdout = !strcmp(path, "-");
        f = toStdout ? stdout : fopen(path, "wb");
        if (!f) return false;
        uint8_t h[44] = {'R', 'I', 'F', 'F', 0,  0, 0,   0,   'W', 'A', 'V', 'E', 'f', 'm', 't',
                         ' ', 16,  0,   0,   0,  1, 0,   0,   0,   0,   0,   0,   0,   0,   0,
                         0,   0,   0,   0,   16, 0, 'd', 'a', 't', 'a', 0,   0,   0,   0};
        h[22] = (uint8_t)channels;
        Put32(h + 24, (uint32_t)rate);
        Put32(h + 28, (uint32_t)(rate * channels * 2));
        h[32] = (uint8_t)(channels * 2);
        Put32(h + 4, 0xFFFFFFFFu);
        Put32(h + 40, 0xFFFFFFFFu);
        return fwrite(h, 1, sizeof(h), f) == sizeof(h);
    }
    bool write(const uint8_t* p, size_t n) {
        bytes += n;
        return n == 0 || fwrite(p, 1, n, f) == n;
    }
    bool close() {
        bool ok = fflush(f) == 0;
        if (ok && fseek(f, 4, SEEK_SET) == 0) {
            uint8_t s[4];
            uint64_t riff = bytes + 36;
            Put32(s, riff > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)riff);
            ok = fwrite(s, 1, 4, f) == 4 && fseek(f, 40, SEEK_SET) == 0;
            Put32(s, bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)bytes);
            ok = ok && fwrite(s, 1, 4, f) == 4;
        }
        if (toStdout) return fflush(f) == 0 && ok;
        return fclose(f) == 0 && ok;
    }
    uint64_t size() const { return bytes; }

  private:
    FILE* f = nullptr;
    bool toStdout = false;
    uint64_t bytes = 0;
};

// What a failed stream probe means, for the codes a file can cause.
const char* ProbeFailure(int code) {
    switch (code) {
        case 7:
            return "shorter than 10 bytes";
        case 8:
            return "its ID3v2 tag runs past its end";
        case 10:
            return "its ADIF header does not parse";
        case 11:
            return "no ADTS frame header naming a sampling rate";
        case 14:
            return "its first frame does not decode";
        default:
            return "unreadable";
    }
}

int Usage() {
    fprintf(stderr,
            "usage: aac-decode [--asc HEX] [--probe 0|1|2] [--drc CUT,BOOST] INPUT "
            "OUTPUT.wav|-\n"
            "  INPUT is an ADTS or ADIF file, or raw frames one after another when --asc "
            "gives the AudioSpecificConfig; - writes the WAV to standard output.\n"
            "  --drc applies those shares (0 to 1) of the cut and boost that the "
            "stream's dynamic range data ask for (none by default).\n"
            "  Damaged frames are concealed (the output keeps its length) and counted;\n"
            "  the exit status is then 3.\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const char* ascHex = nullptr;
    int probe = 0;
    int drcCut = 0, drcBoost = 0;
    std::vector<const char*> files;
    for (int i = 1; i < argc; i++) {
        if (!strcmp(argv[i], "--asc") && i + 1 < argc)
            ascHex = argv[++i];
        else if (!strcmp(argv[i], "--probe") && i + 1 < argc) {
            const char* p = argv[++i];
            if (p[0] < '0' || p[0] > '2' || p[1]) return Usage();
            probe = p[0] - '0';
        } else if (!strcmp(argv[i], "--drc") && i + 1 < argc) {
            double cut = -1, boost = -1;
            char end = 0;
            if (sscanf(argv[++i], "%lf,%lf%c", &cut, &boost, &end) != 2 || !(cut >= 0) || cut > 1 ||
                !(boost >= 0) || boost > 1)
                return Usage();
            drcCut = (int)(cut * 16384 + 0.5);
            drcBoost = (int)(boost * 16384 + 0.5);
        } else if (argv[i][0] == '-' && argv[i][1])
            return Usage();
        else
            files.push_back(argv[i]);
    }
    if (files.size() != 2) return Usage();
    FILE* inFile = fopen(files[0], "rb");
    struct stat st;
    if (!inFile || fstat(fileno(inFile), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0 ||
        st.st_size > INT32_MAX) {
        fprintf(stderr, "aac-decode: cannot read %s\n", files[0]);
        if (inFile) fclose(inFile);
        return 1;
    }
    Input input(inFile);
    AACDecConfig cfg = {};
    std::vector<uint8_t> asc;
    int r;
    if (ascHex) {
        if (!ParseHex(ascHex, &asc)) {
            fprintf(stderr, "aac-decode: bad --asc value\n");
            fclose(inFile);
            return 2;
        }
        input.refill();
        AACDecConfigSource src = {asc.data(), (int32_t)asc.size(), 0,
                                  const_cast<uint8_t*>(input.data()), (int32_t)input.size()};
        r = AACDecGetConfig(0, &src, &cfg, 0, probe);
        if (r == 0) input.consume((size_t)cfg.firstFrameOffset);
    } else {
        // Probing reads the head of the file through a stream over it.
        PlatStream s = {};
        s.data = inFile;
        s.kind = PLAT_STREAM_FILE;
        r = AACDecGetConfig(1, &s, &cfg, 1, probe);
        if (r == 0 && fseek(inFile, cfg.firstFrameOffset, SEEK_SET) != 0) r = -1;
        input.refill();
    }
    if (r != 0) {
        if (ascHex)
            fprintf(stderr, "aac-decode: no usable AAC configuration (%d)\n", r);
        else
            fprintf(stderr, "aac-decode: no usable AAC configuration (%d: %s)\n", r,
                    ProbeFailure(r));
        fclose(inFile);
        return 1;
    }
    // Raw frames in a file follow each other byte-aligned with nothing
    // between them, as after an ADIF header, and are decoded as such: a
    // damaged one costs itself and decoding goes on at the next block. Taken
    // as access units, each would be the whole window, and a damaged frame
    // would take the rest of the window with it.
    const int inputType = cfg.headerType;
    if (inputType == AACDEC_RAW) cfg.headerType = AACDEC_ADIF;
    AACDecOutputFormat fmt = {cfg.channels == 1 ? 1u : 2u, (uint32_t)cfg.sampleRate};
    AACDecHandle* h = AACDecOpen(&cfg, &fmt);
    if (!h) {
        fprintf(stderr,
                "aac-decode: cannot open the decoder (object type %d, %d Hz, %d channels)\n",
                cfg.objectType, cfg.sampleRate, cfg.channels);
        AACDecFreeConfig(&cfg);
        fclose(inFile);
        return 1;
    }
    AACDecSetDrc(h, drcCut, drcBoost);
    int outChannels = cfg.channels == 1 ? 1 : 2;
    WavOut wav;
    if (!wav.open(files[1], outChannels, cfg.sampleRate)) {
        fprintf(stderr, "aac-decode: cannot write %s\n", files[1]);
        AACDecClose(h);
        AACDecFreeConfig(&cfg);
        fclose(inFile);
        return 1;
    }
    std::vector<uint8_t> out(1 << 16);
    int frames = 0, errors = 0;
    bool written = true;
    for (input.refill(); input.size() > 0 && written; input.refill()) {
        AACDecBuffer in = {const_cast<uint8_t*>(input.data()), (int32_t)input.size(), 0};
        AACDecBuffer ob = {out.data(), (int32_t)out.size(), 0};
        int st = AACDecDecode(h, &in, &ob, &frames);
        written = wav.write(out.data(), (size_t)ob.used);
        input.consume((size_t)in.used);
        if (st == AACDEC_OUTPUT_FULL || (st == AACDEC_DONE && in.used > 0)) continue;
        if (st == AACDEC_MORE_INPUT && input.atEnd()) {
            // A frame cut short by the end of the file is a lost frame; an
            // ADTS scan goes on past its header in case its length lied.
            // (What does not fit of the frame is pending: the next decode
            // delivers it.)
            for (int cs = AACDEC_CONCEAL_LATER; written && cs == AACDEC_CONCEAL_LATER;) {
                AACDecBuffer ob2 = {out.data(), (int32_t)out.size(), 0};
                cs = AACDecConceal(h, &ob2, &frames);
                written = wav.write(out.data(), (size_t)ob2.used);
            }
            input.consume(cfg.headerType == AACDEC_ADTS ? 1 : input.size());
            continue;
        }
        if (st == AACDEC_MORE_INPUT || (st == AACDEC_DONE && in.used == 0 && ob.used == 0) ||
            (st == AACDEC_NO_HEADER && in.used == 0))
            break;
        if (st >= AACDEC_UNSUPPORTED && st != AACDEC_MORE_INPUT) {
            errors++;
            if (in.used == 0) {
                // Resynchronise on the next header; blocks without headers
                // have already been searched for by the decoder.
                if (cfg.headerType != AACDEC_ADTS) break;
                input.consume(1);
            }
        }
    }
    // Deliver whatever is still pending.
    while (written) {
        uint8_t none = 0;
        AACDecBuffer in = {&none, 0, 0};
        AACDecBuffer ob = {out.data(), (int32_t)out.size(), 0};
        int st = AACDecDecode(h, &in, &ob, &frames);
        written = wav.write(out.data(), (size_t)ob.used);
        if (st != AACDEC_OUTPUT_FULL) break;
    }
    int damaged = AACDecDamagedFrames(h);
    AACDecClose(h);
    fclose(inFile);
    static const char* kTypes[] = {"raw", "ADTS", "ADIF"};
    fprintf(stderr,
            "%s: object type %d, %s, %d Hz, %d channel(s) out, SBR flags %d, %llu sample frames, "
            "%d damaged frame(s) concealed, %d error(s)\n",
            files[0], cfg.objectType, kTypes[inputType % 3], cfg.sampleRate, outChannels,
            cfg.sbrFlags, (unsigned long long)(wav.size() / (uint64_t)(2 * outChannels)), damaged,
            errors);
    AACDecFreeConfig(&cfg);
    if (!wav.close() || !written) {
        fprintf(stderr, "aac-decode: cannot write %s\n", files[1]);
        return 1;
    }
    // Damaged or undecodable frames: the output is whole but not clean.
    return errors || damaged ? 3 : 0;
}
