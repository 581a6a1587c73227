/*
 * Receives an RTMP stream on its own thread and gives decoded sound and pictures to the player.
 * Run opens the connection, reads FLV payloads and queues them as packets with rebased times;
 * GetAudioData and GetVideoFrame pop and decode them. Connect only starts an attempt, and the
 * queries NeedBuffering and IsBuffering restart a failed one. Locks nest in the order
 * m_decoderMutex, m_audioDecodeMutex, m_infoMutex, while m_connectMutex covers starting,
 * restarting and closing the connection. A pushed packet belongs to its queue, a popped one to the
 * code that popped it.
 */
#include "player/CNetSource.h"

#include <librtmp/log.h>
#include <pthread.h>

#include <csignal>
#include <cstdio>
#include <cstring>

#include "platform/foundation/Log.h"
#include "platform/media/PlatMem.h"
#include "platform/media/PlatSync.h"

namespace {

constexpr uint8_t kTypeAudio = 8;
constexpr uint8_t kTypeVideo = 9;
constexpr int32_t kMaxCatchUpPackets = 101;
constexpr uint32_t kFirstReconnectPauseMs = 500;
constexpr uint32_t kMaxReconnectPauseMs = 8000;
// Sound kept from just before the first picture: about one AAC frame.
constexpr int32_t kAudioBeforePictureMs = 30;

}  // namespace

CNetSource::CNetSource() = default;

CNetSource::~CNetSource() {
    // The connection goes first, since Run can still reach the AAC wrapper through ConfigureAudio.
    if (m_conn.IsOpen() || IsRunning()) Disconnect();
    m_pH264.reset();
    m_pAAC.reset();
    {
        std::lock_guard<std::mutex> lock(m_infoMutex);
        m_audioInfo = AudioStreamInfo{};
        m_videoInfo = VideoStreamInfo{};
    }
    m_decodersReady = 0;
    m_lastVideoTimestamp = 0;
    Flush();
    Exit();
}

int32_t CNetSource::SetVideoInfo(const VideoStreamInfo* info) {
    if (!info) return PLAYER_ERR_NULL;
    std::lock_guard<std::mutex> lock(m_infoMutex);
    m_videoInfo = *info;
    // Raised after the format is stored, so that a reader who finds the flag set also finds the
    // format.
    m_hasVideo = 1;
    return 0;
}

int32_t CNetSource::SetAudioInfo(const AudioStreamInfo* info) {
    if (!info || info->channels == 0) return PLAYER_ERR_NULL;
    std::lock_guard<std::mutex> lock(m_infoMutex);
    m_audioInfo = *info;
    m_hasAudio = 1;
    return 0;
}

int32_t CNetSource::GetAudioInfo(AudioStreamInfo* info) {
    if (!info) return PLAYER_ERR_NULL;
    if (!m_hasAudio) return PLAYER_ERR_ABSENT;
    std::lock_guard<std::mutex> lock(m_infoMutex);
    *info = m_audioInfo;
    return 0;
}

int32_t CNetSource::GetVideoInfo(VideoStreamInfo* info) {
    if (!info) return PLAYER_ERR_NULL;
    if (!m_hasVideo) return PLAYER_ERR_ABSENT;
    std::lock_guard<std::mutex> lock(m_infoMutex);
    *info = m_videoInfo;
    return 0;
}

int32_t CNetSource::PushAudioData(const uint8_t* data, int32_t size, int32_t* used,
                                  uint32_t timestamp) {
    if (!data || size < 1 || !used) return PLAYER_ERR_NULL;
    uint32_t rebased = 0;
    {
        // Sound and pictures share one rebaser, so both push methods go through the same lock.
        std::lock_guard<std::mutex> lock(m_rebaseMutex);
        rebased = m_rebaser.Rebase(TimestampRebaser::Audio, timestamp);
    }
    FramePacket* packet = FramePacket::Make(data, size, rebased);
    if (!packet) return PLAYER_ERR_MEMORY;
    *used = size;
    m_audioSeen = true;
    if (m_firstAudioMs == 0) m_firstAudioMs = PlatTimeMs() + 1;
    // A packet the queue does not take is still owned here and is freed. The caller gets success
    // all the same: the sound is dropped, not offered again.
    if (!m_audioQueue.PushElement(packet)) FramePacket::Free(packet);
    return 0;
}

