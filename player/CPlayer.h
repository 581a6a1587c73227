// The player thread: a small state machine that enters play, buffers when
// too little audio is queued, and shows pictures when the media clock
// reaches their time. The sound being heard is the master clock; the wall
// clock paces pictures only when there is no sound.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/media/CMEvent.h"
#include "platform/media/CMThread.h"
#include "player/CMediaAudioOutput.h"
#include "player/CMediaClock.h"
#include "player/CNetSourceMgr.h"
#include "player/H264FrameDesc.h"
#include "player/INetSource.h"

class CVideoRenderer;

class CPlayer : public CMThread {
  public:
    enum State : int32_t {
        NotOpened = 0,
        Opened = 1,
        Playing = 2,
        Buffering = 4,
        Stopped = 6,
    };

    // How long Stop waits for the thread to reach the stopped state.
    static constexpr uint32_t StopWaitMs = 10000;

    explicit CPlayer(CMediaClock::TimeSource clockSource = nullptr);
    ~CPlayer() override;

    int32_t Open(INetSource* source);
    int32_t Play();
    int32_t Stop();
    int32_t SetParam(int32_t id, void* value);

    // After the source was lost, buffering until the first new picture is
    // shown, whatever the source says of its queues meanwhile.
    int32_t CurrentState() const {
        int32_t current = m_current.load();
        return current == Playing && m_awaitingPicture.load() ? Buffering : current;
    }
    int32_t RequestedState() const { return m_requested.load(); }
    CMediaClock& Clock() { return m_clock; }
    uint32_t NextVideoTime() const { return m_nextVideoTime.load(); }
    // Pictures shown and pictures decoded but not shown (a newer one was
    // already due).
    uint32_t ShownPictures() const { return m_shown.load(); }
    uint32_t DroppedPictures() const { return m_dropped.load(); }
    // Turns of the player thread's loop.
    uint32_t Loops() const { return m_loops.load(); }

  protected:
    int32_t Run() override;
    // The audio output for a playback; tests put their own in.
    virtual CMediaAudioOutput* MakeAudioOutput() { return CreatePlatAudioOutput(); }
    // A picture of stream time `timestamp` went to the video output when the
    // media clock stood at `clock` (player thread).
    virtual void PictureShown(uint32_t /*timestamp*/, uint32_t /*clock*/) {}

  private:
    int32_t DoPlay();
    int32_t DoQuery();
    int32_t DoStop();
    void EnterBuffering();
    // The stream time now: the sound being heard, else the media clock.
    uint32_t MediaNow();
    // Shows the next picture when it is due, or waits a little for it.
    void PaceVideo();
    // Decodes the next picture ahead of its time; false when none.
    bool DecodeNextPicture();
    void RenderVideoFrame(uint32_t now);
    int32_t OpenOutputs();
    void Close();

    INetSource* m_source = nullptr;
    std::unique_ptr<CNetSourceMgr> m_pNSMgr;
    CMediaClock m_clock;
    std::unique_ptr<CMediaAudioOutput> m_pAudioOutput;
    CMEvent m_stateEvent;
    std::atomic<CVideoRenderer*> m_renderer{nullptr};
    VideoFrameInfo m_frameInfo{};
    std::atomic<int32_t> m_current{NotOpened};
    std::atomic<int32_t> m_requested{NotOpened};
    int32_t m_started = 0;
    std::atomic<H264FrameDesc*> m_frameDesc{nullptr};
    std::atomic<uint32_t> m_nextVideoTime{0};
    uint32_t m_frameDuration = 0;
    bool m_pictureReady = false;  // decoded, waiting for its time
    uint32_t m_pictureTime = 0;
    std::atomic<uint32_t> m_shown{0};
    std::atomic<bool> m_awaitingPicture{false};  // the source reconnected; no picture since
    std::atomic<uint32_t> m_dropped{0};
    std::atomic<uint32_t> m_loops{0};
};
