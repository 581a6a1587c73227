#pragma once

#include <cstdint>

// The source's decoding interface; one implementation per codec.
class IMediaDecoder {
  public:
    virtual ~IMediaDecoder() = default;
    // Decodes one packet. The input may be rewritten in place.
    virtual int32_t Decode(uint8_t* input, int32_t inputLength, int32_t* used, uint8_t* output,
                           int32_t capacity, int32_t* produced) = 0;
    virtual int32_t SetConfig(int32_t id, void* value) = 0;
    virtual int32_t GetConfig(int32_t id, void* value) = 0;
    virtual int32_t Reset() = 0;
    virtual int32_t GetType(uint32_t* fourcc) = 0;
};

// Record of the AAC wrapper's configuration parameter: an AudioSpecificConfig
// in data/size (or, without data, ADTS/ADIF bytes at address/length).
struct AacConfigParam {
    const uint8_t* data;
    int32_t size;
    const uint8_t* address;
    int32_t length;
    int32_t reserved;
};

IMediaDecoder* CreateH264Decoder();
IMediaDecoder* CreateAACDecoder();