int32_t CNetSource::PushVideoData(const uint8_t* data, int32_t size, uint32_t timestamp) {
    if (!data || size < 1) return PLAYER_ERR_NULL;
    uint32_t rebased = 0;
    {
        std::lock_guard<std::mutex> lock(m_rebaseMutex);
        rebased = m_rebaser.Rebase(TimestampRebaser::Video, timestamp);
    }
    FramePacket* packet = FramePacket::Make(data, size, rebased);
    if (!packet) return PLAYER_ERR_MEMORY;
    // Only the first join point of a connection is looked for. When it is not an IDR picture the
    // packet is marked, and GetVideoFrame has the decoder drop its references before decoding it.
    if (!m_pictureSeen) {
        JoinPoint join = AnnexBJoinPoint(data, size);
        if (join != JoinPoint::None) {
            m_pictureSeen = true;
            packet->joins = join != JoinPoint::Idr;
        }
    }
    // Kept one above the clock so that 0 still means "no picture yet".
    if (m_firstVideoMs == 0) m_firstVideoMs = PlatTimeMs() + 1;
    if (!m_videoQueue.PushElement(packet)) FramePacket::Free(packet);
    return 0;
}

void CNetSource::ClearQueue(CPacketQueue<FramePacket*>& queue) {
    FramePacket* packet = nullptr;
    while (queue.PopElement(packet)) FramePacket::Free(packet);
}

// A packet that GetAudioData is decoding at this moment is in neither m_partialAudio nor a queue,
// so it is left to that call.
int32_t CNetSource::Flush() {
    {
        std::lock_guard<std::mutex> lock(m_partialMutex);
        FramePacket::Free(m_partialAudio);
        m_partialAudio = nullptr;
    }
    ClearQueue(m_audioQueue);
    ClearQueue(m_videoQueue);
    return 0;
}

// Makes the wrappers for the streams announced so far and succeeds when at least one exists. After
// that, calls return at once, so SetVideoInfo and SetAudioInfo have to come before the first
// success.
int32_t CNetSource::CreateDecoders() {
    if (m_decodersReady) return 0;
    std::lock_guard<std::mutex> lock(m_decoderMutex);
    // Another thread may have made the decoders while this one waited for the lock.
    if (m_decodersReady) return 0;
    int32_t result = PLAYER_ERR_DECODERS;
    bool videoFailed = false;
    if (m_hasVideo && !m_pH264) {
        m_pH264.reset(MakeH264Decoder());
        VideoStreamInfo info;
        {
            std::lock_guard<std::mutex> infoLock(m_infoMutex);
            info = m_videoInfo;
        }
        if (!m_pH264 || m_pH264->SetConfig(PARAM_VIDEO_FORMAT, &info) != 0) {
            m_hasVideo = 0;
            videoFailed = true;
        } else {
            m_pH264->GetConfig(PARAM_VIDEO_FORMAT, &info);
            std::lock_guard<std::mutex> infoLock(m_infoMutex);
            m_videoInfo = info;
            result = 0;
        }
    }
    if (!videoFailed && m_hasAudio && !m_pAAC) {
        // Held from making the wrapper until the kept configuration is applied. ConfigureAudio
        // takes the same lock, so a configuration arriving meanwhile finds either no wrapper and
        // is kept in time, or a finished one.
        std::lock_guard<std::mutex> decodeLock(m_audioDecodeMutex);
        m_pAAC.reset(MakeAACDecoder());
        AudioStreamInfo info;
        {
            std::lock_guard<std::mutex> infoLock(m_infoMutex);
            info = m_audioInfo;
        }
        result = m_pAAC ? m_pAAC->SetConfig(PARAM_AUDIO_FORMAT, &info) : PLAYER_ERR_MEMORY;
        if (m_pAAC && m_pendingConfigSize > 0) {
            AacConfigParam param{m_pendingConfig, m_pendingConfigSize, nullptr, 0, 0};
            m_pAAC->SetConfig(PARAM_AAC_CONFIG, &param);
            // The configuration can change the announced format, so the stored one is replaced by
            // what the wrapper now reports.
            if (m_pAAC->GetConfig(PARAM_AUDIO_FORMAT, &info) == 0) {
                std::lock_guard<std::mutex> infoLock(m_infoMutex);
                m_audioInfo = info;
            }
            m_pendingConfigSize = 0;
        }
    }
    if (m_pH264 || m_pAAC) {
        m_decodersReady = 1;
        return 0;
    }
    return result;
}

