/*
 * Turns QMF energies, or random draws, into SBR payload bits for AAC, optionally with parametric
 * stereo. frame() runs the whole path: it settles the header and coupling, makeGrid() picks the
 * time borders, estimate() gives the integers, codeEnvelope() and codeNoise() pack them, and the
 * pieces are then joined in bitstream order. The object mirrors the decoder's memory (prevEnv,
 * prevNoise, prevEnd, psMem), because time-direction codes are differences against it. Frames must
 * therefore be made one by one in stream order, with afterGap set where that history cannot be
 * used.
 */
#include "tools/sbr-writer/SbrPayloadWriter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

#include "codecs/aac/SbrTables.h"

namespace {

// The code word sits in the low len bits, ready for BitWriter::put.
struct Code {
    uint32_t code;
    int len;
};
using Book = std::map<int, Code>;

// Turns a decoding tree into an encoding table by visiting its leaves. The high byte of a node is
// the child for bit 0, the low byte the one for bit 1. A child with 0x80 set is a leaf whose value
// is stored with an offset of 64, so 0xC1 means 0x41 - 64 = 1; otherwise it is the index of the
// next node.
void Walk(const uint16_t* tree, int node, uint32_t code, int len, Book* out) {
    for (int bit = 0; bit < 2; bit++) {
        int child = bit ? (tree[node] & 0xFF) : (tree[node] >> 8);
        uint32_t c = (code << 1) | (uint32_t)bit;
        if (child & 0x80)
            (*out)[(child & 0x7F) - 64] = {c, len + 1};
        else
            Walk(tree, child, c, len + 1, out);
    }
}

// Books are built on first use and cached by the tree's address, so a tree must stay in place and
// unchanged. References into a std::map survive later insertions, which lets callers hold the
// result.
const Book& BookOf(const uint16_t* tree) {
    static std::map<const uint16_t*, Book> books;
    Book& b = books[tree];
    if (b.empty()) Walk(tree, 0, 0, 0, &b);
    return b;
}

// A value without a code costs 1000 bits instead of failing. A sum below 1000 therefore proves
// that each difference in it can be coded, which the callers test before they choose a direction.
int CodeLen(const uint16_t* tree, int v) {
    const Book& b = BookOf(tree);
    auto it = b.find(v);
    return it == b.end() ? 1000 : it->second.len;
}

// The value must be in the book: at() throws for one that is not, so the direction has to be
// checked with CodeLen first.
void PutCode(BitWriter* w, const uint16_t* tree, int v) {
    const Code& c = BookOf(tree).at(v);
    w->put(c.code, c.len);
}

}  // namespace

// head holds the header fields in transmission order, with the reserved and "extra" bits left out.
// The last four, 2, 2, 1 and 0, are the limiter bands, limiter gains, interpolation and smoothing
// fields.
SbrPayloadWriter::SbrPayloadWriter(const SbrWriterConfig& c) : cfg(c), rng(c.seed) {
    int h[11] = {
        1, c.startFreq, c.stopFreq, c.xoverBand, c.freqScale, c.alterScale, c.noiseBands, 2,
        2, 1,           0};
    std::copy(h, h + 11, head);
    derive();
}

// Rebuilds the band tables t from head. Call it after a change to head, since the coding methods
// take their band counts from t. SBR runs at twice the core rate, hence the factor.
bool SbrPayloadWriter::derive() {
    SbrBandHeader b{2 * cfg.coreRate, head[1], head[2], head[3], head[4], head[5], head[6]};
    return SbrDeriveTables(&b, &t) == 0;
}

// The widths add up to 27 bits. Both extra flags are set, so the fields they announce must follow
// in full.
void SbrPayloadWriter::writeHeader(BitWriter* w) {
    w->put((uint32_t)head[0], 1);
    w->put((uint32_t)head[1], 4);
    w->put((uint32_t)head[2], 4);
    w->put((uint32_t)head[3], 3);
    // Reserved bits.
    w->put(0, 2);
    w->put(1, 1);  // header extra 1
    w->put(1, 1);  // header extra 2
    w->put((uint32_t)head[4], 2);
    w->put((uint32_t)head[5], 1);
    w->put((uint32_t)head[6], 2);
    w->put((uint32_t)head[7], 2);
    w->put((uint32_t)head[8], 2);
    w->put((uint32_t)head[9], 1);
    w->put((uint32_t)head[10], 1);
}

