#include "player/CPlayer.h"

#include "platform/media/PlatSync.h"
#include "player/CVideoRenderer.h"

CPlayer::CPlayer(CMediaClock::TimeSource clockSource) : m_clock(clockSource) {}

CPlayer::~CPlayer() {
    Close();
    if (IsRunning()) Exit();
}

int32_t CPlayer::SetParam(int32_t id, void* value) {
    if (id == PARAM_FRAME_DESC && value) {
        m_frameDesc = *static_cast<H264FrameDesc**>(value);
    } else if (id == PARAM_DISABLE_STREAMS && value) {
        if (m_pNSMgr) m_pNSMgr->SetDisableFlags(*static_cast<int32_t*>(value));
    } else if (id == PARAM_VIDEO_OUTPUT) {
        m_renderer = static_cast<CVideoRenderer*>(value);
    }
    return 0;
}

int32_t CPlayer::Open(INetSource* source) {
    if (m_current == NotOpened) {
        m_source = source;
        m_pNSMgr.reset(new CNetSourceMgr(source));
        int32_t result = OpenOutputs();
        if (result != 0) return result;
    }
    if (!IsRunning()) {
        m_nExit = 0;
        if (!Start()) return PLAYER_ERR_THREAD;
        Resume();
    }
    m_current = m_requested = Opened;
    m_awaitingPicture = false;
    m_nextVideoTime = 0;
    m_frameDuration = 0;
    return 0;
}

int32_t CPlayer::OpenOutputs() {
    if (m_pNSMgr->HasVideo()) {
        VideoStreamInfo info;
        int32_t result = m_source->GetVideoInfo(&info);
        if (result != 0) return result;
        m_frameInfo.width = info.width;
        m_frameInfo.height = info.height;
        m_frameInfo.sizeKnown = 1;
    }
    if (m_pNSMgr->HasAudio()) {
        AudioStreamInfo info;
        int32_t result = m_source->GetAudioInfo(&info);
        if (result != 0) return result;
        m_pAudioOutput.reset(MakeAudioOutput());
        if (!m_pAudioOutput) return PLAYER_ERR_MEMORY;
        result = m_pAudioOutput->Initialize(&info, m_pNSMgr.get(), &m_clock);
        if (result != 0) {
            if (result == AUDIO_ERR_NO_OUTPUT) m_pNSMgr->SetDisableFlags(1);
            m_pAudioOutput.reset();
            // Without sound the pictures still play.
            if (!m_pNSMgr->HasVideo()) return result;
        }
    }
    H264FrameDesc* desc = nullptr;
    m_pNSMgr->GetFrameDesc(&desc);
    m_frameDesc = desc;
    return 0;
}

int32_t CPlayer::Play() {
    if (m_current == Playing) return 0;
    int32_t restarted = 0;
    if (m_source->IsBuffering(&restarted) || m_requested == Buffering) {
        m_current = m_requested = Buffering;
        return 0;
    }
    if (m_current != Opened && m_current != Stopped) return PLAYER_ERR_PLAY_STATE;
    m_requested = Playing;
    // Polled: the thread signals its state event once a turn, which a wait
    // begun just after the signal would miss.
    uint32_t start = PlatTimeMs();
    while (m_current != m_requested) {
        if (!IsRunning() || PlatTimeMs() - start > StopWaitMs) return PLAYER_ERR_PLAY_STATE;
        PlatThreadSleep(nullptr, 5);
    }
    return 0;
}

int32_t CPlayer::Stop() {
    PlayerPrintf("[=MSG =]Entering Stop()");
    if (m_pNSMgr) m_pNSMgr->Stop();
    if (m_current == NotOpened) return PLAYER_ERR_PLAY_STATE;
    PlayerPrintf("[=MSG =]Entering Stop() 1");
    if (m_current == Stopped) return 0;
    PlayerPrintf("[=MSG =]Entering Stop() 2");
    if (m_pAudioOutput) m_pAudioOutput->Stop();
    PlayerPrintf("[=MSG =]Entering Stop() 3");
    m_requested = Stopped;
    PlayerPrintf("[=MSG =]Entering Stop() 4");
    uint32_t start = PlatTimeMs();
    while (m_current != m_requested && IsRunning()) {
        if (PlatTimeMs() - start > StopWaitMs) {
            PlayerPrintf("[=ERR =]Stop: the player thread did not stop in time");
            break;
        }
        PlatThreadSleep(nullptr, 5);
    }
    PlayerPrintf("[=MSG =]Entering Stop() 5");
    return 0;
}

void CPlayer::Close() {
    if (m_current == NotOpened) return;
    Stop();
    PlayerPrintf("[=MSG =]after Stop()");
    if (IsRunning()) Exit();
    PlayerPrintf("[=MSG =]after exit player thread()");
    if (m_pAudioOutput) {
        PlayerPrintf("m_pAudioOutput->Uninitialize() 1");
        m_pAudioOutput->Uninitialize();
        PlayerPrintf("m_pAudioOutput->Uninitialize() 2");
        m_pAudioOutput.reset();
    }
    if (m_pNSMgr) {
        PlayerPrintf("player:m_pNSMgr->Stop() 1");
        m_pNSMgr->Stop();
        PlayerPrintf("player:m_pNSMgr->Stop() 2");
        m_pNSMgr.reset();
        PlayerPrintf("player:delete m_pNSMgr");
    }
    m_source = nullptr;
    m_frameInfo = VideoFrameInfo{};
    m_current = m_requested = NotOpened;
}

