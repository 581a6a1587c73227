/*
 * Sits between the player and an INetSource, forwarding picture requests directly and gathering
 * decoded audio into one PCM buffer that it owns. Whether the source has video and audio is asked
 * once, at construction, and later calls rely on those answers. Start must succeed before pictures
 * or PCM can be pulled; Stop closes that gate again but keeps the buffer for the next Start.
 */
#include "player/CNetSourceMgr.h"

#include "platform/media/PlatMem.h"

CNetSourceMgr::CNetSourceMgr(INetSource* source) : m_source(source) {
    if (m_source) {
        m_source->GetParam(PARAM_HAS_VIDEO, &m_hasVideo);
        m_source->GetParam(PARAM_HAS_AUDIO, &m_hasAudio);
    }
    if (m_disableFlags & 1) m_hasAudio = 0;
    if (m_disableFlags & 2) m_hasVideo = 0;
}

CNetSourceMgr::~CNetSourceMgr() {
    PlatMemFree(nullptr, m_pcm);
}

void CNetSourceMgr::SetDisableFlags(int32_t flags) {
    m_disableFlags = flags;
}

int32_t CNetSourceMgr::Start() {
    if (!m_hasVideo && !m_hasAudio) return 1;
    if (m_hasVideo) {
        // The format itself is discarded; the query only makes Start fail when the source cannot
        // describe its video.
        VideoStreamInfo info;
        int32_t result = m_source->GetVideoInfo(&info);
        if (result != 0) return result;
    }
    if (m_hasAudio) {
        AudioStreamInfo info;
        int32_t result = m_source->GetAudioInfo(&info);
        if (result != 0) return result;
        if (!m_pcm) {
            // Room for 1024 samples per channel: 2 channels at 16 bits give 2 * 2 * 1024 = 4096
            // bytes. A later Start reuses the buffer at its first size.
            int32_t bytes = info.channels * (info.bitsPerSample / 8) * 1024;
            if (bytes <= 0) return PLAYER_ERR_ARG;
            m_pcm = static_cast<uint8_t*>(PlatMemAlloc(nullptr, static_cast<size_t>(bytes)));
            if (!m_pcm) return PLAYER_ERR_MEMORY;
            m_pcmSize = bytes;
        }
        PlatMemSet(m_pcm, 0, static_cast<size_t>(m_pcmSize));
    }
    // Set last, so a pull from the audio thread is refused until the buffer exists and is cleared.
    m_started = 1;
    return 0;
}

int32_t CNetSourceMgr::Stop() {
    m_started = 0;
    return 0;
}

int32_t CNetSourceMgr::GetVideoFrame(VideoFrameInfo* info, uint32_t* timestamp,
                                     uint32_t* duration) {
    if (!info || !timestamp || !duration) return PLAYER_ERR_NULL;
    if (!m_started || !m_source) return PLAYER_ERR_STATE;
    if (!m_hasVideo) return PLAYER_ERR_NO_VIDEO;
    return m_source->GetVideoFrame(0, 0, info, timestamp, duration);
}

int32_t CNetSourceMgr::NextVideoTime(uint32_t* timestamp) {
    if (!timestamp) return PLAYER_ERR_NULL;
    if (!m_started || !m_source) return PLAYER_ERR_STATE;
    if (!m_hasVideo) return PLAYER_ERR_NO_VIDEO;
    return m_source->GetParam(PARAM_NEXT_VIDEO_TIME, timestamp);
}

// The caller gets a pointer into m_pcm, not a copy, so the next pull overwrites what it points to.
int32_t CNetSourceMgr::PullAudio(uint8_t** pcm, int32_t* length, uint32_t* timestamp) {
    if (!m_started || !m_source) return PLAYER_ERR_STATE;
    if (!m_hasAudio) return PLAYER_ERR_NO_AUDIO;
    if (!pcm || !length || !timestamp || !m_pcm) return PLAYER_ERR_NULL;
    uint8_t* position = m_pcm;
    int32_t remaining = m_pcmSize;
    uint32_t firstTimestamp = 0;
    while (remaining > 0) {
        int32_t produced = 0;
        uint32_t packetTimestamp = 0, duration = 0;
        int32_t result =
            m_source->GetAudioData(position, remaining, &produced, &packetTimestamp, &duration);
        // What was decoded before the queue ran dry is played, not lost.
        if (result != 0) {
            // With 3000 of 4096 bytes filled, a failure ends the loop and 3000 is returned as the
            // length; with none filled, the source's code goes back to the caller.
            if (position == m_pcm) return result;
            break;
        }
        if (produced > remaining) produced = remaining;
        // A successful call that produced no bytes leaves position at the start, so the next
        // packet's time replaces this one.
        if (position == m_pcm) firstTimestamp = packetTimestamp;
        position += produced;
        remaining -= produced;
    }
    *pcm = m_pcm;
    *length = m_pcmSize - remaining;
    // The stream time of the first sample.
    *timestamp = firstTimestamp;
    return 0;
}

int32_t CNetSourceMgr::GetFrameDesc(H264FrameDesc** desc) {
    if (!m_source) return PLAYER_ERR_STATE;
    // The source's result is not passed on, so callers should preset *desc to null, as
    // CPlayer::OpenOutputs does.
    m_source->GetParam(PARAM_FRAME_DESC, desc);
    return 0;
}

int32_t CNetSourceMgr::GetParam(int32_t id, void* out) {
    if (id == PARAM_VIDEO_FORMAT) {
        m_source->GetParam(PARAM_VIDEO_FORMAT, out);
        return 0;
    }
    if (id == PARAM_AUDIO_INFO) return m_source->GetAudioInfo(static_cast<AudioStreamInfo*>(out));
    return PLAYER_ERR_UNSUPPORTED;
}
