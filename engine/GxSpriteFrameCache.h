/*
 * Declares a shared store that gives out sprite frames by name. Lists go in through the file or
 * dictionary methods, single frames through addSpriteFrame, and spriteFrameByName reads them back.
 */
#pragma once
// Sprite frames by name, loaded from texture-atlas property lists (formats
// 0 to 3), with aliases and the set of lists already loaded.

#include <set>
#include <string>

#include "engine/GxObject.h"

namespace gx {

class GxDictionary;
class GxSpriteFrame;
class GxTexture2D;

class GxSpriteFrameCache : public GxObject {
  public:
    static GxSpriteFrameCache* sharedSpriteFrameCache();
    static void purgeSharedSpriteFrameCache();
    static bool hasSharedSpriteFrameCache();

    // A cache made directly needs init before use; sharedSpriteFrameCache does this itself.
    GxSpriteFrameCache() = default;
    ~GxSpriteFrameCache() override;
    bool init();

    void addSpriteFramesWithFile(const char* plist);
    // Leaves the set of loaded lists alone, so isLoaded knows only lists added by file.
    void addSpriteFramesWithDictionary(GxDictionary* dictionary, GxTexture2D* texture);
    void addSpriteFrame(GxSpriteFrame* frame, const char* frameName);
    void removeSpriteFramesFromFile(const char* plist);
    void removeSpriteFramesFromDictionary(GxDictionary* dictionary);
    GxSpriteFrame* spriteFrameByName(const char* name);

    unsigned int frameCount() const;
    bool isLoaded(const std::string& plist) const { return m_loadedFileNames.count(plist) > 0; }

  private:
    GxDictionary* m_pSpriteFrames = nullptr;
    // Maps an alias to a frame name held as a GxString.
    GxDictionary* m_pSpriteFramesAliases = nullptr;
    std::set<std::string> m_loadedFileNames;
};

}  // namespace gx
