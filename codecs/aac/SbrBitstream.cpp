// SBR payload syntax: header, grid, delta directions, inverse filtering,
// envelopes, noise floors, sinusoids and extensions; then delta decoding and
// dequantisation of the envelope and noise-floor data.
#include <cstring>

#include "codecs/aac/AacFixed.h"
#include "codecs/aac/PsDecoder.h"
#include "codecs/aac/SbrFixed.h"
#include "codecs/aac/SbrInternal.h"
#include "codecs/aac/SbrTables.h"

// Turns SBR payload bits into per-band envelope energies and noise floors. SbrParseHeader tells
// its caller when the band tables must be derived anew. The two element parsers then fill
// SbrFrameData with raw deltas, reading the grid first because its counts and resolutions size the
// reads after it. SbrDequantise later sums those deltas against the channel's SbrPrevFrame, which
// decoding updates as it goes, so frames must come in stream order. Envelopes that cannot be
// decoded raise errorFlag and are replaced by a fade from that record before the values become
// SbrFlt numbers.
int SbrHuffmanDecode(const uint16_t* tree, AacBitReader* br) {
    // The walk reads at most 24 bits: one look at the next 32, then one skip.
    uint32_t bits = AacPeek32(br);
    int node = 0;
    for (int depth = 0; depth < 24; depth++) {
        // A node packs two children: the high byte for a 0 bit, the low byte for a 1 bit.
        uint16_t w = tree[node];
        int child = (bits >> (31 - depth)) & 1 ? (w & 0xFF) : (w >> 8);
        // Bit 7 marks a leaf whose low seven bits hold the value plus 64, so 0xC3 gives 67 - 64 =
        // 3. Only the bits walked so far are consumed.
        if (child & 0x80) {
            AacSkipBits(br, (unsigned)depth + 1);
            return (child & 0x7F) - 64;
        }
        node = child;
    }
    // No leaf within 24 bits: the bits are consumed all the same and the delta counts as 0, so the
    // parse goes on without an error here.
    AacSkipBits(br, 24);
    return 0;
}

// Returns nonzero when the tables must be rebuilt: no header is in force yet (state is not 2), or
// a field that shapes the bands or the limiter has changed. A change of ampRes, limiterGains,
// interpolFreq or smoothingMode alone takes effect without a rebuild, which would also reset the
// channels' histories.
int SbrParseHeader(SbrDecoder* d, AacBitReader* br, int pair) {
    SbrHeader old = d->header;
    SbrHeader& h = d->header;
    h.ampRes = (int)AacReadBit(br);
    h.startFreq = (int)AacReadBits(br, 4);
    h.stopFreq = (int)AacReadBits(br, 4);
    h.xoverBand = (int)AacReadBits(br, 3);
    AacSkipBits(br, 2);
    int extra1 = (int)AacReadBit(br), extra2 = (int)AacReadBit(br);
    // A mono header puts the mode back to 1 even after parametric stereo; ParseExtension raises it
    // to 3 again once it has parsed such data.
    d->channelMode = pair ? 2 : 1;
    if (extra1) {
        h.freqScale = (int)AacReadBits(br, 2);
        h.alterScale = (int)AacReadBit(br);
        h.noiseBands = (int)AacReadBits(br, 2);
    } else {
        // Absent optional fields fall back to these defaults rather than keep the previous
        // header's values, so this too can count as a change below.
        h.freqScale = 2, h.alterScale = 1, h.noiseBands = 2;
    }
    if (extra2) {
        h.limiterBands = (int)AacReadBits(br, 2);
        h.limiterGains = (int)AacReadBits(br, 2);
        h.interpolFreq = (int)AacReadBit(br);
        h.smoothingMode = (int)AacReadBit(br);
    } else {
        h.limiterBands = 2, h.limiterGains = 2, h.interpolFreq = 1, h.smoothingMode = 1;
    }
    return d->state != 2 || h.startFreq != old.startFreq || h.stopFreq != old.stopFreq ||
           h.xoverBand != old.xoverBand || h.freqScale != old.freqScale ||
           h.alterScale != old.alterScale || h.noiseBands != old.noiseBands ||
           h.limiterBands != old.limiterBands;
}

