// Output stage: chooses the two source channels (down-mixing surround
// layouts), converts the channel count, resamples by linear interpolation when
// the output rate is lower, and writes interleaved little-endian 16-bit PCM.
#include <bit>
#include <cstring>

#include "codecs/aac/AacCore.h"
#include "codecs/aac/AacFixed.h"

namespace {

// The square root of 1/2, scaled by 2^31.
constexpr int32_t kSqrtHalfQ31 = 1518500250;
constexpr int32_t kMixWeightQ31 = 889516852;  // 1 / (1 + sqrt 2)

inline int32_t MulQ31Round(int32_t a, int32_t w) {
    // The product needs 64 bits; adding 2^30, half of the divisor, rounds to nearest.
    return (int32_t)(((int64_t)a * w + (1 << 30)) >> 31);
}

inline void Put16(uint8_t* p, int32_t v) {
    p[0] = (uint8_t)(v & 0xFF);
    p[1] = (uint8_t)((v >> 8) & 0xFF);
}

// Two samples as one stereo frame in a single 32-bit store.
inline void PutPair(uint8_t* p, int16_t a, int16_t b) {
    // The casts to uint16_t stop a negative a from spreading its sign bits over b's half.
    uint32_t w = (uint16_t)a | (uint32_t)(uint16_t)b << 16;
    if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap32(w);
    memcpy(p, &w, sizeof(w));
}

}  // namespace

// Surround layouts are mixed in place over the left and right buffers, so a second call on the
// same frame would mix the centre and rears in again. A null *second tells the writers that the
// source is mono.
void AacSelectOutputChannels(AACDecCore* core, int16_t** first, int16_t** second, int frames) {
    int n = core->channels;
    if (n <= 1) {
        *first = AacChannelSamples(core, 0);
        *second = nullptr;
        return;
    }
    if (n >= 3 && n <= 6 && core->numChannelBuffers >= n) {
        // Front centre, left, right, then one rear (4 channels) or a rear
        // pair (5 and 6); the LFE is left out.
        int16_t* c = AacChannelSamples(core, core->channelMap[0]);
        int16_t* l = AacChannelSamples(core, core->channelMap[1]);
        int16_t* r = AacChannelSamples(core, core->channelMap[2]);
        const int16_t* ls = n >= 4 ? AacChannelSamples(core, core->channelMap[3]) : nullptr;
        // With four channels the single rear feeds both sides; with three, both pointers are null
        // and add nothing.
        const int16_t* rs = n >= 5 ? AacChannelSamples(core, core->channelMap[4]) : ls;
        for (int i = 0; i < frames; i++) {
            int32_t cc = MulQ31Round(c[i], kSqrtHalfQ31);
            int32_t a = ls ? MulQ31Round(ls[i], kSqrtHalfQ31) : 0;
            int32_t b = rs ? MulQ31Round(rs[i], kSqrtHalfQ31) : 0;
            // The weight undoes the gain of the sum: with left, centre and rear all at 10000 the
            // sum is 10000 + 7071 + 7071 = 24142, which scales back to 10000.
            int32_t lv = MulQ31Round(l[i] + cc + a, kMixWeightQ31);
            int32_t rv = MulQ31Round(r[i] + cc + b, kMixWeightQ31);
            l[i] = AacSat16(lv);
            r[i] = AacSat16(rv);
        }
        *first = l;
        *second = r;
        return;
    }
    *first = AacChannelSamples(core, 0);
    *second = AacChannelSamples(core, 1);
}

// room is in bytes and only whole frames are written: 10 bytes of room take 2 stereo frames. The
// return value is the number of frames taken, which may be fewer than given.
static int WriteDirect(const int16_t* a, const int16_t* b, uint8_t** cursor, int inCh, int outCh,
                       int frames, int room) {
    uint8_t* p = *cursor;
    int n;
    if (inCh == 1 || !b) {
        // An outCh of 0 keeps the source's count, so mono stays mono here and two channels stay
        // stereo below.
        if (outCh == 2) {
            n = frames < room / 4 ? frames : room / 4;
            for (int i = 0; i < n; i++, p += 4) PutPair(p, a[i], a[i]);
        } else {
            n = frames < room / 2 ? frames : room / 2;
            for (int i = 0; i < n; i++, p += 2) Put16(p, a[i]);
        }
    } else if (outCh == 0 || outCh == 2) {
        n = frames < room / 4 ? frames : room / 4;
        for (int i = 0; i < n; i++, p += 4) PutPair(p, a[i], b[i]);
    } else {
        n = frames < room / 2 ? frames : room / 2;
        for (int i = 0; i < n; i++, p += 2) Put16(p, (a[i] + b[i]) / 2);
    }
    *cursor = p;
    return n;
}

static int Resample(const int16_t* a, const int16_t* b, uint8_t** cursor, AACDecOutputState* st,
                    int inCh, int frames, int room) {
    uint8_t* p = *cursor;
    bool mono = inCh == 1 || !b;
    // Mono input asked as two channels is duplicated, as without resampling.
    bool dup = mono && st->outputChannels == 2;
    bool twoOut = !mono && (st->outputChannels == 0 || st->outputChannels == 2);
    int need = twoOut || dup ? 4 : 2;
    for (;;) {
        // position counts in 1/128 of an input frame. With a ratio of 192 the outputs fall at 0,
        // 192 and 384, that is frame 0, halfway between frames 1 and 2, and frame 3.
        int i = (int)(st->position / 128) - (int)st->base;
        int f = (int)(st->position % 128);
        // Interpolation reads frame i + 1, so the last frame can serve only as a right-hand
        // neighbour.
        if (i >= frames - 1) {
            st->position = 0;
            st->base = 0;
            *cursor = p;
            return frames;
        }
        if (room < need) {
            st->base += (uint32_t)(i + 1);
            *cursor = p;
            return i + 1;
        }
        if (mono) {
            // Adding 64 rounds the shift by 7. Between 0 and 100 with f = 64 this gives (0 + 64 +
            // 6400) >> 7 = 50.
            int16_t y = AacSat16((a[i] * 128 + 64 + (a[i + 1] - a[i]) * f) >> 7);
            Put16(p, y);
            if (dup) Put16(p + 2, y);
        } else if (twoOut) {
            Put16(p, AacSat16((a[i] * 128 + 64 + (a[i + 1] - a[i]) * f) >> 7));
            Put16(p + 2, AacSat16((b[i] * 128 + 64 + (b[i + 1] - b[i]) * f) >> 7));
        } else {
            int32_t s = a[i] + b[i], s1 = a[i + 1] + b[i + 1];
            // s is the sum of both channels, so shifting by 8 instead of 7 also halves it to their
            // average, and the rounding term doubles to 128.
            Put16(p, AacSat16((s * 128 + (s1 - s) * f + 128) >> 8));
        }
        p += need;
        room -= need;
        st->position += st->ratio;
    }
}

int AacWriteOutput(const int16_t* first, const int16_t* second, uint8_t** cursor,
                   AACDecOutputState* st, int frames, int room) {
    // A ratio of 128 means equal rates. Below that the output rate would be higher, and the
    // samples are copied unchanged unless resampleUp is set.
    if (st->ratio == 128 || (st->ratio < 128 && !st->resampleUp))
        return WriteDirect(first, second, cursor, st->inputChannels, st->outputChannels, frames,
                           room);
    return Resample(first, second, cursor, st, st->inputChannels, frames, room);
}
