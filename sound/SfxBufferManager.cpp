/*
 * Hands out one sound id per file path and has the engine load or unload the matching buffer. An
 * id is either tied to a path or waiting in the free list, so two loaded paths do not share one.
 */
#include "sound/SfxBufferManager.h"

#include "sound/SfxSoundEngine.h"

SfxBufferManager::SfxBufferManager(SfxSoundEngine* soundEngine) : soundEngine_(soundEngine) {
    loadedBuffers_.reserve(64);
}

int SfxBufferManager::bufferForFileCreate(const std::string& filePath, bool create) {
    auto it = loadedBuffers_.find(filePath);
    if (it != loadedBuffers_.end()) return it->second;
    if (!create) return -1;
    int soundId;
    if (!freedBuffers_.empty()) {
        // Takes the id freed last. After releasing ids 0 and then 1, the next new file gets 1 and
        // the one after it 0; fresh numbers are used only when the list is empty.
        soundId = freedBuffers_.back();
        freedBuffers_.pop_back();
    } else {
        soundId = nextBufferId_++;
    }
    if (soundEngine_ && soundEngine_->loadBufferFilePath(soundId, filePath)) {
        loadedBuffers_[filePath] = soundId;
        return soundId;
    }
    // Nothing was loaded, so the id goes back for the next request and the path is not recorded;
    // asking again tries the load again.
    freedBuffers_.push_back(soundId);
    return -1;
}

void SfxBufferManager::releaseBufferForFile(const std::string& filePath) {
    const int soundId = bufferForFileCreate(filePath, false);
    // A path that is not loaded has no id, and putting -1 in the free list would later hand it out
    // as one.
    if (soundId == -1) return;
    if (soundEngine_) soundEngine_->unloadBuffer(soundId);
    loadedBuffers_.erase(filePath);
    freedBuffers_.push_back(soundId);
}