// Chooses the envelope borders of one channel in time slots, 16 to a frame. The grid has to start
// where the channel's last one ended: with prevEnd at 18, lead is 2 and this frame begins at slot
// 2. Random mode draws until the borders come out strictly increasing; fixed mode takes its first
// result.
SbrPayloadWriter::Grid SbrPayloadWriter::makeGrid(int ch) {
    Grid g{};
    for (int attempt = 0;; attempt++) {
        g = Grid{};
        int lead = prevEnd[ch] - 16;
        if (!cfg.random && (lead > 0 || overhangNow)) {
            // One envelope from where the last frame ended (VARFIX), or
            // to past this frame's end (FIXVAR).
            g.cls = lead > 0 ? 2 : 1;
            g.nEnv = 1;
            g.absLead = lead > 0 ? lead : 0;
            g.absTrail = lead > 0 ? 16 : 16 + cfg.overhang;
            // High frequency resolution.
            g.r[0] = 1;
            g.ptr = 0;
            g.tE[0] = g.absLead;
            g.tE[1] = g.absTrail;
            g.lA = -1;
            g.nQ = 1;
            g.tQ[0] = g.tE[0];
            g.tQ[1] = g.tE[1];
            // The header's amplitude resolution holds here even for one envelope; only a FIXFIX
            // grid with a single envelope overrides it.
            g.ampRes = head[0];
            return g;
        }
        if (!cfg.random) {
            g.cls = 0;
            g.nEnv = nextEnvelopes;
        } else {
            // Classes 2 and 3 are the ones that transmit a start border, so a frame with a lead
            // must use one of them.
            g.cls = lead > 0 ? rnd(2, 3) : rnd(0, 3);
            if (lead > 0 && g.cls < 2) g.cls = 2;
        }
        g.absLead = 0;
        g.absTrail = 16;
        if (g.cls == 0) {
            if (cfg.random) g.nEnv = 1 << rnd(0, 2);
            g.nRelLead = g.nEnv - 1;
            // Equal spacing: four envelopes give the inner borders 4, 8 and 12 between 0 and 16.
            for (int i = 0; i < g.nRelLead; i++) g.relLead[i] = 16 / g.nEnv;
            int res = cfg.random ? rnd(0, 1) : 1;
            // FIXFIX sends one resolution bit for the whole frame, so the envelopes must agree.
            for (int l = 0; l < g.nEnv; l++) g.r[l] = res;
        } else {
            if (g.cls >= 2) g.absLead = lead;
            // The offsets past slot 16 stop at 3 because they are sent in two bits.
            if (g.cls != 2) g.absTrail = 16 + rnd(0, 3);
            g.nRelLead = g.cls >= 2 ? rnd(0, 3) : 0;
            g.nRelTrail = (g.cls & 1) ? rnd(0, 3) : 0;
            // Keeps the grid to five envelopes, the most a VARVAR frame may have.
            if (g.nRelLead + g.nRelTrail > 4) continue;
            // Steps of 2, 4, 6 or 8 slots, the values that fit two bits as (step - 2) / 2.
            for (int i = 0; i < g.nRelLead; i++) g.relLead[i] = 2 * rnd(0, 3) + 2;
            for (int i = 0; i < g.nRelTrail; i++) g.relTrail[i] = 2 * rnd(0, 3) + 2;
            g.nEnv = g.nRelLead + g.nRelTrail + 1;
            for (int l = 0; l < g.nEnv; l++) g.r[l] = rnd(0, 1);
            // The pointer may equal nEnv, so it has nEnv + 1 possible values; writeGrid sizes its
            // field for that.
            g.ptr = rnd(0, g.nEnv);
        }
        int L = g.nEnv;
        g.tE[0] = g.absLead;
        g.tE[L] = g.absTrail;
        // Leading borders add up from the start and trailing ones are taken back from the end.
        // With an end at 18 and relTrail 4, 2, the last inner border is 14 and the one before it
        // 12.
        for (int l = 1; l <= g.nRelLead; l++) g.tE[l] = g.tE[l - 1] + g.relLead[l - 1];
        for (int l = L - 1; l > g.nRelLead; l--) g.tE[l] = g.tE[l + 1] - g.relTrail[L - 1 - l];
        bool ok = true;
        // The two runs can meet or cross, which would leave an empty or negative envelope; such a
        // draw is thrown away.
        for (int l = 0; l < L; l++) ok &= g.tE[l] < g.tE[l + 1];
        if (!ok) continue;
        // The envelope the pointer marks, or -1 for none. VARFIX counts from the front and the
        // other variable classes from the back: with L = 4 and ptr = 3, the results are both 2,
        // while ptr = 2 gives 1 and 3.
        if (g.cls == 0)
            g.lA = -1;
        else if (g.cls == 2)
            g.lA = g.ptr <= 1 ? -1 : g.ptr - 1;
        else
            g.lA = g.ptr == 0 ? -1 : L + 1 - g.ptr;
        // A frame of several envelopes carries two noise floors, split at an envelope border
        // chosen from the pointer. mid stays within 1 to L - 1, so both parts have some length.
        g.nQ = L > 1 ? 2 : 1;
        g.tQ[0] = g.tE[0];
        g.tQ[g.nQ] = g.tE[L];
        if (g.nQ == 2) {
            int mid = g.cls == 0   ? L / 2
                      : g.cls == 2 ? (g.ptr == 0 ? 1 : (g.ptr == 1 ? L - 1 : g.ptr - 1))
                                   : (g.ptr <= 1 ? L - 1 : L + 1 - g.ptr);
            g.tQ[1] = g.tE[mid];
            if (g.tQ[1] <= g.tQ[0] || g.tQ[1] >= g.tQ[2]) continue;
        }
        // A FIXFIX frame with one envelope uses the 1.5 dB step whatever the header says, so the
        // values and code books must follow this field and not head[0].
        g.ampRes = (g.cls == 0 && L == 1) ? 0 : head[0];
        (void)attempt;
        return g;
    }
}

