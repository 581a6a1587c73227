// Data tables of the SBR decoder and parametric stereo, generated from the
// MPEG-4 Audio data files (SbrTables.inc, tools/fixtures/sbr-make-tables.py).
#pragma once

#include <cstdint>

// Huffman decoding trees: node i's upper byte is the child for bit 0, the
// lower byte the child for bit 1; a child with bit 7 set is a leaf of value
// (byte & 0x7F) - 64.
extern const uint16_t kSbrTreeEnv15Time[120], kSbrTreeEnv15Freq[120];
extern const uint16_t kSbrTreeEnvBal15Time[48], kSbrTreeEnvBal15Freq[48];
extern const uint16_t kSbrTreeEnv30Time[62], kSbrTreeEnv30Freq[62];
extern const uint16_t kSbrTreeEnvBal30Time[24], kSbrTreeEnvBal30Freq[24];
extern const uint16_t kSbrTreeNoise30Time[62], kSbrTreeNoiseBal30Time[24];
extern const uint16_t kPsTreeIidDefFreq[28], kPsTreeIidDefTime[28];
extern const uint16_t kPsTreeIidFineFreq[60], kPsTreeIidFineTime[60];
extern const uint16_t kPsTreeIccFreq[14], kPsTreeIccTime[14];
// QMF prototype window c[0..639], Q30.
extern const int32_t kSbrQmfWindow[640];
// Noise table: 512 complex entries (re, im), Q30.
extern const int32_t kSbrNoiseTable[1024];
// Start-frequency offsets by output-rate row (16, 22.05, 24, 32, 44.1-64,
// 88.2-96 kHz), indexed by bs_start_freq.
extern const int8_t kSbrStartOffsetRows[6][16];
// Fine IID steps in thousandths of a dB, index -15..15.
extern const int32_t kPsIidFineMilliDb[31];
// Hybrid analysis prototypes, Q30.
extern const int32_t kPsHybridG8[13], kPsHybridG2[13];
