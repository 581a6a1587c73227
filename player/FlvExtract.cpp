/*
 * Unpacks FLV audio and video tag bodies and scans H.264 data laid out behind start codes. A
 * configuration tag yields the parameter sets and fixes the length size with which later picture
 * tags are parsed, so one extractor must see one stream's tags in order. The functions after the
 * extractor keep no state between calls; they walk the start codes to report unit types and the
 * places where decoding can begin.
 */
#include "player/FlvExtract.h"

#include "platform/media/PlatMem.h"

namespace {

constexpr uint8_t kStartCode[4] = {0, 0, 0, 1};
constexpr int kSoundFormatAac = 10;
constexpr int kCodecAvc = 7;

// Appends start code + bytes when they fit.
bool PutUnit(uint8_t* out, int32_t capacity, int32_t& written, const uint8_t* unit,
             uint32_t length) {
    // Summed in 64 bits, so a huge length cannot wrap round and pass. A unit that does not fit
    // leaves both the buffer and the count untouched.
    if (static_cast<int64_t>(written) + 4 + length > capacity) return false;
    PlatMemCopy(out + written, kStartCode, 4);
    PlatMemCopy(out + written + 4, unit, length);
    written += 4 + static_cast<int32_t>(length);
    return true;
}

}  // namespace

FlvAudioPayload FlvExtractAudio(const uint8_t* body, uint32_t size) {
    FlvAudioPayload none{FlvAudioKind::None, nullptr, 0};
    // Two header bytes and at least one byte of payload. The result points into body and is valid
    // only as long as body is.
    if (!body || size < 3) return none;
    if ((body[0] >> 4) != kSoundFormatAac) return none;
    if (body[1] > 1) return none;
    return {body[1] == 0 ? FlvAudioKind::Config : FlvAudioKind::Frame, body + 2,
            static_cast<int32_t>(size - 2)};
}

int32_t FlvVideoExtractor::Extract(const uint8_t* body, uint32_t size, uint8_t* out,
                                   int32_t capacity) {
    if (!body || size < 6) return 0;
    // A first byte of 0x17 or 0x27 passes; 0x57 fails on its frame type and 0x12 on its codec.
    if ((body[0] >> 4) > 2 || (body[0] & 0x0f) != kCodecAvc) return 0;
    int32_t result = 0;
    if (body[1] == 0)
        result = ExtractConfig(body, size, out, capacity);
    else if (body[1] == 1)
        result = ExtractNalUnits(body, size, out, capacity);
    // Counted after the helpers run, so they see 0 for the first AVC packet and 1 for the second.
    // Malformed packets count as well.
    ++m_avcPackets;
    if (result == Malformed) ++m_dropped;
    return result;
}

int32_t FlvVideoExtractor::ExtractConfig(const uint8_t* body, uint32_t size, uint8_t* out,
                                         int32_t capacity) {
    // Body: 5 bytes of tag header, then the decoder configuration record:
    // version, profile, compatibility, level, length size, SPS count, SPS...,
    // PPS count, PPS...
    if (size < 11) return Malformed;
    // The low two bits hold the size less one: 0xFF gives 4 bytes.
    int32_t lengthSize = (body[9] & 3) + 1;
    bool first = m_avcPackets == 0;
    int32_t written = 0;
    uint32_t pos = 10;
    for (int group = 0; group < 2; ++group) {
        if (pos >= size) return Malformed;
        // SPS come first, counted in the low five bits (0xE1 means one); the PPS count uses the
        // whole byte.
        uint32_t count = group == 0 ? (body[pos] & 0x1f) : body[pos];
        ++pos;
        for (uint32_t i = 0; i < count; ++i) {
            // Each advance of pos is checked beforehand, so pos never passes size and this
            // unsigned subtraction cannot wrap.
            if (size - pos < 2) return Malformed;
            uint32_t length = (static_cast<uint32_t>(body[pos]) << 8) | body[pos + 1];
            pos += 2;
            if (size - pos < length) return Malformed;
            if (!PutUnit(out, capacity, written, body + pos, length)) return Malformed;
            // Sets that do not fit the saved buffer are left out of it.
            if (first) PutUnit(m_saved, SavedCapacity, m_savedLength, body + pos, length);
            pos += length;
        }
    }
    // Stored only after the whole record has parsed; a malformed one leaves the previous length
    // size in force.
    m_nalLengthSize = lengthSize;
    return written;
}

int32_t FlvVideoExtractor::ExtractNalUnits(const uint8_t* body, uint32_t size, uint8_t* out,
                                           int32_t capacity) {
    int32_t written = 0;
    if (m_avcPackets == 1 && m_savedLength > 0) {
        if (m_savedLength > capacity) return Malformed;
        PlatMemCopy(out, m_saved, static_cast<size_t>(m_savedLength));
        written = m_savedLength;
    }
    uint32_t pos = 5;
    int32_t units = 0;
    while (pos < size) {
        if (size - pos < static_cast<uint32_t>(m_nalLengthSize)) return Malformed;
        uint32_t length = 0;
        // Big-endian: the four bytes 00 00 01 02 give 258.
        for (int32_t i = 0; i < m_nalLengthSize; ++i) length = (length << 8) | body[pos + i];
        pos += static_cast<uint32_t>(m_nalLengthSize);
        if (size - pos < length) return Malformed;
        if (length > 0) {
            if (!PutUnit(out, capacity, written, body + pos, length)) return Malformed;
            ++units;
        }
        pos += length;
    }
    // A tag holding only empty units returns 0, even if the saved sets were already copied to out.
    return units > 0 ? written : 0;
}

