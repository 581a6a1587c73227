// CAVLC residual blocks: coeff_token, levels, total_zeros and run_before.
#include <array>
#include <utility>

#include "codecs/h264/H264CavlcTables.h"
#include "codecs/h264/H264Core.h"

namespace {

// coeff_token for nC < 8 is found by its count of leading zeros and the
// (at most 3) bits after the first 1; an entry is length << 8 | value.
struct LzTable {
    std::array<uint16_t, 17 * 8> e{};
};

constexpr LzTable BuildLzTable(const uint8_t* len, const uint8_t* bits) {
    LzTable t{};
    for (int v = 0; v < 68; ++v) {
        const int l = len[v];
        if (l == 0) continue;
        const uint32_t code = bits[v];
        int lz = 0;
        while (lz < l && !((code >> (l - 1 - lz)) & 1)) ++lz;
        const int suffixLen = l - lz - 1;
        const uint32_t suffix = code & ((1u << suffixLen) - 1);
        // Fill every 3-bit continuation that starts with this suffix.
        const int free = 3 - suffixLen;
        for (uint32_t k = 0; k < (1u << free); ++k) {
            const uint32_t idx = uint32_t(lz) * 8 + ((suffix << free) | k);
            t.e[idx] = uint16_t((l << 8) | v);
        }
    }
    return t;
}

constexpr LzTable kCoeffToken[3] = {
    BuildLzTable(kCoeffTokenLen[0], kCoeffTokenBits[0]),
    BuildLzTable(kCoeffTokenLen[1], kCoeffTokenBits[1]),
    BuildLzTable(kCoeffTokenLen[2], kCoeffTokenBits[2]),
};

// Tables indexed by the next N bits; an entry is length << kShift | value,
// 0 for a code the table leaves free. Byte entries (for values below 16) keep
// the larger tables small enough to stay in the first-level cache.
template <int N, typename T, int kShift>
struct CodeTable {
    std::array<T, 1 << N> e{};
};
template <int N>
using WordTable = CodeTable<N, uint16_t, 8>;
template <int N>
using ByteTable = CodeTable<N, uint8_t, 4>;

template <typename Table, int N, typename T, int kShift>
constexpr Table BuildCodes(const uint8_t* len, const uint8_t* bits, int count) {
    Table t{};
    for (int v = 0; v < count; ++v) {
        const int l = len[v];
        if (l == 0 || l > N) continue;  // longer codes are read another way
        const uint32_t base = uint32_t(bits[v]) << (N - l);
        for (uint32_t k = 0; k < (1u << (N - l)); ++k) t.e[base | k] = T((l << kShift) | v);
    }
    return t;
}
template <int N>
constexpr WordTable<N> BuildDirect(const uint8_t* len, const uint8_t* bits, int count) {
    return BuildCodes<WordTable<N>, N, uint16_t, 8>(len, bits, count);
}
template <int N>
constexpr ByteTable<N> BuildByte(const uint8_t* len, const uint8_t* bits, int count) {
    return BuildCodes<ByteTable<N>, N, uint8_t, 4>(len, bits, count);
}

constexpr WordTable<8> kChromaDcToken = BuildDirect<8>(kChromaDcTokenLen, kChromaDcTokenBits, 20);

template <size_t... I>
constexpr std::array<ByteTable<9>, 15> BuildTotalZeros(std::index_sequence<I...>) {
    return {BuildByte<9>(kTotalZerosLen[I], kTotalZerosBits[I], 16)...};
}
constexpr std::array<ByteTable<9>, 15> kTotalZeros =
    BuildTotalZeros(std::make_index_sequence<15>{});

template <size_t... I>
constexpr std::array<WordTable<3>, 3> BuildChromaDcTotalZeros(std::index_sequence<I...>) {
    return {BuildDirect<3>(kChromaDcTotalZerosLen[I], kChromaDcTotalZerosBits[I], 4)...};
}
constexpr std::array<WordTable<3>, 3> kChromaDcTotalZeros =
    BuildChromaDcTotalZeros(std::make_index_sequence<3>{});

// run_before codes are at most 3 bits, except for more than 6 zeros left,
// where runs 7 to 14 are a run of leading zeros and a 1.
template <size_t... I>
constexpr std::array<ByteTable<3>, 7> BuildRunBefore(std::index_sequence<I...>) {
    return {BuildByte<3>(kRunBeforeLen[I], kRunBeforeBits[I], 15)...};
}
constexpr std::array<ByteTable<3>, 7> kRunBefore = BuildRunBefore(std::make_index_sequence<7>{});

// Returns the run, or -1 for a code the table leaves free.
inline int ReadRunBefore(H264BitReader& br, int zerosLeft) {
    const uint32_t peek = br.Peek32();
    const int t = zerosLeft > 6 ? 6 : zerosLeft - 1;
    const uint8_t e = kRunBefore[t].e[peek >> 29];
    if (e) {
        br.Skip(e >> 4);
        return e & 15;
    }
    if (t < 6) return -1;
    const int lz = peek ? __builtin_clz(peek) : 32;
    if (lz > 10) return -1;
    br.Skip(lz + 1);
    return lz + 4;
}

// Returns TotalCoeff << 2 | TrailingOnes, or -1 for a code the table leaves free.
inline int ReadCoeffToken(H264BitReader& br, int nC) {
    const uint32_t peek = br.Peek32();
    if (nC < 0) {
        const uint16_t e = kChromaDcToken.e[peek >> 24];
        if (!e) return -1;
        br.Skip(e >> 8);
        return e & 0xFF;
    }
    if (nC >= 8) {
        const uint32_t code = peek >> 26;
        br.Skip(6);
        if (code == 3) return 0;
        const int tc = int(code >> 2) + 1;
        const int t1 = int(code & 3);
        if (t1 > tc) return -1;
        return (tc << 2) | t1;
    }
    const LzTable& t = kCoeffToken[nC < 2 ? 0 : nC < 4 ? 1 : 2];
    const int lz = peek ? __builtin_clz(peek) : 32;
    if (lz > 15) return -1;
    const uint32_t next = lz <= 28 ? (peek << (lz + 1)) >> 29 : 0;
    const uint16_t e = t.e[lz * 8 + next];
    if (!e) return -1;
    br.Skip(e >> 8);
    return e & 0xFF;
}

}  // namespace

