// Helpers shared by the AAC decoder tests: fixtures, whole-stream decoding,
// container rewriting and signal comparison.
#pragma once

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "codecs/aac/AACDec.h"
#include "platform/media/PlatStream.h"

namespace aactest {

// A whole file's bytes; empty when it cannot be read.
inline std::vector<uint8_t> ReadAll(const std::string& path) {
    std::vector<uint8_t> out;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return out;
    uint8_t buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), f)) > 0) out.insert(out.end(), buf, buf + n);
    fclose(f);
    return out;
}

inline std::vector<uint8_t> ReadFixture(const std::string& name) {
    return ReadAll(std::string(SHOWROOM_FIXTURES_DIR) + "/aac/" + name);
}

inline std::vector<int16_t> AsSamples(const std::vector<uint8_t>& b) {
    std::vector<int16_t> s(b.size() / 2);
    for (size_t i = 0; i < s.size(); i++) s[i] = (int16_t)(b[2 * i] | (b[2 * i + 1] << 8));
    return s;
}

struct Decoded {
    std::vector<int16_t> pcm;
    int errors = 0;
    int lastStatus = 0;
};

// Feeds `data` through an open handle with an output buffer of `room` bytes
// placed at `misalign` bytes from an aligned address.
inline Decoded DecodeWith(AACDecHandle* h, const std::vector<uint8_t>& data, size_t start, int room,
                          int misalign = 0, bool resync = true) {
    Decoded d;
    std::vector<uint8_t> out((size_t)room + 8);
    uint8_t* ob = out.data() + misalign;
    size_t pos = start;
    int frames = 0;
    for (int guard = 0; guard < 1000000; guard++) {
        AACDecBuffer in = {pos < data.size() ? const_cast<uint8_t*>(data.data()) + pos : nullptr,
                           (int32_t)(data.size() - pos), 0};
        AACDecBuffer o = {ob, room, 0};
        int st = AACDecDecode(h, &in, &o, &frames);
        d.lastStatus = st;
        for (int i = 0; i + 1 < o.used; i += 2)
            d.pcm.push_back((int16_t)(ob[i] | (ob[i + 1] << 8)));
        pos += (size_t)in.used;
        if (st == AACDEC_OUTPUT_FULL) continue;
        if (st == AACDEC_DONE && (in.used > 0 || o.used > 0)) continue;
        if (st >= AACDEC_UNSUPPORTED && st != AACDEC_MORE_INPUT) {
            d.errors++;
            if (in.used == 0) {
                if (!resync || pos >= data.size()) break;
                pos++;
            }
            continue;
        }
        break;
    }
    return d;
}

// Decodes an ADTS/ADIF file through stream probing, at the core rate.
inline Decoded DecodeFile(const std::vector<uint8_t>& data, int outChannels, int outRate,
                          AACDecConfig* cfgOut = nullptr, int room = 1 << 16, int misalign = 0) {
    AACDecConfig cfg = {};
    PlatStream* s = PlatStreamOpenMem(data.data(), (int32_t)data.size());
    int r = AACDecGetConfig(1, s, &cfg, 1, 0);
    PlatStreamClose(s);
    Decoded d;
    if (r != 0) {
        d.errors = -1;
        return d;
    }
    AACDecOutputFormat fmt = {(uint32_t)outChannels, (uint32_t)outRate};
    AACDecHandle* h = AACDecOpen(&cfg, &fmt);
    if (!h) {
        d.errors = -2;
        AACDecFreeConfig(&cfg);
        return d;
    }
    d = DecodeWith(h, data, (size_t)cfg.firstFrameOffset, room, misalign);
    AACDecClose(h);
    if (cfgOut) *cfgOut = cfg;
    AACDecFreeConfig(&cfg);
    return d;
}

// ADTS frames with their headers removed, and the stream's AudioSpecificConfig.
inline std::vector<std::vector<uint8_t>> SplitAdts(const std::vector<uint8_t>& d,
                                                   std::vector<uint8_t>* asc) {
    std::vector<std::vector<uint8_t>> frames;
    size_t i = 0;
    while (i + 7 <= d.size()) {
        size_t n = ((d[i + 3] & 3) << 11) | (d[i + 4] << 3) | (d[i + 5] >> 5);
        size_t hdr = (d[i + 1] & 1) ? 7 : 9;
        if (n < hdr || i + n > d.size()) break;
        if (asc && asc->empty()) {
            int profile = d[i + 2] >> 6, rate = (d[i + 2] >> 2) & 15,
                ch = ((d[i + 2] & 1) << 2) | (d[i + 3] >> 6);
            int aot = profile + 1;
            asc->push_back((uint8_t)((aot << 3) | (rate >> 1)));
            asc->push_back((uint8_t)(((rate & 1) << 7) | (ch << 3)));
        }
        frames.emplace_back(d.begin() + (long)(i + hdr), d.begin() + (long)(i + n));
        i += n;
    }
    return frames;
}

