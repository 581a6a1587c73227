// Parametric stereo: a second output channel made from the mono SBR signal
// in the QMF domain under the control of inter-channel intensity and
// coherence parameters.
#pragma once

#include <cstdint>

#include "codecs/aac/AacBitReader.h"

struct PsDecoder;

PsDecoder* PsOpen();
void PsReset(PsDecoder* ps);
void PsClose(PsDecoder* ps);
// Reads one parametric stereo extension of at most `bitsLeft` bits; returns
// the bits read, or -1 when the data cannot be used.
int PsParse(PsDecoder* ps, AacBitReader* br, int bitsLeft);