namespace {

// Past this magnitude a level raises suffixLength (by its current value).
constexpr int kSuffixStep[7] = {0, 3, 6, 12, 24, 48, 96};

// Reads one block; put(level, scan index) takes each coefficient, highest
// frequency first, its level already limited to 16 bits. Callers pass a
// reader of their own, so that its fields stay in registers while the stores
// go out (byte stores may alias anything).
template <typename Put>
inline int ReadBlock(H264BitReader& br, int nC, int maxCoeff, Put put) {
    const int token = ReadCoeffToken(br, nC);
    if (token < 0) return -1;
    const int total = token >> 2;
    if (total == 0) return 0;
    if (total > maxCoeff) return -1;
    const int trailing = token & 3;
    int level[16];
    int i = 0;
    if (trailing) {
        // All trailing signs in one read: a 1 bit is -1.
        const uint32_t signs = br.Peek32() >> (32 - trailing);
        br.Skip(trailing);
        for (; i < trailing; ++i) level[i] = 1 - int((signs >> (trailing - 1 - i)) & 1) * 2;
    }
    int suffixLength = (total > 10 && trailing < 3) ? 1 : 0;
    for (; i < total; ++i) {
        const uint64_t cache = br.cache;
        const int prefix = cache >> 32 ? __builtin_clzll(cache) : 32;
        int levelCode;
        if (prefix < 14) {
            // The common codes: prefix, its 1 and suffixLength bits, in one skip
            // (the cache holds at least 33 bits, and these are at most 20).
            const uint64_t rest = cache << (prefix + 1);
            levelCode = (prefix << suffixLength) + int((rest >> 1) >> (63 - suffixLength));
            br.Skip(prefix + 1 + suffixLength);
        } else {
            if (prefix > 15) return -1;
            br.Skip(prefix + 1);
            if (prefix == 14)
                levelCode = suffixLength ? (14 << suffixLength) + int(br.Read(suffixLength))
                                         : 14 + int(br.Read(4));
            else
                levelCode = (15 << suffixLength) + int(br.Read(12)) + (suffixLength ? 0 : 15);
        }
        if (i == trailing && trailing < 3) levelCode += 2;
        const int v = (levelCode & 1) ? -((levelCode + 1) >> 1) : (levelCode + 2) >> 1;
        // Only the escape codes (prefix 14 and 15) reach past 16 bits.
        level[i] = prefix < 14 ? v : v < -32768 ? -32768 : v > 32767 ? 32767 : v;
        if (suffixLength == 0) suffixLength = 1;
        const int absLevel = v < 0 ? -v : v;
        if (absLevel > kSuffixStep[suffixLength] && suffixLength < 6) ++suffixLength;
    }
    int zerosLeft = 0;
    if (total < maxCoeff) {
        if (nC < 0) {
            const uint16_t e = kChromaDcTotalZeros[total - 1].e[br.Peek32() >> 29];
            if (!e) return -1;
            br.Skip(e >> 8);
            zerosLeft = e & 0xFF;
        } else {
            const uint8_t e = kTotalZeros[total - 1].e[br.Peek32() >> 23];
            if (!e) return -1;
            br.Skip(e >> 4);
            zerosLeft = e & 15;
        }
        if (zerosLeft + total > maxCoeff) return -1;
    }
    // Levels come highest frequency first; runs give their scan positions.
    // Once no zeros are left (or at the last coefficient) the rest are
    // consecutive and read no runs.
    int pos = total + zerosLeft - 1;
    for (i = 0; i < total - 1 && zerosLeft > 0; ++i) {
        put(level[i], pos);
        const int run = ReadRunBefore(br, zerosLeft);
        if (run < 0 || run > zerosLeft) return -1;
        zerosLeft -= run;
        pos -= 1 + run;
    }
    for (; i < total; ++i) put(level[i], pos--);
    return total;
}

}  // namespace

int H264ReadResidualBlock(H264BitReader& br, int16_t* levels, uint8_t* scanPos, int nC,
                          int maxCoeff) {
    H264BitReader r = br;
    int i = 0;
    const int n = ReadBlock(r, nC, maxCoeff, [&](int level, int pos) {
        levels[i] = int16_t(level);
        scanPos[i++] = uint8_t(pos);
    });
    br = r;
    return n;
}

int H264ReadScaledBlock(H264BitReader& br, int16_t* coeffs, const int16_t* scale, int nC,
                        int maxCoeff, int first, uint8_t* lastPos) {
    H264BitReader r = br;
    int last = 0;
    const int n = ReadBlock(r, nC, maxCoeff, [&](int level, int pos) {
        last = kH264ZigZag[pos + first];
        const int v = level * scale[last];
        coeffs[last] = int16_t(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
    });
    br = r;
    *lastPos = uint8_t(last);
    return n;
}
