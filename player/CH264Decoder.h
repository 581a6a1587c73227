// The player's H.264 wrapper over the Baseline decoder.
#pragma once

#include <cstdint>

#include "codecs/h264/H264Dec.h"
#include "player/CMBenchmark.h"
#include "player/IMediaDecoder.h"

class CH264Decoder : public IMediaDecoder {
  public:
    // Largest picture a show sends (1080p), in macroblocks: larger streams
    // are refused (the decoder's error 3001) before anything is allocated,
    // which bounds a picture store to 3.4 MB whatever the stream declares.
    static constexpr int32_t kMaxPictureMbs = 120 * 68;

    CH264Decoder() = default;
    ~CH264Decoder() override;

    // A decoding error of the codec is passed on, so no picture is shown
    // from a failed call.
    int32_t Decode(uint8_t* input, int32_t inputLength, int32_t* used, uint8_t* output,
                   int32_t capacity, int32_t* produced) override;
    int32_t SetConfig(int32_t id, void* value) override;
    int32_t GetConfig(int32_t id, void* value) override;
    int32_t Reset() override;
    int32_t GetType(uint32_t* fourcc) override;

  private:
    int32_t Init();
    // One warning line for each picture size refused (the stream plays on
    // without pictures, which would otherwise leave no trace).
    void WarnIfRefusedForSize();

    H264DecContext* m_handle = nullptr;
    H264FrameDesc* m_desc = nullptr;
    int32_t m_refused = 0;
    int32_t m_firstPacket = 1;
    int32_t m_warnedSize[2] = {0, 0};
    CMBenchmark m_benchmark;
};
