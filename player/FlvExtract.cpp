#include "player/FlvExtract.h"

#include "platform/media/PlatMem.h"

namespace {

constexpr uint8_t kStartCode[4] = {0, 0, 0, 1};
constexpr int kSoundFormatAac = 10;
constexpr int kCodecAvc = 7;

// Appends start code + bytes when they fit.
bool PutUnit(uint8_t* out, int32_t capacity, int32_t& written, const uint8_t* unit,
             uint32_t length) {
    if (static_cast<int64_t>(written) + 4 + length > capacity) return false;
    PlatMemCopy(out + written, kStartCode, 4);
    PlatMemCopy(out + written + 4, unit, length);
    written += 4 + static_cast<int32_t>(length);
    return true;
}

}  // namespace

FlvAudioPayload FlvExtractAudio(const uint8_t* body, uint32_t size) {
    FlvAudioPayload none{FlvAudioKind::None, nullptr, 0};
    if (!body || size < 3) return none;
    if ((body[0] >> 4) != kSoundFormatAac) return none;
    if (body[1] > 1) return none;
    return {body[1] == 0 ? FlvAudioKind::Config : FlvAudioKind::Frame, body + 2,
            static_cast<int32_t>(size - 2)};
}

int32_t FlvVideoExtractor::Extract(const uint8_t* body, uint32_t size, uint8_t* out,
                                   int32_t capacity) {
    if (!body || size < 6) return 0;
    if ((body[0] >> 4) > 2 || (body[0] & 0x0f) != kCodecAvc) return 0;
    int32_t result = 0;
    if (body[1] == 0)
        result = ExtractConfig(body, size, out, capacity);
    else if (body[1] == 1)
        result = ExtractNalUnits(body, size, out, capacity);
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
    int32_t lengthSize = (body[9] & 3) + 1;
    bool first = m_avcPackets == 0;
    int32_t written = 0;
    uint32_t pos = 10;
    for (int group = 0; group < 2; ++group) {
        if (pos >= size) return Malformed;
        uint32_t count = group == 0 ? (body[pos] & 0x1f) : body[pos];
        ++pos;
        for (uint32_t i = 0; i < count; ++i) {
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
        for (int32_t i = 0; i < m_nalLengthSize; ++i) length = (length << 8) | body[pos + i];
        pos += static_cast<uint32_t>(m_nalLengthSize);
        if (size - pos < length) return Malformed;
        if (length > 0) {
            if (!PutUnit(out, capacity, written, body + pos, length)) return Malformed;
            ++units;
        }
        pos += length;
    }
    return units > 0 ? written : 0;
}

uint32_t AnnexBNalTypes(const uint8_t* data, int32_t size) {
    uint32_t types = 0;
    if (!data) return 0;
    for (int32_t i = 0; i + 3 < size; ++i) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
            types |= 1u << (data[i + 3] & 0x1f);
            i += 2;
        }
    }
    return types;
}
