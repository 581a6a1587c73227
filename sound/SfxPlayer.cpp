/*
 * Keeps one shared player and forwards its calls: music, mute and enable go to the audio manager,
 * while effects go to the sound engine once the buffer manager has turned a file path into a
 * buffer index. The manager, engine and buffer manager sit in file statics that the constructor
 * fills, so sharedEngine() must run before the forwarding methods are used. The lock covers
 * creating, finding and ending the instance; the forwarding methods do not take it.
 */
#include "sound/SfxPlayer.h"

#include <mutex>

#include "sound/SfxAudioManager.h"
#include "sound/SfxBufferManager.h"
#include "sound/SfxSoundEngine.h"
#include "sound/SfxSoundSource.h"

namespace {

// Recursive, so code that runs on the same thread while end() holds it can call existingEngine()
// without deadlock.
std::recursive_mutex s_classLock;
std::unique_ptr<SfxPlayer> s_sharedPlayer;
// Plain references kept while the instance lives.
SfxAudioManager* s_manager = nullptr;
SfxSoundEngine* s_engine = nullptr;
std::unique_ptr<SfxBufferManager> s_bufferManager;

}  // namespace

SfxPlayer* SfxPlayer::sharedEngine() {
    std::lock_guard<std::recursive_mutex> lock(s_classLock);
    if (!s_sharedPlayer) s_sharedPlayer.reset(new SfxPlayer());
    return s_sharedPlayer.get();
}

SfxPlayer* SfxPlayer::existingEngine() {
    std::lock_guard<std::recursive_mutex> lock(s_classLock);
    return s_sharedPlayer.get();
}

// Pointers obtained earlier from sharedEngine() are invalid afterwards. A later sharedEngine()
// call builds a new player and fetches the manager and engine again.
void SfxPlayer::end() {
    std::lock_guard<std::recursive_mutex> lock(s_classLock);
    s_manager = nullptr;
    SfxAudioManager::end();
    s_bufferManager.reset();
    s_sharedPlayer.reset();
}

SfxPlayer::SfxPlayer() {
    s_manager = SfxAudioManager::sharedManager();
    s_engine = s_manager->soundEngine();
    s_bufferManager = std::make_unique<SfxBufferManager>(s_engine);
}

// Clears the statics once more for a player destroyed without end(). After end() the repeated
// resets do nothing.
SfxPlayer::~SfxPlayer() {
    s_manager = nullptr;
    s_engine = nullptr;
    s_bufferManager.reset();
}

SfxAudioManager* SfxPlayer::audioManager() {
    return s_manager;
}
SfxSoundEngine* SfxPlayer::soundEngine() {
    return s_engine;
}
SfxBufferManager* SfxPlayer::bufferManager() {
    return s_bufferManager.get();
}

void SfxPlayer::preloadBackgroundMusic(const std::string& filePath) {
    s_manager->preloadBackgroundMusic(filePath);
}
void SfxPlayer::playBackgroundMusic(const std::string& filePath) {
    s_manager->playBackgroundMusicLoop(filePath, true);
}
void SfxPlayer::playBackgroundMusicLoop(const std::string& filePath, bool loop) {
    s_manager->playBackgroundMusicLoop(filePath, loop);
}
void SfxPlayer::stopBackgroundMusic() {
    s_manager->stopBackgroundMusic();
}
void SfxPlayer::pauseBackgroundMusic() {
    s_manager->pauseBackgroundMusic();
}
void SfxPlayer::resumeBackgroundMusic() {
    s_manager->resumeBackgroundMusic();
}
void SfxPlayer::rewindBackgroundMusic() {
    s_manager->rewindBackgroundMusic();
}
bool SfxPlayer::isBackgroundMusicPlaying() {
    return s_manager->isBackgroundMusicPlaying();
}
bool SfxPlayer::willPlayBackgroundMusic() {
    return s_manager->willPlayBackgroundMusic();
}
float SfxPlayer::backgroundMusicVolume() {
    return s_manager->backgroundMusic()->volume();
}
void SfxPlayer::setBackgroundMusicVolume(float volume) {
    s_manager->backgroundMusic()->setVolume(volume);
}

ALuint SfxPlayer::playEffectLoop(const std::string& filePath, bool loop) {
    // Neutral settings: unchanged pitch, centred pan and full gain.
    return playEffectLoopPitchPanGain(filePath, loop, 1.0f, 0.0f, 1.0f);
}

ALuint SfxPlayer::playEffectLoopPitchPanGain(const std::string& filePath, bool loop, float pitch,
                                             float pan, float gain) {
    // A result of -1 means there is no buffer for the file, and the caller gets kSfxMuted without
    // the engine being asked.
    const int soundId = s_bufferManager->bufferForFileCreate(filePath, true);
    if (soundId == -1) return kSfxMuted;
    // Group 0 holds all the engine's sources until the groups are redefined.
    return s_engine->playSoundSourceGroupIdPitchPanGainLoop(soundId, 0, pitch, pan, gain, loop);
}

// Despite its name, soundId here is the OpenAL source id that playEffectLoop returned, not a
// buffer index. The same holds for pauseEffect and resumeEffect.
void SfxPlayer::stopEffect(ALuint soundId) {
    s_engine->stopSound(soundId);
}
void SfxPlayer::pauseEffect(ALuint soundId) {
    s_engine->pauseSound(soundId);
}
void SfxPlayer::resumeEffect(ALuint soundId) {
    s_engine->resumeSound(soundId);
}
void SfxPlayer::pauseAllEffects() {
    s_engine->pauseAllSounds();
}
void SfxPlayer::resumeAllEffects() {
    s_engine->resumeAllSounds();
}
void SfxPlayer::stopAllEffects() {
    s_engine->stopAllSounds();
}
void SfxPlayer::preloadEffect(const std::string& filePath) {
    s_bufferManager->bufferForFileCreate(filePath, true);
}
void SfxPlayer::unloadEffect(const std::string& filePath) {
    s_bufferManager->releaseBufferForFile(filePath);
}

// Null when the file has no buffer or the engine cannot supply a source. The source behind the
// returned object is locked, so ordinary effects do not take it over.
std::shared_ptr<SfxSoundSource> SfxPlayer::soundSourceForFile(const std::string& filePath) {
    const int soundId = s_bufferManager->bufferForFileCreate(filePath, true);
    if (soundId == -1) return nullptr;
    return s_engine->soundSourceForSoundSourceGroupId(soundId, 0);
}

float SfxPlayer::effectsVolume() {
    return s_engine->masterGain();
}
void SfxPlayer::setEffectsVolume(float volume) {
    s_engine->setMasterGain(volume);
}

void SfxPlayer::setMute(bool mute) {
    // The manager hears only of changes, so repeating the current value has no effect. setEnabled
    // works the same way.
    if (mute == mute_) return;
    mute_ = mute;
    s_manager->setMute(mute);
}

void SfxPlayer::setEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    s_manager->setEnabled(enabled);
}
