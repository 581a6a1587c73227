// The player's AAC wrapper over the fixed-point AAC decoder.
#pragma once

#include <cstdint>
#include <vector>

#include "codecs/aac/AACDec.h"
#include "player/IMediaDecoder.h"

class CAACDecoder : public IMediaDecoder {
  public:
    CAACDecoder() = default;
    ~CAACDecoder() override;

    // One packet is one raw frame. A damaged frame (one that fails to parse
    // or wants more than its packet) gives a frame of concealment in its
    // place and success, so the sound keeps its length.
    int32_t Decode(uint8_t* input, int32_t inputLength, int32_t* used, uint8_t* output,
                   int32_t capacity, int32_t* produced) override;
    // A configuration that differs from the one in use closes the codec, so
    // the next packet is decoded with the new one.
    int32_t SetConfig(int32_t id, void* value) override;
    int32_t GetConfig(int32_t id, void* value) override;
    int32_t Reset() override;
    int32_t GetType(uint32_t* fourcc) override;

    bool IsOpen() const { return m_handle != nullptr; }

  private:
    int32_t Open();
    int32_t Allocate();
    void CloseCodec();

    AACDecHandle* m_handle = nullptr;
    AACDecOutputFormat* m_format = nullptr;
    AACDecConfig* m_config = nullptr;
    int32_t m_headerSize = 0;
    std::vector<uint8_t> m_configBytes;  // the AudioSpecificConfig in use
    // The packet being decoded had bytes after its frame while the frame's
    // output did not all fit: the next call takes the output and drops them.
    bool m_restIsPadding = false;
};
