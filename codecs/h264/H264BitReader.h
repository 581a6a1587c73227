// Bounded MSB-first bit reader over one NAL unit's payload. Reading past the
// end supplies zero bits and never touches memory outside the payload; the
// parser checks Overrun() once per syntax structure instead of per read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

struct H264BitReader {
    const uint8_t* data = nullptr;
    size_t size = 0;     // payload bytes
    size_t pos = 0;      // next byte to load (may pass size: zeros follow)
    uint64_t cache = 0;  // valid bits at the top
    int bits = 0;        // valid bits in cache
    size_t stopBit = 0;  // bit offset of the rbsp_stop_one_bit (size * 8 when absent)

    void Init(const uint8_t* p, size_t n) {
        data = p;
        size = n;
        pos = 0;
        cache = 0;
        bits = 0;
        size_t last = n;
        while (last > 0 && p[last - 1] == 0) --last;
        if (last == 0) {
            stopBit = 0;
        } else {
            uint8_t b = p[last - 1];
            stopBit = (last - 1) * 8 + 7 - static_cast<size_t>(__builtin_ctz(b));
        }
        Refill();
    }

    void Refill() {
        if (bits > 32) return;
        if (pos + 8 <= size) {
            uint64_t v;
            std::memcpy(&v, data + pos, 8);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
            v = __builtin_bswap64(v);  // one load: the stream is big-endian
#endif
            // Bits below the whole bytes taken repeat the next bytes exactly, so
            // OR-ing them in again on the next refill is harmless.
            cache |= v >> bits;
            int n = (63 - bits) >> 3;
            pos += static_cast<size_t>(n);
            bits += n << 3;
        } else {
            while (bits <= 56) {
                uint64_t b = pos < size ? data[pos] : 0;
                ++pos;
                cache |= b << (56 - bits);
                bits += 8;
            }
        }
    }

    // Up to 32 bits without consuming; valid after Refill.
    uint32_t Peek32() const {
        return static_cast<uint32_t>(cache >> 32);
    }

    void Skip(int n) {
        cache <<= n;
        bits -= n;
        Refill();
    }

    // n in 1..32.
    uint32_t Read(int n) {
        uint32_t v = static_cast<uint32_t>(cache >> (64 - n));
        Skip(n);
        return v;
    }
    uint32_t Read1() {
        return Read(1);
    }

    size_t BitPos() const {
        return pos * 8 - static_cast<size_t>(bits);
    }
    bool Overrun() const {
        return BitPos() > size * 8;
    }
    bool MoreRbspData() const {
        return BitPos() < stopBit;
    }
    bool ByteAligned() const {
        return (BitPos() & 7) == 0;
    }

    // ue(v); codes longer than 63 bits give 0xFFFFFFFF, which every caller refuses.
    uint32_t ReadUe() {
        uint32_t peek = Peek32();
        if (peek >= 0x10000u) {
            int lz = __builtin_clz(peek);
            int len = 2 * lz + 1;
            Skip(len);
            return (peek >> (32 - len)) - 1;
        }
        int lz = 0;
        while (Read1() == 0) {
            if (++lz > 31) return 0xFFFFFFFFu;
        }
        if (lz == 0) return 0;
        uint32_t rest = Read(lz);
        return static_cast<uint32_t>((uint64_t(1) << lz) - 1 + rest);
    }

    int32_t ReadSe() {
        uint32_t k = ReadUe();
        if (k == 0xFFFFFFFFu) return INT32_MIN;
        return (k & 1) ? static_cast<int32_t>((k >> 1) + 1) : -static_cast<int32_t>(k >> 1);
    }

    // te(v) with range r: r 1 reads nothing... callers pass num_ref_idx_active - 1 as r.
    uint32_t ReadTe(int range) {
        if (range <= 0) return 0;
        if (range == 1) return Read1() ^ 1u;
        return ReadUe();
    }

    // Counts zero bits until a 1 (consumed) or `limit` zeros.
    int ReadZeroRun(int limit) {
        int n = 0;
        while (n < limit && Read1() == 0) ++n;
        return n;
    }
};
