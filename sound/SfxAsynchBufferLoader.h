#pragma once
// Loads a list of sound files into the engine's buffers on a background
// operation queue, reporting progress and a completion notification.

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Dispatch.h"

class SfxSoundEngine;

class SfxBufferLoadRequest {
  public:
    SfxBufferLoadRequest(int soundId, std::string filePath)
        : soundId_(soundId), filePath_(std::move(filePath)) {}
    int soundId() const { return soundId_; }
    const std::string& filePath() const { return filePath_; }

  private:
    int soundId_;
    std::string filePath_;
};

class SfxAsynchBufferLoader : public plat::Operation {
  public:
    SfxAsynchBufferLoader(std::vector<std::shared_ptr<SfxBufferLoadRequest>> loadRequests,
                          std::shared_ptr<SfxSoundEngine> soundEngine)
        : loadRequests_(std::move(loadRequests)), soundEngine_(std::move(soundEngine)) {}
    void Main() override;

  private:
    std::vector<std::shared_ptr<SfxBufferLoadRequest>> loadRequests_;
    std::shared_ptr<SfxSoundEngine> soundEngine_;
};
