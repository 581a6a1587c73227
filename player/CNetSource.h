// The RTMP source: receives the live stream on its own thread, turns FLV tags
// into decoder input, queues it, and decodes on request.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/media/CMEvent.h"
#include "platform/media/CMThread.h"
#include "player/CPacketQueue.h"
#include "player/FlvExtract.h"
#include "player/H264FrameDesc.h"
#include "player/IMediaDecoder.h"
#include "player/INetSource.h"
#include "player/RtmpConnection.h"
#include "player/TimestampRebaser.h"

class CNetSource : public INetSource, public CMThread {
  public:
    // Buffering thresholds in queued audio packets: play starts with about
    // 0.14 s of sound queued besides the output's own three buffers, and
    // buffers again only when the queue has run dry.
    static constexpr int32_t NeedBufferingBelow = 1;
    static constexpr int32_t BufferedAt = 6;
    static constexpr int32_t ReceiveBufferSize = 1048576;
    static constexpr int64_t AudioQueueBytes = 8 << 20;
    static constexpr int64_t VideoQueueBytes = 64 << 20;
    // A stream announced with audio whose pictures arrive without any sound
    // for this long is played as video only; one whose sound arrives without
    // a decodable picture for this long starts with the sound alone.
    static constexpr uint32_t NoAudioWaitMs = 3000;
    // Video steps outside this range (1 to 120 pictures a second) keep the
    // last good step.
    static constexpr uint32_t MinFrameStepMs = 8;
    static constexpr uint32_t MaxFrameStepMs = 1000;
    static constexpr uint32_t DefaultFrameStepMs = 40;

    CNetSource();
    ~CNetSource() override;

    int32_t SetVideoInfo(const VideoStreamInfo* info) override;
    int32_t SetAudioInfo(const AudioStreamInfo* info) override;
    int32_t PushAudioData(const uint8_t* data, int32_t size, int32_t* used,
                          uint32_t timestamp) override;
    int32_t PushVideoData(const uint8_t* data, int32_t size, uint32_t timestamp) override;
    int32_t GetAudioInfo(AudioStreamInfo* info) override;
    int32_t GetVideoInfo(VideoStreamInfo* info) override;
    int32_t GetVideoFrame(int32_t sizeFromInfo, int32_t reserved, VideoFrameInfo* info,
                          uint32_t* timestamp, uint32_t* duration) override;
    int32_t GetAudioData(uint8_t* out, int32_t capacity, int32_t* length, uint32_t* timestamp,
                         uint32_t* duration) override;
    int32_t SetParam(int32_t id, void* value) override;
    int32_t GetParam(int32_t id, void* out) override;
    int32_t NeedBuffering(int32_t* restarted) override;
    int32_t Flush() override;
    int32_t IsBuffering(int32_t* restarted) override;

    // Starts connecting on the receive thread and returns at once: 0; 1 when
    // the address names no host; 0x1002 when the receive thread cannot
    // start. A connection that then fails is reported and tried again by
    // the buffering queries.
    int32_t Connect();
    int32_t Disconnect();
    void SetUrl(const char* url);
    // Makes a connection attempt in progress give up and stops reconnecting
    // until the next Connect; used before stopping.
    void AbortConnection();

    CPacketQueue<FramePacket*>& AudioQueue() { return m_audioQueue; }
    CPacketQueue<FramePacket*>& VideoQueue() { return m_videoQueue; }
    void SetNoAudioWaitMs(uint32_t ms) { m_noAudioWaitMs = ms; }
    int32_t DroppedTags() const { return m_droppedTags.load(); }
    // Pictures received before the first decodable one of a connection.
    int32_t SkippedLeadingPictures() const { return m_skippedLeading.load(); }
    uint32_t Discontinuities();
    int32_t Reconnections() const { return m_reconnections.load(); }
    // Connection attempts begun so far.
    uint32_t ConnectAttempts() const { return m_conn.Attempts(); }
    // Connections that failed (to open, or later), each reported once.
    uint32_t ConnectionFailures() const { return m_conn.Failures(); }
    // How long a connection may go without one whole message.
    void SetStallMs(uint32_t ms) { m_conn.SetStallMs(ms); }

