// Spectral and scale-factor Huffman decoding. The spectrum codebooks are
// canonical: one 32-bit peek decides a codeword with one step per length.
#include <cstring>

#include "codecs/aac/AacCore.h"

namespace {

struct AacSpecCodebook {
    int maxLen;
    uint8_t counts[20];  // codes of length k + 1
    int offset;          // first entry in kSpecEntries
};

#include "codecs/aac/AacHuffTables.inc"

constexpr int kFastBits = 9;

inline int SignExtend(int v, int bits) {
    return (v ^ (1 << (bits - 1))) - (1 << (bits - 1));
}

// The values of an entry (two or four) and its sign-bit count.
int EntryValues(int book, int e, int* v) {
    if (book <= 4) {
        for (int k = 0; k < 4; k++) v[k] = SignExtend((e >> (9 - 3 * k)) & 7, 3);
        return (e >> 12) & 7;
    }
    if (book <= 10) {
        v[0] = SignExtend((e >> 5) & 31, 5);
        v[1] = SignExtend(e & 31, 5);
        return (e >> 10) & 3;
    }
    v[0] = (e >> 6) & 63;
    v[1] = e & 63;
    return (e >> 12) & 3;
}

// A whole codeword with its sign bits within the first 9 bits: the signed
// values and the bits taken (0: decode the long way).
struct FastValues {
    int8_t v[4];
    uint8_t bits;
};

// Per book: the shortest length, a table over the first 9 bits giving
// length << 16 | entry for codewords of up to 9 bits (0: longer codeword),
// and the same bits decoded to signed values where the sign bits fit too.
struct BookInit {
    int minLen[11];
    uint32_t fast[11][1 << kFastBits];
    FastValues values[11][1 << kFastBits];
    void FillValues(int b) {
        int book = b + 1, n = book <= 4 ? 4 : 2;
        for (uint32_t i = 0; i < (1u << kFastBits); i++) {
            FastValues& f = values[b][i];
            f = FastValues{};
            if (!fast[b][i]) continue;
            int len = (int)(fast[b][i] >> 16), e = (int)(fast[b][i] & 0xFFFF), v[4];
            int ns = EntryValues(book, e, v);
            if (len + ns > kFastBits || (book == 11 && (v[0] == 16 || v[1] == 16))) continue;
            bool unsignedBook = book == 3 || book == 4 || book >= 7;
            uint32_t signs = (uint32_t)((uint64_t)i << (32 - kFastBits + len));
            for (int k = 0; k < n; k++) {
                if (unsignedBook && ns && v[k]) {
                    if (signs & 0x80000000u) v[k] = -v[k];
                    signs <<= 1;
                }
                f.v[k] = (int8_t)v[k];
            }
            f.bits = (uint8_t)(len + ns);
        }
    }
    BookInit() {
        for (int b = 0; b < 11; b++) {
            const AacSpecCodebook& cb = kSpecBooks[b];
            int l = 0;
            while (l < 20 && cb.counts[l] == 0) l++;
            minLen[b] = l + 1;
            for (auto& f : fast[b]) f = 0;
            uint32_t code = 0;
            int e = cb.offset;
            for (int len = 1; len <= cb.maxLen; len++, code <<= 1) {
                for (int k = 0; k < cb.counts[len - 1]; k++, code++, e++) {
                    if (len > kFastBits) continue;
                    uint32_t first = code << (kFastBits - len), n = 1u << (kFastBits - len);
                    for (uint32_t i = 0; i < n; i++)
                        fast[b][first + i] = (uint32_t)len << 16 | kSpecEntries[e];
                }
            }
            FillValues(b);
        }
    }
};
const BookInit kBookInit;

// Returns the entry and the codeword length, or -1 for a code that leaves
// the book (impossible for complete books, but cheap to guard).
inline int Lookup(int book, uint32_t top, int* len) {
    uint32_t f = kBookInit.fast[book - 1][top >> (32 - kFastBits)];
    if (f) {
        *len = (int)(f >> 16);
        return (int)(f & 0xFFFF);
    }
    const AacSpecCodebook& cb = kSpecBooks[book - 1];
    int l = kBookInit.minLen[book - 1];
    uint32_t first = 0;
    int base = cb.offset;
    uint32_t n = cb.counts[l - 1];
    while ((top >> (32 - l)) - first >= n) {
        first = (first + n) << 1;
        base += (int)n;
        if (++l > cb.maxLen) return -1;
        n = cb.counts[l - 1];
    }
    *len = l;
    return kSpecEntries[base + (int)((top >> (32 - l)) - first)];
}

// Codewords of up to nine bits with their signs: the values straight from
// the table, false when the codeword is longer.
template <int N>
inline bool TakeFast(AacBitReader* br, const FastValues* values, uint32_t top, int16_t* out) {
    const FastValues& f = values[top >> (32 - kFastBits)];
    if (!f.bits) return false;
    AacSkipBits(br, f.bits);
    for (int k = 0; k < N; k++) out[k] = f.v[k];
    return true;
}

int DecodeQuads(AacBitReader* br, int book, int n, int16_t* out) {
    bool unsignedBook = book >= 3;
    const FastValues* values = kBookInit.values[book - 1];
    for (int i = 0; i < n; i += 4) {
        uint32_t top = AacPeek32(br);
        if (TakeFast<4>(br, values, top, out + i)) continue;
        int len;
        int e = Lookup(book, top, &len);
        if (e < 0) return AAC_ERR_HUFFMAN;
        int v[4] = {SignExtend((e >> 9) & 7, 3), SignExtend((e >> 6) & 7, 3),
                    SignExtend((e >> 3) & 7, 3), SignExtend(e & 7, 3)};
        int ns = (e >> 12) & 7;
        if (unsignedBook && ns) {
            uint32_t signs = top << len;  // len <= 16, so the 4 sign bits are in the peek
            for (int k = 0; k < 4; k++) {
                if (v[k]) {
                    if (signs & 0x80000000u) v[k] = -v[k];
                    signs <<= 1;
                }
            }
        }
        AacSkipBits(br, (unsigned)(len + ns));
        out[i] = (int16_t)v[0];
        out[i + 1] = (int16_t)v[1];
        out[i + 2] = (int16_t)v[2];
        out[i + 3] = (int16_t)v[3];
    }
    return 0;
}

int DecodePairs(AacBitReader* br, int book, int n, int16_t* out) {
    bool unsignedBook = book >= 7;
    const FastValues* values = kBookInit.values[book - 1];
    for (int i = 0; i < n; i += 2) {
        uint32_t top = AacPeek32(br);
        if (TakeFast<2>(br, values, top, out + i)) continue;
        int len;
        int e = Lookup(book, top, &len);
        if (e < 0) return AAC_ERR_HUFFMAN;
        int y = SignExtend((e >> 5) & 31, 5), z = SignExtend(e & 31, 5);
        int ns = (e >> 10) & 3;
        if (unsignedBook && ns) {
            uint32_t signs = top << len;
            if (y) {
                if (signs & 0x80000000u) y = -y;
                signs <<= 1;
            }
            if (z && (signs & 0x80000000u)) z = -z;
        }
        AacSkipBits(br, (unsigned)(len + ns));
        out[i] = (int16_t)y;
        out[i + 1] = (int16_t)z;
    }
    return 0;
}

// An escape sequence: N starts at 4 and grows per leading 1 (at most 8 of
// them, values up to 8191), then N bits.
inline int ReadEscape(AacBitReader* br) {
    uint32_t top = AacPeek32(br);
    int ones = __builtin_clz(~top | 0x00FFFFFFu);  // counts up to 8
    if (ones >= 8 && (top & 0x00800000u)) return -1;
    if (ones > 8) return -1;
    int n = 4 + ones;
    AacSkipBits(br, (unsigned)(ones + 1));
    return (1 << n) + (int)AacReadBits(br, (unsigned)n);
}

int DecodeEscape(AacBitReader* br, int n, int16_t* out) {
    const FastValues* values = kBookInit.values[10];
    for (int i = 0; i < n; i += 2) {
        uint32_t top = AacPeek32(br);
        if (TakeFast<2>(br, values, top, out + i)) continue;
        int len;
        int e = Lookup(11, top, &len);
        if (e < 0) return AAC_ERR_HUFFMAN;
        int y = (e >> 6) & 63, z = e & 63;
        int ns = (e >> 12) & 3;
        bool ny = false, nz = false;
        if (ns) {
            uint32_t signs = top << len;
            if (y) {
                ny = signs & 0x80000000u;
                signs <<= 1;
            }
            if (z) nz = signs & 0x80000000u;
        }
        AacSkipBits(br, (unsigned)(len + ns));
        if (y == 16 && (y = ReadEscape(br)) < 0) return AAC_ERR_HUFFMAN;
        if (z == 16 && (z = ReadEscape(br)) < 0) return AAC_ERR_HUFFMAN;
        out[i] = (int16_t)(ny ? -y : y);
        out[i + 1] = (int16_t)(nz ? -z : z);
    }
    return 0;
}

int DecodeBand(AacBitReader* br, int book, int n, int16_t* out) {
    if (book >= 1 && book <= 4) return DecodeQuads(br, book, n, out);
    if (book >= 5 && book <= 10) return DecodePairs(br, book, n, out);
    if (book == 11) return DecodeEscape(br, n, out);
    memset(out, 0, (size_t)n * sizeof(int16_t));
    return 0;
}

}  // namespace

