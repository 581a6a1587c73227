/*
 * Keeps a table of textured quads, one per sprite name, for animation images. loadSprite finds a
 * texture in the sprite frame cache or the texture cache, builds a centred quad for it and returns
 * the name as the identifier that findSprite accepts. The table is created on the first successful
 * load and holds one reference to the texture for each entry. Calling beginSpriteLoads before a
 * batch lets its first missing image raise a message box again.
 */
#include "gift/Classes/SamSpriteRegistry.h"

#include <cstdio>
#include <map>

#include "engine/GxDirector.h"
#include "engine/GxSpriteFrame.h"
#include "engine/GxSpriteFrameCache.h"
#include "engine/GxTexture2D.h"
#include "engine/GxTextureCache.h"
#include "engine/platform/GxMessageBox.h"
#include "platform/foundation/Log.h"

namespace SwfAnim {

using namespace gx;

namespace {

// Returns a reference to the pointer itself, so loadSprite can create the table and
// destroySpriteRegistry can set it back to null.
std::map<std::string, SwfAnimSprite>*& Registry() {
    static std::map<std::string, SwfAnimSprite>* registry = nullptr;
    return registry;
}

bool s_missingReported = false;

std::string AfterLastSeparator(const std::string& name) {
    size_t slash = name.find_last_of("/\\");
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

}  // namespace

std::string loadSprite(const std::string& name) {
    auto*& registry = Registry();
    // A repeated load returns here, so the texture is not retained a second time.
    if (registry && registry->count(name)) return name;

    std::string shortName = AfterLastSeparator(name);
    // The dot is looked for after the last separator, so a dotted folder does not count:
    // "v1.2/cat" becomes "v1.2/cat.png".
    std::string file = shortName.find('.') == std::string::npos ? name + ".png" : name;

    GxTexture2D* texture = nullptr;
    GxRect rect;
    GxSpriteFrameCache* frames = GxSpriteFrameCache::sharedSpriteFrameCache();
    // Sprite frames are looked up by bare file name: "anim/cat.png" is sought as "cat.png", and
    // the full path is used for the texture cache instead.
    if (GxSpriteFrame* frame = frames->spriteFrameByName(AfterLastSeparator(file).c_str())) {
        texture = frame->getTexture();
        rect = frame->getRect();
    } else {
        texture = GxTextureCache::sharedTextureCache()->addImage(file.c_str());
        if (texture) {
            GxSize size = texture->getContentSize();
            rect = GxRect(0, 0, size.width, size.height);
        }
    }
    if (!texture || texture->getPixelsWide() == 0 || texture->getPixelsHigh() == 0) {
        // The text is cut to fit the message, however long the name.
        char text[256];
        std::snprintf(text, sizeof text, "%s is missing.", shortName.c_str());
        // One message box per batch; further missing images go to the log.
        if (s_missingReported) {
            plat::Logf(plat::LogLevel::Warning, "sam", "%s", text);
        } else {
            s_missingReported = true;
            GxMessageBox(text, "Error");
        }
        return "";
    }

    SwfAnimSprite sprite;
    // This reference keeps the texture alive while the entry exists and is matched by the release
    // when the entry goes.
    texture->retain();
    sprite.texture = texture;
    float s = GxDirector::sharedDirector()->getContentScaleFactor();
    // Scales the rectangle to pixels to match the texture's pixel size: with a factor of 2, x = 10
    // becomes 20, which on a 200-pixel-wide texture gives a left coordinate of 0.1.
    float x = rect.origin.x * s, y = rect.origin.y * s;
    float w = rect.size.width * s, h = rect.size.height * s;
    float pw = static_cast<float>(texture->getPixelsWide());
    float ph = static_cast<float>(texture->getPixelsHigh());
    float left = x / pw, right = (x + w) / pw, top = y / ph, bottom = (y + h) / ph;
    gxColor4B white{255, 255, 255, 255};
    // Corners lie half a width and half a height from the origin, with y pointing up while the
    // texture's vertical coordinate grows downwards.
    sprite.quad.tl = {{-w / 2, h / 2, 0}, white, {left, top}};
    sprite.quad.bl = {{-w / 2, -h / 2, 0}, white, {left, bottom}};
    sprite.quad.tr = {{w / 2, h / 2, 0}, white, {right, top}};
    sprite.quad.br = {{w / 2, -h / 2, 0}, white, {right, bottom}};
    if (!registry) registry = new std::map<std::string, SwfAnimSprite>();
    (*registry)[name] = sprite;
    return name;
}

void beginSpriteLoads() {
    s_missingReported = false;
}

void unloadSprite(const std::string& id) {
    auto* registry = Registry();
    if (!registry) return;
    auto it = registry->find(id);
    if (it != registry->end()) {
        it->second.texture->release();
        registry->erase(it);
    }
    destroySpriteRegistry();
}

void destroySpriteRegistry() {
    auto*& registry = Registry();
    if (!registry) return;
    // Textures are released before the table is deleted, since the entries hold plain pointers
    // that release nothing themselves.
    for (auto& [name, sprite] : *registry) sprite.texture->release();
    delete registry;
    registry = nullptr;
}

// The result points into the table and must not be kept after its entry is unloaded; adding other
// sprites does not move it.
const SwfAnimSprite* findSprite(const std::string& id) {
    auto* registry = Registry();
    if (!registry) return nullptr;
    auto it = registry->find(id);
    return it == registry->end() ? nullptr : &it->second;
}

size_t spriteCount() {
    return Registry() ? Registry()->size() : 0;
}

}  // namespace SwfAnim