namespace {

// Enough bits for a pointer of 0..nEnv: 1 bit for one envelope, 2 for two or three, 3 for four or
// five. The field can hold more than nEnv (3 with two envelopes), so ParseGrid checks the value
// after reading it.
int PointerBits(int nEnv) {
    return nEnv >= 4 ? 3 : (nEnv >= 2 ? 2 : 1);
}

// Reads the envelope borders in time slots, 16 to a frame, and derives the noise-floor borders
// from them. On false the frame record is partly overwritten and must not be decoded as it stands.
bool ParseGrid(SbrDecoder* d, SbrFrameData* f, AacBitReader* br) {
    f->frameClass = (int)AacReadBits(br, 2);
    f->ampRes = d->header.ampRes;
    int absLead = 0, absTrail = 16, nRelLead = 0, nRelTrail = 0, ptr = 0;
    int relLead[4] = {0}, relTrail[4] = {0};
    switch (f->frameClass) {
        case SBR_FIXFIX: {
            int n = (int)AacReadBits(br, 2);
            if (n == 3) return false;
            f->nEnv = 1 << n;
            // A single envelope in this class uses the 1.5 dB steps whatever the header says, so
            // later code must take ampRes from the frame, not from the header.
            if (f->nEnv == 1) f->ampRes = 0;
            int res = (int)AacReadBit(br);
            for (int l = 0; l < f->nEnv; l++) f->r[l] = res;
            nRelLead = f->nEnv - 1;
            // Equal lengths: four envelopes give borders 0, 4, 8, 12, 16. Only the inner borders
            // need a length, as the last one is absTrail.
            for (int i = 0; i < nRelLead; i++) relLead[i] = 16 / f->nEnv;
            break;
        }
        case SBR_FIXVAR: {
            absTrail = (int)AacReadBits(br, 2) + 16;
            nRelTrail = (int)AacReadBits(br, 2);
            f->nEnv = nRelTrail + 1;
            for (int i = 0; i < nRelTrail; i++) relTrail[i] = 2 * (int)AacReadBits(br, 2) + 2;
            ptr = (int)AacReadBits(br, PointerBits(f->nEnv));
            // This class sends the resolution flags last envelope first; the other variable
            // classes send them in time order.
            for (int l = f->nEnv - 1; l >= 0; l--) f->r[l] = (int)AacReadBit(br);
            break;
        }
        case SBR_VARFIX: {
            absLead = (int)AacReadBits(br, 2);
            nRelLead = (int)AacReadBits(br, 2);
            f->nEnv = nRelLead + 1;
            for (int i = 0; i < nRelLead; i++) relLead[i] = 2 * (int)AacReadBits(br, 2) + 2;
            ptr = (int)AacReadBits(br, PointerBits(f->nEnv));
            for (int l = 0; l < f->nEnv; l++) f->r[l] = (int)AacReadBit(br);
            break;
        }
        default: {
            absLead = (int)AacReadBits(br, 2);
            absTrail = (int)AacReadBits(br, 2) + 16;
            nRelLead = (int)AacReadBits(br, 2);
            nRelTrail = (int)AacReadBits(br, 2);
            f->nEnv = nRelLead + nRelTrail + 1;
            // The two counts reach 3 each, which would make seven envelopes; more than five are
            // refused before any length is read.
            if (f->nEnv > 5) return false;
            for (int i = 0; i < nRelLead; i++) relLead[i] = 2 * (int)AacReadBits(br, 2) + 2;
            for (int i = 0; i < nRelTrail; i++) relTrail[i] = 2 * (int)AacReadBits(br, 2) + 2;
            ptr = (int)AacReadBits(br, PointerBits(f->nEnv));
            for (int l = 0; l < f->nEnv; l++) f->r[l] = (int)AacReadBit(br);
            break;
        }
    }
    int L = f->nEnv;
    if (ptr > L) return false;
    f->tE[0] = absLead;
    f->tE[L] = absTrail;
    for (int l = 1; l <= nRelLead; l++) f->tE[l] = f->tE[l - 1] + relLead[l - 1];
    // Trailing lengths run backwards from the end border. With absTrail 17 and relTrail {2, 4} the
    // borders become tE[3] = 17, tE[2] = 15, tE[1] = 11, and tE[0] stays at absLead.
    for (int l = L - 1; l > nRelLead; l--) f->tE[l] = f->tE[l + 1] - relTrail[L - 1 - l];
    // lA is an envelope index, or -1 for none. VARFIX counts the pointer from the front (2 gives
    // 1); the classes with a variable end count it from the back, so 1 gives L, the end border
    // itself.
    if (f->frameClass == SBR_FIXFIX)
        f->lA = -1;
    else if (f->frameClass == SBR_VARFIX)
        f->lA = ptr <= 1 ? -1 : ptr - 1;
    else
        f->lA = ptr == 0 ? -1 : L + 1 - ptr;
    f->nQ = L > 1 ? 2 : 1;
    f->tQ[0] = f->tE[0];
    f->tQ[f->nQ] = f->tE[L];
    // The inner noise border is always one of the envelope borders. As ptr is at most L here, mid
    // stays within 1..L-1; for example FIXVAR with L = 3 and ptr = 2 picks tE[2].
    if (f->nQ == 2) {
        int mid;
        if (f->frameClass == SBR_FIXFIX)
            mid = L / 2;
        else if (f->frameClass == SBR_VARFIX)
            mid = ptr == 0 ? 1 : (ptr == 1 ? L - 1 : ptr - 1);
        else
            mid = ptr <= 1 ? L - 1 : L + 1 - ptr;
        f->tQ[1] = f->tE[mid];
    }
    // The grid must describe increasing borders within the frame's limits.
    if (f->tE[0] < 0 || f->tE[0] > 3 || f->tE[L] < 16 || f->tE[L] > 19 || f->lA > L) return false;
    // Relative lengths can overrun the opposite border, for example three leading lengths of 8
    // against an end of 16. Such a grid is refused, so envelopes have a length of at least one
    // slot.
    for (int l = 0; l < L; l++)
        if (f->tE[l] >= f->tE[l + 1]) return false;
    for (int q = 0; q < f->nQ; q++)
        if (f->tQ[q] >= f->tQ[q + 1]) return false;
    return true;
}

// A flag of 1 means deltas against the previous envelope or floor in time, 0 deltas against the
// band below. The counts must already be set by ParseGrid.
void ParseDtdf(SbrFrameData* f, AacBitReader* br) {
    for (int l = 0; l < f->nEnv; l++) f->dfEnv[l] = (int)AacReadBit(br);
    for (int q = 0; q < f->nQ; q++) f->dfNoise[q] = (int)AacReadBit(br);
}

void ParseInvf(SbrDecoder* d, SbrFrameData* f, AacBitReader* br) {
    // The nQ of the tables counts noise bands, while the nQ of the frame counts noise floors in
    // time; the two are not interchangeable.
    for (int i = 0; i < d->tables.nQ; i++) f->invf[i] = (int)AacReadBits(br, 2);
}

// Stores deltas only, or a start value for the lowest band when coded over frequency;
// DecodeEnvelopes sums them up later. Tree and start width depend on the step size and on whether
// the channel carries balance values.
void ParseEnvelope(SbrDecoder* d, SbrFrameData* f, AacBitReader* br, bool balance) {
    const uint16_t *tTime, *tFreq;
    int startBits;
    if (f->ampRes) {
        tTime = balance ? kSbrTreeEnvBal30Time : kSbrTreeEnv30Time;
        tFreq = balance ? kSbrTreeEnvBal30Freq : kSbrTreeEnv30Freq;
        startBits = balance ? 5 : 6;
    } else {
        tTime = balance ? kSbrTreeEnvBal15Time : kSbrTreeEnv15Time;
        tFreq = balance ? kSbrTreeEnvBal15Freq : kSbrTreeEnv15Freq;
        startBits = balance ? 6 : 7;
    }
    // Balance values are coded at half resolution and doubled here. The scaling multiplies instead
    // of shifting because deltas can be negative.
    int shift = balance ? 1 : 0;
    for (int l = 0; l < f->nEnv; l++) {
        int n = f->r[l] ? d->tables.nHigh : d->tables.nLow;
        if (f->dfEnv[l]) {
            for (int k = 0; k < n; k++) f->env[l][k] = SbrHuffmanDecode(tTime, br) * (1 << shift);
        } else {
            f->env[l][0] = (int)AacReadBits(br, startBits) * (1 << shift);
            for (int k = 1; k < n; k++) f->env[l][k] = SbrHuffmanDecode(tFreq, br) * (1 << shift);
        }
    }
}

void ParseNoise(SbrDecoder* d, SbrFrameData* f, AacBitReader* br, bool balance) {
    const uint16_t* tTime = balance ? kSbrTreeNoiseBal30Time : kSbrTreeNoise30Time;
    // Noise floors coded over frequency share the 3 dB envelope trees, whatever the frame's
    // ampRes; only the time direction has trees of its own.
    const uint16_t* tFreq = balance ? kSbrTreeEnvBal30Freq : kSbrTreeEnv30Freq;
    int shift = balance ? 1 : 0;
    for (int q = 0; q < f->nQ; q++) {
        if (f->dfNoise[q]) {
            for (int k = 0; k < d->tables.nQ; k++)
                f->noise[q][k] = SbrHuffmanDecode(tTime, br) * (1 << shift);
        } else {
            f->noise[q][0] = (int)AacReadBits(br, 5) * (1 << shift);
            for (int k = 1; k < d->tables.nQ; k++)
                f->noise[q][k] = SbrHuffmanDecode(tFreq, br) * (1 << shift);
        }
    }
}

void ParseSinusoids(SbrDecoder* d, SbrFrameData* f, AacBitReader* br) {
    // Cleared first so that neither the last frame's flags nor those of bands above nHigh survive
    // when the stream sends none.
    memset(f->addHarmonic, 0, sizeof(f->addHarmonic));
    if (AacReadBit(br))
        for (int i = 0; i < d->tables.nHigh; i++) f->addHarmonic[i] = (uint8_t)AacReadBit(br);
}

// psState: parametric stereo data may be parsed (a single channel element).
// Without it (a channel pair) a parametric stereo extension leaves its
// bits unread, so the payload fails its length check.
void ParseExtension(SbrDecoder* d, AacBitReader* br, bool psState) {
    if (!AacReadBit(br)) return;
    int size = (int)AacReadBits(br, 4);
    // The size is in bytes, and 15 is an escape: a further byte extends the range to 15..270.
    if (size == 15) size += (int)AacReadBits(br, 8);
    int64_t left = 8 * (int64_t)size;
    // Fewer than eight remaining bits are padding and hold no further extension.
    while (left > 7) {
        int id = (int)AacReadBits(br, 2);
        left -= 2;
        // An unknown extension, or a second parametric stereo block in the same element, ends the
        // loop; the rest is skipped below so that the payload length still adds up.
        if (id != 2 || d->psParsedThisElement) break;
        if (!psState || !d->ps) return;
        int used = PsParseData(d->ps, br, (int)left);
        d->psParsedThisElement = 1;
        d->psFound = 1;
        // Data that ran past its declared size leaves the channel mode as it was, and nothing more
        // is skipped.
        if (used > left) return;
        left -= used;
        d->channelMode = 3;
    }
    if (left > 0) AacSkipBits(br, (unsigned)left);
}

}  // namespace