int32_t CNetSource::SetParam(int32_t id, void* value) {
    if (id == PARAM_VIDEO_CONFIG) return m_pH264 ? m_pH264->SetConfig(id, value) : 0;
    if (id == PARAM_CREATE_DECODERS) return CreateDecoders();
    return PLAYER_ERR_UNSUPPORTED;
}

int32_t CNetSource::GetParam(int32_t id, void* out) {
    if (!out) return PLAYER_ERR_NULL;
    switch (id) {
        case PARAM_FRAME_DESC: {
            CreateDecoders();
            if (m_pH264) {
                H264FrameDesc* desc = nullptr;
                int32_t result = m_pH264->GetConfig(PARAM_FRAME_DESC, &desc);
                // Kept for GetVideoFrame, which reads the picture size from it.
                m_pFrameDesc = desc;
                *static_cast<H264FrameDesc**>(out) = desc;
                return result;
            }
            return 0;
        }
        case PARAM_NEXT_VIDEO_TIME: {
            FramePacket* next = nullptr;
            // The packet is only looked at and stays queued for GetVideoFrame.
            if (!m_videoQueue.GetElement(next)) return PLAYER_ERR_STATE;
            *static_cast<uint32_t*>(out) = next->timestamp;
            return 0;
        }
        case PARAM_HAS_AUDIO:
            *static_cast<int32_t*>(out) = m_hasAudio;
            return 0;
        case PARAM_HAS_VIDEO:
            *static_cast<int32_t*>(out) = m_hasVideo;
            return 0;
        case PARAM_FRAME_BYTES: {
            // One byte of luma for each pixel and two chroma planes of a quarter size: 1280 x 720
            // gives 1382400 bytes.
            std::lock_guard<std::mutex> lock(m_infoMutex);
            *static_cast<int32_t*>(out) = m_videoInfo.width * m_videoInfo.height * 3 / 2;
            return 0;
        }
        case PARAM_VIDEO_FORMAT: {
            std::lock_guard<std::mutex> lock(m_infoMutex);
            *static_cast<VideoStreamInfo*>(out) = m_videoInfo;
            return 0;
        }
        default:
            return PLAYER_ERR_UNSUPPORTED;
    }
}

