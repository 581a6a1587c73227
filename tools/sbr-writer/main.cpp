// sbr-writer: adds SBR (and parametric-stereo) payloads, made from a
// full-rate source, to an LC ADTS stream at the core rate, as fill elements
// after the channel element of every frame, and rewrites the ADTS lengths.
//   sbr-writer [options] core.aac source.s16le source-channels out.aac
// Options: --random (random valid payloads), --coupling, --crc, --ps,
// --ps34 (parametric stereo, random mode with 34-band parameters too),
// --fixed-header (random mode without header changes), --drop N (leave out
// every N-th payload), --seed S, --envelopes N (1, 2 or 4 envelopes in every
// frame; two or more code at 3 dB resolution),
// --header start,stop,xover,scale,alter,noise, --alternate-start N,S (every N
// frames a header switches between the start band and S), --dual-sce CORE2
// (a two-channel stream written as two single-channel elements: core.aac
// and CORE2, both mono, each with its own SBR payload from its source
// channel), --mono-frames A,B (dual-sce: frames A to B - 1 carry only the
// first element), --one-payload A,B (dual-sce: frames A to B - 1 carry no
// SBR payload for the second element), --overhang N (with
// --alternate-start: the frame before each change of the start band ends N
// time slots into the next frame), --bad-crc F (with --crc: frame F's CRC is
// wrong), --no-payload A,B (frames A to B - 1 without SBR payload).
// The source runs at twice the core rate; the core stream is the source
// resampled and encoded, with the encoder's delay of 1024 core samples.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "codecs/aac/AacCore.h"
#include "codecs/aac/AacHeaders.h"
#include "codecs/aac/SbrTables.h"
#include "tools/sbr-writer/SbrPayloadWriter.h"

namespace {

std::vector<uint8_t> ReadFile(const char* path) {
    std::vector<uint8_t> d;
    FILE* f = fopen(path, "rb");
    if (!f) return d;
    uint8_t buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), f)) > 0) d.insert(d.end(), buf, buf + n);
    fclose(f);
    return d;
}

double Window(int i) {
    return kSbrQmfWindow[i] / (double)(1 << 30);
}

// 64-band complex analysis of one channel: slot j covers samples 64j..64j+63
// as the newest of its 640-sample window.
void Analyse64(const std::vector<double>& x, std::vector<double>* re, std::vector<double>* im,
               int slots, double gain) {
    re->assign((size_t)slots * 64, 0);
    im->assign((size_t)slots * 64, 0);
    static double cs[64][128], sn[64][128];
    for (int k = 0; k < 64; k++)
        for (int n = 0; n < 128; n++) {
            double a = M_PI * (k + 0.5) * (2 * n - 0.5) / 128;
            cs[k][n] = std::cos(a);
            sn[k][n] = std::sin(a);
        }
    for (int j = 0; j < slots; j++) {
        double u[128] = {0};
        for (int n = 0; n < 640; n++) {
            long idx = 64L * j + 63 - n;
            double v = idx >= 0 && idx < (long)x.size() ? x[idx] : 0;
            u[n % 128] += v * Window(n);
        }
        for (int k = 0; k < 64; k++) {
            double r = 0, m = 0;
            for (int n = 0; n < 128; n++) r += u[n] * cs[k][n], m += u[n] * sn[k][n];
            (*re)[(size_t)j * 64 + k] = r * gain;
            (*im)[(size_t)j * 64 + k] = m * gain;
        }
    }
}

// The decoder's 32-band analysis in floating point, for the gain calibration.
double Energy32(const std::vector<double>& x, int slot, int band) {
    double u[64] = {0};
    for (int n = 0; n < 320; n++) {
        long idx = 32L * slot + 31 - n;
        double v = idx >= 0 && idx < (long)x.size() ? x[idx] : 0;
        u[n % 64] += v * Window(2 * n);
    }
    double r = 0, m = 0;
    for (int n = 0; n < 64; n++) {
        double a = M_PI * (band + 0.5) * (2 * n - 0.5) / 64;
        r += 2 * u[n] * std::cos(a);
        m += 2 * u[n] * std::sin(a);
    }
    return r * r + m * m;
}