int SbrParseSingleChannel(SbrDecoder* d, SbrFrameData* f, AacBitReader* br) {
    f->coupling = 0;
    // Optional reserved bits, skipped to reach the grid.
    if (AacReadBit(br)) AacSkipBits(br, 4);
    if (!ParseGrid(d, f, br)) return 0;
    ParseDtdf(f, br);
    ParseInvf(d, f, br);
    ParseEnvelope(d, f, br, false);
    ParseNoise(d, f, br, false);
    ParseSinusoids(d, f, br);
    ParseExtension(d, br, true);
    return 1;
}

int SbrParseChannelPair(SbrDecoder* d, SbrFrameData* f0, SbrFrameData* f1, AacBitReader* br) {
    if (AacReadBit(br)) AacSkipBits(br, 8);
    // The header in force came from a single channel, so it does not fit a pair. State 1 leaves
    // plain upsampling and makes SbrParseHeader ask for new tables at the next header.
    if (d->channelMode != 2) {
        d->state = 1;
        return 0;
    }
    int coupling = (int)AacReadBit(br);
    // 1 marks the channel that carries the common level, 2 the one that carries the balance, 0
    // independent channels. Dequantisation and concealment choose their path by these values.
    f0->coupling = coupling ? 1 : 0;
    f1->coupling = coupling ? 2 : 0;
    if (!ParseGrid(d, f0, br)) return 0;
    // Coupled channels share one grid and one step size, which lets DequantiseCoupled pair their
    // values index by index. The delta directions are still sent for each channel.
    if (coupling) {
        f1->frameClass = f0->frameClass;
        f1->nEnv = f0->nEnv;
        f1->lA = f0->lA;
        f1->nQ = f0->nQ;
        f1->ampRes = f0->ampRes;
        memcpy(f1->tE, f0->tE, sizeof(f0->tE));
        memcpy(f1->r, f0->r, sizeof(f0->r));
        memcpy(f1->tQ, f0->tQ, sizeof(f0->tQ));
    } else if (!ParseGrid(d, f1, br)) {
        return 0;
    }
    ParseDtdf(f0, br);
    ParseDtdf(f1, br);
    ParseInvf(d, f0, br);
    if (coupling)
        memcpy(f1->invf, f0->invf, sizeof(f0->invf));
    else
        ParseInvf(d, f1, br);
    // The stream order differs: coupled data comes channel by channel, independent data as both
    // envelopes and then both noise floors.
    if (coupling) {
        ParseEnvelope(d, f0, br, false);
        ParseNoise(d, f0, br, false);
        ParseEnvelope(d, f1, br, true);
        ParseNoise(d, f1, br, true);
    } else {
        ParseEnvelope(d, f0, br, false);
        ParseEnvelope(d, f1, br, false);
        ParseNoise(d, f0, br, false);
        ParseNoise(d, f1, br, false);
    }
    ParseSinusoids(d, f0, br);
    ParseSinusoids(d, f1, br);
    ParseExtension(d, br, false);
    return 1;
}