// Decodes packets until one with a picture is done and the next queued packet is later than it, so
// packets of one time are decoded in one call. The result is that of the last packet decoded, and
// the picture itself stays with the decoder. The time and duration are those of the first packet
// that carries a picture.
int32_t CNetSource::GetVideoFrame(int32_t sizeFromInfo, int32_t, VideoFrameInfo* info,
                                  uint32_t* timestamp, uint32_t* duration) {
    if (!timestamp || !duration) return PLAYER_ERR_NULL;
    if (m_hasVideo) {
        int32_t created = CreateDecoders();
        if (created != 0) return created;
    }
    if (!m_pH264) return PLAYER_ERR_NO_DECODER;
    if (m_videoQueue.GetCountOfElement() == 0) return PLAYER_ERR_STATE;

    int32_t result = 0;
    bool picture = false;
    uint32_t pictureTimestamp = 0;
    // The bound keeps one call from running on through a long row of packets without a picture or
    // with equal times.
    for (int32_t decoded = 0; decoded < kMaxCatchUpPackets; ++decoded) {
        FramePacket* packet = nullptr;
        if (!m_videoQueue.PopElement(packet)) break;
        // Parameter sets alone (a sequence header) go with the picture after
        // them, whatever their own time.
        uint32_t types = AnnexBNalTypes(packet->data, packet->size);
        // A packet in which no NAL type is found counts as a picture.
        bool carriesPicture = types == 0 || (types & (kNalSliceBit | kNalIdrBit)) != 0;
        // The first packet sets the time even without a picture, so the outputs are filled when
        // nothing follows it. The packet with the picture then overwrites them.
        if (!picture && (carriesPicture || decoded == 0)) {
            pictureTimestamp = packet->timestamp;
            *timestamp = packet->timestamp;
            // The step between pictures as the stream gives it; a gap or a
            // jump keeps the last good one.
            uint32_t step = packet->timestamp - m_lastVideoTimestamp;
            // The first packet has no earlier one to measure from. The step is unsigned, so a time
            // going back from 5000 to 4960 becomes 4294967256 and fails the upper limit.
            if (m_videoStarted && step >= MinFrameStepMs && step <= MaxFrameStepMs)
                m_frameStep = step;
            m_videoStarted = true;
            *duration = m_frameStep;
            m_lastVideoTimestamp = packet->timestamp;
        }
        picture = picture || carriesPicture;
        int32_t used = 0, produced = 0;
        // References of an earlier connection are not this stream's.
        if (packet->joins) m_pH264->SetConfig(PARAM_H264_DROP_REFERENCES, nullptr);
        result = m_pH264->Decode(packet->data, packet->size, &used, nullptr, 0, &produced);
        FramePacket::Free(packet);
        FramePacket* next = nullptr;
        if (!m_videoQueue.GetElement(next) || (picture && next->timestamp > pictureTimestamp))
            break;
    }

    if (info) {
        std::lock_guard<std::mutex> lock(m_infoMutex);
        if (sizeFromInfo) {
            info->width = m_videoInfo.width;
            info->height = m_videoInfo.height;
        } else if (m_pFrameDesc) {
            info->width = m_pFrameDesc->width;
            info->height = m_pFrameDesc->height;
            // A stream announced without a size gets the decoder's, so later queries with
            // sizeFromInfo set have one to return.
            if (m_videoInfo.width == 0 && m_videoInfo.height == 0) {
                m_videoInfo.width = info->width;
                m_videoInfo.height = info->height;
            }
        }
        info->sizeKnown = 1;
    }
    return result;
}

int32_t CNetSource::DecodeAudioPacket(FramePacket* packet, uint8_t* out, int32_t capacity,
                                      int32_t* length, int32_t* used) {
    // decodeLength counts the bytes still to decode at the packet's end: with 100 left of 400,
    // decoding goes on at byte 300.
    uint8_t* data = packet->data + (packet->size - packet->decodeLength);
    AudioStreamInfo info;
    GetAudioInfo(&info);
    // Sound already in the output format is copied and needs no decoder. What does not fit is left
    // out of the used count, so GetAudioData keeps it for its next call.
    if (info.fourcc == m_outputFourcc) {
        int32_t n = packet->decodeLength < capacity ? packet->decodeLength : capacity;
        PlatMemCopy(out, data, static_cast<size_t>(n));
        *length = n;
        *used = n;
        return 0;
    }
    std::lock_guard<std::mutex> lock(m_audioDecodeMutex);
    if (!m_pAAC) return PLAYER_ERR_NO_DECODER;
    int32_t result = m_pAAC->Decode(data, packet->decodeLength, used, out, capacity, length);
    if (result != 0) return result;
    // A call that neither takes nor gives anything would repeat for ever on the same packet; as an
    // error it makes GetAudioData free the packet.
    if (*used == 0 && *length == 0) return PLAYER_ERR_AUDIO_NOTHING;
    if (*length > capacity) return PLAYER_ERR_AUDIO_OVERFLOW;
    return 0;
}