  protected:
    int32_t Run() override;
    // Where the wrappers come from; tests put fakes in.
    virtual IMediaDecoder* MakeH264Decoder() { return CreateH264Decoder(); }
    virtual IMediaDecoder* MakeAACDecoder() { return CreateAACDecoder(); }

  private:
    // One media tag into buffer: bytes written, 0 nothing to deliver, -1 no
    // packet, -3 end of stream.
    int32_t ReadMediaFrame(uint8_t* buffer, int32_t capacity, uint8_t* type, uint32_t* timestamp,
                           FlvAudioKind* audioKind);
    int32_t CreateDecoders();
    int32_t DecodeAudioPacket(FramePacket* packet, uint8_t* out, int32_t capacity, int32_t* length,
                              int32_t* used);
    void ConfigureAudio(const uint8_t* config, int32_t size);
    void ReconnectIfFailed(int32_t* restarted);
    void ClearQueue(CPacketQueue<FramePacket*>& queue);
    bool AudioMissing() const;
    bool PictureMissing() const;
    void DropAudioBeforeFirstPicture();
    // Asks the receive thread for a new connection (starting the thread if
    // needed) without clearing an abort: also the reconnection path.
    int32_t StartConnecting();
    bool NeedBufferingNow();
    bool IsBufferingNow();

    std::atomic<int32_t> m_hasAudio{0};
    AudioStreamInfo m_audioInfo{};
    std::atomic<int32_t> m_hasVideo{0};
    VideoStreamInfo m_videoInfo{};
    std::mutex m_infoMutex;  // the formats: the receive thread rewrites the audio one

    CPacketQueue<FramePacket*> m_audioQueue{AudioQueueBytes};
    CPacketQueue<FramePacket*> m_videoQueue{VideoQueueBytes};

    std::unique_ptr<IMediaDecoder> m_pH264;
    std::unique_ptr<IMediaDecoder> m_pAAC;
    std::mutex m_decoderMutex;      // making the wrappers
    std::mutex m_audioDecodeMutex;  // AAC configuration (receive thread) vs decoding (audio thread)
    FramePacket* m_partialAudio = nullptr;  // a packet whose output did not all fit
    std::mutex m_partialMutex;
    uint8_t m_pendingConfig[64] = {};  // a configuration that came before the wrapper
    int32_t m_pendingConfigSize = 0;

    uint32_t m_audioClock = 0;
    uint32_t m_outputFourcc = FOURCC_PCM;
    uint32_t m_lastVideoTimestamp = 0;
    uint32_t m_frameStep = DefaultFrameStepMs;
    bool m_videoStarted = false;
    TimestampRebaser m_rebaser;
    std::mutex m_rebaseMutex;
    std::atomic<bool> m_pictureSeen{false};  // a decodable picture came on this connection
    std::atomic<bool> m_audioDelivered{false};
    std::atomic<uint32_t> m_firstAudioMs{0};
    std::atomic<int32_t> m_skippedLeading{0};
    std::mutex m_connectMutex;  // connecting and disconnecting, from two threads
    std::atomic<int32_t> m_decodersReady{0};
    H264FrameDesc* m_pFrameDesc = nullptr;
    char m_url[PLAYER_URL_SIZE] = {};
    CMEvent m_receiveEnd;

    RtmpConnection m_conn;
    FlvVideoExtractor m_videoExtractor;
    std::atomic<bool> m_connectionWanted{false};
    std::atomic<bool> m_connectPending{false};  // for the receive thread
    std::atomic<bool> m_aborting{false};
    std::atomic<uint32_t> m_reconnectDelayMs{0};
    uint32_t m_nextReconnectMs = 0;
    std::atomic<uint32_t> m_noAudioWaitMs{NoAudioWaitMs};
    std::atomic<bool> m_audioSeen{false};
    std::atomic<uint32_t> m_firstVideoMs{0};
    std::atomic<int32_t> m_droppedTags{0};
    std::atomic<int32_t> m_reconnections{0};
};
