// The SBR tool as the core sees it: created when first needed (it holds its
// own memory), run once per raw data block on the time signal the core wrote, reset and
// released with the core.
#pragma once

#include <cstdint>

struct SbrDecoder;
struct SbrPayloadList;

// downSampled: output at the core rate; probe: parse only. Null when memory
// runs out.
SbrDecoder* SbrOpen(int coreRate, int frameLength, int downSampled, int probe);
void SbrReset(SbrDecoder* sbr, int coreRate, int frameLength, int downSampled);
void SbrClose(SbrDecoder* sbr);
// channel0: channel 0's samples (history before it, 2048 samples after; the
// second channel follows at +2336 samples). *channels is 1 or 2 and becomes 2
// when parametric stereo made a second channel. Returns 0.
int SbrDecodeFrame(SbrDecoder* sbr, const SbrPayloadList* payloads, int16_t* channel0,
                   int* channels, int probe);
// Whether parametric stereo may write a second channel (the caller has a
// buffer for it); set at open unless probing.
void SbrAllowPs(SbrDecoder* sbr, int allowed);
// Whether parametric stereo data was met (probing).
int SbrFoundPs(const SbrDecoder* sbr);
// Whether the last frame's SBR data were there but unusable (concealed).
int SbrFrameDamaged(const SbrDecoder* sbr);
