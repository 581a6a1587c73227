#pragma once
// Maps sound file paths to sound ids of the engine's buffer table, reusing
// freed ids last-freed first.

#include <string>
#include <unordered_map>
#include <vector>

class SfxSoundEngine;

class SfxBufferManager {
  public:
    explicit SfxBufferManager(SfxSoundEngine* soundEngine);  // not owned

    // The sound id of `filePath`; without `create` only an id already loaded,
    // else the file is loaded under a new id. -1 when there is none.
    int bufferForFileCreate(const std::string& filePath, bool create);
    void releaseBufferForFile(const std::string& filePath);

    std::size_t loadedCount() const { return loadedBuffers_.size(); }
    const std::vector<int>& freedBuffers() const { return freedBuffers_; }
    int nextBufferId() const { return nextBufferId_; }

  private:
    std::unordered_map<std::string, int> loadedBuffers_;
    std::vector<int> freedBuffers_;
    SfxSoundEngine* soundEngine_;
    int nextBufferId_ = 0;
};
