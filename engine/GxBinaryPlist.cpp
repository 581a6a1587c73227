/*
 * Turns the bytes of a binary property list into engine objects by recursive descent. open()
 * checks the header and trailer and fixes the bounds; value() then finds an object's offset by its
 * reference number, switches on the marker byte and is called again for the contents of
 * containers. Damage sets a sticky flag that stops the loops, and partly built containers are
 * released on the way out. Skipped kinds and excess depth just give null, and the rest is still
 * read.
 */
#include "engine/GxBinaryPlist.h"

#include <charconv>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/GxArray.h"
#include "engine/GxDictionary.h"
#include "engine/GxString.h"

namespace gx {

namespace {

constexpr std::size_t kHeaderSize = 8;
constexpr std::size_t kTrailerSize = 32;

// Writes one code point in 1 to 4 bytes, choosing the length by range. U+20AC falls below 0x10000
// and becomes E2 82 AC.
void appendUtf8(std::string* out, std::uint32_t cp) {
    if (cp < 0x80) {
        out->push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

template <typename T>
GxString* numberString(T v) {
    char buf[64];
    // to_chars gives the shortest text that reads back as the same value and ignores the locale,
    // so the decimal separator stays a point.
    auto res = std::to_chars(buf, buf + sizeof(buf), v);
    return new GxString(std::string(buf, res.ptr));
}

bool validIntSize(unsigned n) {
    return n == 1 || n == 2 || n == 4 || n == 8;
}

// Every read goes through an offset checked against the object area (header
// to offset table), so a damaged file fails instead of reading outside it.
class BinaryPlistReader {
  public:
    BinaryPlistReader(const unsigned char* data, std::size_t size, int maxDepth)
        : m_data(data), m_size(size), m_maxDepth(maxDepth) {}

    // A failure anywhere discards the whole result, even when the top value was already built.
    GxObject* read() {
        if (!open()) return nullptr;
        GxObject* top = value(m_top, 0);
        if (m_failed && top) {
            top->release();
            top = nullptr;
        }
        return top;
    }

  private:
    // Does no bounds check: callers must have checked pos and n first. The bytes 01 02 give
    // 0x0102, and n above 8 would shift the top bytes out.
    std::uint64_t bigEndian(std::size_t pos, unsigned n) const {
        std::uint64_t v = 0;
        for (unsigned i = 0; i < n; ++i) v = (v << 8) | m_data[pos + i];
        return v;
    }

    // Returns false so that a check can mark the file as damaged and leave in one statement.
    bool fail() {
        m_failed = true;
        return false;
    }

    bool open() {
        if (m_size < kHeaderSize + kTrailerSize || std::memcmp(m_data, "bplist00", 8) != 0)
            return false;
        const std::size_t t = m_size - kTrailerSize;
        m_offsetSize = m_data[t + 6];
        m_refSize = m_data[t + 7];
        const std::uint64_t count = bigEndian(t + 8, 8);
        const std::uint64_t top = bigEndian(t + 16, 8);
        const std::uint64_t table = bigEndian(t + 24, 8);
        if (!validIntSize(m_offsetSize) || !validIntSize(m_refSize)) return false;
        if (count == 0 || count > kMaxBinaryPlistValues || top >= count) return false;
        // The table must start past the header and end before the trailer. Dividing avoids an
        // overflowing product: with table 100, t 110 and 2-byte offsets, at most 5 objects fit.
        if (table <= kHeaderSize || table > t || count > (t - table) / m_offsetSize) return false;
        m_count = static_cast<std::size_t>(count);
        m_top = top;
        m_table = static_cast<std::size_t>(table);
        m_onPath.assign(m_count, false);
        return true;
    }

    bool objectOffset(std::uint64_t ref, std::size_t* off) {
        if (ref >= m_count) return fail();
        // ref is below m_count, and open() has checked that the whole table fits, so this read
        // stays inside it.
        std::uint64_t o =
            bigEndian(m_table + static_cast<std::size_t>(ref) * m_offsetSize, m_offsetSize);
        if (o < kHeaderSize || o >= m_table) return fail();
        *off = static_cast<std::size_t>(o);
        return true;
    }

    // The element count of the object at `off` and where its contents start.
    bool extent(std::size_t off, std::uint64_t* count, std::size_t* start) {
        std::size_t pos = off + 1;
        const unsigned low = m_data[off] & 0x0F;
        if (low != 0x0F) {
            *count = low;
        } else {
            // A low nibble of 0xF means that the count follows as an integer object. For 5F 10 14,
            // the second byte says that one byte follows, so the count is 0x14 = 20 and the
            // contents start at off + 3.
            if (pos >= m_table || (m_data[pos] & 0xF0) != 0x10 || (m_data[pos] & 0x0F) > 3)
                return fail();
            const unsigned n = 1u << (m_data[pos] & 0x0F);
            if (n > m_table - pos - 1) return fail();
            *count = bigEndian(pos + 1, n);
            pos += 1 + n;
        }
        *start = pos;
        return true;
    }

    // Whether `count` items of `unit` bytes from `start` lie in the object area.
    bool fits(std::size_t start, std::uint64_t count, std::size_t unit) {
        // Division keeps a huge count from overflowing a multiplication.
        if (start > m_table || count > (m_table - start) / unit) return fail();
        return true;
    }

    // For wide strings the count is in 16-bit units, not bytes, hence the unit of 2.
    bool text(std::size_t off, std::string* out) {
        std::uint64_t count;
        std::size_t start;
        const bool wide = (m_data[off] >> 4) == 6;
        if (!extent(off, &count, &start) || !fits(start, count, wide ? 2 : 1)) return false;
        out->clear();
        for (std::size_t i = 0; i < count; ++i) {
            if (!wide) {
                appendUtf8(out, m_data[start + i]);  // bytes above 127 taken as Latin-1
                continue;
            }
            std::uint32_t u = static_cast<std::uint32_t>(bigEndian(start + 2 * i, 2));
            if (u >= 0xD800 && u < 0xE000) {
                // A high unit in last place gets 0 as its partner, which fails the range test and
                // leads to the replacement character.
                std::uint32_t low =
                    i + 1 < count ? static_cast<std::uint32_t>(bigEndian(start + 2 * (i + 1), 2))
                                  : 0;
                if (u < 0xDC00 && low >= 0xDC00 && low < 0xE000) {
                    // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and the extra step
                    // skips the second unit.
                    u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
                    ++i;
                } else {
                    u = 0xFFFD;  // an unpaired surrogate
                }
            }
            appendUtf8(out, u);
        }
        return true;
    }

    bool countVisit() {
        // Counts reads, not distinct objects: containers that name shared children repeatedly
        // could otherwise expand a small file enormously.
        if (++m_visited > kMaxBinaryPlistValues) return fail();
        return true;
    }

    GxObject* integer(std::size_t off) {
        // The low nibble is a power of two: 11 02 00 has n = 2 and gives the text 512.
        const unsigned n = 1u << (m_data[off] & 0x0F);
        if (n > 16) return nullptr;
        if (n > m_table - off - 1) return fail(), nullptr;
        long long v;
        if (n < 8) {
            v = static_cast<long long>(bigEndian(off + 1, n));  // unsigned below 8 bytes
        } else if (n == 8) {
            v = static_cast<long long>(bigEndian(off + 1, 8));
        } else {
            // 128 bits: beyond 64 clamps as the XML reader clamps its text.
            const auto high = static_cast<long long>(bigEndian(off + 1, 8));
            const std::uint64_t low = bigEndian(off + 9, 8);
            // The value fits in 64 bits when the high half merely extends the sign: 0 with the top
            // bit of low clear, or -1 with it set. High 0 with low 2^63 clamps to LLONG_MAX.
            if (high == 0)
                v = low > static_cast<std::uint64_t>(LLONG_MAX) ? LLONG_MAX
                                                                : static_cast<long long>(low);
            else if (high == -1 && (low >> 63))
                v = static_cast<long long>(low);
            else
                v = high < 0 ? LLONG_MIN : LLONG_MAX;
        }
        return new GxString(std::to_string(v));
    }

    GxObject* real(std::size_t off) {
        const unsigned n = 1u << (m_data[off] & 0x0F);
        if (n != 4 && n != 8) return nullptr;
        if (n > m_table - off - 1) return fail(), nullptr;
        const std::uint64_t bits = bigEndian(off + 1, n);
        if (n == 4) {
            float f;
            const auto b = static_cast<std::uint32_t>(bits);
            std::memcpy(&f, &b, sizeof f);
            // Printed as a float, since widening to double would turn 0.1 into
            // 0.10000000149011612.
            return numberString(f);
        }
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return numberString(d);
    }

    GxObject* array(std::uint64_t ref, std::size_t off, int depth) {
        std::uint64_t count;
        std::size_t start;
        if (!extent(off, &count, &start) || !fits(start, count, m_refSize)) return nullptr;
        GxArray* array = new GxArray();
        // Marked while its elements are read, so value() can spot a reference back to it.
        m_onPath[ref] = true;
        for (std::size_t i = 0; i < count && !m_failed; ++i) {
            // A skipped element leaves no gap, so later ones move to a lower index.
            GxObject* v = value(bigEndian(start + i * m_refSize, m_refSize), depth + 1);
            if (v) {
                array->addObject(v);
                v->release();
            }
        }
        m_onPath[ref] = false;
        return array;
    }

    GxObject* dictionary(std::uint64_t ref, std::size_t off, int depth) {
        std::uint64_t count;
        std::size_t start;
        if (!extent(off, &count, &start) || !fits(start, count, 2 * std::size_t(m_refSize)))
            return nullptr;
        GxDictionary* dict = new GxDictionary();
        m_onPath[ref] = true;
        std::string key;
        for (std::size_t i = 0; i < count && !m_failed; ++i) {
            if (!keyText(bigEndian(start + i * m_refSize, m_refSize), &key)) continue;
            // Key references come first, then value references. With 3 entries of 1-byte
            // references, entry 1 has its key at start + 1 and its value at start + 4.
            GxObject* v = value(bigEndian(start + (count + i) * m_refSize, m_refSize), depth + 1);
            if (v) {
                dict->setObject(v, key);
                v->release();
            }
        }
        m_onPath[ref] = false;
        return dict;
    }

    // False for a key that is no string (the entry is skipped) or is damaged.
    bool keyText(std::uint64_t ref, std::string* out) {
        std::size_t off;
        if (!countVisit() || !objectOffset(ref, &off)) return false;
        const unsigned kind = m_data[off] >> 4;
        return (kind == 5 || kind == 6) && text(off, out);
    }

    // A new value (reference count 1), or null for a skipped kind or damage.
    GxObject* value(std::uint64_t ref, int depth) {
        // Too much depth is no failure: the value is dropped and its siblings are still read. The
        // top value has depth 0.
        if (m_failed || depth > m_maxDepth) return nullptr;
        std::size_t off;
        if (!countVisit() || !objectOffset(ref, &off)) return nullptr;
        const unsigned marker = m_data[off];
        switch (marker >> 4) {
            case 0x0:
                if (marker == 0x08) return new GxString("0");
                if (marker == 0x09) return new GxString("1");
                return nullptr;  // null, fill
            case 0x1:
                return integer(off);
            case 0x2:
                return real(off);
            case 0x5:
            case 0x6: {
                std::string s;
                return text(off, &s) ? new GxString(s) : nullptr;
            }
            case 0xA:
            case 0xD: {
                // The mark covers just the containers being read now, so the same container may
                // appear twice side by side.
                if (m_onPath[ref]) return fail(), nullptr;  // a container inside itself
                GxObject* c =
                    (marker >> 4) == 0xA ? array(ref, off, depth) : dictionary(ref, off, depth);
                // A container hit by a failure is released at its own level, so its parent gets
                // null instead of a partial value.
                if (c && m_failed) {
                    c->release();
                    c = nullptr;
                }
                return c;
            }
            default:
                return nullptr;  // data, date, uid, set
        }
    }

    const unsigned char* m_data;
    std::size_t m_size;
    int m_maxDepth;
    unsigned m_offsetSize = 0;
    unsigned m_refSize = 0;
    std::size_t m_count = 0;
    std::uint64_t m_top = 0;
    std::size_t m_table = 0;  // offset table start: the end of the object area
    std::vector<bool> m_onPath;
    std::size_t m_visited = 0;
    bool m_failed = false;
};

}  // namespace

// Six bytes are enough here; open() is stricter and demands the full 8-byte header.
bool gxLooksLikeBinaryPlist(const unsigned char* data, std::size_t size) {
    return size >= 6 && std::memcmp(data, "bplist", 6) == 0;
}

GxObject* gxReadBinaryPlist(const unsigned char* data, std::size_t size, int maxDepth) {
    if (!data) return nullptr;
    return BinaryPlistReader(data, size, maxDepth).read();
}

}  // namespace gx