int32_t CPlayer::Run() {
    while (m_nExit == 0) {
        int32_t requested = m_requested;
        int32_t current = m_current;
        bool pacing = false;
        if (requested == Stopped &&
            (current == Opened || current == Playing || current == Buffering)) {
            DoStop();
        } else if (requested == Buffering && (current == Playing || current == Buffering)) {
            m_current = Buffering;
            DoQuery();
        } else if (requested == Playing && (current == Opened || current == Stopped)) {
            m_started = 0;
            DoPlay();
        } else if (requested == Playing && (current == Playing || current == Buffering)) {
            // Playing paces itself: it sleeps only until the next picture.
            pacing = current == Playing;
            DoPlay();
        } else {
            Sleep(20);
        }
        m_stateEvent.Signal();
        ++m_loops;
        if (!pacing) Sleep(5);
    }
    return CMThread::Run();
}

int32_t CPlayer::DoPlay() {
    bool hasVideo = m_pNSMgr && m_pNSMgr->HasVideo();
    bool hasAudio = m_pNSMgr && m_pNSMgr->HasAudio();
    if (m_current == Playing) {
        int32_t restarted = 0;
        if (m_source->NeedBuffering(&restarted)) {
            PlayerPrintf("DoPlay change to buffering...................");
            if (restarted && hasVideo) m_awaitingPicture = true;
            // The time line goes on across a reconnection: nothing to reset.
            EnterBuffering();
            return 0;
        }
        if (hasVideo)
            PaceVideo();
        else
            Sleep(5);
        return 0;
    }

    m_current = m_requested.load();
    if (!m_started) {
        int32_t result = m_pNSMgr->Start();
        if (result != 0) {
            m_requested = Stopped;
            return result;
        }
    }
    // The first picture is decoded before the sound starts (the first
    // decoding is the slowest); starting the output fills its buffers, which
    // fixes the sound's time.
    if (hasVideo) DecodeNextPicture();
    if (hasAudio && m_pAudioOutput) m_pAudioOutput->Start();
    if (m_clock.IsRunning()) {
        m_clock.Resume();
        // Without sound to follow, a clock left behind the next picture (play
        // begun on an empty queue, or a gap in the stream while it was
        // paused) moves up to it instead of holding the picture back.
        uint32_t heard = 0;
        bool sound = m_pAudioOutput && m_pAudioOutput->GetPosition(&heard) == 0;
        if (!sound && m_pictureReady && static_cast<int32_t>(m_pictureTime - m_clock.Now()) > 0)
            m_clock.Set(m_pictureTime);
    } else {
        uint32_t start = m_pictureReady ? m_pictureTime : 0;
        if (m_pAudioOutput) m_pAudioOutput->GetPosition(&start);
        m_clock.Start(start, false);
    }
    m_started = 1;
    return 0;
}

int32_t CPlayer::DoQuery() {
    int32_t restarted = 0;
    if (m_source->IsBuffering(&restarted)) {
        if (restarted && m_pNSMgr && m_pNSMgr->HasVideo()) m_awaitingPicture = true;
        Sleep(10);
        if (restarted) PlayerPrintf("CPlayer::DoQuery...............................Restart");
    } else {
        m_requested = Playing;
    }
    return 0;
}

int32_t CPlayer::DoStop() {
    m_current = m_requested = Stopped;
    PlayerPrintf("[=msg =]DoStop");
    if (m_pAudioOutput) m_pAudioOutput->Stop();
    PlayerPrintf("[=msg =]DoStop 2");
    int32_t result = m_pNSMgr ? m_pNSMgr->Stop() : 0;
    m_clock.Reset();
    m_pictureReady = false;
    m_awaitingPicture = false;
    return result;
}

void CPlayer::EnterBuffering() {
    m_requested = Buffering;
    if (m_pAudioOutput) m_pAudioOutput->Pause();
    m_clock.Pause();
}

uint32_t CPlayer::MediaNow() {
    uint32_t position = 0;
    if (m_pAudioOutput && m_pAudioOutput->GetPosition(&position) == 0) {
        // Kept in the clock too, which carries on from here if the sound ends.
        m_clock.Set(position);
        return position;
    }
    return m_clock.Now();
}

bool CPlayer::DecodeNextPicture() {
    if (m_pictureReady) return true;
    uint32_t next = 0;
    if (!m_frameDesc || m_pNSMgr->NextVideoTime(&next) != 0) return false;
    uint32_t timestamp = 0, duration = 0;
    if (m_pNSMgr->GetVideoFrame(&m_frameInfo, &timestamp, &duration) != 0) return false;
    m_frameDuration = duration;
    m_nextVideoTime = timestamp;
    m_pictureTime = timestamp;
    m_pictureReady = true;
    return true;
}

void CPlayer::PaceVideo() {
    // Decoding comes before the picture's time, so only the conversion lies
    // between the clock reaching it and the view having it.
    if (!DecodeNextPicture()) {
        Sleep(5);
        return;
    }
    uint32_t now = MediaNow();
    auto early = static_cast<int32_t>(m_pictureTime - now);
    if (early > 0) {
        Sleep(early < 5 ? early : 5);
        return;
    }
    RenderVideoFrame(now);
}

void CPlayer::RenderVideoFrame(uint32_t now) {
    m_pictureReady = false;
    // A picture decoded but hidden (predicted from references a join never
    // had) leaves the pane as it was: it is neither shown nor dropped.
    if (!HoldsPicture(m_frameDesc)) return;
    // A late picture is shown only when no newer one is due yet; the next
    // ones are decoded anyway, since they refer to it.
    uint32_t following = 0;
    if (m_pNSMgr->NextVideoTime(&following) == 0 && static_cast<int32_t>(following - now) <= 0) {
        ++m_dropped;
        return;
    }
    CVideoRenderer* renderer = m_renderer;
    if (renderer) renderer->Render(m_frameDesc);
    ++m_shown;
    m_awaitingPicture = false;
    PictureShown(m_pictureTime, now);
}
