// One playback: the RTMP source, the player thread and the video output.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/media/CMMutex.h"
#include "player/CNetSource.h"
#include "player/CPlayer.h"
#include "player/CVideoRenderer.h"
#include "player/PlayerTypes.h"

class CPlayerEngine {
  public:
    CPlayerEngine() = default;
    virtual ~CPlayerEngine();
    CPlayerEngine(const CPlayerEngine&) = delete;
    CPlayerEngine& operator=(const CPlayerEngine&) = delete;

    // 0, 5 already open, 3 no memory, or the source's refusal of a format.
    int32_t Open(const PlayerOpenParam* param);
    int32_t Play();
    int32_t Stop();
    int32_t Close();
    void Clear();

    CNetSource* Source() { return m_pNetSource.get(); }
    CPlayer* Player() { return m_pPlayer.get(); }
    CVideoRenderer& Renderer() { return m_renderer; }

  protected:
    // Where the source and player come from; tests put their own in.
    virtual CNetSource* MakeNetSource() { return new CNetSource; }
    virtual CPlayer* MakePlayer() { return new CPlayer; }

  private:
    int32_t InitVideoOutput();
    int32_t CreatePlayer();

    int32_t m_opened = 0;
    int32_t m_playing = 0;
    CMMutex m_mutex;
    int32_t m_mode = 0;
    std::unique_ptr<CNetSource> m_pNetSource;
    std::unique_ptr<CPlayer> m_pPlayer;
    AudioStreamInfo m_audioInfo{};
    VideoStreamInfo m_videoInfo{};
    CVideoRenderer m_renderer;
    void* m_view = nullptr;
    VideoRect m_rect{0, 0, 0, 0};
    int32_t m_videoOutputMade = 0;
};
