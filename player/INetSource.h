#pragma once

#include <cstdint>

#include "player/PlayerTypes.h"

// The player's media source: stream formats, packet queues and decoded output.
class INetSource {
  public:
    virtual ~INetSource() = default;
    virtual int32_t SetVideoInfo(const VideoStreamInfo* info) = 0;
    virtual int32_t SetAudioInfo(const AudioStreamInfo* info) = 0;
    virtual int32_t PushAudioData(const uint8_t* data, int32_t size, int32_t* used,
                                  uint32_t timestamp) = 0;
    virtual int32_t PushVideoData(const uint8_t* data, int32_t size, uint32_t timestamp) = 0;
    virtual int32_t GetAudioInfo(AudioStreamInfo* info) = 0;
    virtual int32_t GetVideoInfo(VideoStreamInfo* info) = 0;
    // Decodes the next due picture(s); sizeFromInfo takes the size from the
    // stream format instead of the decoded picture.
    virtual int32_t GetVideoFrame(int32_t sizeFromInfo, int32_t reserved, VideoFrameInfo* info,
                                  uint32_t* timestamp, uint32_t* duration) = 0;
    // Decodes the next audio packet into out.
    virtual int32_t GetAudioData(uint8_t* out, int32_t capacity, int32_t* length,
                                 uint32_t* timestamp, uint32_t* duration) = 0;
    virtual int32_t SetParam(int32_t id, void* value) = 0;
    virtual int32_t GetParam(int32_t id, void* out) = 0;
    // True while too little audio is queued to go on playing; reconnects a
    // failed connection first (*restarted = 1).
    virtual int32_t NeedBuffering(int32_t* restarted) = 0;
    virtual int32_t Flush() = 0;
    // True until enough audio is queued to start playing; reconnects like
    // NeedBuffering.
    virtual int32_t IsBuffering(int32_t* restarted) = 0;
};
