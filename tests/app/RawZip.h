#pragma once
// Zip archives written byte by byte, so tests can make the hostile ones no
// zip library would: lying sizes and CRCs, NULs and control characters in
// names, link entries.

#include <zlib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct RawZipEntry {
    RawZipEntry(std::string n, std::string d, std::optional<uint32_t> c = std::nullopt,
                std::optional<uint32_t> s = std::nullopt, uint32_t mode = 0)
        : name(std::move(n)), data(std::move(d)), crc(c), sizeHeader(s), unixMode(mode) {}
    std::string name;
    std::string data;
    std::optional<uint32_t> crc;         // the stored CRC; the real one when absent
    std::optional<uint32_t> sizeHeader;  // the stored uncompressed size
    uint32_t unixMode = 0;               // a Unix file mode (type and rights), 0: none
};

inline std::string RawZip(const std::vector<RawZipEntry>& entries) {
    auto u16 = [](std::string& s, uint32_t v) {
        s += char(v & 0xFF);
        s += char((v >> 8) & 0xFF);
    };
    auto u32 = [&](std::string& s, uint32_t v) {
        u16(s, v & 0xFFFF);
        u16(s, v >> 16);
    };
    std::string out, central;
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    for (const RawZipEntry& e : entries) {
        std::string packed(compressBound(uLong(e.data.size())) + 16, '\0');
        deflateReset(&z);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(e.data.data()));
        z.avail_in = uInt(e.data.size());
        z.next_out = reinterpret_cast<Bytef*>(packed.data());
        z.avail_out = uInt(packed.size());
        deflate(&z, Z_FINISH);
        packed.resize(z.total_out);
        const uint32_t crc = e.crc.value_or(
            uint32_t(crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), uInt(e.data.size()))));
        const uint32_t size = e.sizeHeader.value_or(uint32_t(e.data.size()));
        const uint32_t offset = uint32_t(out.size());
        auto common = [&](std::string& s) {
            u16(s, 20);    // version needed
            u16(s, 0);     // flags
            u16(s, 8);     // deflate
            u16(s, 0);     // time
            u16(s, 0x21);  // date
            u32(s, crc);
            u32(s, uint32_t(packed.size()));
            u32(s, size);
            u16(s, uint32_t(e.name.size()));
            u16(s, 0);  // extra
        };
        u32(out, 0x04034b50);
        common(out);
        out += e.name;
        out += packed;
        u32(central, 0x02014b50);
        u16(central, e.unixMode ? (3u << 8) | 20 : 20);  // made by
        common(central);
        u16(central, 0);  // comment
        u16(central, 0);  // disk
        u16(central, 0);  // internal attributes
        u32(central, e.unixMode << 16);
        u32(central, offset);
        central += e.name;
    }
    deflateEnd(&z);
    const uint32_t cdOffset = uint32_t(out.size());
    out += central;
    u32(out, 0x06054b50);
    u16(out, 0);
    u16(out, 0);
    u16(out, uint32_t(entries.size()));
    u16(out, uint32_t(entries.size()));
    u32(out, uint32_t(central.size()));
    u32(out, cdOffset);
    u16(out, 0);
    return out;
}
