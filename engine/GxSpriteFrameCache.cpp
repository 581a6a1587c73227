/*
 * Turns atlas property lists into named sprite frames and hands them out by name.
 * addSpriteFramesWithFile reads a list, loads its texture and gives both to
 * addSpriteFramesWithDictionary, which decodes one of four layouts and fills two dictionaries:
 * frames by name, and real names by alias. spriteFrameByName tries the first and then goes through
 * the second. A set of list names keeps a loaded list from being read twice, and removing a list
 * by file clears its entry so that it can be loaded again.
 */
#include "engine/GxSpriteFrameCache.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "engine/GxArray.h"
#include "engine/GxDictionary.h"
#include "engine/GxFileUtils.h"
#include "engine/GxMacros.h"
#include "engine/GxSpriteFrame.h"
#include "engine/GxString.h"
#include "engine/GxTextureCache.h"

namespace gx {

namespace {
GxSpriteFrameCache* s_pSharedSpriteFrameCache = nullptr;

GxDictionary* dictAt(GxDictionary* d, const char* key) {
    return d ? dynamic_cast<GxDictionary*>(d->objectForKey(key)) : nullptr;
}
}  // namespace

GxSpriteFrameCache* GxSpriteFrameCache::sharedSpriteFrameCache() {
    if (!s_pSharedSpriteFrameCache) {
        s_pSharedSpriteFrameCache = new GxSpriteFrameCache();
        s_pSharedSpriteFrameCache->init();
    }
    return s_pSharedSpriteFrameCache;
}

// Clearing the pointer lets the next sharedSpriteFrameCache call build a new, empty cache.
void GxSpriteFrameCache::purgeSharedSpriteFrameCache() {
    GX_SAFE_RELEASE_NULL(s_pSharedSpriteFrameCache);
}

bool GxSpriteFrameCache::hasSharedSpriteFrameCache() {
    return s_pSharedSpriteFrameCache;
}

GxSpriteFrameCache::~GxSpriteFrameCache() {
    GX_SAFE_RELEASE(m_pSpriteFrames);
    GX_SAFE_RELEASE(m_pSpriteFramesAliases);
}

// Must run before frames are added, counted or looked up, as those methods use the dictionaries
// without a null check.
bool GxSpriteFrameCache::init() {
    m_pSpriteFrames = new GxDictionary();
    m_pSpriteFramesAliases = new GxDictionary();
    m_loadedFileNames.clear();
    return true;
}

unsigned int GxSpriteFrameCache::frameCount() const {
    return m_pSpriteFrames->count();
}

void GxSpriteFrameCache::addSpriteFramesWithDictionary(GxDictionary* dictionary,
                                                       GxTexture2D* texture) {
    GxDictionary* metadata = dictAt(dictionary, "metadata");
    GxDictionary* frames = dictAt(dictionary, "frames");
    // A list without metadata is read as format 0.
    int format = metadata ? metadata->valueForKey("format")->intValue() : 0;
    if (!frames || format < 0 || format > 3) return;  // nothing this reader knows

    GXDICT_FOREACH(frames, element) {
        GxDictionary* frameDict = dynamic_cast<GxDictionary*>(element->getObject());
        std::string name = element->getStrKey();
        // The first frame under a name wins; a later entry is skipped whole, so its aliases are
        // not recorded either.
        if (!frameDict || m_pSpriteFrames->objectForKey(name)) continue;

        GxRect rect;
        bool rotated = false;
        GxPoint offset;
        GxSize sourceSize;
        if (format == 0) {
            rect = GxRect(frameDict->valueForKey("x")->floatValue(),
                          frameDict->valueForKey("y")->floatValue(),
                          frameDict->valueForKey("width")->floatValue(),
                          frameDict->valueForKey("height")->floatValue());
            offset = GxPoint(frameDict->valueForKey("offsetX")->floatValue(),
                             frameDict->valueForKey("offsetY")->floatValue());
            // A negative original size loses its sign here: -64 becomes 64.
            int ow = std::abs(frameDict->valueForKey("originalWidth")->intValue());
            int oh = std::abs(frameDict->valueForKey("originalHeight")->intValue());
            sourceSize = GxSize(static_cast<float>(ow), static_cast<float>(oh));
        } else if (format == 1 || format == 2) {
            rect = GxRectFromString(frameDict->valueForKey("frame")->getCString());
            // For format 1 no rotation flag is read, and rotated stays false.
            if (format == 2) rotated = frameDict->valueForKey("rotated")->boolValue();
            offset = GxPointFromString(frameDict->valueForKey("offset")->getCString());
            sourceSize = GxSizeFromString(frameDict->valueForKey("sourceSize")->getCString());
        } else {
            GxSize spriteSize =
                GxSizeFromString(frameDict->valueForKey("spriteSize")->getCString());
            offset = GxPointFromString(frameDict->valueForKey("spriteOffset")->getCString());
            sourceSize = GxSizeFromString(frameDict->valueForKey("spriteSourceSize")->getCString());
            GxRect textureRect =
                GxRectFromString(frameDict->valueForKey("textureRect")->getCString());
            rotated = frameDict->valueForKey("textureRotated")->boolValue();
            GxArray* aliases = dynamic_cast<GxArray*>(frameDict->objectForKey("aliases"));
            GxObject* alias = nullptr;
            GXARRAY_FOREACH(aliases, alias) {
                GxString* aliasName = dynamic_cast<GxString*>(alias);
                if (!aliasName) continue;
                // The alias maps to the frame's name, not to the frame, so spriteFrameByName needs
                // a second lookup.
                m_pSpriteFramesAliases->setObject(GxString::create(name), aliasName->getString());
            }
            // The position comes from textureRect but the size from spriteSize: a textureRect of
            // 10, 20, 30, 40 with a spriteSize of 28, 36 gives 10, 20, 28, 36.
            rect = GxRect(textureRect.origin.x, textureRect.origin.y, spriteSize.width,
                          spriteSize.height);
        }

        GxSpriteFrame* frame = new GxSpriteFrame();
        frame->initWithTexture(texture, rect, rotated, offset, sourceSize);
        m_pSpriteFrames->setObject(frame, name);
        // Gives up the reference from new; from here the frame lives by the dictionary's own.
        frame->release();
    }
}

void GxSpriteFrameCache::addSpriteFramesWithFile(const char* plist) {
    if (!plist) return;
    std::string name(plist);
    // Compared as the caller wrote it, not as a full path, so two spellings of one file count as
    // two lists.
    if (m_loadedFileNames.count(name)) return;

    GxFileUtils* fu = GxFileUtils::sharedFileUtils();
    std::string fullPath = fu->fullPathForFilename(plist);
    GxDictionary* dict = fu->dictionaryFromPlist(fullPath.c_str());
    if (!dict) return;

    std::string texturePath;
    GxDictionary* metadata = dictAt(dict, "metadata");
    if (metadata) {
        // A texture name in the metadata takes precedence over the one derived from the list's
        // name below.
        const GxString* file = metadata->valueForKey("textureFileName");
        if (file->length() > 0) texturePath = fu->pathBesideFile(file->getCString(), plist);
    }
    if (texturePath.empty()) {
        texturePath = name;
        // Swaps the extension: ui/icons.plist becomes ui/icons.png.
        size_t dot = texturePath.find_last_of('.');
        // A name without a dot keeps all of it.
        if (dot != std::string::npos) texturePath.erase(dot);
        texturePath += ".png";
    }

    GxTexture2D* texture = GxTextureCache::sharedTextureCache()->addImage(texturePath.c_str());
    // Without a texture no frames are added and the name is not recorded, so a later call tries
    // again.
    if (texture) {
        addSpriteFramesWithDictionary(dict, texture);
        m_loadedFileNames.insert(name);
    }
    dict->release();
}

void GxSpriteFrameCache::addSpriteFrame(GxSpriteFrame* frame, const char* frameName) {
    m_pSpriteFrames->setObject(frame, frameName);
}

// Matches by name alone, whichever list supplied the frame. Aliases stay in their dictionary, and
// spriteFrameByName gives null for one whose target is gone.
void GxSpriteFrameCache::removeSpriteFramesFromDictionary(GxDictionary* dictionary) {
    GxDictionary* frames = dictAt(dictionary, "frames");
    if (!frames) return;
    std::vector<std::string> keys;
    GXDICT_FOREACH(frames, element) {
        if (m_pSpriteFrames->objectForKey(element->getStrKey())) {
            keys.push_back(element->getStrKey());
        }
    }
    for (const std::string& k : keys) m_pSpriteFrames->removeObjectForKey(k);
}

// Reads the list again to learn its frame names, so a list that can no longer be read leaves its
// frames and its loaded mark in place.
void GxSpriteFrameCache::removeSpriteFramesFromFile(const char* plist) {
    if (!plist) return;
    GxFileUtils* fu = GxFileUtils::sharedFileUtils();
    std::string fullPath = fu->fullPathForFilename(plist);
    GxDictionary* dict = fu->dictionaryFromPlist(fullPath.c_str());
    if (!dict) return;
    removeSpriteFramesFromDictionary(dict);
    m_loadedFileNames.erase(plist);
    dict->release();
}

// The pointer is borrowed: a caller that needs the frame beyond its removal from the cache must
// retain it.
GxSpriteFrame* GxSpriteFrameCache::spriteFrameByName(const char* name) {
    if (!name) return nullptr;
    GxSpriteFrame* frame = static_cast<GxSpriteFrame*>(m_pSpriteFrames->objectForKey(name));
    if (frame) return frame;
    GxString* key = dynamic_cast<GxString*>(m_pSpriteFramesAliases->objectForKey(name));
    // Just one step is followed, so an alias must name a real frame and not another alias.
    if (key) frame = static_cast<GxSpriteFrame*>(m_pSpriteFrames->objectForKey(key->getString()));
    return frame;
}

}  // namespace gx