// Writes the fields in the order the decoder reads them for the class; the values must be within
// the ranges makeGrid draws, as they are not checked here.
void SbrPayloadWriter::writeGrid(BitWriter* w, const Grid& g) {
    w->put((uint32_t)g.cls, 2);
    // Enough bits for 0 to nEnv: one for a single envelope, two for 2 or 3, three for 4 or 5.
    int ptrBits = g.nEnv >= 4 ? 3 : (g.nEnv >= 2 ? 2 : 1);
    switch (g.cls) {
        case 0:
            // The count goes out as its base-2 logarithm: 1, 2 and 4 become 0, 1 and 2.
            w->put(g.nEnv == 1 ? 0 : (g.nEnv == 2 ? 1 : 2), 2);
            w->put((uint32_t)g.r[0], 1);
            break;
        case 1:
            w->put((uint32_t)(g.absTrail - 16), 2);
            w->put((uint32_t)g.nRelTrail, 2);
            for (int i = 0; i < g.nRelTrail; i++) w->put((uint32_t)(g.relTrail[i] - 2) / 2, 2);
            w->put((uint32_t)g.ptr, ptrBits);
            // FIXVAR describes the frame from its end, so its resolution flags run from the last
            // envelope to the first.
            for (int l = g.nEnv - 1; l >= 0; l--) w->put((uint32_t)g.r[l], 1);
            break;
        case 2:
            w->put((uint32_t)g.absLead, 2);
            w->put((uint32_t)g.nRelLead, 2);
            for (int i = 0; i < g.nRelLead; i++) w->put((uint32_t)(g.relLead[i] - 2) / 2, 2);
            w->put((uint32_t)g.ptr, ptrBits);
            for (int l = 0; l < g.nEnv; l++) w->put((uint32_t)g.r[l], 1);
            break;
        default:
            w->put((uint32_t)g.absLead, 2);
            w->put((uint32_t)(g.absTrail - 16), 2);
            w->put((uint32_t)g.nRelLead, 2);
            w->put((uint32_t)g.nRelTrail, 2);
            for (int i = 0; i < g.nRelLead; i++) w->put((uint32_t)(g.relLead[i] - 2) / 2, 2);
            for (int i = 0; i < g.nRelTrail; i++) w->put((uint32_t)(g.relTrail[i] - 2) / 2, 2);
            w->put((uint32_t)g.ptr, ptrBits);
            for (int l = 0; l < g.nEnv; l++) w->put((uint32_t)g.r[l], 1);
            break;
    }
}

// Envelope values (already the integers the decoder must reach) coded per
// envelope in the cheaper direction, tracking the decoder's history.
void SbrPayloadWriter::codeEnvelope(BitWriter* w, int ch, const Grid& g,
                                    const std::vector<std::vector<int>>& env, bool balance,
                                    std::vector<int>* df) {
    const uint16_t *tTime, *tFreq;
    int startBits;
    // The 3 dB step halves the range of values, so the raw first value needs one bit less than at
    // 1.5 dB. Balance values have a smaller range and save another bit.
    if (g.ampRes) {
        tTime = balance ? kSbrTreeEnvBal30Time : kSbrTreeEnv30Time;
        tFreq = balance ? kSbrTreeEnvBal30Freq : kSbrTreeEnv30Freq;
        startBits = balance ? 5 : 6;
    } else {
        tTime = balance ? kSbrTreeEnvBal15Time : kSbrTreeEnv15Time;
        tFreq = balance ? kSbrTreeEnvBal15Freq : kSbrTreeEnv15Freq;
        startBits = balance ? 6 : 7;
    }
    // Maps low-resolution bands to high ones: low band k starts at high band k below c and at 2k -
    // c from there on. With 5 high and 3 low bands c is 1, and the low bands start at high bands
    // 0, 1 and 3.
    int c = 2 * t.nLow - t.nHigh;
    BitWriter body;
    df->assign(g.nEnv, 0);
    std::vector<BitWriter> parts(g.nEnv);
    for (int l = 0; l < g.nEnv; l++) {
        int n = g.r[l] ? t.nHigh : t.nLow;
        const std::vector<int>& e = env[l];
        // Prices both directions before writing anything. Frequency coding pays for a raw first
        // value; time coding has only differences, taken from the history at high-resolution
        // positions.
        int fb = startBits, tb = 0;
        for (int k = 1; k < n; k++) fb += CodeLen(tFreq, e[k] - e[k - 1]);
        for (int k = 0; k < n; k++) {
            int idx = g.r[l] ? k : (k < c ? k : 2 * k - c);
            tb += CodeLen(tTime, e[k] - prevEnv[ch][idx]);
        }
        // Random mode turns down a cheaper time coding about one time in four, and the next line
        // takes it at times even when it costs more, so both paths get exercised.
        bool useTime = !forceFreq[ch] && tb < fb && (!cfg.random || rnd(0, 3) != 0);
        if (cfg.random && !forceFreq[ch] && tb < 1000 && rnd(0, 2) == 0) useTime = true;
        (*df)[l] = useTime;
        BitWriter& p = parts[l];
        if (useTime) {
            for (int k = 0; k < n; k++) {
                int idx = g.r[l] ? k : (k < c ? k : 2 * k - c);
                PutCode(&p, tTime, e[k] - prevEnv[ch][idx]);
            }
        } else {
            p.put((uint32_t)e[0], startBits);
            for (int k = 1; k < n; k++) PutCode(&p, tFreq, e[k] - e[k - 1]);
        }
        // The history is kept at high resolution, whatever the envelope's own. A low band is
        // copied to the high bands it covers, so a later envelope of either resolution finds its
        // reference.
        for (int k = 0; k < n; k++) {
            if (g.r[l] || k < c) {
                prevEnv[ch][k] = e[k];
            } else {
                prevEnv[ch][2 * k - c] = e[k];
                if (2 * k - c + 1 < t.nHigh) prevEnv[ch][2 * k - c + 1] = e[k];
            }
        }
        // Only the first envelope has to do without history; the next can refer to the one just
        // coded.
        forceFreq[ch] = false;
    }
    for (auto& p : parts) w->append(p);
}

