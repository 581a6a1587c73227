/*
 * Forwards static effect calls to the player of the same name in the global namespace, after
 * turning file names into full paths. The facade object holds no state of its own, and the static
 * calls work without it.
 */
#include "sound/sfx/SfxPlayer.h"

#include <string>

#include "engine/GxFileUtils.h"
#include "sound/SfxPlayer.h"

namespace sfx {

namespace {

SfxPlayer* s_sharedFacade = nullptr;

// A null name becomes an empty one, because a std::string must not be built from null.
std::string FullPath(const char* filePath) {
    return gx::GxFileUtils::sharedFileUtils()->fullPathForFilename(filePath ? filePath : "");
}

}  // namespace

SfxPlayer* SfxPlayer::sharedEngine() {
    if (!s_sharedFacade) s_sharedFacade = new SfxPlayer();
    return s_sharedFacade;
}

void SfxPlayer::end() {
    delete s_sharedFacade;
    // Cleared so that a later sharedEngine() builds a new object.
    s_sharedFacade = nullptr;
    ::SfxPlayer::end();
}

unsigned int SfxPlayer::playEffect(const char* filePath, bool loop) {
    return ::SfxPlayer::sharedEngine()->playEffectLoop(FullPath(filePath), loop);
}

void SfxPlayer::preloadEffect(const char* filePath) {
    ::SfxPlayer::sharedEngine()->preloadEffect(FullPath(filePath));
}

void SfxPlayer::unloadEffect(const char* filePath) {
    ::SfxPlayer::sharedEngine()->unloadEffect(FullPath(filePath));
}

void SfxPlayer::stopAllEffects() {
    ::SfxPlayer::sharedEngine()->stopAllEffects();
}

std::uint32_t SfxPlayer::getClassTypeInfo() {
    static const std::uint32_t id = gx::gxTypeNameHash("N3sfx9SfxPlayerE");
    return id;
}

}  // namespace sfx
