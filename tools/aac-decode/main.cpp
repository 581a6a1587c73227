// aac-decode: decodes an ADTS or ADIF file, or raw frames with their
// AudioSpecificConfig, into a 16-bit WAV at the decoder's output rate.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "codecs/aac/AACDec.h"
#include "platform/media/PlatStream.h"

namespace {

bool ReadFile(const char* path, std::vector<uint8_t>* out) {
    FILE* f = fopen(path, "rb");
    if (!f) return false;
    uint8_t buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), f)) > 0) out->insert(out->end(), buf, buf + n);
    fclose(f);
    return true;
}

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

void Put32(std::vector<uint8_t>* v, uint32_t x) {
    for (int i = 0; i < 4; i++) v->push_back((uint8_t)(x >> (8 * i)));
}

bool WriteWav(const char* path, const std::vector<uint8_t>& pcm, int channels, int rate) {
    std::vector<uint8_t> h;
    h.insert(h.end(), {'R', 'I', 'F', 'F'});
    Put32(&h, (uint32_t)(36 + pcm.size()));
    h.insert(h.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Put32(&h, 16);
    h.push_back(1);
    h.push_back(0);
    h.push_back((uint8_t)channels);
    h.push_back(0);
    Put32(&h, (uint32_t)rate);
    Put32(&h, (uint32_t)(rate * channels * 2));
    h.push_back((uint8_t)(channels * 2));
    h.push_back(0);
    h.push_back(16);
    h.push_back(0);
    h.insert(h.end(), {'d', 'a', 't', 'a'});
    Put32(&h, (uint32_t)pcm.size());
    FILE* f = fopen(path, "wb");
    if (!f) return false;
    bool ok = fwrite(h.data(), 1, h.size(), f) == h.size() &&
              fwrite(pcm.data(), 1, pcm.size(), f) == pcm.size();
    return fclose(f) == 0 && ok;
}

int Usage() {
    fprintf(stderr,
            "usage: aac-decode [--asc HEX] [--probe 0|1|2] INPUT OUTPUT.wav\n"
            "  INPUT is an ADTS or ADIF file, or raw frames when --asc gives the "
            "AudioSpecificConfig.\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const char* ascHex = nullptr;
    int probe = 0;
    std::vector<const char*> files;
    for (int i = 1; i < argc; i++) {
        if (!strcmp(argv[i], "--asc") && i + 1 < argc)
            ascHex = argv[++i];
        else if (!strcmp(argv[i], "--probe") && i + 1 < argc)
            probe = atoi(argv[++i]);
        else if (argv[i][0] == '-' && argv[i][1])
            return Usage();
        else
            files.push_back(argv[i]);
    }
    if (files.size() != 2) return Usage();
    std::vector<uint8_t> data;
    if (!ReadFile(files[0], &data) || data.empty()) {
        fprintf(stderr, "aac-decode: cannot read %s\n", files[0]);
        return 1;
    }
    AACDecConfig cfg = {};
    std::vector<uint8_t> asc;
    int r;
    if (ascHex) {
        if (!ParseHex(ascHex, &asc)) {
            fprintf(stderr, "aac-decode: bad --asc value\n");
            return 2;
        }
        AACDecConfigSource src = {asc.data(), (int32_t)asc.size(), 0, data.data(),
                                  (int32_t)data.size()};
        r = AACDecGetConfig(0, &src, &cfg, 0, probe);
    } else {
        PlatStream* s = PlatStreamOpenMem(data.data(), (int32_t)data.size());
        r = s ? AACDecGetConfig(1, s, &cfg, 1, probe) : -1;
        if (s) PlatStreamClose(s);
    }
    if (r != 0) {
        fprintf(stderr, "aac-decode: no usable AAC configuration (%d)\n", r);
        return 1;
    }
    AACDecOutputFormat fmt = {cfg.channels == 1 ? 1u : 2u, (uint32_t)cfg.sampleRate};
    AACDecHandle* h = AACDecOpen(&cfg, &fmt);
    if (!h) {
        fprintf(stderr,
                "aac-decode: cannot open the decoder (object type %d, %d Hz, %d channels)\n",
                cfg.objectType, cfg.sampleRate, cfg.channels);
        AACDecFreeConfig(&cfg);
        return 1;
    }
    int outChannels = cfg.channels == 1 ? 1 : 2;
    std::vector<uint8_t> pcm, out(1 << 16);
    size_t pos = (size_t)cfg.firstFrameOffset;
    int frames = 0, errors = 0;
    while (pos < data.size()) {
        AACDecBuffer in = {data.data() + pos, (int32_t)(data.size() - pos), 0};
        AACDecBuffer ob = {out.data(), (int32_t)out.size(), 0};
        int st = AACDecDecode(h, &in, &ob, &frames);
        pcm.insert(pcm.end(), out.begin(), out.begin() + ob.used);
        pos += (size_t)in.used;
        if (st == AACDEC_OUTPUT_FULL || (st == AACDEC_DONE && in.used > 0)) continue;
        if (st == AACDEC_MORE_INPUT || (st == AACDEC_DONE && in.used == 0 && ob.used == 0) ||
            (st == AACDEC_NO_HEADER && in.used == 0))
            break;
        if (st >= AACDEC_UNSUPPORTED && st != AACDEC_MORE_INPUT) {
            errors++;
            if (in.used == 0) {
                // Resynchronise on the next header, or give up on raw input.
                if (cfg.headerType != AACDEC_ADTS) break;
                pos++;
            }
        }
    }
    // Deliver whatever is still pending.
    for (;;) {
        AACDecBuffer in = {data.data(), 0, 0};
        AACDecBuffer ob = {out.data(), (int32_t)out.size(), 0};
        int st = AACDecDecode(h, &in, &ob, &frames);
        pcm.insert(pcm.end(), out.begin(), out.begin() + ob.used);
        if (st != AACDEC_OUTPUT_FULL) break;
    }
    AACDecClose(h);
    static const char* kTypes[] = {"raw", "ADTS", "ADIF"};
    fprintf(stderr,
            "%s: object type %d, %s, %d Hz, %d channel(s) out, SBR flags %d, %zu sample frames, %d "
            "error(s)\n",
            files[0], cfg.objectType, kTypes[cfg.headerType % 3], cfg.sampleRate, outChannels,
            cfg.sbrFlags, pcm.size() / (size_t)(2 * outChannels), errors);
    AACDecFreeConfig(&cfg);
    if (!WriteWav(files[1], pcm, outChannels, cfg.sampleRate)) {
        fprintf(stderr, "aac-decode: cannot write %s\n", files[1]);
        return 1;
    }
    return errors ? 3 : 0;
}