// Reads the 10-bit checksum and compares it with one computed over the bits that follow. The
// caller passes the payload size less 14 bits, for the 4-bit type and the checksum itself: 146 for
// 20 bytes.
int SbrCheckCrc(AacBitReader* br, int bits) {
    int crc = (int)AacReadBits(br, 10);
    int64_t avail = AacBitsLeft(br);
    if (avail <= 0) return 0;
    if (bits > avail) bits = (int)avail;
    // The sum runs on a copy, so the real reader stays at the first covered bit and parsing can
    // start there.
    AacBitReader copy = *br;
    unsigned reg = 0;
    for (int i = 0; i < bits; i++) {
        unsigned bit = AacReadBit(&copy);
        unsigned top = (reg >> 9) & 1;
        reg = (reg << 1) & 0x3FF;
        if (top ^ bit) reg ^= 0x233;  // x^10 + x^9 + x^5 + x^4 + x + 1, less x^10
    }
    return (int)reg == crc;
}

namespace {

// Delta decoding of the envelopes into integers, P the last envelope at high
// resolution; `firstOffset` is added to every decoded value of the first
// envelope (the first-border stretch). Returns false when a value leaves the
// allowed range.
bool DecodeEnvelopes(SbrDecoder* d, SbrFrameData* f, SbrPrevFrame* p, int firstOffset = 0) {
    const SbrFreqTables& t = d->tables;
    // c low-resolution bands match one high band each, the others two. With nHigh = 5 and nLow =
    // 3, c is 1: low band 0 is high band 0, band 1 covers 1 and 2, band 2 covers 3 and 4.
    int c = 2 * t.nLow - t.nHigh;
    // One limit for energies and balance values: balance values are read
    // doubled, and their whole range (twice the centre) lies below it.
    int maxV = f->ampRes ? 35 : 70;
    bool ok = f->nEnv > 0;
    for (int l = 0; l < f->nEnv; l++) {
        int n = f->r[l] ? t.nHigh : t.nLow;
        int* e = f->env[l];
        if (f->dfEnv[l] == 0) {
            for (int k = 1; k < n; k++) e[k] += e[k - 1];
        } else {
            for (int k = 0; k < n; k++) {
                int idx = f->r[l] ? k : (k < c ? k : 2 * k - c);
                e[k] += p->env[idx];
            }
        }
        if (l == 0 && firstOffset)
            for (int k = 0; k < n; k++) e[k] += firstOffset;
        for (int k = 0; k < n; k++) {
            // A negative sum is clamped and accepted, while one above the limit fails the frame.
            // The loop still runs on and changes the record, so the caller must restore it after a
            // failure.
            if (e[k] < 0) e[k] = 0;
            if (e[k] > maxV) ok = false;
        }
        // The record is updated after each envelope, not once a frame, because the next envelope's
        // time deltas refer to it. Low-resolution values are spread over their high bands so that
        // either resolution can follow.
        for (int k = 0; k < n; k++) {
            if (f->r[l]) {
                p->env[k] = e[k];
            } else if (k < c) {
                p->env[k] = e[k];
            } else {
                p->env[2 * k - c] = e[k];
                if (2 * k - c + 1 < t.nHigh) p->env[2 * k - c + 1] = e[k];
            }
        }
    }
    return ok;
}

void DecodeNoise(SbrDecoder* d, SbrFrameData* f, SbrPrevFrame* p) {
    int nq = d->tables.nQ;
    for (int q = 0; q < f->nQ; q++) {
        int* v = f->noise[q];
        // The second floor of a frame continues from the first one, already decoded and clamped;
        // only the first looks back to the previous frame.
        const int* before = q == 0 ? p->noise : f->noise[q - 1];
        for (int k = 0; k < nq; k++) {
            if (f->dfNoise[q])
                v[k] += before[k];
            else if (k > 0)
                v[k] += v[k - 1];
        }
        // Clamping waits until the whole floor is summed, so 34, +3, -4 gives 34, 37, 33 and then
        // 34, 35, 33. Out-of-range noise never fails a frame.
        for (int k = 0; k < nq; k++) v[k] = v[k] < 0 ? 0 : (v[k] > 35 ? 35 : v[k]);
    }
    memcpy(p->noise, f->noise[f->nQ - 1], sizeof(p->noise));
}

// The centre of a balance envelope: equal energies in both channels.
int BalanceCentre(int ampRes) {
    return ampRes ? 12 : 24;
}

// P's last envelope brought into the form F codes against (energies, or
// balance values for a balance channel); O is the other channel's record.
void ConvertPrevious(SbrDecoder* d, const SbrFrameData* f, SbrPrevFrame* p, const SbrPrevFrame* o) {
    if (f->coupling == p->coupling) return;
    int n = d->tables.nHigh;
    for (int k = 0; k < n; k++) {
        int w = o ? o->env[k] : p->env[k];
        // A balance record takes over the other channel's energies. Energies that must become
        // balance values start at the centre, and independent energies that become a common level
        // are averaged with the other channel's.
        if (p->coupling == 2)
            p->env[k] = w;
        else if (f->coupling == 2)
            p->env[k] = BalanceCentre(f->ampRes);
        else if (f->coupling == 1)
            p->env[k] = (p->env[k] + w) >> 1;
    }
    p->coupling = f->coupling;
}

// Delta decoding of one channel's envelopes with the concealment rules; O
// is the other channel's record of a pair (or none).
void DecodeEnvelope(SbrDecoder* d, SbrFrameData* f, SbrPrevFrame* p, const SbrPrevFrame* o) {
    int adjust = d->prevErrorFlag;
    // An end border of 18 last time means this frame must start at slot 2. After a concealed frame
    // the test is skipped, since the adjustment is made anyway.
    if (!adjust && !d->errorFlag && f->tE[0] != p->endBorder - 16) {
        // The first envelope does not meet the last frame's end: a time delta
        // cannot be decoded; a frequency-coded one is stretched back to it.
        if (f->dfEnv[0]) {
            d->errorFlag = 1;
        } else {
            adjust = 1;
            d->prevErrorFlag = 1;
        }
    }
    if (!d->errorFlag) {
        int offset = 0;
        if (adjust) {
            int start = p->endBorder - 16;
            int oldLen = f->tE[1] - f->tE[0], newLen = oldLen;
            // Stretched only if at least one slot remains before the envelope's end. The noise
            // border moves along so that both grids keep the same start.
            if (f->tE[1] - start >= 1) {
                newLen = f->tE[1] - start;
                f->tE[0] = f->tQ[0] = start;
            }
            // The stretched envelope keeps the energy it had over its
            // coded length: log2 of the length ratio (Q12) in the
            // envelope's steps, 3 dB (one per doubling) or 1.5 dB (two).
            int h = SbrLog2Diff(newLen, oldLen);
            offset = AacSat16(h >> (11 + f->ampRes));
            // A balance is a ratio between channels, so the envelope's length does not alter it.
            if (f->coupling == 2) offset = 0;
            ConvertPrevious(d, f, p, o);
        }
        // DecodeEnvelopes overwrites the record even when it fails; the copy lets concealment
        // start from the last good values. It is taken after the conversion, so they are already
        // in this frame's form.
        SbrPrevFrame saved = *p;
        if (DecodeEnvelopes(d, f, p, offset)) return;
        *p = saved;
        d->errorFlag = 1;
    }
    // Concealment rewrites the frame as time deltas, and the same decoder applies them, so the
    // record fades too and a run of lost frames keeps fading.
    SbrConcealFrame(d, f, p);
    DecodeEnvelopes(d, f, p);
}

// 2^(v / a) with a = 1 or 2, v an integer.
SbrFlt Pow2Frac(int v, int ampRes) {
    return ampRes ? SbrFltFromInt(1, v) : SbrFltPow2Half(v);
}

// Energies are 64 * 2^(v / a), the 64 entering as 6 steps of 3 dB or 12 of 1.5 dB. The value 2
// with ampRes 1 and the value 4 with ampRes 0 both give 256.
void DequantiseSingle(SbrDecoder* d, SbrFrameData* f) {
    const SbrFreqTables& t = d->tables;
    for (int l = 0; l < f->nEnv; l++) {
        int n = f->r[l] ? t.nHigh : t.nLow;
        for (int k = 0; k < n; k++)
            f->eOrig[l][k] = Pow2Frac(f->env[l][k] + (f->ampRes ? 6 : 12), f->ampRes);
    }
    // A larger noise value means a lower floor: 6 gives 1, and the clamped range 0..35 spans 2^6
    // down to 2^-29.
    for (int q = 0; q < f->nQ; q++)
        for (int k = 0; k < t.nQ; k++) f->qOrig[q][k] = SbrFltFromInt(1, 6 - f->noise[q][k]);
}

void DequantiseCoupled(SbrDecoder* d, SbrFrameData* f0, SbrFrameData* f1) {
    const SbrFreqTables& t = d->tables;
    int a = f0->ampRes;
    int pan = a ? 12 : 24;
    SbrFlt one = SbrFltFromInt(1);
    for (int l = 0; l < f0->nEnv; l++) {
        int n = f0->r[l] ? t.nHigh : t.nLow;
        for (int k = 0; k < n; k++) {
            // 64 * 2^(E0 / a + 1) split by the balance 2^((pan - E1) / a).
            SbrFlt level = Pow2Frac(f0->env[l][k] + (a ? 7 : 14), a);
            SbrFlt rl = Pow2Frac(pan - f1->env[l][k], a);
            SbrFlt rr = Pow2Frac(f1->env[l][k] - pan, a);
            // The two shares add up to level, apart from rounding. With a = 1, E0 = 2 and E1 = 14,
            // level is 512, rl 1/4 and rr 4, so the channels get about 409.6 and 102.4; at the
            // centre both get half.
            f0->eOrig[l][k] = SbrFltDiv(level, SbrFltAdd(one, rl));
            f1->eOrig[l][k] = SbrFltDiv(level, SbrFltAdd(one, rr));
        }
    }
    for (int q = 0; q < f0->nQ; q++)
        for (int k = 0; k < t.nQ; k++) {
            // Noise uses whole powers of two and the centre 12 whatever the ampRes, with the 7
            // again standing for twice the single-channel scale.
            SbrFlt level = SbrFltFromInt(1, 7 - f0->noise[q][k]);
            SbrFlt rl = SbrFltFromInt(1, 12 - f1->noise[q][k]);
            SbrFlt rr = SbrFltFromInt(1, f1->noise[q][k] - 12);
            f0->qOrig[q][k] = SbrFltDiv(level, SbrFltAdd(one, rl));
            f1->qOrig[q][k] = SbrFltDiv(level, SbrFltAdd(one, rr));
        }
}

}  // namespace

