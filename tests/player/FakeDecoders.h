// Decoder wrappers for tests: they record what the source hands them.
#pragma once

#include <cstring>
#include <mutex>
#include <vector>

#include "player/CNetSource.h"
#include "player/H264FrameDesc.h"
#include "player/IMediaDecoder.h"

// Shared between a test and the fakes, which keep plain pointers to it and do not own it, so it
// must outlive them. The fakes take the mutex before touching it; a test that reads or sets fields
// while decoding may be running needs it too.
struct DecoderLog {
    std::mutex mutex;
    std::vector<std::vector<uint8_t>> video;    // every packet decoded
    std::vector<std::vector<uint8_t>> audio;    // every packet decoded
    std::vector<std::vector<uint8_t>> configs;  // every AudioSpecificConfig
    // Counted by the audio fake alone; resetting the video fake leaves no trace.
    int resets = 0;
    // An error set here does not stop the fake from logging the packet and filling the output
    // first.
    int audioResult = 0;  // result the audio Decode gives
    int audioBytesPerPacket = 4096;
    int holdInputOnce = 0;               // the next Decode fills the output but uses no input
    // An entry of 3 means the drop request came after the third packet and before the fourth.
    std::vector<size_t> referenceDrops;  // video packets decoded before each drop
};

class FakeH264Decoder : public IMediaDecoder {
  public:
    explicit FakeH264Decoder(DecoderLog* log) : m_log(log) {
        std::memset(&m_desc, 0, sizeof(m_desc));
        // Nonzero until the first Decode clears emptyCode, so a reader can tell that there is no
        // picture yet.
        m_desc.emptyCode = m_desc.kindCode = 2;
    }
    int32_t Decode(uint8_t* in, int32_t length, int32_t* used, uint8_t*, int32_t,
                   int32_t* produced) override {
        std::lock_guard<std::mutex> lock(m_log->mutex);
        // The bytes are copied, so the log stays valid when the caller reuses its buffer.
        m_log->video.emplace_back(in, in + length);
        // A grey 320 x 240 picture, as the decoder describes each it hands out.
        m_desc.width = 320;
        m_desc.height = 240;
        m_desc.pitchY = 320;
        m_desc.pitchUV = 160;
        // Planar 4:2:0: 76800 bytes of Y, then U and V with 19200 each, 115200 in all. U therefore
        // starts at 76800 and V at 96000, which is 5/4 of the Y plane.
        m_desc.frameBytes = 320 * 240 * 3 / 2;
        m_desc.emptyCode = 0;
        m_desc.planeY = m_picture.data();
        m_desc.planeU = m_picture.data() + 320 * 240;
        m_desc.planeV = m_picture.data() + 320 * 240 * 5 / 4;
        if (used) *used = length;
        // Nothing goes into the output buffer; the picture is reached through the descriptor.
        if (produced) *produced = 0;
        return 0;
    }
    int32_t SetConfig(int32_t id, void*) override {
        std::lock_guard<std::mutex> lock(m_log->mutex);
        if (id == PARAM_H264_DROP_REFERENCES) m_log->referenceDrops.push_back(m_log->video.size());
        return 0;
    }
    int32_t GetConfig(int32_t id, void* value) override {
        // Hands out the address of the member itself, so the caller sees each later Decode change
        // it and must not use it after the decoder is gone.
        if (id == PARAM_FRAME_DESC) {
            *static_cast<H264FrameDesc**>(value) = &m_desc;
            return 0;
        }
        return 0x5401;
    }
    int32_t Reset() override { return 0; }
    int32_t GetType(uint32_t* fourcc) override {
        *fourcc = FOURCC_H264;
        return 0;
    }

  private:
    DecoderLog* m_log;
    H264FrameDesc m_desc;
    // Sized to match frameBytes; 128 in all three planes is mid grey.
    std::vector<uint8_t> m_picture = std::vector<uint8_t>(320 * 240 * 3 / 2, 128);
};

class FakeAACDecoder : public IMediaDecoder {
  public:
    explicit FakeAACDecoder(DecoderLog* log) : m_log(log) {}
    int32_t Decode(uint8_t* in, int32_t length, int32_t* used, uint8_t* out, int32_t capacity,
                   int32_t* produced) override {
        std::lock_guard<std::mutex> lock(m_log->mutex);
        m_log->audio.emplace_back(in, in + length);
        *used = m_log->holdInputOnce ? 0 : length;
        // Cleared at once, so a caller that offers the same packet again gets it consumed. That
        // packet then appears twice in the audio log.
        m_log->holdInputOnce = 0;
        // Capped at the caller's capacity, so a test may ask for more than fits without an
        // overrun.
        int32_t n = m_log->audioBytesPerPacket < capacity ? m_log->audioBytesPerPacket : capacity;
        std::memset(out, 0x11, static_cast<size_t>(n));
        *produced = n;
        return m_log->audioResult;
    }
    int32_t SetConfig(int32_t id, void* value) override {
        if (id == PARAM_AAC_CONFIG) {
            auto* p = static_cast<AacConfigParam*>(value);
            std::lock_guard<std::mutex> lock(m_log->mutex);
            m_log->configs.emplace_back(p->data, p->data + p->size);
        }
        return 0;
    }
    int32_t GetConfig(int32_t id, void* value) override {
        if (id == PARAM_AUDIO_FORMAT) {
            // Fills in two fields and leaves the others as the caller set them.
            auto* info = static_cast<AudioStreamInfo*>(value);
            info->sampleRate = 44100;
            info->channels = 2;
            return 0;
        }
        return 4;
    }
    int32_t Reset() override {
        std::lock_guard<std::mutex> lock(m_log->mutex);
        ++m_log->resets;
        return 0;
    }
    int32_t GetType(uint32_t* fourcc) override {
        *fourcc = FOURCC_AAC;
        return 0;
    }

  private:
    DecoderLog* m_log;
};

// A source whose wrappers are the fakes above.
class TestNetSource : public CNetSource {
  public:
    explicit TestNetSource(DecoderLog* log) : m_log(log) {}

  protected:
    // Both fakes write to the one log, so a test sees audio and video calls in the same place.
    IMediaDecoder* MakeH264Decoder() override { return new FakeH264Decoder(m_log); }
    IMediaDecoder* MakeAACDecoder() override { return new FakeAACDecoder(m_log); }

  private:
    DecoderLog* m_log;
};

// Stereo 16-bit sound at 44100 Hz and 320 x 240 video, the same values the fakes report.
inline void SetDefaultFormats(CNetSource& source) {
    AudioStreamInfo audio{FOURCC_AAC, 0, 2, 16, 0, 44100, 0, 0};
    VideoStreamInfo video{FOURCC_H264, 0, 320, 240, {0, 0, 0}};
    source.SetAudioInfo(&audio);
    source.SetVideoInfo(&video);
}
