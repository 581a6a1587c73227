// SBR frequency band tables: master, high- and low-resolution, noise-floor
// and limiter bands, derived from an SBR header exactly as the standard's
// formulas define them (integer arithmetic throughout).
#pragma once

#include <cstdint>

struct SbrBandHeader {
    int outputRate;  // twice the core rate
    int startFreq;   // bs_start_freq 0..15
    int stopFreq;    // bs_stop_freq 0..15
    int xoverBand;   // bs_xover_band 0..7
    int freqScale;   // bs_freq_scale 0..3
    int alterScale;  // bs_alter_scale 0..1
    int noiseBands;  // bs_noise_bands 0..3
};

struct SbrFreqTables {
    int nMaster, nHigh, nLow, nQ, nLim;
    int kx, kmax;
    uint8_t fMaster[64];
    uint8_t fHigh[64];
    uint8_t fLow[32];
    uint8_t fNoise[8];
    uint8_t fLim[16];  // absolute QMF bands
};

// 0, or -1 for a header the tables cannot serve (rates outside the twelve
// standard ones, spans beyond the limits).
int SbrMasterTable(const SbrBandHeader* h, uint8_t* fMaster, int* nMaster);
int SbrDeriveTables(const SbrBandHeader* h, SbrFreqTables* t);
// patchStart: the first target band of each patch (absolute); limiterBands
// is bs_limiter_bands 0..3. 0 or -1.
int SbrLimiterBands(SbrFreqTables* t, const uint8_t* patchStart, int numPatches, int limiterBands);
