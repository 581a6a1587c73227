/*
 * Works through a list of load requests in order, filling one engine buffer per request and
 * publishing progress between 0 and 1 on the sound engine, then posts a completion notification.
 * The request list and the engine are held through shared pointers, so both stay alive while the
 * operation runs.
 */
#include "sound/SfxAsynchBufferLoader.h"

#include "platform/foundation/NotificationCenter.h"
#include "sound/SfxSoundEngine.h"

void SfxAsynchBufferLoader::Main() {
    soundEngine_->setAsynchLoadProgress(0.0f);
    if (!loadRequests_.empty()) {
        // Each request counts equally whatever its file size: with 4 requests progress goes 0.25,
        // 0.5, 0.75, 1. The load result is not looked at, so progress advances after a failed file
        // too.
        const float step = 1.0f / static_cast<float>(loadRequests_.size());
        for (const auto& request : loadRequests_) {
            soundEngine_->loadBufferFilePath(request->soundId(), request->filePath());
            soundEngine_->setAsynchLoadProgress(soundEngine_->asynchLoadProgress() + step);
        }
    }
    // Set outright, because repeated float additions may not land exactly on 1 and an empty list
    // skips the loop.
    soundEngine_->setAsynchLoadProgress(1.0f);
    plat::NotificationCenter::Default().Post(kSfxN_AsynchLoadComplete);
}
