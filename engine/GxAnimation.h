/*
 * Describes timing in two layers: a frame says how many delay units it lasts, and the animation
 * says how long one unit is, so speed can change through setDelayPerUnit() without touching the
 * frames. Frames, sprite frames and user info are held as counted references behind
 * forward-declared types. The getters return the held pointers without adding a reference.
 */
#pragma once
// Frame-by-frame animation data: frames with delay units, a delay per unit,
// a loop count and whether the original frame comes back at the end; and the
// cache of animations by name.

#include <string>

#include "engine/GxObject.h"

namespace gx {

class GxArray;
class GxDictionary;
class GxSpriteFrame;

class GxAnimationFrame : public GxObject {
  public:
    GxAnimationFrame() = default;
    ~GxAnimationFrame() override;

    bool initWithSpriteFrame(GxSpriteFrame* spriteFrame, float delayUnits, GxDictionary* userInfo);
    GxObject* copyWithZone(GxZone* zone) override;

    virtual GxSpriteFrame* getSpriteFrame() { return m_pSpriteFrame; }
    virtual void setSpriteFrame(GxSpriteFrame* spriteFrame);
    virtual float getDelayUnits() { return m_fDelayUnits; }
    virtual void setDelayUnits(float delayUnits) { m_fDelayUnits = delayUnits; }
    virtual GxDictionary* getUserInfo() { return m_pUserInfo; }
    virtual void setUserInfo(GxDictionary* userInfo);

  private:
    GxSpriteFrame* m_pSpriteFrame = nullptr;
    float m_fDelayUnits = 0.0f;
    GxDictionary* m_pUserInfo = nullptr;
};

class GxAnimation : public GxObject {
  public:
    GxAnimation() = default;
    ~GxAnimation() override;

    // With the default delay of 0 the duration is 0 until setDelayPerUnit() is called.
    static GxAnimation* createWithSpriteFrames(GxArray* spriteFrames, float delay = 0.0f);
    static GxAnimation* create(GxArray* animationFrames, float delayPerUnit,
                               unsigned int loops = 1);
    bool initWithSpriteFrames(GxArray* spriteFrames, float delay = 0.0f);
    bool initWithAnimationFrames(GxArray* animationFrames, float delayPerUnit, unsigned int loops);
    GxObject* copyWithZone(GxZone* zone) override;

    // Summed by the init methods; setFrames() and a frame's setDelayUnits() do not update it.
    virtual float getTotalDelayUnits() { return m_fTotalDelayUnits; }
    virtual float getDelayPerUnit() { return m_fDelayPerUnit; }
    virtual void setDelayPerUnit(float delay) { m_fDelayPerUnit = delay; }
    // Length of one pass; the loop count is not included. Frames of 1, 2 and 1 units at 0.5 per
    // unit give 4 * 0.5 = 2.
    virtual float getDuration() { return m_fTotalDelayUnits * m_fDelayPerUnit; }
    virtual GxArray* getFrames() { return m_pFrames; }
    virtual void setFrames(GxArray* frames);
    virtual bool getRestoreOriginalFrame() { return m_bRestoreOriginalFrame; }
    virtual void setRestoreOriginalFrame(bool restore) { m_bRestoreOriginalFrame = restore; }
    virtual unsigned int getLoops() { return m_uLoops; }
    virtual void setLoops(unsigned int loops) { m_uLoops = loops; }

  private:
    float m_fTotalDelayUnits = 0.0f;
    float m_fDelayPerUnit = 0.0f;
    GxArray* m_pFrames = nullptr;
    bool m_bRestoreOriginalFrame = false;
    // Zero until an init method or setLoops() sets it, unlike the default argument of 1 in
    // create().
    unsigned int m_uLoops = 0;
};

class GxAnimationCache : public GxObject {
  public:
    static GxAnimationCache* sharedAnimationCache();
    static void purgeSharedAnimationCache();
    static bool hasSharedAnimationCache();

    GxAnimationCache();
    ~GxAnimationCache() override;

    void addAnimation(GxAnimation* animation, const char* name);
    void removeAnimationByName(const char* name);
    GxAnimation* animationByName(const char* name);

  private:
    // Created in the constructor and released in the destructor, so it is set for the cache's
    // whole life.
    GxDictionary* m_pAnimations;
};

}  // namespace gx
