// Turns FLV tag bodies into decoder input: AAC frames as they are, H.264 as
// NAL units behind start codes. Every length comes from the network and is
// checked against the body and the output buffer.
#pragma once

#include <cstdint>

enum class FlvAudioKind { None, Config, Frame };

struct FlvAudioPayload {
    FlvAudioKind kind;
    const uint8_t* data;
    int32_t size;
};

// AAC sequence headers (AudioSpecificConfig) and raw frames; anything else is None.
FlvAudioPayload FlvExtractAudio(const uint8_t* body, uint32_t size);

// Bit n set for every NAL unit type n found behind a start code in decoder
// input (00 00 01 or 00 00 00 01).
uint32_t AnnexBNalTypes(const uint8_t* data, int32_t size);
constexpr uint32_t kNalSliceBit = 1u << 1;
constexpr uint32_t kNalIdrBit = 1u << 5;

// Where decoder input lets a stream be joined: an IDR picture, a
// recovery-point SEI message (the pictures are right again some pictures
// on), or an intra picture (first slice of type I).
enum class JoinPoint { None, Idr, Recovery, Intra };
JoinPoint AnnexBJoinPoint(const uint8_t* data, int32_t size);

class FlvVideoExtractor {
  public:
    static constexpr int32_t SavedCapacity = 1024;
    // Returned by Extract for a tag whose lengths do not add up or whose
    // output would not fit; the tag is dropped.
    static constexpr int32_t Malformed = -1;

    // Decoder input for one video tag body written to out; the byte count,
    // 0 when the tag carries nothing to decode, or Malformed.
    int32_t Extract(const uint8_t* body, uint32_t size, uint8_t* out, int32_t capacity);

    int32_t DroppedCount() const { return m_dropped; }

  private:
    int32_t ExtractConfig(const uint8_t* body, uint32_t size, uint8_t* out, int32_t capacity);
    int32_t ExtractNalUnits(const uint8_t* body, uint32_t size, uint8_t* out, int32_t capacity);

    // Parameter sets of the first AVC packet this extractor saw, given again
    // in front of the second one.
    uint8_t m_saved[SavedCapacity] = {};
    int32_t m_savedLength = 0;
    uint32_t m_avcPackets = 0;
    int32_t m_nalLengthSize = 4;
    int32_t m_dropped = 0;
};
