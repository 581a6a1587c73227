#pragma once
// The static effects facade scene code calls: names are resolved through the
// engine's file utilities, then handed to the shared effects player.

#include <cstdint>

namespace sfx {

class TypeInfo {
  public:
    virtual ~TypeInfo() = default;
    virtual std::uint32_t getClassTypeInfo() = 0;
};

class SfxPlayer : public TypeInfo {
  public:
    // The one facade object, created on first call.
    static SfxPlayer* sharedEngine();
    // Deletes the facade object (if any), then tears the effects player and
    // the audio manager down.
    static void end();

    // The OpenAL source playing the effect, or kSfxMuted / kSfxNoSource.
    static unsigned int playEffect(const char* filePath, bool loop = false);
    static void preloadEffect(const char* filePath);
    static void unloadEffect(const char* filePath);
    static void stopAllEffects();

    std::uint32_t getClassTypeInfo() override;
};

}  // namespace sfx
