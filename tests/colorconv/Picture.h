/*
 * Turns a converter format code into row sizes per plane, then builds buffers of that shape for
 * the conversion tests. A picture is built, filled by Randomise, handed to the converter through
 * its plane pointers and signed pitches, and checked afterwards with GuardsIntact or SameBytes.
 * Guard bytes reveal stray writes after the run, while the fenced types put the data against a
 * protected page so that a stray read faults at once. Semi-planar formats have three plane
 * pointers but two buffers, so code that walks memory goes by Bufs() and not by planes.
 */
#pragma once
// Test pictures of any converter format: planes with guard bytes around
// them (and in the pitch padding) to catch writes outside the picture.

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "colorconv/ColorConv.h"

namespace cctest {

struct PlaneGeom {
    int32_t rowBytes = 0, rows = 0;
};

// Plane geometry of a format, from the format code alone.
inline int PlaneLayout(uint32_t code, int32_t w, int32_t h, PlaneGeom g[3], bool* semi,
                       bool* vFirstPair) {
    *semi = false;
    *vFirstPair = false;
    uint32_t fam = code >> 28;
    if (fam == 1 || fam == 3) {
        // Bits 24 to 27 pick the pixel size: 5 gives 2 bytes, 6 gives 3, any other value 4.
        int32_t s = (code >> 24) & 0xF;
        g[0] = {w * (s == 5 ? 2 : (s == 6 ? 3 : 4)), h};
        return 1;
    }
    if (fam == 4) {
        // Rows round up to whole bytes: 10 pixels take 2 bytes at 1 bit and 5 bytes at 4 bits.
        int32_t bits = code == 0x41000000 ? 1 : (code == 0x43000000 ? 4 : 8);
        g[0] = {(w * bits + 7) / 8, h};
        return 1;
    }
    if (fam == 6) {
        g[0] = {w, h};
        return 1;
    }
    if (fam == 7) {
        // Codes that differ only in bits 12 and 13 share one layout.
        uint32_t base = code & ~0x3000u;
        if (base == 0x70000008) {
            g[0] = {(w + 1) / 2 * 4, h};
            return 1;
        }
        *semi = true;
        *vFirstPair = base == 0x70000002 || base == 0x70000005;
        int32_t ch = (base <= 0x70000003) ? (h + 1) / 2 : h;
        g[0] = {w, h};
        // An odd width still gets a whole chroma pair: width 5 gives 6 bytes, one more than the
        // luma row. The result is 3 although g[2] stays zero, because U and V are two pointers
        // into g[1].
        g[1] = {(w + 1) / 2 * 2, ch};
        return 3;
    }
    uint32_t l = code & 0xFFF;
    if ((l & 0x800) == 0) {
        if (l & 0x010) {
            g[0] = {(w + 1) / 2 * 4, h};
        } else {
            g[0] = {w * 3, h};
        }
        return 1;
    }
    // Both subsampling factors are stored less one. Low bits 0x811 give 2 by 2, so a 5x5 picture
    // has 3x3 chroma planes.
    int32_t hf = ((l >> 4) & 0xF) + 1, vf = (l & 0xF) + 1;
    g[0] = {w, h};
    g[1] = g[2] = {(w + hf - 1) / hf, (h + vf - 1) / vf};
    return 3;
}

constexpr int kGuard = 64;
constexpr uint8_t kGuardByte = 0xA5;

struct Picture {
    uint32_t code = 0;
    int32_t w = 0, h = 0;
    int planes = 0;
    bool semi = false;
    std::vector<uint8_t> buf[3];
    // Each points at the first byte of picture row 0, which is the last row in memory when the
    // pitch is negative.
    uint8_t* plane[3] = {nullptr, nullptr, nullptr};
    int32_t pitch[3] = {0, 0, 0};
    PlaneGeom geom[3];
    std::vector<uint8_t> palette;

