// Between the player and its source: the video pulls of the player thread and
// the PCM pulls of the audio thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "player/H264FrameDesc.h"
#include "player/INetSource.h"

class CNetSourceMgr {
  public:
    explicit CNetSourceMgr(INetSource* source);
    ~CNetSourceMgr();
    CNetSourceMgr(const CNetSourceMgr&) = delete;
    CNetSourceMgr& operator=(const CNetSourceMgr&) = delete;

    int32_t Start();
    int32_t Stop();
    int32_t GetVideoFrame(VideoFrameInfo* info, uint32_t* timestamp, uint32_t* duration);
    // The time of the next queued picture; PLAYER_ERR_STATE when none.
    int32_t NextVideoTime(uint32_t* timestamp);
    // Fills the PCM buffer from the source; *timestamp is the stream time of
    // its first sample. A queue that runs dry after some PCM gives what
    // there is.
    int32_t PullAudio(uint8_t** pcm, int32_t* length, uint32_t* timestamp);
    int32_t GetFrameDesc(H264FrameDesc** desc);
    int32_t GetParam(int32_t id, void* out);
    // Bit 0 disables audio, bit 1 video; 0 clears both.
    void SetDisableFlags(int32_t flags);

    bool HasAudio() const { return m_hasAudio != 0; }
    bool HasVideo() const { return m_hasVideo != 0; }
    bool IsStarted() const { return m_started.load() != 0; }

  private:
    INetSource* m_source;
    std::atomic<int32_t> m_started{0};
    int32_t m_hasVideo = 0;
    int32_t m_hasAudio = 0;
    int32_t m_disableFlags = 0;
    uint8_t* m_pcm = nullptr;
    int32_t m_pcmSize = 0;
};