int32_t CNetSource::GetAudioData(uint8_t* out, int32_t capacity, int32_t* length,
                                 uint32_t* timestamp, uint32_t* duration) {
    if (!out || !length || !timestamp || !duration) return PLAYER_ERR_NULL;
    if (m_hasAudio) {
        int32_t created = CreateDecoders();
        if (created != 0) return created;
    }
    FramePacket* packet = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_partialMutex);
        // Swapping under the lock takes the packet out of Flush's reach before it is decoded.
        std::swap(packet, m_partialAudio);
    }
    if (!packet && m_audioQueue.GetCountOfElement() == 0) return PLAYER_ERR_STATE;
    *length = capacity;
    *duration = 0;
    *timestamp = 0;
    if (!packet && !m_audioQueue.PopElement(packet)) return PLAYER_ERR_STATE;
    if (!packet->data) {
        FramePacket::Free(packet);
        return PLAYER_ERR_STATE;
    }
    int32_t used = 0;
    int32_t result = DecodeAudioPacket(packet, out, capacity, length, &used);
    AudioStreamInfo info;
    GetAudioInfo(&info);
    // A packet that fails to decode is dropped: the codec is reset, the length becomes 0 and the
    // call still returns 0. CMediaPlatAudioOutput::FillBuffer treats such an empty pull as a time
    // for silence.
    if (result != 0) {
        std::lock_guard<std::mutex> lock(m_audioDecodeMutex);
        if (m_pAAC) m_pAAC->Reset();
        *length = 0;
    } else {
        // The stream time of the first sample: the packet's own time, after
        // what earlier calls took of it.
        *timestamp = packet->timestamp + packet->duration;
        m_audioDelivered = true;
    }
    *duration = PcmDurationMs(info, FOURCC_PCM, static_cast<uint32_t>(*length));
    // Adds up what the packet has given so far. For a packet at 1000 whose first call gave 23 ms,
    // the next call reports 1023.
    packet->duration += *duration;
    if (result == 0 && used >= 0 && used < packet->decodeLength) {
        // Output that did not fit came first; the rest of the packet is
        // decoded by the next call.
        packet->decodeLength -= used;
        std::lock_guard<std::mutex> lock(m_partialMutex);
        m_partialAudio = packet;
    } else {
        FramePacket::Free(packet);
    }
    m_audioClock += *duration;
    return 0;
}

// Starts a new attempt when the connection is wanted, has failed or stalled, and the pause since
// the last attempt is over. The restarted flag is set only when an attempt was really started.
void CNetSource::ReconnectIfFailed(int32_t* restarted) {
    *restarted = 0;
    if (!m_connectionWanted || m_aborting) return;
    // A connection that makes no progress at all counts as failed.
    if (!m_conn.CheckStalled()) return;
    std::lock_guard<std::mutex> lock(m_connectMutex);
    // Asked again under the lock: Disconnect clears m_connectionWanted before it waits for the
    // lock, so a stop may have come in between.
    if (!m_connectionWanted || m_aborting) return;
    uint32_t now = PlatTimeMs();
    // A connection that keeps failing is retried with a growing pause.
    if (m_nextReconnectMs != 0 && static_cast<int32_t>(now - m_nextReconnectMs) < 0) return;
    uint32_t delay = m_reconnectDelayMs.load();
    // The pauses run 500, 1000, 2000, 4000 and then 8000 ms, until Run receives a frame and sets
    // the delay back to 0.
    delay = delay == 0 ? kFirstReconnectPauseMs
                       : (delay * 2 > kMaxReconnectPauseMs ? kMaxReconnectPauseMs : delay * 2);
    m_reconnectDelayMs = delay;
    // The abort comes before Exit, so a receive thread busy in the connection is told to give up
    // first. Close follows once the thread is done with it.
    RtmpAbort(m_conn);
    if (IsRunning()) Exit();
    m_conn.Close();
    m_nExit = 0;
    // A stop that came meanwhile stays in force: OpenConnection gives up.
    m_conn.ClearAbort();
    if (!m_connectionWanted || m_aborting) return;
    StartConnecting();
    m_nextReconnectMs = PlatTimeMs() + delay;
    // 0 stands for "no attempt yet", so a sum that wraps to 0 is moved to 1.
    if (m_nextReconnectMs == 0) m_nextReconnectMs = 1;
    ++m_reconnections;
    *restarted = 1;
}