namespace {

// The scale-factor tree walked over the next bits of top: the value and the
// bits used, or -1.
int WalkSfTree(uint32_t top, int* used) {
    int idx = 0;
    unsigned node = 513;
    *used = 0;
    while (node > 255) {
        int bit = (int)(top >> 31);
        top <<= 1;
        ++*used;
        idx += bit ? (int)(node >> 8) : (int)(node & 0xFF);
        if (idx >= (int)(sizeof(kSfTree) / sizeof(kSfTree[0])) || *used > 19) return -1;
        node = kSfTree[idx];
    }
    return (int)(node & 0xFF);
}

// The codewords of up to 10 bits by their first 10 bits: used << 8 | value
// (0: a longer codeword, walked bit by bit).
constexpr int kSfFastBits = 10;
struct SfFast {
    uint16_t v[1 << kSfFastBits];
    SfFast() {
        for (uint32_t i = 0; i < (1u << kSfFastBits); i++) {
            int used, value = WalkSfTree(i << (32 - kSfFastBits), &used);
            v[i] = value >= 0 && used <= kSfFastBits ? (uint16_t)(used << 8 | value) : 0;
        }
    }
};
const SfFast kSfFast;

}  // namespace

int AacDecodeSfCodeword(AacBitReader* br) {
    uint32_t top = AacPeek32(br);
    int used, value;
    uint16_t f = kSfFast.v[top >> (32 - kSfFastBits)];
    if (f) {
        used = f >> 8;
        value = f & 0xFF;
    } else {
        value = WalkSfTree(top, &used);
        if (value < 0) return -1;
    }
    AacSkipBits(br, (unsigned)used);
    return value;
}

