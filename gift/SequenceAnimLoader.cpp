/*
 * Turns an animation XML file into entries of the engine's shared sprite-frame and animation
 * caches. The SAX delegator first collects the whole file into plain records; loadAnimations()
 * then loads the sheets, and after them builds the animations, whose frames are looked up by name
 * among those sheets. The loader keeps, per path, the sheet and animation names it added, and
 * freeAnimations() uses these to take them out again. getAnimate() therefore finds a file's
 * animations only between the two calls.
 */
#include "gift/SequenceAnimLoader.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/GxAnimate.h"
#include "engine/GxAnimation.h"
#include "engine/GxArray.h"
#include "engine/GxFileUtils.h"
#include "engine/GxSpriteFrame.h"
#include "engine/GxSpriteFrameCache.h"
#include "gift/GiftPaths.h"
#include "platform/foundation/Log.h"

namespace gift {

using namespace gx;

namespace {

// Text that does not start with a number gives 0, as do "-1" and "nan"; "0.1" stays 0.1 and "25"
// is cut to 10.
float ParseDelay(const std::string& text) {
    double v = std::strtod(text.c_str(), nullptr);
    // A delay that is no usable time plays as none.
    if (!std::isfinite(v) || v < 0) return 0;
    if (v > SequenceAnimLoader::kMaxFrameDelay) return SequenceAnimLoader::kMaxFrameDelay;
    return static_cast<float>(v);
}

}  // namespace

void AnimateSaxDelegator::startElement(void*, const char* name, const char**) {
    struct Entry {
        const char* element;
        State state;
    };
    static constexpr Entry kStates[] = {
        {"plist", Plist},
        {"animation", Animation},
        {"name", Name},
        {"delay", Delay},
        {"flipX", FlipX},
        {"flipY", FlipY},
        {"spriteFrame", SpriteFrame},
    };
    // An element not in the table leaves the state at None, so its text is ignored instead of
    // being credited to the element before it.
    state = None;
    for (const Entry& e : kStates) {
        if (std::strcmp(name, e.element) == 0) state = e.state;
    }
    // The record is opened at the start tag, so the name, delay and frame elements that follow
    // have an entry to fill.
    if (state == Animation) animates.emplace_back();
}

void AnimateSaxDelegator::endElement(void*, const char*) {
    // Only one state is kept, not a stack. After a closing tag, text is dropped until the next
    // known element opens, which discards the whitespace between elements.
    state = None;
}

void AnimateSaxDelegator::textHandler(void*, const char* s, int len) {
    if (state == None || !s || len < 0) return;
    // The parser passes a pointer with a length, so the string is built from both rather than read
    // up to a terminator.
    std::string text(s, static_cast<size_t>(len));
    if (state == Plist) {
        plists.push_back(text);
        return;
    }
    // Everything else belongs to the latest animation.
    if (animates.empty()) return;
    Animate& a = animates.back();
    switch (state) {
        case Name:
            a.name = text;
            break;
        case Delay:
            a.delay = ParseDelay(text);
            break;
        case FlipX:
            // Only the exact text "true" sets a flip; "1" or "TRUE" leaves it false.
            a.flipX = text == "true";
            break;
        case FlipY:
            a.flipY = text == "true";
            break;
        case SpriteFrame:
            a.spriteFrames.push_back(text);
            break;
        default:
            break;
    }
}

float SequenceAnimLoader::loadAnimations(const std::string& path) {
    GxFileUtils* files = GxFileUtils::sharedFileUtils();
    std::string full = files->fullPathForFilename(path.c_str());
    GxSAXParser parser;
    if (!parser.init("UTF-8")) return 0;
    AnimateSaxDelegator delegator;
    parser.setDelegator(&delegator);
    // The result is not checked: if nothing could be read, the delegator's lists are empty, the
    // loops below do nothing and the total is 0.
    parser.parse(full.c_str());

    std::vector<std::string> plists;
    GxSpriteFrameCache* frames = GxSpriteFrameCache::sharedSpriteFrameCache();
    for (const std::string& plist : delegator.plists) {
        if (!isSafePackageName(plist)) {
            plat::Logf(plat::LogLevel::Warning, "gift",
                       "refused sheet name outside the package in %s", path.c_str());
            // A refused sheet is left out of plists as well, so freeAnimations() will not try to
            // remove it. The remaining sheets still load.
            continue;
        }
        frames->addSpriteFramesWithFile(files->pathBesideFile(plist.c_str(), full.c_str()));
        plists.push_back(plist);
    }

    float total = 0;
    std::set<std::string> names;
    GxAnimationCache* animations = GxAnimationCache::sharedAnimationCache();
    for (const Animate& a : delegator.animates) {
        GxArray* array =
            GxArray::createWithCapacity(static_cast<unsigned int>(a.spriteFrames.size()));
        for (const std::string& name : a.spriteFrames) {
            // Only frames the sheets define join the animation.
            if (GxSpriteFrame* f = frames->spriteFrameByName(name.c_str())) array->addObject(f);
        }
        animations->addAnimation(GxAnimation::createWithSpriteFrames(array, a.delay),
                                 a.name.c_str());
        names.insert(a.name);
        // Counts the names listed in the file, whether or not a sheet defines them: 12 names at
        // 0.1 seconds add 1.2.
        total += a.delay * static_cast<float>(a.spriteFrames.size());
    }
    // When two animations share a name, the later record replaces the earlier one.
    for (const Animate& a : delegator.animates) animatesByName_[a.name] = a;
    // The key is the path as passed in, not the resolved one, so freeAnimations() must be given
    // the same string.
    plistsByFile_[path] = std::move(plists);
    animationNamesByFile_[path] = std::move(names);
    return total;
}

GxAnimate* SequenceAnimLoader::getAnimate(const std::string& name) {
    GxAnimation* animation =
        GxAnimationCache::sharedAnimationCache()->animationByName(name.c_str());
    return animation ? GxAnimate::create(animation) : nullptr;
}

void SequenceAnimLoader::freeAnimations(const std::string& path) {
    GxFileUtils* files = GxFileUtils::sharedFileUtils();
    std::string full = files->fullPathForFilename(path.c_str());
    auto plists = plistsByFile_.find(path);
    if (plists != plistsByFile_.end()) {
        GxSpriteFrameCache* frames = GxSpriteFrameCache::sharedSpriteFrameCache();
        for (const std::string& plist : plists->second) {
            // The sheet path is put together just as in loadAnimations(), so that the cache is
            // asked for the file it was given.
            frames->removeSpriteFramesFromFile(files->pathBesideFile(plist.c_str(), full.c_str()));
        }
        // Erased only after the loop, which reads through this iterator. A second call for the
        // same path then finds no record and does nothing.
        plistsByFile_.erase(plists);
    }
    auto names = animationNamesByFile_.find(path);
    if (names != animationNamesByFile_.end()) {
        GxAnimationCache* animations = GxAnimationCache::sharedAnimationCache();
        for (const std::string& name : names->second) {
            animations->removeAnimationByName(name.c_str());
            animatesByName_.erase(name);
        }
        animationNamesByFile_.erase(names);
    }
}

}  // namespace gift
