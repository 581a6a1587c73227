// Parametric stereo: a second output channel made from the mono SBR signal
// in the QMF domain under the control of inter-channel intensity (IID) and
// coherence (ICC) parameters, on the 20-band hybrid configuration.
#pragma once

#include <cstdint>

#include "codecs/aac/AacBitReader.h"

struct PsDecoder;

PsDecoder* PsOpen();
void PsReset(PsDecoder* ps);
void PsClose(PsDecoder* ps);
// Reads one parametric stereo element of at most `payloadBits` bits; returns
// the bits read (the caller checks them against its payload).
int PsParseData(PsDecoder* ps, AacBitReader* br, int payloadBits);
// Once per frame before the slots: decodes the parameters parsed since the
// last call (or repeats the last envelope when there were none); bandLimit is
// the number of QMF bands that carry signal.
void PsBeginFrame(PsDecoder* ps, int bandLimit);
// One QMF slot (0..31) of 64 complex bands (re, im interleaved): `slot` holds
// the mono input and receives the right channel, `left` receives the left
// channel. `ahead` is the slot six later (only bands 0..2 are read): the
// hybrid filter's delay is taken up by looking ahead.
void PsProcessSlot(PsDecoder* ps, int slotIndex, int32_t* slot, int32_t* left,
                   const int32_t* ahead);