    // pad: extra bytes per row (guarded); negativePitch stores rows bottom-up.
    Picture(uint32_t c, int32_t width, int32_t height, int32_t pad = 4, bool negativePitch = false)
        : code(c), w(width), h(height) {
        bool vFirst;
        planes = PlaneLayout(code, w, h, geom, &semi, &vFirst);
        int n = semi ? 2 : planes;
        int32_t semiPitch = 0;
        // Both semi-planar buffers share one pitch, so it must fit the wider row: width 5 with pad
        // 4 gives max(5, 6) + 4 = 10.
        if (semi) semiPitch = std::max(geom[0].rowBytes, geom[1].rowBytes) + pad;
        for (int k = 0; k < n; ++k) {
            int32_t p = semi ? semiPitch : geom[k].rowBytes + pad;
            size_t size = (size_t)p * geom[k].rows + 2 * kGuard;
            buf[k].assign(size, kGuardByte);
            uint8_t* first = buf[k].data() + kGuard;
            // With pitch 10 and 3 rows, row 0 starts 20 bytes after the guard and row 2 right
            // behind it.
            if (negativePitch) {
                plane[k] = first + (size_t)p * (geom[k].rows - 1);
                pitch[k] = -p;
            } else {
                plane[k] = first;
                pitch[k] = p;
            }
        }
        // U and V lie one byte apart in buffer 1. Plane 2 has no buffer of its own, so the loop
        // above left its pitch unset.
        if (semi) {
            uint8_t* c0 = plane[1];
            plane[1] = vFirst ? c0 + 1 : c0;
            plane[2] = vFirst ? c0 : c0 + 1;
            pitch[1] = pitch[2] = pitch[0];
        } else if (planes == 1) {
            plane[1] = plane[2] = nullptr;
            pitch[1] = pitch[2] = 0;
        }
        if ((code >> 28) == 4) palette.resize(256 * 4);
    }

    // A member-wise copy would keep pointers into the other picture's buffers. Differential relies
    // on this copy to give both runs the same layout.
    Picture(const Picture& o)
        : code(o.code), w(o.w), h(o.h), planes(o.planes), semi(o.semi), palette(o.palette) {
        for (int k = 0; k < 3; ++k) {
            buf[k] = o.buf[k];
            geom[k] = o.geom[k];
            pitch[k] = o.pitch[k];
            plane[k] = nullptr;
        }
        for (int k = 0; k < 3; ++k) {
            if (!o.plane[k]) continue;
            // Rebase into our own buffers (semi-planar chroma shares buffer 1).
            int b = o.semi && k > 0 ? 1 : k;
            // Keeping the offset inside the buffer preserves both the row direction and the U/V
            // order.
            plane[k] = buf[b].data() + (o.plane[k] - o.buf[b].data());
        }
    }
    Picture& operator=(const Picture&) = delete;

    ColorConvFormat Format() const {
        return {code, w, h, palette.empty() ? nullptr : palette.data()};
    }

    int32_t RowBytes(int k) const { return semi && k > 0 ? geom[1].rowBytes : geom[k].rowBytes; }
    int32_t Rows(int k) const { return semi && k > 0 ? geom[1].rows : geom[k].rows; }
    // Counts rows in picture order whatever the sign of the pitch. For semi-planar chroma the
    // lower of the two pointers is the start of the pair.
    uint8_t* Row(int k, int32_t r) {
        uint8_t* base = semi && k > 0 ? std::min(plane[1], plane[2]) : plane[k];
        return base + (ptrdiff_t)r * pitch[semi ? 0 : k];
    }
    const uint8_t* Row(int k, int32_t r) const { return const_cast<Picture*>(this)->Row(k, r); }
    int Bufs() const { return semi ? 2 : planes; }

    // Fill the picture's bytes (not the guards) with random values.
    void Randomise(uint32_t seed, int lo = 0, int hi = 255) {
        // Rows are filled in picture order, so one seed gives the same image with either pitch
        // sign. Both bounds are inclusive.
        std::mt19937 rng(seed);
        std::uniform_int_distribution<int> d(lo, hi);
        for (int k = 0; k < Bufs(); ++k)
            for (int32_t r = 0; r < Rows(k); ++r) {
                uint8_t* p = Row(k, r);
                for (int32_t i = 0; i < RowBytes(k); ++i) p[i] = static_cast<uint8_t>(d(rng));
            }
        for (auto& b : palette) b = static_cast<uint8_t>(d(rng));
    }

