// H.264 Baseline decoder: plain functions on an opaque context. One call of
// H264DecDecode takes one access unit in Annex B form (start codes included)
// and hands out at most one decoded I420 picture.
#pragma once

#include <cstdint>

struct H264DecContext;

// In/out record of H264DecDecode.
struct H264DecIO {
    uint8_t* outBuf;       // copy mode destination; may be null
    uint32_t outCapacity;  // bytes available at outBuf
    uint8_t* inBuf;        // Annex B input; null or inSize 0 drains
    uint32_t inSize;       // in: input length; out: bytes consumed
    uint32_t idrFlag;      // out: 1 when the last NAL unit examined was an IDR slice
};

// Picture descriptor handed out in descriptor mode (H264_PARAM_FRAME_DESC).
struct H264FrameDesc {
    int32_t frameBytes;  // width * height * 3 / 2, 0 when empty
    int32_t reserved0;
    int32_t pitchY;
    int32_t pitchUV;
    int32_t width;  // cropped
    int32_t height;
    int32_t emptyCode;  // 0 with a picture, 2 without
    int32_t kindCode;   // always 2
    uint8_t* planeY;    // first sample of the cropped picture
    uint8_t* planeU;
    uint8_t* planeV;
    int32_t reserved1;
    int32_t reserved2;
    int32_t reserved3;
};

enum : int32_t {
    H264_PARAM_SIZE = 40,
    H264_PARAM_FRAME_DESC = 160,
    H264_PARAM_NO_DELAY = 170,
    H264_PARAM_FLUSH = 180,
    // int32: largest picture accepted, in macroblocks; 0 or less, or more
    // than the built-in limit, restores the built-in limit. Larger pictures
    // are refused with H264_ERR_MEMORY before anything is allocated.
    H264_PARAM_MAX_MBS = 190,
    // int32: when non-zero, pictures predicted from references the decoder
    // does not hold (a stream joined after its IDR picture), or from such
    // pictures, are decoded but not handed out; an IDR picture or the picture
    // a recovery-point SEI names ends that, and every picture is shown again.
    H264_PARAM_HIDE_DAMAGED = 200,
    // No value: forgets every reference picture; the stream goes on as one
    // joined at this point.
    H264_PARAM_DROP_REFERENCES = 210,
    // int32[2]: width and height in pixels of the last sequence refused for
    // its size (H264_PARAM_MAX_MBS); H264_ERR_NOT_READY when none was.
    H264_PARAM_REFUSED_SIZE = 220,
};

enum : int32_t {
    H264_OK = 0,
    H264_PICTURE = 1,
    H264_ERR_NULL = 3000,
    H264_ERR_MEMORY = 3001,
    H264_ERR_UNSUPPORTED = 3002,
    H264_ERR_OUTPUT_SMALL = 3003,
    H264_ERR_NULL_OUT = 3004,
    H264_ERR_NOT_READY = 3005,
    H264_ERR_BAD_PARAM_ID = 3006,
    H264_ERR_BITSTREAM = 3008,
};

H264DecContext* H264DecCreate();
int32_t H264DecDestroy(H264DecContext* ctx);
// 1 when a picture was handed out, 0 when none was, else an error code.
int32_t H264DecDecode(H264DecContext* ctx, H264DecIO* io);
int32_t H264DecSetParam(H264DecContext* ctx, int32_t id, const void* value);
int32_t H264DecGetParam(H264DecContext* ctx, int32_t id, void* out);