void SbrConcealFrame(SbrDecoder* d, SbrFrameData* f, const SbrPrevFrame* p) {
    const SbrFreqTables& t = d->tables;
    // The replacement envelope starts where the last frame ended, so no slots are left uncovered
    // or covered twice.
    int start = p->endBorder - 16;
    f->frameClass = SBR_FIXFIX;
    f->nEnv = 1;
    f->tE[0] = start;
    f->tE[1] = 16;
    // High resolution matches the record, which holds one value per high band. Step size and
    // coupling below also come from the record, because its values are in those units.
    f->r[0] = 1;
    f->lA = -1;
    f->ampRes = p->ampRes;
    f->coupling = p->coupling;
    f->dfEnv[0] = 1;
    memcpy(f->invf, p->invf, sizeof(f->invf));
    // The envelope fades by one step a frame, balance towards the centre.
    int s = p->ampRes ? 1 : 2;
    int threshold = f->coupling == 2 ? BalanceCentre(p->ampRes) : 0;
    // Values above the threshold step down, the others up. At 1.5 dB steps a balance of 28 goes to
    // 26 and one of 20 to 22.
    for (int k = 0; k < t.nHigh; k++) f->env[0][k] = p->env[k] > threshold ? -s : s;
    // The noise floor: unchanged from the last one decoded.
    f->nQ = 1;
    f->tQ[0] = start;
    f->tQ[1] = 16;
    f->dfNoise[0] = 1;
    // Zero deltas in the time direction make DecodeNoise reproduce the recorded floor.
    for (int k = 0; k < t.nQ; k++) f->noise[0][k] = 0;
    memset(f->addHarmonic, 0, sizeof(f->addHarmonic));
}

