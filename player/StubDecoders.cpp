// Stand-in audio wrapper until the AAC decoder is in: it accepts every packet
// and gives a frame of silence, so the source and the audio thread can run.
#include "player/IMediaDecoder.h"
#include "player/PlayerTypes.h"

#include <cstring>

namespace {

class StubAACDecoder : public IMediaDecoder {
  public:
    int32_t Decode(uint8_t* input, int32_t inputLength, int32_t* used, uint8_t* output,
                   int32_t capacity, int32_t* produced) override {
        if (!input || !used || !output || !produced || inputLength < 1 || capacity <= 8)
            return PLAYER_ERR_NULL;
        // One frame of silence per packet keeps playback at its real pace.
        int32_t frame = 1024 * m_channels * 2;
        int32_t n = (frame < capacity ? frame : capacity) & ~7;
        std::memset(output, 0, static_cast<size_t>(n));
        *used = inputLength;
        *produced = n;
        return 0;
    }
    int32_t SetConfig(int32_t id, void* value) override {
        if (id == PARAM_AUDIO_FORMAT && value) {
            auto* info = static_cast<AudioStreamInfo*>(value);
            m_rate = info->sampleRate;
            m_channels = info->channels;
        }
        return 0;
    }
    int32_t GetConfig(int32_t id, void* value) override {
        if (id == PARAM_AUDIO_FORMAT && value) {
            auto* info = static_cast<AudioStreamInfo*>(value);
            info->sampleRate = m_rate;
            info->channels = m_channels;
            return 0;
        }
        return id == PARAM_DECODER_STAT ? 0 : PLAYER_ERR_UNSUPPORTED;
    }
    int32_t Reset() override { return 0; }
    int32_t GetType(uint32_t* fourcc) override {
        if (fourcc) *fourcc = FOURCC_AAC;
        return 0;
    }

  private:
    int32_t m_rate = 44100;
    int32_t m_channels = 2;
};

}  // namespace

IMediaDecoder* CreateAACDecoder() {
    return new StubAACDecoder;
}
