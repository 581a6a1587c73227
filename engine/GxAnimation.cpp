/*
 * Builds animations from sprite frames or ready-made animation frames, and keeps finished ones in
 * a shared cache under a name. The init methods fill an array of frames and add up their delay
 * units, from which the duration is later computed. Ownership is by reference counting: the
 * setters retain what they store, the destructors release it, and the static creators return
 * autoreleased objects that a caller must retain to keep.
 */
#include "engine/GxAnimation.h"

#include "engine/GxArray.h"
#include "engine/GxDictionary.h"
#include "engine/GxMacros.h"
#include "engine/GxSpriteFrame.h"

namespace gx {

GxAnimationFrame::~GxAnimationFrame() {
    GX_SAFE_RELEASE(m_pSpriteFrame);
    GX_SAFE_RELEASE(m_pUserInfo);
}

bool GxAnimationFrame::initWithSpriteFrame(GxSpriteFrame* spriteFrame, float delayUnits,
                                           GxDictionary* userInfo) {
    setSpriteFrame(spriteFrame);
    setDelayUnits(delayUnits);
    setUserInfo(userInfo);
    return true;
}

// The new frame is retained before the old one is released, so passing the frame already held
// cannot drop its last reference in between.
void GxAnimationFrame::setSpriteFrame(GxSpriteFrame* spriteFrame) {
    GX_SAFE_RETAIN(spriteFrame);
    GX_SAFE_RELEASE(m_pSpriteFrame);
    m_pSpriteFrame = spriteFrame;
}

void GxAnimationFrame::setUserInfo(GxDictionary* userInfo) {
    GX_SAFE_RETAIN(userInfo);
    GX_SAFE_RELEASE(m_pUserInfo);
    m_pUserInfo = userInfo;
}

// An object supplied in the zone is filled in and returned; otherwise a new one is made, which the
// caller must release.
GxObject* GxAnimationFrame::copyWithZone(GxZone* zone) {
    GxZone* newZone = nullptr;
    GxAnimationFrame* copy = nullptr;
    if (zone && zone->m_pCopyObject) {
        copy = static_cast<GxAnimationFrame*>(zone->m_pCopyObject);
    } else {
        copy = new GxAnimationFrame();
        newZone = new GxZone(copy);
    }
    // Sprite frame and user info are copied too, so the two frames share neither. The autorelease
    // later gives back the reference from copy(), after the setters have taken their own.
    GxObject* frame = m_pSpriteFrame ? m_pSpriteFrame->copy()->autorelease() : nullptr;
    GxObject* info = m_pUserInfo ? m_pUserInfo->copy()->autorelease() : nullptr;
    copy->initWithSpriteFrame(static_cast<GxSpriteFrame*>(frame), m_fDelayUnits,
                              static_cast<GxDictionary*>(info));
    delete newZone;
    return copy;
}

GxAnimation::~GxAnimation() {
    GX_SAFE_RELEASE(m_pFrames);
}

GxAnimation* GxAnimation::createWithSpriteFrames(GxArray* spriteFrames, float delay) {
    GxAnimation* a = new GxAnimation();
    a->initWithSpriteFrames(spriteFrames, delay);
    a->autorelease();
    return a;
}

GxAnimation* GxAnimation::create(GxArray* animationFrames, float delayPerUnit, unsigned int loops) {
    GxAnimation* a = new GxAnimation();
    a->initWithAnimationFrames(animationFrames, delayPerUnit, loops);
    a->autorelease();
    return a;
}

// Wraps the sprite frames in animation frames of 1 delay unit, so on a new object 4 sprite frames
// give a total of 4. A null array yields an animation with no frames.
bool GxAnimation::initWithSpriteFrames(GxArray* spriteFrames, float delay) {
    m_uLoops = 1;
    m_fDelayPerUnit = delay;
    setFrames(GxArray::create());
    GxObject* obj = nullptr;
    GXARRAY_FOREACH(spriteFrames, obj) {
        GxAnimationFrame* frame = new GxAnimationFrame();
        frame->initWithSpriteFrame(static_cast<GxSpriteFrame*>(obj), 1, nullptr);
        m_pFrames->addObject(frame);
        frame->release();
        m_fTotalDelayUnits++;
    }
    return true;
}

bool GxAnimation::initWithAnimationFrames(GxArray* animationFrames, float delayPerUnit,
                                          unsigned int loops) {
    m_fDelayPerUnit = delayPerUnit;
    m_uLoops = loops;
    // A separate array keeps later additions to the caller's array out of this animation; the
    // frame objects themselves are shared.
    GxArray* frames = GxArray::create();
    GxObject* obj = nullptr;
    GXARRAY_FOREACH(animationFrames, obj) {
        frames->addObject(obj);
    }
    setFrames(frames);
    GXARRAY_FOREACH(m_pFrames, obj) {
        m_fTotalDelayUnits += static_cast<GxAnimationFrame*>(obj)->getDelayUnits();
    }
    return true;
}

void GxAnimation::setFrames(GxArray* frames) {
    GX_SAFE_RETAIN(frames);
    GX_SAFE_RELEASE(m_pFrames);
    m_pFrames = frames;
}

GxObject* GxAnimation::copyWithZone(GxZone* zone) {
    GxZone* newZone = nullptr;
    GxAnimation* copy = nullptr;
    if (zone && zone->m_pCopyObject) {
        copy = static_cast<GxAnimation*>(zone->m_pCopyObject);
    } else {
        copy = new GxAnimation();
        newZone = new GxZone(copy);
    }
    // The copy gets its own array but the same GxAnimationFrame objects, so a change made to a
    // frame shows in both animations.
    copy->initWithAnimationFrames(m_pFrames, m_fDelayPerUnit, m_uLoops);
    copy->setRestoreOriginalFrame(m_bRestoreOriginalFrame);
    delete newZone;
    return copy;
}

namespace {
GxAnimationCache* s_pSharedAnimationCache = nullptr;
}

GxAnimationCache* GxAnimationCache::sharedAnimationCache() {
    if (!s_pSharedAnimationCache) s_pSharedAnimationCache = new GxAnimationCache();
    return s_pSharedAnimationCache;
}

// A later sharedAnimationCache() call starts with a new, empty cache.
void GxAnimationCache::purgeSharedAnimationCache() {
    GX_SAFE_RELEASE_NULL(s_pSharedAnimationCache);
}

bool GxAnimationCache::hasSharedAnimationCache() {
    return s_pSharedAnimationCache;
}

GxAnimationCache::GxAnimationCache() : m_pAnimations(new GxDictionary()) {}

GxAnimationCache::~GxAnimationCache() {
    GX_SAFE_RELEASE(m_pAnimations);
}

void GxAnimationCache::addAnimation(GxAnimation* animation, const char* name) {
    if (!animation || !name) return;
    m_pAnimations->setObject(animation, name);
}

void GxAnimationCache::removeAnimationByName(const char* name) {
    if (!name) return;
    m_pAnimations->removeObjectForKey(name);
}

// The pointer comes back without an added reference, so a caller that keeps it must retain it.
GxAnimation* GxAnimationCache::animationByName(const char* name) {
    if (!name) return nullptr;
    return static_cast<GxAnimation*>(m_pAnimations->objectForKey(name));
}

}  // namespace gx
