// The H.264 decoder's picture descriptor, as the player reads it.
#pragma once

#include <cstdint>

struct H264FrameDesc {
    int32_t frameBytes;
    int32_t reserved0;
    int32_t pitchY;
    int32_t pitchUV;
    int32_t width;
    int32_t height;
    int32_t emptyCode;
    int32_t kindCode;
    uint8_t* planeY;
    uint8_t* planeU;
    uint8_t* planeV;
    int32_t reserved1;
    int32_t reserved2;
    int32_t reserved3;
};