// Gain that makes the 64-band analysis of the full-rate signal match the
// decoder's 32-band analysis of the same signal at the core rate.
double Calibrate() {
    std::vector<double> lo(4096), hi(8192);
    for (size_t i = 0; i < lo.size(); i++) lo[i] = 1000 * std::sin(0.2 * i);
    for (size_t i = 0; i < hi.size(); i++) hi[i] = 1000 * std::sin(0.1 * i);
    double e32 = 0, e64 = 0;
    std::vector<double> re, im;
    Analyse64(hi, &re, &im, 100, 1.0);
    for (int s = 40; s < 100; s++)
        for (int k = 0; k < 32; k++) {
            e32 += Energy32(lo, s, k);
            size_t i = (size_t)s * 64 + k;
            e64 += re[i] * re[i] + im[i] * im[i];
        }
    return std::sqrt(e32 / e64);
}

}  // namespace

int main(int argc, char** argv) {
    SbrWriterConfig cfg;
    int drop = 0;
    const char* secondCore = nullptr;
    int monoFrom = -1, monoTo = -1, oneFrom = -1, oneTo = -1, noFrom = -1, noTo = -1;
    int a = 1;
    for (; a < argc && argv[a][0] == '-' && argv[a][1] == '-'; a++) {
        std::string o = argv[a];
        if (o == "--random")
            cfg.random = true;
        else if (o == "--coupling")
            cfg.coupling = true;
        else if (o == "--crc")
            cfg.crc = true;
        else if (o == "--fixed-header")
            cfg.headerChanges = false;
        else if (o == "--ps")
            cfg.ps = true;
        else if (o == "--ps34")
            cfg.ps = cfg.ps34 = true;
        else if (o == "--drop" && a + 1 < argc)
            drop = atoi(argv[++a]);
        else if (o == "--envelopes" && a + 1 < argc)
            cfg.envelopes = atoi(argv[++a]);
        else if (o == "--seed" && a + 1 < argc)
            cfg.seed = (unsigned)atoi(argv[++a]);
        else if (o == "--alternate-start" && a + 1 < argc)
            sscanf(argv[++a], "%d,%d", &cfg.alternateEvery, &cfg.alternateStart);
        else if (o == "--no-payload" && a + 1 < argc)
            sscanf(argv[++a], "%d,%d", &noFrom, &noTo);
        else if (o == "--overhang" && a + 1 < argc)
            cfg.overhang = atoi(argv[++a]);
        else if (o == "--bad-crc" && a + 1 < argc)
            cfg.badCrc = atoi(argv[++a]);
        else if (o == "--dual-sce" && a + 1 < argc)
            secondCore = argv[++a];
        else if (o == "--mono-frames" && a + 1 < argc)
            sscanf(argv[++a], "%d,%d", &monoFrom, &monoTo);
        else if (o == "--one-payload" && a + 1 < argc)
            sscanf(argv[++a], "%d,%d", &oneFrom, &oneTo);
        else if (o == "--header" && a + 1 < argc)
            sscanf(argv[++a], "%d,%d,%d,%d,%d,%d", &cfg.startFreq, &cfg.stopFreq, &cfg.xoverBand,
                   &cfg.freqScale, &cfg.alterScale, &cfg.noiseBands);
        else {
            fprintf(stderr, "unknown option %s\n", o.c_str());
            return 2;
        }
    }
    if (argc - a != 4) {
        fprintf(stderr, "usage: %s [options] core.aac source.s16le source-channels out.aac\n",
                argv[0]);
        return 2;
    }
    std::vector<uint8_t> core = ReadFile(argv[a]);
    std::vector<uint8_t> src = ReadFile(argv[a + 1]);
    int srcCh = atoi(argv[a + 2]);
    if (core.size() < 7 || src.empty() || srcCh < 1 || srcCh > 2) {
        fprintf(stderr, "cannot read the inputs\n");
        return 1;
    }
    int rateIndex = (core[2] >> 2) & 15;
    int chanCfg = ((core[2] & 1) << 2) | (core[3] >> 6);
    cfg.coreRate = AacRateFromIndex(rateIndex);
    cfg.channels = chanCfg == 2 ? 2 : 1;
    if (cfg.ps && (cfg.channels != 1 || srcCh != 2)) {
        fprintf(stderr, "parametric stereo needs a mono core and a stereo source\n");
        return 1;
    }
    // Source channels, delayed by the core encoder's 1024 samples.
    size_t frames = src.size() / 2 / (size_t)srcCh;
    std::vector<double> x[2];
    for (int c = 0; c < srcCh; c++) {
        x[c].assign(2048, 0.0);
        for (size_t i = 0; i < frames; i++) {
            size_t o = 2 * (i * (size_t)srcCh + (size_t)c);
            x[c].push_back((double)(int16_t)(src[o] | (src[o + 1] << 8)));
        }
    }
    double gain = Calibrate();
    int totalSlots = (int)(x[0].size() / 64) + 64;
    std::vector<double> re[2], im[2];
    for (int c = 0; c < srcCh; c++) Analyse64(x[c], &re[c], &im[c], totalSlots, gain);
    std::vector<double> stereoRe[2], stereoIm[2];
    if (cfg.ps)
        for (int c = 0; c < 2; c++) stereoRe[c] = re[c], stereoIm[c] = im[c];
    if (srcCh == 2 && cfg.channels == 1 && !secondCore) {
        for (size_t i = 0; i < re[0].size(); i++)
            re[0][i] = (re[0][i] + re[1][i]) / 2, im[0][i] = (im[0][i] + im[1][i]) / 2;
    }

    std::vector<uint8_t> core2;
    if (secondCore) {
        core2 = ReadFile(secondCore);
        if (cfg.channels != 1 || cfg.ps || core2.size() < 7 ||
            (((core2[2] & 1) << 2) | (core2[3] >> 6)) != 1) {
            fprintf(stderr, "--dual-sce needs two mono cores\n");
            return 1;
        }
    }

    AACDecCore* parser = AacCoreCreate();
    if (!parser || AacCoreAllocBuffers(parser, kAacChannelBuffers) != 0) return 1;
    parser->headerType = 0;
    parser->rateIndex = rateIndex;
    parser->sampleRate = cfg.coreRate;
    parser->probeMode = 1;

    // One ADTS frame at pos: its raw block's bits up to the END element into
    // w; false when it is not a frame or does not parse.
    auto rawBits = [&](const std::vector<uint8_t>& in, size_t pos, int f, BitWriter* w,
                       int* len) {
        const uint8_t* h = &in[pos];
        *len = ((h[3] & 3) << 11) | (h[4] << 3) | (h[5] >> 5);
        if ((h[0] != 0xFF) || *len < 7 || pos + (size_t)*len > in.size() || !(h[1] & 1)) {
            fprintf(stderr, "bad ADTS frame at %zu\n", pos);
            return false;
        }
        const uint8_t* raw = h + 7;
        AacBitReader br;
        AacBitReaderInit(&br, raw, (size_t)(*len - 7));
        parser->endBitPos = 0;
        if (AacDecodeRawBlock(parser, &br) != 0 || parser->endBitPos == 0) {
            fprintf(stderr, "frame %d does not parse\n", f);
            return false;
        }
        for (size_t i = 0; i < parser->endBitPos; i++) w->put((raw[i / 8] >> (7 - i % 8)) & 1, 1);
        return true;
    };
    // The fill element with one SBR payload: channels from `first` of the
    // source, written by `wr`.
    auto fill = [&](SbrPayloadWriter& wr, int first, int f, bool afterGap, BitWriter* w) {
        QmfFrame q;
        auto take = [&](const std::vector<double>& r, const std::vector<double>& m,
                        std::vector<double>* qr, std::vector<double>* qm) {
            qr->assign(40 * 64, 0);
            qm->assign(40 * 64, 0);
            for (int s = 0; s < 40; s++) {
                long j = 32L * f + s - 6;
                if (j < 0 || j >= totalSlots) continue;
                for (int k = 0; k < 64; k++) {
                    (*qr)[(size_t)s * 64 + k] = r[(size_t)j * 64 + k];
                    (*qm)[(size_t)s * 64 + k] = m[(size_t)j * 64 + k];
                }
            }
        };
        for (int c = 0; c < cfg.channels; c++)
            take(re[first + c], im[first + c], &q.re[c], &q.im[c]);
        if (cfg.ps)
            for (int c = 0; c < 2; c++) take(stereoRe[c], stereoIm[c], &q.psRe[c], &q.psIm[c]);
        BitWriter p = wr.frame(q, f, afterGap);
        size_t bytes = (4 + p.bits) / 8;
        w->put(6, 3);  // FIL
        if (bytes < 15) {
            w->put((uint32_t)bytes, 4);
        } else {
            w->put(15, 4);
            w->put((uint32_t)(bytes - 14), 8);
        }
        w->put(cfg.crc ? 14 : 13, 4);
        w->append(p);
    };

    SbrPayloadWriter writer(cfg), second(cfg);
    std::vector<uint8_t> out;
    bool gap = false, gap2 = false;
    size_t pos = 0, pos2 = 0;
    for (int f = 0; pos + 7 <= core.size(); f++) {
        if (secondCore && pos2 + 7 > core2.size()) break;
        BitWriter w;
        int len = 0, len2 = 0;
        if (!rawBits(core, pos, f, &w, &len)) return 1;
        bool dropIt = (drop > 0 && f % drop == drop - 1) || (f >= noFrom && f < noTo);
        if (!dropIt) fill(writer, 0, f, gap, &w);
        gap = dropIt;
        bool dual = secondCore != nullptr;
        if (dual) {
            BitWriter e;
            if (!rawBits(core2, pos2, f, &e, &len2)) return 1;
            pos2 += (size_t)len2;
            bool mono = f >= monoFrom && f < monoTo;
            bool payload = !mono && !dropIt && !(f >= oneFrom && f < oneTo);
            if (!mono) {
                // The second element, instance tag 1, without the fill
                // elements the encoder put before it.
                auto field = [&](size_t at, int n) {
                    uint32_t v = 0;
                    for (int i = 0; i < n; i++) v = v << 1 | (uint32_t)e.bit(at + (size_t)i);
                    return v;
                };
                size_t at = 0;
                while (at + 7 <= e.bits && field(at, 3) == 6) {
                    uint32_t count = field(at + 3, 4);
                    at += 7;
                    if (count == 15) count += field(at, 8) - 1, at += 8;
                    at += 8 * (size_t)count;
                }
                for (size_t i = at; i < e.bits; i++)
                    w.put(i >= at + 3 && i < at + 7 ? (i == at + 6 ? 1 : 0) : (uint32_t)e.bit(i), 1);
                if (payload) fill(second, srcCh - 1, f, gap2, &w);
            }
            gap2 = !payload;
        }
        w.put(7, 3);  // END
        while (w.bits % 8) w.put(0, 1);
        int newLen = 7 + (int)w.bytes.size();
        uint8_t hdr[7];
        memcpy(hdr, &core[pos], 7);
        if (dual) {  // channel configuration 2
            hdr[2] = (uint8_t)(hdr[2] & 0xFE);
            hdr[3] = (uint8_t)((hdr[3] & 0x3F) | 0x80);
        }
        hdr[3] = (uint8_t)((hdr[3] & 0xFC) | ((newLen >> 11) & 3));
        hdr[4] = (uint8_t)(newLen >> 3);
        hdr[5] = (uint8_t)(((newLen & 7) << 5) | 0x1F);
        hdr[6] = 0xFC;
        out.insert(out.end(), hdr, hdr + 7);
        out.insert(out.end(), w.bytes.begin(), w.bytes.end());
        pos += (size_t)len;
    }
    AacCoreRelease(parser);
    FILE* o = fopen(argv[a + 3], "wb");
    if (!o || fwrite(out.data(), 1, out.size(), o) != out.size()) return 1;
    fclose(o);
    fprintf(stderr, "calibration gain %.4f, %zu bytes\n", gain, out.size());
    return 0;
}
