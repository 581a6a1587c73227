// Until the platform audio output is in, playback goes on without sound.
#include "player/CMediaAudioOutput.h"

namespace {

class SilentAudioOutput : public CMediaAudioOutput {
  public:
    int32_t Initialize(const AudioStreamInfo* info, CNetSourceMgr* source, CMediaClock*) override {
        // Both pointers are only checked for null and neither is kept, while the clock is ignored,
        // so a null clock passes.
        return info && source ? 0 : PLAYER_ERR_NULL;
    }
    int32_t Uninitialize() override { return 0; }
    int32_t Start() override { return 0; }
    int32_t Pause() override { return 0; }
    int32_t Stop() override { return 0; }
    int32_t SetVolume(float) override { return 0; }
    int32_t GetVolume(float* volume) override { return volume ? 0 : PLAYER_ERR_NULL; }
};

}  // namespace

// Each call allocates a new object, and the caller owns it.
CMediaAudioOutput* CreatePlatAudioOutput() {
    return new SilentAudioOutput;
}
