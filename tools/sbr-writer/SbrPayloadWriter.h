// A test-side SBR encoder: from QMF energies of the full-rate signal it
// estimates envelopes and noise floors on the decoder's grids and writes SBR
// extension payloads with the decoder's own Huffman code books. A random mode
// writes valid payloads that walk every syntax path (grid classes, delta
// directions, resolutions, coupling, sinusoids, header changes).
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "codecs/aac/SbrFreqTables.h"

struct BitWriter {
    std::vector<uint8_t> bytes;
    size_t bits = 0;
    void put(uint32_t v, int n) {
        for (int i = n - 1; i >= 0; i--) {
            if (bits % 8 == 0) bytes.push_back(0);
            if ((v >> i) & 1) bytes.back() |= (uint8_t)(0x80 >> (bits % 8));
            bits++;
        }
    }
    int bit(size_t i) const { return (bytes[i / 8] >> (7 - i % 8)) & 1; }
    void append(const BitWriter& o) {
        for (size_t i = 0; i < o.bits; i++) put((uint32_t)o.bit(i), 1);
    }
};

// Per channel: slot (0..37, the decoder's SBR slots) x 64 bands of complex
// QMF values of the full-rate signal, in the decoder's units.
struct QmfFrame {
    std::vector<double> re[2], im[2];      // [slot * 64 + band]
    std::vector<double> psRe[2], psIm[2];  // parametric stereo: the stereo source
    double energy(int ch, int slot, int band) const {
        size_t i = (size_t)slot * 64 + band;
        return re[ch][i] * re[ch][i] + im[ch][i] * im[ch][i];
    }
};

struct SbrWriterConfig {
    int coreRate = 24000;
    int channels = 1;           // SBR channels (core channels)
    bool random = false;        // random valid payloads
    bool coupling = false;      // stereo: level and balance
    bool ps = false;            // parametric stereo from a stereo source (mono core)
    bool ps34 = false;          // random mode: 34-band parameters too
    bool crc = false;           // extension type 14
    bool headerChanges = true;  // random mode: new headers now and then
    int envelopes = 0;          // estimated mode: envelopes per frame (1, 2, 4; 0 by the signal)
    int startFreq = 5, stopFreq = 9, xoverBand = 0, freqScale = 2, alterScale = 1, noiseBands = 2;
    int alternateEvery = 0, alternateStart = 0;  // every N frames the other start band
    int overhang = 0;  // estimated mode: the frame before each start band change ends
                       // this many time slots into the next frame
    int badCrc = -1;   // this frame's CRC is wrong
    unsigned seed = 1;
};

class SbrPayloadWriter {
  public:
    explicit SbrPayloadWriter(const SbrWriterConfig& c);
    // The bits of one SBR extension payload after its type nibble, padded to
    // whole bytes together with the nibble.
    // afterGap: the decoder missed the previous payload (no delta coding
    // across it).
    BitWriter frame(const QmfFrame& q, int index, bool afterGap);

  private:
    struct Grid {
        int cls, nEnv, tE[6], r[5], lA, nQ, tQ[3], ptr, ampRes;
        int absLead, absTrail, relLead[4], relTrail[4], nRelLead, nRelTrail;
    };
    SbrWriterConfig cfg;
    SbrFreqTables t;
    std::mt19937 rng;
    int head[11];  // amp res, start, stop, xover, scale, alter, noise, limiter bands/gains,
                   // interpol, smoothing
    int prevEnv[2][64] = {};
    int prevNoise[2][8] = {};
    int prevEnd[2] = {16, 16};
    int prevCoupling = 0;
    int nextEnvelopes = 1;
    bool overhangNow = false;
    bool forceFreq[2] = {true, true};
    bool sendHeader = true;
    // Parametric stereo: the header in force and the decoder's view of the
    // last envelope.
    struct PsMemory {
        int prevIid[34] = {}, prevIcc[34] = {};
        int iidMode = 1, iccMode = 1, prevIidMode = -1, prevIccMode = -1;
        bool enableIid = true, enableIcc = true, first = true, ext = false;
    } psMem;
    int rnd(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
    bool derive();
    Grid makeGrid(int ch);
    void writeHeader(BitWriter* w);
    void writeGrid(BitWriter* w, const Grid& g);
    void codeEnvelope(BitWriter* w, int ch, const Grid& g, const std::vector<std::vector<int>>& env,
                      bool balance, std::vector<int>* df);
    void codeNoise(BitWriter* w, int ch, const Grid& g, const std::vector<std::vector<int>>& noise,
                   bool balance, std::vector<int>* df, bool forceFreqNoise);
    void estimate(const QmfFrame& q, int ch, const Grid& g, bool coupled,
                  std::vector<std::vector<int>>* env, std::vector<std::vector<int>>* noise,
                  int* invf);
    void writePs(BitWriter* w, const QmfFrame& q, int maxEnv);
};
