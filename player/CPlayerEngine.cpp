/*
 * Ties a network source, a player thread and a renderer into one playback. Open stores the view
 * and formats and makes the source. Play makes the surface and a new player, connects, then starts
 * the thread. Stop takes the surface down and disconnects but keeps the source, so another Play
 * can follow until Close drops it. Play and Stop exclude each other through m_mutex.
 */
#include "player/CPlayerEngine.h"

#include <new>

CPlayerEngine::~CPlayerEngine() {
    Close();
    m_renderer.Release();
}

int32_t CPlayerEngine::Open(const PlayerOpenParam* param) {
    if (m_opened) return PLAYER_ERR_STATE;
    if (!param) return PLAYER_ERR_ARG;
    m_view = param->view;
    m_rect = VideoRect{param->left, param->top, param->right, param->bottom};
    m_mode = param->mode;
    m_audioInfo = AudioStreamInfo{FOURCC_AAC, 0, 2, 16, 0, 44100, 0, 0};
    m_videoInfo = VideoStreamInfo{FOURCC_H264, 0, 320, 240, {0, 0, 0}};

    m_pNetSource.reset(MakeNetSource());
    if (!m_pNetSource) return PLAYER_ERR_MEMORY;
    int32_t result = m_pNetSource->SetAudioInfo(&m_audioInfo);
    if (result == 0) result = m_pNetSource->SetVideoInfo(&m_videoInfo);
    if (result != 0) return result;
    m_pNetSource->SetUrl(param->url);
    // Set last, so after a refused format a further Open is accepted and replaces the source.
    m_opened = 1;
    return 0;
}

int32_t CPlayerEngine::InitVideoOutput() {
    m_renderer.Setup(m_view, m_rect.right - m_rect.left, m_rect.bottom - m_rect.top, m_mode);
    int32_t pair[2] = {0, 0};
    m_renderer.SetParam(11, pair);
    m_renderer.SetOutput(&m_rect, 1, 0);
    return 0;
}

int32_t CPlayerEngine::CreatePlayer() {
    // A play after a stop starts from a new player.
    m_pPlayer.reset();
    m_pPlayer.reset(MakePlayer());
    if (!m_pPlayer) return PLAYER_ERR_MEMORY;
    int32_t result = m_pPlayer->Open(m_pNetSource.get());
    if (result != 0) return result;
    m_pPlayer->SetParam(PARAM_VIDEO_OUTPUT, &m_renderer);
    int32_t one = 1;
    m_pPlayer->SetParam(PARAM_PLAYER_4199, &one);
    return m_pNetSource->SetParam(PARAM_CREATE_DECODERS, nullptr);
}

int32_t CPlayerEngine::Play() {
    CMAutoLock lock(m_mutex);
    if (!m_pNetSource) return PLAYER_ERR_STATE;
    if (m_playing) return 0;
    if (!m_videoOutputMade) {
        InitVideoOutput();
        m_videoOutputMade = 1;
    }
    int32_t result = CreatePlayer();
    if (result != 0) return result;
    // The thread starts only once the connection stands. A failure here leaves m_playing at 0, so
    // a repeated Play builds another player and tries again.
    if (m_pNetSource->Connect() != 0) return PLAYER_ERR_CONNECT;
    result = m_pPlayer->Play();
    if (result != 0) return result;
    m_playing = 1;
    return 0;
}

int32_t CPlayerEngine::Stop() {
    // A reconnection in progress on the player thread gives up at once.
    if (m_pNetSource) m_pNetSource->AbortConnection();
    // Locked only after the abort: Play holds this mutex across Connect, and Stop would otherwise
    // wait here before signalling anything.
    CMAutoLock lock(m_mutex);
    if (m_pPlayer) m_pPlayer->Stop();
    if (m_videoOutputMade) {
        // Release frees the surface that Render draws on and takes no lock, so the player is
        // stopped first.
        m_renderer.Release();
        m_videoOutputMade = 0;
    }
    int32_t result = 0;
    if (m_pNetSource) {
        m_pNetSource->Disconnect();
        result = m_pNetSource->Flush();
    }
    m_playing = 0;
    return result;
}

void CPlayerEngine::Clear() {
    // The player goes before the source, because it was given the source as a raw pointer.
    if (m_pPlayer) {
        PlayerPrintf("CPlayerEngine::Clear() m_pPlayer");
        m_pPlayer.reset();
        PlayerPrintf("CPlayerEngine::Clear() delete m_pPlayer end");
    }
    if (m_pNetSource) {
        PlayerPrintf("CPlayerEngine::Clear() m_pNetSource");
        m_pNetSource.reset();
        PlayerPrintf("CPlayerEngine::Clear() delete m_pNetSource end");
    }
}

int32_t CPlayerEngine::Close() {
    if (m_opened) {
        m_audioInfo = AudioStreamInfo{};
        m_videoInfo = VideoStreamInfo{};
        Clear();
        m_opened = 0;
    }
    return 0;
}