// True when sound was announced but none came within m_noAudioWaitMs of the first video packet.
// The stored time is one above the clock, so one is added here too: a packet at 1000 is kept as
// 1001, and at 3500 the wait is 3501 - 1001 = 2500 ms.
bool CNetSource::AudioMissing() const {
    uint32_t firstVideo = m_firstVideoMs;
    return m_hasAudio && !m_audioSeen && firstVideo != 0 &&
           PlatTimeMs() + 1 - firstVideo > m_noAudioWaitMs;
}

// The counterpart for a stream whose sound arrives but whose first decodable picture does not.
bool CNetSource::PictureMissing() const {
    uint32_t firstAudio = m_firstAudioMs;
    return m_hasVideo && !m_pictureSeen && firstAudio != 0 &&
           PlatTimeMs() + 1 - firstAudio > m_noAudioWaitMs;
}

void CNetSource::DropAudioBeforeFirstPicture() {
    FramePacket* picture = nullptr;
    if (!m_videoQueue.GetElement(picture)) return;
    uint32_t start = picture->timestamp;
    // Sound from before the first picture would only add to the delay.
    FramePacket* sound = nullptr;
    // For a picture at 1000, sound at 960 is 40 ms early and goes, while sound at 975 is within
    // the 30 ms and ends the loop. The signed difference is negative for later sound, which stays.
    while (m_audioQueue.GetElement(sound) &&
           static_cast<int32_t>(start - sound->timestamp) > kAudioBeforePictureMs) {
        if (!m_audioQueue.PopElement(sound)) break;
        FramePacket::Free(sound);
    }
}

// Tells whether playback has run short. Sound decides when there is any; pictures decide when
// sound is absent or has been given up by AudioMissing.
bool CNetSource::NeedBufferingNow() {
    if (AudioMissing()) return m_videoQueue.GetCountOfElement() == 0;
    if (m_hasAudio) return m_audioQueue.GetCountOfElement() < NeedBufferingBelow;
    if (m_hasVideo) return m_videoQueue.GetCountOfElement() == 0;
    return false;
}

// Tells whether a waiting playback must wait on. It measures sound against BufferedAt, where
// NeedBufferingNow uses NeedBufferingBelow. Without sound there is no waiting.
bool CNetSource::IsBufferingNow() {
    if (AudioMissing()) return false;
    if (!m_hasAudio) return false;
    // Play starts with sound and the first decodable picture together, or
    // with the sound alone after the bounded wait.
    if (m_hasVideo && !m_pictureSeen && !PictureMissing()) return true;
    // Done only until the first sound is delivered, so sound is not cut out of a playback under
    // way.
    if (!m_audioDelivered && m_pictureSeen) DropAudioBeforeFirstPicture();
    return m_audioQueue.GetCountOfElement() < BufferedAt;
}

int32_t CNetSource::NeedBuffering(int32_t* restarted) {
    int32_t dummy = 0;
    if (!restarted) restarted = &dummy;
    *restarted = 0;
    // What a failed connection delivered is played out before reconnecting,
    // since reconnecting flushes the queues.
    if (!NeedBufferingNow()) return 0;
    ReconnectIfFailed(restarted);
    // Asked again, because a restart flushes the queues and clears the arrival flags that the
    // first answer rested on.
    return NeedBufferingNow() ? 1 : 0;
}

int32_t CNetSource::IsBuffering(int32_t* restarted) {
    int32_t dummy = 0;
    if (!restarted) restarted = &dummy;
    *restarted = 0;
    if (!IsBufferingNow()) return 0;
    ReconnectIfFailed(restarted);
    return IsBufferingNow() ? 1 : 0;
}