uint32_t AnnexBNalTypes(const uint8_t* data, int32_t size) {
    uint32_t types = 0;
    if (!data) return 0;
    for (int32_t i = 0; i + 3 < size; ++i) {
        // A four-byte start code matches here too, from its second zero on.
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
            types |= 1u << (data[i + 3] & 0x1f);
            i += 2;
        }
    }
    return types;
}

namespace {

// Reads the start of one NAL unit's payload, dropping emulation-prevention
// bytes; past the end it reads zeros and latches `overrun`.
class UnitReader {
  public:
    UnitReader(const uint8_t* data, int32_t size) : m_data(data), m_size(size) {}
    uint32_t Bit() {
        if (m_bit == 0) {
            if (m_pos >= m_size) {
                overrun = true;
                return 0;
            }
            m_byte = m_data[m_pos++];
            // A 3 after two zero bytes is dropped, so 00 00 03 01 reads as 00 00 01. As the last
            // byte it is kept as data.
            if (m_zeros >= 2 && m_byte == 3 && m_pos < m_size) {
                m_byte = m_data[m_pos++];
                m_zeros = 0;
            }
            m_zeros = m_byte == 0 ? m_zeros + 1 : 0;
            m_bit = 8;
        }
        return (m_byte >> --m_bit) & 1u;
    }
    uint32_t Bits(int n) {
        uint32_t v = 0;
        while (n-- > 0) v = v << 1 | Bit();
        return v;
    }
    // Exp-Golomb code: counts the zeros before the first 1, then reads as many bits more. 00101
    // has two zeros, giving 3 + 1 = 4. More than 31 zeros count as an overrun, which keeps the
    // shift within 32 bits.
    uint32_t Ue() {
        int zeros = 0;
        while (Bit() == 0) {
            if (overrun || ++zeros > 31) {
                overrun = true;
                return 0;
            }
        }
        return ((1u << zeros) - 1) + Bits(zeros);
    }
    bool overrun = false;

  private:
    const uint8_t* m_data;
    int32_t m_size;
    int32_t m_pos = 0;
    int m_bit = 0;
    int m_zeros = 0;
    uint8_t m_byte = 0;
};

bool HasRecoveryPoint(const uint8_t* payload, int32_t size) {
    UnitReader r(payload, size);
    // Every SEI message but the last ends with whole bytes; a message count
    // bound keeps hostile input short.
    for (int message = 0; message < 64; ++message) {
        // Type and length are each a sum of bytes that ends with the first byte other than 0xFF:
        // FF 05 gives 260.
        uint32_t type = 0, length = 0, byte = 0xFF;
        while (byte == 0xFF && !r.overrun) type += byte = r.Bits(8);
        byte = 0xFF;
        while (byte == 0xFF && !r.overrun) length += byte = r.Bits(8);
        if (r.overrun) return false;
        if (type == 6) return true;
        if (length > static_cast<uint32_t>(size)) return false;
        for (uint32_t i = 0; i < length && !r.overrun; ++i) r.Bits(8);
        if (r.overrun) return false;
    }
    return false;
}

bool IsIntraSlice(const uint8_t* payload, int32_t size) {
    UnitReader r(payload, size);
    r.Ue();  // first_mb_in_slice
    uint32_t type = r.Ue();
    return !r.overrun && (type % 5 == 2 || type % 5 == 4) && type < 10;
}

}  // namespace

// An IDR unit wins at once wherever it stands. Otherwise the first find is kept, either a recovery
// point or an intra slice, and only the first type 1 unit is tested for the latter.
JoinPoint AnnexBJoinPoint(const uint8_t* data, int32_t size) {
    if (!data) return JoinPoint::None;
    JoinPoint found = JoinPoint::None;
    bool sliceSeen = false;
    for (int32_t i = 0; i + 3 < size; ++i) {
        if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1) continue;
        const int32_t start = i + 4;  // payload, after the header byte
        int32_t end = start;
        // The unit ends before 00 00 00 or 00 00 01; if neither follows, it runs to the end of the
        // data.
        while (end + 2 < size && !(data[end] == 0 && data[end + 1] == 0 && data[end + 2] <= 1))
            ++end;
        if (end + 2 >= size) end = size;
        const int type = data[i + 3] & 0x1f;
        const uint8_t* payload = data + start;
        const int32_t length = end > start ? end - start : 0;
        if (type == 5) return JoinPoint::Idr;
        if (type == 6 && found == JoinPoint::None && HasRecoveryPoint(payload, length))
            found = JoinPoint::Recovery;
        if (type == 1 && !sliceSeen) {
            sliceSeen = true;
            if (found == JoinPoint::None && IsIntraSlice(payload, length)) found = JoinPoint::Intra;
        }
        // The loop's own step then lands on end, where the next start code may begin.
        i = end - 1;
    }
    return found;
}