int AacDecodeSpectrumLong(const AacIcsInfo* ics, AacBitReader* br, int16_t* out) {
    const uint16_t* off = ics->swbOffset;
    for (int sfb = 0; sfb < ics->maxSfb; sfb++) {
        int err = DecodeBand(br, ics->cb[0][sfb], off[sfb + 1] - off[sfb], out + off[sfb]);
        if (err) return err;
    }
    int end = off[ics->maxSfb];
    memset(out + end, 0, (size_t)(1024 - end) * sizeof(int16_t));
    return 0;
}

int AacDecodeSpectrumShort(const AacIcsInfo* ics, AacBitReader* br, int16_t* out) {
    const uint16_t* off = ics->swbOffset;
    int win = 0;
    for (int g = 0; g < ics->numGroups; g++) {
        for (int sfb = 0; sfb < ics->maxSfb; sfb++) {
            int width = off[sfb + 1] - off[sfb];
            for (int w = 0; w < ics->groupLen[g]; w++) {
                int err = DecodeBand(br, ics->cb[g][sfb], width, out + (win + w) * 128 + off[sfb]);
                if (err) return err;
            }
        }
        int end = off[ics->maxSfb];
        for (int w = 0; w < ics->groupLen[g]; w++)
            memset(out + (win + w) * 128 + end, 0, (size_t)(128 - end) * sizeof(int16_t));
        win += ics->groupLen[g];
    }
    return 0;
}