void CNetSource::SetUrl(const char* url) {
    // A null address becomes an empty one, and a long one is cut to fit. Run reads m_url without a
    // lock, so the address has to be set before Connect.
    std::snprintf(m_url, sizeof(m_url), "%s", url ? url : "");
}

int32_t CNetSource::Connect() {
    std::lock_guard<std::mutex> lock(m_connectMutex);
    m_connectionWanted = true;
    m_aborting = false;
    m_conn.ClearAbort();
    m_audioDelivered = false;
    {
        std::lock_guard<std::mutex> rebaseLock(m_rebaseMutex);
        // Only Connect starts the timeline afresh. A reconnection goes straight to StartConnecting
        // and keeps the rebaser's state.
        m_rebaser.Reset();
    }
    // Only what needs no network is decided here: the connection itself,
    // name look-up and handshake included, runs on the receive thread.
    if (!RtmpConnection::NamesHost(m_url)) {
        plat::Log(plat::LogLevel::Error, "rtmp", "The stream address names no host");
        return 1;
    }
    return StartConnecting();
}

uint32_t CNetSource::Discontinuities() {
    std::lock_guard<std::mutex> lock(m_rebaseMutex);
    return m_rebaser.Discontinuities();
}

// Clears what is known about the previous connection's arrivals, so the waits and the search for a
// join point begin again. Callers hold m_connectMutex.
int32_t CNetSource::StartConnecting() {
    m_audioSeen = false;
    m_firstVideoMs = 0;
    m_firstAudioMs = 0;
    m_pictureSeen = false;
    // Not failed while the attempt is under way; the receive thread makes it.
    m_conn.Prepare();
    // Set before the thread starts, so that its first round finds the request. A thread already
    // running takes it in its next round.
    m_connectPending = true;
    if (IsRunning()) return 0;
    m_nExit = 0;
    if (!Start()) {
        m_connectPending = false;
        return PLAYER_ERR_THREAD;
    }
    Resume();
    return 0;
}

int32_t CNetSource::Disconnect() {
    m_connectionWanted = false;
    // Before the lock: a reconnection in progress holds it and gives up.
    RtmpAbort(m_conn);
    std::lock_guard<std::mutex> lock(m_connectMutex);
    // Run uses m_conn, so its thread is ended before the connection is closed.
    if (IsRunning()) Exit();
    m_conn.Close();
    return 0;
}

// Takes no lock, so it does not wait for a reconnection in progress. The flag stays set until the
// next Connect and blocks reconnecting until then.
void CNetSource::AbortConnection() {
    m_aborting = true;
    RtmpAbort(m_conn);
}

void CNetSource::ConfigureAudio(const uint8_t* config, int32_t size) {
    std::lock_guard<std::mutex> lock(m_audioDecodeMutex);
    if (!m_pAAC) {
        // Kept for the wrapper still to be made.
        m_pendingConfigSize = size <= static_cast<int32_t>(sizeof(m_pendingConfig)) ? size : 0;
        if (m_pendingConfigSize) PlatMemCopy(m_pendingConfig, config, static_cast<size_t>(size));
        return;
    }
    AacConfigParam param{config, size, nullptr, 0, 0};
    m_pAAC->SetConfig(PARAM_AAC_CONFIG, &param);
    AudioStreamInfo info;
    // GetAudioInfo locks m_infoMutex itself, so it has to be called before that lock is taken
    // below.
    if (GetAudioInfo(&info) != 0) return;
    if (m_pAAC->GetConfig(PARAM_AUDIO_FORMAT, &info) != 0) return;
    std::lock_guard<std::mutex> infoLock(m_infoMutex);
    m_audioInfo = info;
}