    // Every byte outside the picture rows (guards and padding) untouched.
    bool GuardsIntact() const {
        for (int k = 0; k < Bufs(); ++k) {
            const std::vector<uint8_t>& b = buf[k];
            int32_t p = std::abs(pitch[semi ? 0 : k]);
            int32_t rb = semi && k > 0 ? geom[1].rowBytes : geom[k].rowBytes;
            int32_t rows = semi && k > 0 ? geom[1].rows : geom[k].rows;
            for (size_t i = 0; i < b.size(); ++i) {
                bool inside = false;
                if (i >= (size_t)kGuard) {
                    // Pitch 10 with 6 data bytes: offset 17 is row 1, column 7, which is padding
                    // and must still hold the guard value.
                    size_t off = i - kGuard;
                    size_t row = off / p, col = off % p;
                    inside = row < (size_t)rows && col < (size_t)rb;
                }
                if (!inside && b[i] != kGuardByte) return false;
            }
        }
        return true;
    }

    uint8_t* const* Planes() { return plane; }
    const uint8_t* const* CPlanes() const { return const_cast<const uint8_t* const*>(plane); }
};

// Compares whole buffers, guards and padding included, but not the palette. Both pictures need the
// same number of buffers.
inline bool SameBytes(const Picture& a, const Picture& b) {
    for (int k = 0; k < a.Bufs(); ++k)
        if (a.buf[k] != b.buf[k]) return false;
    return true;
}

// A plane whose last byte sits just before an inaccessible page (or, with
// head, whose first byte sits just after one), so that a kernel reading
// outside it faults.
struct FencedPlane {
    uint8_t* map = nullptr;
    size_t mapSize = 0;
    uint8_t* data = nullptr;
    explicit FencedPlane(size_t size, bool head = false) {
        size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        // Rounds up to whole pages, then one more page is added as the fence: 5000 bytes with
        // 4096-byte pages map 8192 + 4096.
        size_t body = (size + page - 1) / page * page;
        mapSize = body + page;
        map = static_cast<uint8_t*>(
            mmap(nullptr, mapSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        mprotect(head ? map : map + body, page, PROT_NONE);
        data = head ? map + page : map + body - size;
        for (size_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>(i * 37 + 11);
    }
    // A copy would unmap the same pages a second time.
    FencedPlane(const FencedPlane&) = delete;
    FencedPlane& operator=(const FencedPlane&) = delete;
    ~FencedPlane() { munmap(map, mapSize); }
};

// A copy of a picture whose buffers are fenced planes ending with the last
// byte of their last row (made with no padding, the pitches are the
// picture's): the source as a caller with tight planes passes it.
struct FencedPicture {
    std::unique_ptr<FencedPlane> buf[3];
    const uint8_t* plane[3] = {nullptr, nullptr, nullptr};
    int32_t pitch[3] = {0, 0, 0};
    FencedPicture(const Picture& p, bool head) {
        for (int b = 0; b < p.Bufs(); ++b) {
            const int32_t step = std::abs(p.pitch[p.semi ? 0 : b]), rows = p.Rows(b);
            // The last row carries no padding, so the fence follows its last data byte: pitch 10
            // and 3 rows of 6 bytes give 26.
            const size_t size = static_cast<size_t>(step) * (rows - 1) + p.RowBytes(b);
            buf[b] = std::make_unique<FencedPlane>(size, head);
            // Rows are stored top-down even when the picture is bottom-up, which is why the
            // pitches below are made positive.
            for (int32_t r = 0; r < rows; ++r)
                std::memcpy(buf[b]->data + static_cast<size_t>(r) * step, p.Row(b, r),
                            p.RowBytes(b));
        }
        for (int k = 0; k < 3; ++k) {
            if (!p.plane[k]) continue;
            const int b = p.semi && k > 0 ? 1 : k;
            const uint8_t* first = p.semi && k > 0 ? std::min(p.plane[1], p.plane[2]) : p.plane[k];
            plane[k] = buf[b]->data + (p.plane[k] - first);
            pitch[k] = std::abs(p.pitch[k]);
        }
    }
};

}  // namespace cctest