// Works like codeEnvelope, but noise has a single band layout, so no mapping is needed. The
// frequency direction borrows the 3 dB envelope books. forceFreqNoise comes in by value since
// codeEnvelope has already cleared the channel's own flag by then.
void SbrPayloadWriter::codeNoise(BitWriter* w, int ch, const Grid& g,
                                 const std::vector<std::vector<int>>& noise, bool balance,
                                 std::vector<int>* df, bool forceFreqNoise) {
    const uint16_t* tTime = balance ? kSbrTreeNoiseBal30Time : kSbrTreeNoise30Time;
    const uint16_t* tFreq = balance ? kSbrTreeEnvBal30Freq : kSbrTreeEnv30Freq;
    df->assign(g.nQ, 0);
    for (int q = 0; q < g.nQ; q++) {
        const std::vector<int>& v = noise[q];
        int fb = 5, tb = 0;
        for (int k = 1; k < t.nQ; k++) fb += CodeLen(tFreq, v[k] - v[k - 1]);
        for (int k = 0; k < t.nQ; k++) tb += CodeLen(tTime, v[k] - prevNoise[ch][k]);
        bool useTime = !forceFreqNoise && tb < fb;
        if (cfg.random && !forceFreqNoise && tb < 1000) useTime = rnd(0, 1);
        (*df)[q] = useTime;
        if (useTime)
            for (int k = 0; k < t.nQ; k++) PutCode(w, tTime, v[k] - prevNoise[ch][k]);
        else {
            w->put((uint32_t)v[0], 5);
            for (int k = 1; k < t.nQ; k++) PutCode(w, tFreq, v[k] - v[k - 1]);
        }
        for (int k = 0; k < t.nQ; k++) prevNoise[ch][k] = v[k];
        forceFreqNoise = false;
    }
}

