/*
 * Loads image files into GxTexture2D objects and returns the stored object for later requests
 * under the same key. addImage resolves the path, looks it up and on a miss decodes and uploads
 * the file, leaving PVR files to addPVRImage. The dictionary holds the lasting reference, so
 * returned pointers are borrowed and a caller that keeps one must retain it. removeUnusedTextures
 * relies on that when it reads a count of 1 as unused.
 */
#include "engine/GxTextureCache.h"

#include <cctype>
#include <memory>
#include <vector>

#include "engine/GxDictionary.h"
#include "engine/GxFileUtils.h"
#include "engine/GxImage.h"
#include "engine/GxTexture2D.h"

namespace gx {

namespace {

GxTextureCache* s_sharedTextureCache = nullptr;

std::string Lower(std::string s) {
    // tolower is undefined for negative values, which a plain char can hold for non-ASCII bytes.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool Has(const std::string& s, const char* part) {
    return s.find(part) != std::string::npos;
}

}  // namespace

GxTextureCache* GxTextureCache::sharedTextureCache() {
    if (!s_sharedTextureCache) s_sharedTextureCache = new GxTextureCache();
    return s_sharedTextureCache;
}

void GxTextureCache::purgeSharedTextureCache() {
    if (s_sharedTextureCache) s_sharedTextureCache->release();
    // Cleared so that the next sharedTextureCache() call builds a new cache.
    s_sharedTextureCache = nullptr;
}

bool GxTextureCache::hasSharedTextureCache() {
    return s_sharedTextureCache != nullptr;
}

GxTextureCache::GxTextureCache() : m_pTextures(new GxDictionary()) {}

GxTextureCache::~GxTextureCache() {
    m_pTextures->release();
}

GxTexture2D* GxTextureCache::textureForKey(const char* key) {
    // The key is looked up as given, without resolving it to a full path.
    return static_cast<GxTexture2D*>(m_pTextures->objectForKey(std::string(key ? key : "")));
}

unsigned int GxTextureCache::textureCount() const {
    return m_pTextures->count();
}

GxTexture2D* GxTextureCache::addImage(const char* path) {
    const std::string fullPath =
        GxFileUtils::sharedFileUtils()->fullPathForFilename(path ? path : "");
    if (fullPath.empty()) return nullptr;
    if (auto* texture = static_cast<GxTexture2D*>(m_pTextures->objectForKey(fullPath)))
        return texture;

    const std::string lower = Lower(fullPath);
    // Searching inside the name rather than at its end also catches packed files such as
    // a.pvr.ccz.
    if (Has(lower, ".pvr")) return addPVRImage(fullPath.c_str());

    GxImage::EImageFormat format = GxImage::kFmtUnKnown;
    if (Has(lower, ".png")) {
        format = GxImage::kFmtPng;
    } else if (Has(lower, ".jpg") || Has(lower, ".jpeg")) {
        format = GxImage::kFmtJpg;
    } else if (Has(lower, ".tif") || Has(lower, ".tiff")) {
        format = GxImage::kFmtTiff;
    } else if (Has(lower, ".webp")) {
        format = GxImage::kFmtWebp;
    }
    unsigned long size = 0;
    std::unique_ptr<unsigned char[]> data(
        GxFileUtils::sharedFileUtils()->getFileData(fullPath.c_str(), "rb", &size));
    // The decoder takes the size as an int, so larger files are turned away before the cast.
    if (!data || size == 0 || size > 0x7FFFFFFFul) return nullptr;
    auto* image = new GxImage();
    GxTexture2D* result = nullptr;
    if (image->initWithImageData(data.get(), static_cast<int>(size), format, 0, 0, 8)) {
        // The encoded bytes are no longer needed once decoded; freeing them here lowers the memory
        // peak during upload.
        data.reset();
        auto* texture = new GxTexture2D();
        if (texture->initWithImage(image)) {
            m_pTextures->setObject(texture, fullPath);
            // Drops the reference from new, which leaves the dictionary's.
            texture->release();
            result = texture;
        } else {
            texture->release();
        }
    }
    image->release();
    return result;
}

GxTexture2D* GxTextureCache::addPVRImage(const char* path) {
    const std::string key = path ? path : "";
    if (key.empty()) return nullptr;
    if (auto* texture = static_cast<GxTexture2D*>(m_pTextures->objectForKey(key))) return texture;
    const std::string fullPath = GxFileUtils::sharedFileUtils()->fullPathForFilename(key.c_str());
    auto* texture = new GxTexture2D();
    if (texture->initWithPVRFile(fullPath.c_str())) {
        m_pTextures->setObject(texture, key);
        texture->autorelease();
        return texture;
    }
    texture->release();
    return nullptr;
}

void GxTextureCache::removeUnusedTextures() {
    if (m_pTextures->count() == 0) return;
    // Keys are gathered first because removing an entry during the walk would disturb the
    // iteration.
    std::vector<std::string> unused;
    GXDICT_FOREACH(m_pTextures, el) {
        if (el->getObject()->retainCount() == 1) unused.emplace_back(el->getStrKey());
    }
    for (const std::string& key : unused) m_pTextures->removeObjectForKey(key);
}

}  // namespace gx