void SbrDequantise(SbrDecoder* d, SbrFrameData* f0, SbrPrevFrame* p0, SbrFrameData* f1,
                   SbrPrevFrame* p1) {
    // Envelopes go before noise, because concealment inside DecodeEnvelope also replaces the
    // frame's noise data.
    DecodeEnvelope(d, f0, p0, p1);
    DecodeNoise(d, f0, p0);
    if (f1) {
        // If channel 0 has already failed, the raised flag makes channel 1 conceal as well, and
        // nothing needs redoing.
        int before = d->errorFlag;
        DecodeEnvelope(d, f1, p1, p0);
        DecodeNoise(d, f1, p1);
        if (!before && d->errorFlag) {
            // Channel 1 could not be decoded: channel 0 continues from what it
            // has just decoded, so that both channels conceal alike (its
            // noise floor stays as decoded).
            int nq[8];
            // The last floor is saved because concealment cuts the frame to one floor and fills it
            // with deltas. DecodeNoise is not run again for channel 0, so the absolute values are
            // put back by hand.
            memcpy(nq, f0->noise[f0->nQ - 1], sizeof(nq));
            DecodeEnvelope(d, f0, p0, p1);
            memcpy(f0->noise[0], nq, sizeof(nq));
        }
    }
    // Tested only after decoding, since concealment replaces a frame's coupling with the recorded
    // one.
    if (f1 && f0->coupling == 1 && f1->coupling == 2)
        DequantiseCoupled(d, f0, f1);
    else {
        DequantiseSingle(d, f0);
        if (f1) DequantiseSingle(d, f1);
    }
}