// SNR in dB of `got` against `ref` over their common length, at the best lag
// within +-maxLag sample frames.
inline double SnrDb(const std::vector<int16_t>& ref, const std::vector<int16_t>& got, int channels,
                    int maxLag = 2) {
    double best = -1e9;
    for (int lag = -maxLag; lag <= maxLag; lag++) {
        long off = (long)lag * channels;
        double s = 0, e = 0;
        for (long i = 0; i < (long)ref.size(); i++) {
            long j = i + off;
            if (j < 0 || j >= (long)got.size()) continue;
            double x = ref[(size_t)i], y = got[(size_t)j];
            s += x * x;
            e += (x - y) * (x - y);
        }
        double snr = e == 0 ? 200.0 : 10.0 * std::log10(s / e);
        if (snr > best) best = snr;
    }
    return best;
}

// Mean power in dB of one channel of interleaved PCM between lo and hi Hz,
// over `len` sample frames from `start` (a power of two), Hann-windowed; the
// same signal gives the same level at any rate and length.
inline double BandLevelDb(const std::vector<int16_t>& pcm, int channels, int ch, size_t start,
                          size_t len, double rate, double lo, double hi) {
    std::vector<std::complex<double>> z(len);
    for (size_t i = 0; i < len; i++) {
        size_t j = (start + i) * (size_t)channels + (size_t)ch;
        double w = 0.5 - 0.5 * std::cos(2 * M_PI * (double)i / (double)len);
        z[i] = j < pcm.size() ? w * pcm[j] : 0.0;
    }
    // In-place radix-2 FFT.
    for (size_t i = 1, j = 0; i < len; i++) {
        size_t bit = len >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(z[i], z[j]);
    }
    for (size_t n = 2; n <= len; n <<= 1) {
        std::complex<double> w1 = std::polar(1.0, -2 * M_PI / (double)n);
        for (size_t i = 0; i < len; i += n) {
            std::complex<double> w = 1;
            for (size_t k = 0; k < n / 2; k++, w *= w1) {
                auto a = z[i + k], b = z[i + k + n / 2] * w;
                z[i + k] = a + b;
                z[i + k + n / 2] = a - b;
            }
        }
    }
    double e = 0;
    for (size_t k = 0; k <= len / 2; k++) {
        double f = (double)k * rate / (double)len;
        if (f >= lo && f < hi) e += std::norm(z[k]);
    }
    return 10 * std::log10(e / ((double)len * (double)len) + 1e-9);
}

// A fixture stream (NAME.aac) decoded to two channels at its own rate,
// with the reference decoder's output of it (NAME.pcm).
struct FixtureDecode {
    bool read = false;  // the stream was there
    Decoded d;
    std::vector<int16_t> ref;
    int rate = 0;
};

inline FixtureDecode DecodeFixture(const std::string& name) {
    FixtureDecode f;
    auto data = ReadFixture(name + ".aac");
    f.ref = AsSamples(ReadFixture(name + ".pcm"));
    f.read = !data.empty();
    AACDecConfig cfg = {};
    f.d = DecodeFile(data, 2, 0, &cfg);
    f.rate = cfg.sampleRate;
    return f;
}

// The QMF analysis's windowed block in doubles at the banks' scale: u[n] of
// the slot whose newest sample is in[newest], from the window's even taps.
inline void QmfWindowedBlock(const std::vector<int16_t>& in, int newest, const int32_t* window,
                             int fracBits, double u[64]) {
    for (int n = 0; n < 64; n++) {
        u[n] = 0;
        for (int j = 0; j < 5; j++) {
            int i = n + 64 * j;
            u[n] += in[(size_t)(newest - i)] * (window[2 * i] / 1073741824.0);
        }
        u[n] *= 1 << fracBits;
    }
}

// The QMF banks' round-trip signal: three tones over n samples.
inline std::vector<int16_t> QmfTestSignal(int n) {
    std::vector<int16_t> in((size_t)n);
    for (int i = 0; i < n; i++)
        in[(size_t)i] = (int16_t)(10000 * std::sin(i * 0.05) + 5000 * std::sin(i * 0.9) +
                                  3000 * std::sin(i * 2.2));
    return in;
}

// SNR in dB of `out` (at `factor` times the rate of `in`, `lag` output
// samples later) against `in`, away from both ends.
inline double QmfRoundTripSnr(const std::vector<int16_t>& in, const std::vector<int16_t>& out,
                              int factor, int lag) {
    double p = 0, e = 0;
    for (size_t i = 2000; i + 1000 < in.size(); i++) {
        double d = out[(size_t)factor * i + (size_t)lag] - in[i];
        p += (double)in[i] * in[i];
        e += d * d;
    }
    return 10 * std::log10(p / e);
}

// Byte offsets of the ADTS frames of a stream.
inline std::vector<size_t> AdtsFrameOffsets(const std::vector<uint8_t>& d) {
    std::vector<size_t> pos;
    size_t i = 0;
    while (i + 7 <= d.size()) {
        size_t n = ((d[i + 3] & 3) << 11) | (d[i + 4] << 3) | (d[i + 5] >> 5);
        if (n < 7 || i + n > d.size()) break;
        pos.push_back(i);
        i += n;
    }
    pos.push_back(i);
    return pos;
}

}  // namespace aactest