namespace {

// The floor keeps silence finite, at about -100, which the callers then clamp into range.
double Log2(double v) {
    return std::log2(std::max(v, 1e-30));
}

int Clamp(int v, int lo, int hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

}  // namespace

// Envelope and noise integers for one channel (coupled: channel 0 gives the
// level, channel 1 the balance, both from the two channels' energies).
void SbrPayloadWriter::estimate(const QmfFrame& q, int ch, const Grid& g, bool coupled,
                                std::vector<std::vector<int>>* env,
                                std::vector<std::vector<int>>* noise, int* invf) {
    // Steps per doubling of energy: one at 3 dB, two at 1.5 dB. The balance centre is pan / 2, so
    // equal channels give 6 or 12.
    int a = g.ampRes ? 1 : 2;
    int pan = g.ampRes ? 12 : 24;
    int maxV = g.ampRes ? 35 : 70;
    env->assign(g.nEnv, std::vector<int>(64, 0));
    noise->assign(g.nQ, std::vector<int>(8, 0));
    auto bandEnergy = [&](int c, int s0, int s1, int k0, int k1) {
        double e = 0;
        for (int s = s0; s < s1; s++)
            for (int k = k0; k < k1; k++) e += q.energy(c, s, k);
        return e / ((s1 - s0) * (k1 - k0));
    };
    for (int l = 0; l < g.nEnv; l++) {
        const uint8_t* tab = g.r[l] ? t.fHigh : t.fLow;
        int n = g.r[l] ? t.nHigh : t.nLow;
        for (int b = 0; b < n; b++) {
            // One grid slot is two QMF slots.
            int s0 = 2 * g.tE[l], s1 = 2 * g.tE[l + 1];
            int v;
            if (cfg.random) {
                int prev = (*env)[l][b > 0 ? b - 1 : 0];
                // Steps of at most 3 between neighbours keep random values well inside the
                // frequency book.
                v = b == 0 ? rnd(0, coupled && ch == 1 ? pan : maxV) : prev + rnd(-3, 3);
                v = Clamp(v, 0, coupled && ch == 1 ? pan : maxV);
            } else if (!coupled) {
                // A mean energy of 64 codes as 0. An energy of 1024 is 16 times that and gives 4
                // at the 3 dB step or 8 at 1.5 dB.
                v = (int)std::lround(a * Log2(bandEnergy(ch, s0, s1, tab[b], tab[b + 1]) / 64));
                v = Clamp(v, 0, maxV);
            } else {
                // The added 1 keeps the ratio and the logarithm finite when a channel is silent.
                double el = bandEnergy(0, s0, s1, tab[b], tab[b + 1]) + 1;
                double er = bandEnergy(1, s0, s1, tab[b], tab[b + 1]) + 1;
                if (ch == 0)
                    v = Clamp((int)std::lround(a * Log2((el + er) / 128)), 0, maxV);
                else
                    v = Clamp((int)std::lround((pan - a * Log2(er / el)) / 2), 0, pan);
            }
            (*env)[l][b] = v;
        }
        // Neighbours may differ by no more than the frequency code book holds.
        int lav = coupled && ch == 1 ? (g.ampRes ? 12 : 24) : (g.ampRes ? 31 : 60);
        // Runs upwards so that each band is held against its already limited neighbour. With a
        // limit of 31, the values 35, 0, 0 become 35, 4, 0.
        for (int b = 1; b < n; b++)
            (*env)[l][b] = Clamp((*env)[l][b], (*env)[l][b - 1] - lav, (*env)[l][b - 1] + lav);
    }
    for (int i = 0; i < t.nQ; i++) {
        // Spectral flatness of the original high band sets the noise floor.
        double lg = 0, ar = 0;
        int cnt = 0;
        // Measured over the whole span of the grid, so in fixed mode both noise floors get the
        // same value.
        for (int s = 2 * g.tE[0]; s < 2 * g.tE[g.nEnv]; s++)
            for (int k = t.fNoise[i]; k < t.fNoise[i + 1]; k++) {
                double e = q.energy(coupled ? 0 : ch, s, k) + 1e-3;
                if (coupled) e += q.energy(1, s, k);
                lg += std::log(e);
                ar += e;
                cnt++;
            }
        // Geometric over arithmetic mean: 1 for equal energies, near 0 when a few samples
        // dominate.
        double flat = cnt ? std::exp(lg / cnt) / (ar / cnt) : 0;
        invf[i] = cfg.random ? rnd(0, 3) : (flat > 0.4 ? 2 : 0);
        // Noise-to-tone ratio, where a smaller coded value means more noise. Flatness 0.5 gives
        // ratio 1 and value 6; flatness 0.8 gives 4 and value 4.
        double qq = flat / std::max(1e-6, 1 - flat);
        for (int nq = 0; nq < g.nQ; nq++) {
            int v;
            if (cfg.random)
                v = rnd(0, coupled && ch == 1 ? 12 : 30);
            else if (coupled && ch == 1)
                v = 6;  // centred
            else
                v = Clamp((int)std::lround(6 - Log2(qq)), 0, 30);
            (*noise)[nq][i] = v;
        }
    }
}

// Produces one payload without its 4-bit type, which the padding below still counts. The steps
// depend on each other: the header fixes the tables, coupling fixes the grids, and the coded flags
// must be known before the values are appended, because they precede them in the stream.
BitWriter SbrPayloadWriter::frame(const QmfFrame& q, int index, bool afterGap) {
    int nch = cfg.channels;
    bool header = sendHeader || index % 8 == 0;
    sendHeader = false;
    if (cfg.random && cfg.headerChanges && index > 0 && rnd(0, 9) == 0) {
        int saved[11];
        std::copy(head, head + 11, saved);
        // Draws headers until one gives usable tables. A failed draw is undone and the tables
        // derived again, so head and t still agree if all 50 tries fail.
        for (int tries = 0; tries < 50; tries++) {
            static const int kMax[11] = {1, 15, 15, 2, 3, 1, 3, 3, 3, 1, 1};
            for (int i = 0; i < 11; i++) head[i] = rnd(0, kMax[i]);
            if (derive() && t.nHigh <= 48 && t.kmax - t.kx >= 8 && t.fMaster[0] >= 5) break;
            std::copy(saved, saved + 11, head);
            derive();
        }
        header = true;
        forceFreq[0] = forceFreq[1] = true;
    }
    if (cfg.alternateEvery > 0 && index > 0 && index % cfg.alternateEvery == 0) {
        head[1] = head[1] == cfg.startFreq ? cfg.alternateStart : cfg.startFreq;
        derive();
        header = true;
    }
    // Marks the frame just before a switch of start frequency: with alternateEvery = 4 these are
    // frames 3, 7 and so on. Its envelope then reaches into the first frame with the new bands.
    overhangNow = cfg.overhang > 0 && cfg.alternateEvery > 0 &&
                  (index + 1) % cfg.alternateEvery == 0;
    // After a gap the history is not to be relied on, and a new header may have changed the bands
    // it was stored for.
    if (afterGap || header) forceFreq[0] = forceFreq[1] = true;
    bool coupled = nch == 2 && (cfg.random ? rnd(0, 1) == 1 : cfg.coupling);
    // Coupled channels share one grid, so both must have ended alike.
    if (prevEnd[0] != prevEnd[1]) coupled = false;
    // With coupling the same slots hold level and balance instead of two channels, so old values
    // are no reference.
    if ((int)coupled != prevCoupling) forceFreq[0] = forceFreq[1] = true;
    prevCoupling = coupled;
    // Taken now because codeEnvelope clears the flag before the noise is coded.
    bool freqNoise = forceFreq[0];

    if (!cfg.random) {
        // Two envelopes where the energy moves by more than 6 dB in the frame.
        double h[2] = {1, 1};
        for (int s = 0; s < 32; s++)
            for (int k = t.kx; k < t.kmax; k++) h[s / 16] += q.energy(0, s, k);
        nextEnvelopes = std::fabs(Log2(h[1] / h[0])) > 2 ? 2 : 1;
        if (cfg.envelopes) nextEnvelopes = cfg.envelopes;
    }
    Grid g[2];
    g[0] = makeGrid(0);
    // Outside random mode both channels take channel 0's grid, which also keeps their ends alike.
    g[1] = coupled || !cfg.random ? g[0] : makeGrid(1);
    if (nch == 2 && !coupled && g[1].tE[0] != prevEnd[1] - 16) g[1] = g[0];
    std::vector<std::vector<int>> env[2], noise[2];
    int invf[2][5] = {};
    std::vector<int> dfEnv[2], dfNoise[2];
    BitWriter envBits[2], noiseBits[2];
    // Must run once per channel and in this order: the coders need the estimated integers, and
    // prevEnd is the next frame's starting point.
    for (int c = 0; c < nch; c++) {
        estimate(q, c, g[c], coupled, &env[c], &noise[c], invf[c]);
        if (coupled && c == 1) std::copy(invf[0], invf[0] + 5, invf[1]);
        codeEnvelope(&envBits[c], c, g[c], env[c], coupled && c == 1, &dfEnv[c]);
        codeNoise(&noiseBits[c], c, g[c], noise[c], coupled && c == 1, &dfNoise[c], freqNoise);
        prevEnd[c] = g[c].tE[g[c].nEnv];
    }
    auto dtdf = [&](BitWriter* w, int c) {
        for (int v : dfEnv[c]) w->put((uint32_t)v, 1);
        for (int v : dfNoise[c]) w->put((uint32_t)v, 1);
    };
    auto invfBits = [&](BitWriter* w, int c) {
        for (int i = 0; i < t.nQ; i++) w->put((uint32_t)invf[c][i], 2);
    };
    // Added sinusoids: one flag, then one bit per high-resolution band if it is set. Only random
    // mode ever sets it.
    auto sines = [&](BitWriter* w) {
        bool any = cfg.random && rnd(0, 2) == 0;
        w->put(any, 1);
        for (int i = 0; any && i < t.nHigh; i++) w->put(rnd(0, 3) == 0, 1);
    };
    BitWriter d;
    d.put(header, 1);
    if (header) writeHeader(&d);
    if (nch == 1) {
        d.put(0, 1);  // no extra data
        writeGrid(&d, g[0]);
        dtdf(&d, 0);
        invfBits(&d, 0);
        d.append(envBits[0]);
        d.append(noiseBits[0]);
        sines(&d);
        if (cfg.ps) {
            // The decoder takes SBR payloads of up to 127 bytes: fewer
            // envelopes when the parameters do not fit.
            BitWriter ps;
            // writePs changes psMem, so a rejected attempt is rolled back before the next;
            // otherwise time differences would refer to an envelope never sent. The limit halves
            // from 4 to 2 to 1, and the last attempt is taken at any size.
            PsMemory saved = psMem;
            for (int maxEnv = 4;; maxEnv /= 2) {
                ps = BitWriter();
                writePs(&ps, q, maxEnv);
                if (d.bits + ps.bits + 32 <= 127 * 8 || maxEnv == 1) break;
                psMem = saved;
            }
            int bits = (int)ps.bits + 2;
            int bytes = (bits + 7) / 8;
            d.put(1, 1);
            // Sizes from 15 up use an escape: 20 bytes are sent as 15 and then 5. The size covers
            // the 2-bit id too, and the tail is filled to whole bytes.
            if (bytes >= 15) {
                d.put(15, 4);
                d.put((uint32_t)(bytes - 15), 8);
            } else {
                d.put((uint32_t)bytes, 4);
            }
            d.put(2, 2);  // parametric stereo
            d.append(ps);
            for (int i = bits; i < 8 * bytes; i++) d.put(0, 1);
        } else {
            d.put(0, 1);
        }
    } else {
        d.put(0, 1);
        d.put(coupled, 1);
        writeGrid(&d, g[0]);
        if (!coupled) writeGrid(&d, g[1]);
        dtdf(&d, 0);
        dtdf(&d, 1);
        invfBits(&d, 0);
        if (!coupled) invfBits(&d, 1);
        // The order differs by mode: a coupled pair sends all of channel 0 before channel 1,
        // separate channels send both envelopes and then both noise floors.
        if (coupled) {
            d.append(envBits[0]);
            d.append(noiseBits[0]);
            d.append(envBits[1]);
            d.append(noiseBits[1]);
        } else {
            d.append(envBits[0]);
            d.append(envBits[1]);
            d.append(noiseBits[0]);
            d.append(noiseBits[1]);
        }
        sines(&d);
        sines(&d);
        d.put(0, 1);
    }
    // Whole bytes together with the type nibble (and the CRC).
    size_t total = 4 + (cfg.crc ? 10 : 0) + d.bits;
    // Padding goes into d before the CRC is computed, so the CRC covers it. With a CRC and 100
    // data bits the total is 114, and 6 zero bits are added.
    while (total % 8) {
        d.put(0, 1);
        total++;
    }
    BitWriter out;
    if (cfg.crc) {
        // Ten-bit CRC, highest bit first, starting from 0. The frame numbered badCrc gets its
        // lowest bit flipped, so that the decoder sees a mismatch.
        unsigned reg = 0;
        for (size_t i = 0; i < d.bits; i++) {
            unsigned top = (reg >> 9) & 1;
            reg = (reg << 1) & 0x3FF;
            if (top ^ (unsigned)d.bit(i)) reg ^= 0x233;
        }
        out.put(index == cfg.badCrc ? reg ^ 1 : reg, 10);
    }
    out.append(d);
    return out;
}

// Parametric stereo: IID and ICC per parameter band from the stereo source
// (or random in random mode), coded against the decoder's view of the last
// envelope.
void SbrPayloadWriter::writePs(BitWriter* w, const QmfFrame& q, int maxEnv) {
    static const int kBands[3] = {10, 20, 34};
    static const double kIidDefault[15] = {-25, -18, -14, -10, -7, -4, -2, 0,
                                           2,   4,   7,   10,  14, 18, 25};
    static const double kRho[8] = {1, 0.937, 0.84118, 0.60092, 0.36764, 0, -0.589, -1};
    bool header = psMem.first || (cfg.random && rnd(0, 3) == 0);
    // Kept from before the header draw to tell below whether an envelope-free frame is still
    // allowed.
    int oldIidMode = psMem.iidMode, oldEnable = psMem.enableIid;
    if (header && cfg.random) {
        int res = rnd(0, cfg.ps34 ? 2 : 1);
        psMem.enableIid = rnd(0, 5) != 0;
        psMem.enableIcc = rnd(0, 5) != 0;
        // Modes 0 to 2 choose 10, 20 or 34 bands on the default scale; adding 3 keeps the bands
        // and selects the fine scale.
        psMem.iidMode = res + (rnd(0, 1) ? 3 : 0);
        psMem.iccMode = cfg.ps34 ? rnd(0, 2) : rnd(0, 1);
    }
    psMem.first = false;
    w->put(header, 1);
    if (header) {
        w->put(psMem.enableIid, 1);
        if (psMem.enableIid) w->put((uint32_t)psMem.iidMode, 3);
        w->put(psMem.enableIcc, 1);
        if (psMem.enableIcc) w->put((uint32_t)psMem.iccMode, 3);
        bool ext = cfg.random && rnd(0, 3) == 0;
        w->put(ext, 1);
        psMem.ext = ext;
    }
    // Grid: the estimate uses two fixed envelopes; random mode any class.
    int cls = cfg.random && maxEnv == 4 ? rnd(0, 1) : 0;
    int nEnv, idx;
    int borders[5] = {0};
    if (cls == 0) {
        // A lower maxEnv also narrows the random index: 2 allows 0 to 2 envelopes, 1 allows 0 or
        // 1.
        idx = cfg.random ? rnd(0, maxEnv == 4 ? 3 : maxEnv) : 2;
        // An element without envelopes repeats the last one, which must
        // keep its IID scale.
        if (idx == 0 && (psMem.iidMode != oldIidMode || psMem.enableIid != oldEnable)) idx = 1;
        static const int kEnvs[4] = {0, 1, 2, 4};
        nEnv = kEnvs[idx];
        for (int e = 1; e <= nEnv; e++) borders[e] = 32 * e / nEnv;
    } else {
        nEnv = rnd(1, 4);
        idx = nEnv - 1;
        std::vector<int> pick;
        // Shuffling the slots 1 to 32, cutting and sorting gives distinct, rising borders, each
        // sent minus 1 in five bits.
        for (int b = 1; b <= 32; b++) pick.push_back(b);
        std::shuffle(pick.begin(), pick.end(), rng);
        pick.resize((size_t)nEnv);
        std::sort(pick.begin(), pick.end());
        for (int e = 1; e <= nEnv; e++) borders[e] = pick[(size_t)e - 1];
    }
    w->put((uint32_t)cls, 1);
    w->put((uint32_t)idx, 2);
    if (cls)
        for (int e = 1; e <= nEnv; e++) w->put((uint32_t)borders[e] - 1, 5);

    bool fine = psMem.iidMode > 2;
    int iidRes = psMem.iidMode % 3, iccRes = psMem.iccMode % 3;
    int lim = fine ? 15 : 7;
    // Source energies of one parameter band over slots [s0, s1) of the frame
    // (the decoder's slot l reads SBR slot l + 2).
    auto measure = [&](int b, int s0, int s1, double* el, double* er, double* cr) {
        *el = *er = *cr = 1e-3;
        int k0, k1;
        // The lowest QMF bands are shared by several parameter bands: 0 to 3 all read QMF band 0,
        // 4 and 5 read band 1, 6 and 7 read band 2. From 8 on, kFirst gives the edges.
        if (b < 4)
            k0 = 0, k1 = 1;
        else if (b < 6)
            k0 = 1, k1 = 2;
        else if (b < 8)
            k0 = 2, k1 = 3;
        else {
            static const int kFirst[13] = {3, 4, 5, 6, 7, 8, 9, 11, 14, 18, 23, 35, 64};
            k0 = kFirst[b - 8], k1 = kFirst[b - 7];
        }
        // For the last envelope this reaches slot 33, so the source needs 34 slots of 64 bands.
        for (int s = s0 + 2; s < s1 + 2; s++)
            for (int k = k0; k < k1; k++) {
                size_t i = (size_t)s * 64 + k;
                double lr = q.psRe[0][i], li = q.psIm[0][i], rr = q.psRe[1][i], ri = q.psIm[1][i];
                *el += lr * lr + li * li;
                *er += rr * rr + ri * ri;
                *cr += lr * rr + li * ri;
            }
    };
    // There is no raw first value here: in the frequency direction band 0 is coded as a difference
    // from 0.
    auto code = [&](int n, const int* v, const int* prev, bool dt, const uint16_t* tf,
                    const uint16_t* tt) {
        for (int b = 0; b < n; b++)
            PutCode(w, dt ? tt : tf, dt ? v[b] - prev[b] : v[b] - (b ? v[b - 1] : 0));
    };
    std::vector<std::array<int, 34>> iid((size_t)nEnv), icc((size_t)nEnv);
    for (int e = 0; e < nEnv; e++) {
        int n20[2] = {kBands[iidRes], kBands[iccRes]};
        for (int b = 0; b < 34; b++) iid[(size_t)e][(size_t)b] = icc[(size_t)e][(size_t)b] = 0;
        for (int p = 0; p < 2; p++)
            for (int b = 0; b < n20[p]; b++) {
                int v;
                if (cfg.random) {
                    int base = p == 0 ? (b ? iid[(size_t)e][(size_t)b - 1] : rnd(-lim, lim))
                                      : (b ? icc[(size_t)e][(size_t)b - 1] : rnd(0, 7));
                    v = p == 0 ? Clamp(base + rnd(-2, 2), -lim, lim)
                               : Clamp(base + rnd(-1, 1), 0, 7);
                } else {
                    // Resolution 1 (20 bands) only: the band index is the
                    // parameter band.
                    double el, er, cr;
                    measure(b, borders[e], borders[e + 1], &el, &er, &cr);
                    if (p == 0) {
                        // Takes the nearest level and centres the index on 0 dB. A left channel
                        // four times stronger is 6.02 dB, nearest to 7 at index 10, so the value
                        // is 3.
                        double db = 10 * std::log10(el / er);
                        int best = 0;
                        for (int i = 0; i < 15; i++)
                            if (std::fabs(kIidDefault[i] - db) < std::fabs(kIidDefault[best] - db))
                                best = i;
                        v = best - 7;
                    } else {
                        // The index itself is the value: a correlation of 0.5 lies nearer to
                        // 0.60092 than to 0.36764 and gives 3.
                        double rho = cr / std::sqrt(el * er);
                        int best = 0;
                        for (int i = 0; i < 8; i++)
                            if (std::fabs(kRho[i] - rho) < std::fabs(kRho[best] - rho)) best = i;
                        v = best;
                    }
                }
                (p == 0 ? iid : icc)[(size_t)e][(size_t)b] = v;
            }
    }
    // Time-direction coding only against an envelope of the same kind.
    bool iidSame = psMem.prevIidMode == psMem.iidMode, iccSame = psMem.prevIccMode == psMem.iccMode;
    if (psMem.enableIid)
        for (int e = 0; e < nEnv; e++) {
            // The first envelope may look back only if the last frame's mode was the same. Fixed
            // mode codes it by frequency anyway, so its values do not depend on earlier frames.
            bool dt = (e > 0 || iidSame) && (cfg.random ? rnd(0, 1) == 1 : e > 0);
            const int* prev = e ? iid[(size_t)e - 1].data() : psMem.prevIid;
            w->put(dt, 1);
            code(kBands[iidRes], iid[(size_t)e].data(), prev, dt,
                 fine ? kPsTreeIidFineFreq : kPsTreeIidDefFreq,
                 fine ? kPsTreeIidFineTime : kPsTreeIidDefTime);
        }
    if (psMem.enableIcc)
        for (int e = 0; e < nEnv; e++) {
            bool dt = (e > 0 || iccSame) && (cfg.random ? rnd(0, 1) == 1 : e > 0);
            const int* prev = e ? icc[(size_t)e - 1].data() : psMem.prevIcc;
            w->put(dt, 1);
            code(kBands[iccRes], icc[(size_t)e].data(), prev, dt, kPsTreeIccFreq, kPsTreeIccTime);
        }
    if (psMem.ext) {
        // The count is in bytes, and four 2-bit ids fill each. psMem.ext lasts until the next
        // header, so frames in between must send this block too.
        int count = rnd(0, 3);
        w->put((uint32_t)count, 4);
        // Extension ids 1..3 only: id 0 would announce IPD/OPD data.
        for (int i = 0; i < 4 * count; i++) w->put((uint32_t)rnd(1, 3), 2);
    }
    // What the decoder keeps for the next frame's time-direction coding.
    if (nEnv > 0) {
        // The last envelope sent becomes the reference. A disabled parameter is stored as zeros,
        // and a frame without envelopes leaves the memory as it was.
        for (int b = 0; b < 34; b++) {
            psMem.prevIid[b] = psMem.enableIid ? iid[(size_t)nEnv - 1][(size_t)b] : 0;
            psMem.prevIcc[b] = psMem.enableIcc ? icc[(size_t)nEnv - 1][(size_t)b] : 0;
        }
        psMem.prevIidMode = psMem.iidMode;
        psMem.prevIccMode = psMem.iccMode;
    }
    // No mode equals -1, so once the parameter is enabled again its first envelope is coded by
    // frequency.
    if (!psMem.enableIid) psMem.prevIidMode = -1;
    if (!psMem.enableIcc) psMem.prevIccMode = -1;
}