// Copies the payload of one RTMP packet into the buffer and returns its size. 0 means a packet
// with nothing for the player, -1 no packet and -3 the end of the stream; Run waits a little after
// each of these.
int32_t CNetSource::ReadMediaFrame(uint8_t* buffer, int32_t capacity, uint8_t* type,
                                   uint32_t* timestamp, FlvAudioKind* audioKind) {
    RTMPPacket packet;
    std::memset(&packet, 0, sizeof(packet));
    int32_t read = m_conn.ReadPacket(&packet);
    if (read == RtmpConnection::NoPacket) return -1;
    if (read == RtmpConnection::StreamEnded) return -3;
    *timestamp = packet.m_nTimeStamp;
    *type = packet.m_packetType;
    *audioKind = FlvAudioKind::None;
    const auto* body = reinterpret_cast<const uint8_t*>(packet.m_body);
    uint32_t size = packet.m_nBodySize;
    int32_t result = 0;
    if (*type == kTypeAudio) {
        FlvAudioPayload payload = FlvExtractAudio(body, size);
        if (payload.kind != FlvAudioKind::None) {
            if (payload.size <= capacity) {
                PlatMemCopy(buffer, payload.data, static_cast<size_t>(payload.size));
                *audioKind = payload.kind;
                result = payload.size;
            } else {
                // An oversized payload is dropped whole and counted, since a cut frame could not
                // be decoded.
                ++m_droppedTags;
            }
        }
    } else if (*type == kTypeVideo) {
        result = m_videoExtractor.Extract(body, size, buffer, capacity);
        if (result == FlvVideoExtractor::Malformed) {
            ++m_droppedTags;
            result = 0;
        }
    }
    // The payload is in the caller's buffer by now, so the library's packet body can go.
    RTMPPacket_Free(&packet);
    return result;
}

int32_t CNetSource::Run() {
    // The library may write to a socket the peer closed; no signal for that.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    // The mask applies to this thread alone, which is the one that reads from the connection.
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);

    auto* buffer = static_cast<uint8_t*>(PlatMemAlloc(nullptr, ReceiveBufferSize));
    if (!buffer) return CMThread::Run();
    while (m_nExit == 0) {
        // The exchange takes the request and clears it in one step, so one request opens the
        // connection once and a request made during Open is not lost.
        if (m_connectPending.exchange(false)) {
            // A failure is reported by the connection and retried by the
            // player's next buffering query.
            m_conn.Open(m_url, &m_aborting);
            continue;
        }
        uint8_t type = 0;
        uint32_t timestamp = 0;
        FlvAudioKind kind = FlvAudioKind::None;
        int32_t size = ReadMediaFrame(buffer, ReceiveBufferSize, &type, &timestamp, &kind);
        if (size < 1) {
            Sleep(10);
            Sleep(5);
            continue;
        }
        // A frame has arrived, so the next failure starts again from the shortest pause.
        m_reconnectDelayMs = 0;
        if (type == kTypeVideo) {
            // A running show is joined at its next IDR picture, intra
            // picture or recovery point; pictures before that one cannot be
            // decoded.
            if (!m_pictureSeen) {
                uint32_t types = AnnexBNalTypes(buffer, size);
                // Only packets with a picture are skipped. Parameter sets on their own pass, so
                // the decoder has them when the first usable picture comes.
                if ((types & (kNalSliceBit | kNalIdrBit)) &&
                    AnnexBJoinPoint(buffer, size) == JoinPoint::None) {
                    ++m_skippedLeading;
                    continue;
                }
            }
            PushVideoData(buffer, size, timestamp);
            Sleep(5);
        } else if (type == kTypeAudio && kind == FlvAudioKind::Config) {
            // Only sequence headers configure; they are never queued as audio.
            ConfigureAudio(buffer, size);
        } else if (type == kTypeAudio) {
            int32_t used = 0;
            PushAudioData(buffer, size, &used, timestamp);
            Sleep(5);
        } else {
            Sleep(10);
            Sleep(5);
        }
    }
    PlatMemFree(nullptr, buffer);
    // Whatever is still queued goes when the thread ends, before the end is signalled.
    Flush();
    m_receiveEnd.Signal();
    return CMThread::Run();
}
