/*
 * Plays an animation on a sprite by showing the frame that fits the current progress.
 * initWithAnimation() works out when each frame starts as a fraction of one loop, and update()
 * maps overall progress to a loop and a position in it, then advances m_nNextFrame past the frames
 * already shown. startWithTarget() rewinds this state, and stop() can put the sprite's original
 * frame back.
 */
#include "engine/GxAnimate.h"

#include <cmath>

#include "engine/GxAnimation.h"
#include "engine/GxArray.h"
#include "engine/GxMacros.h"
#include "engine/GxSprite.h"
#include "engine/GxSpriteFrame.h"

namespace gx {

GxAnimate::~GxAnimate() {
    GX_SAFE_RELEASE(m_pAnimation);
    GX_SAFE_RELEASE(m_pOrigFrame);
}

GxAnimate* GxAnimate::create(GxAnimation* animation) {
    GxAnimate* a = new GxAnimate();
    a->initWithAnimation(animation);
    a->autorelease();
    return a;
}

bool GxAnimate::initWithAnimation(GxAnimation* animation) {
    float singleDuration = animation->getDuration();
    if (!GxActionInterval::initWithDuration(singleDuration * animation->getLoops())) return false;
    m_nNextFrame = 0;
    setAnimation(animation);
    GX_SAFE_RELEASE_NULL(m_pOrigFrame);
    m_uExecutedLoops = 0;
    m_splitTimes.clear();
    m_splitTimes.reserve(animation->getFrames()->count());

    float accumUnitsOfTime = 0;
    // Three frames of 1, 2 and 1 delay units start at 0, 0.25 and 0.75 of a loop, whatever its
    // duration.
    float newUnitOfTimeValue = singleDuration / animation->getTotalDelayUnits();
    GxObject* obj = nullptr;
    GXARRAY_FOREACH(animation->getFrames(), obj) {
        GxAnimationFrame* frame = static_cast<GxAnimationFrame*>(obj);
        float value = (accumUnitsOfTime * newUnitOfTimeValue) / singleDuration;
        accumUnitsOfTime += frame->getDelayUnits();
        m_splitTimes.push_back(value);
    }
    return true;
}

// Does not rebuild m_splitTimes or the duration; initWithAnimation() does that.
void GxAnimate::setAnimation(GxAnimation* animation) {
    if (animation == m_pAnimation) return;
    GX_SAFE_RETAIN(animation);
    GX_SAFE_RELEASE(m_pAnimation);
    m_pAnimation = animation;
}

GxObject* GxAnimate::copyWithZone(GxZone* zone) {
    GxZone* newZone = nullptr;
    GxAnimate* copy = nullptr;
    if (zone && zone->m_pCopyObject) {
        copy = static_cast<GxAnimate*>(zone->m_pCopyObject);
    } else {
        copy = new GxAnimate();
        zone = newZone = new GxZone(copy);
    }
    GxActionInterval::copyWithZone(zone);
    GxAnimation* animation = static_cast<GxAnimation*>(m_pAnimation->copy());
    animation->autorelease();
    // Sets the duration again and builds the split times, which the base class copy does not carry
    // over.
    copy->initWithAnimation(animation);
    delete newZone;
    return copy;
}

void GxAnimate::startWithTarget(GxNode* target) {
    GxActionInterval::startWithTarget(target);
    // The cast is unchecked, so the target has to be a GxSprite.
    GxSprite* sprite = static_cast<GxSprite*>(target);
    GX_SAFE_RELEASE_NULL(m_pOrigFrame);
    if (m_pAnimation->getRestoreOriginalFrame()) {
        m_pOrigFrame = sprite->displayFrame();
        m_pOrigFrame->retain();
    }
    m_nNextFrame = 0;
    m_uExecutedLoops = 0;
}

void GxAnimate::stop() {
    // Must run before the base class stop(), which clears m_pTarget.
    if (m_pAnimation->getRestoreOriginalFrame() && m_pTarget) {
        static_cast<GxSprite*>(m_pTarget)->setDisplayFrame(m_pOrigFrame);
    }
    GxActionInterval::stop();
}

void GxAnimate::update(float t) {
    // At t = 1 the wrap is skipped: fmod would turn it into 0, and the last frames would not be
    // shown.
    if (t < 1.0f) {
        t *= m_pAnimation->getLoops();
        unsigned int loopNumber = static_cast<unsigned int>(t);
        // With 3 loops, t = 0.5 becomes 1.5: loop 1 has begun, so the frames start over, and the
        // position in it is 0.5.
        if (loopNumber > m_uExecutedLoops) {
            m_nNextFrame = 0;
            m_uExecutedLoops++;
        }
        t = std::fmod(t, 1.0f);
    }
    GxArray* frames = m_pAnimation->getFrames();
    unsigned int numberOfFrames = frames->count();
    // Shows each frame whose start has been reached, so after a long step several are set in turn
    // and the last one stays. Both sizes bound the loop, since setAnimation() can change the
    // frames alone.
    for (unsigned int i = m_nNextFrame; i < numberOfFrames && i < m_splitTimes.size(); i++) {
        if (m_splitTimes[i] <= t) {
            GxAnimationFrame* frame = static_cast<GxAnimationFrame*>(frames->objectAtIndex(i));
            static_cast<GxSprite*>(m_pTarget)->setDisplayFrame(frame->getSpriteFrame());
            (void)frame->getUserInfo();  // carried along; nothing listens for it
            m_nNextFrame = i + 1;
        } else {
            break;
        }
    }
}

GxFiniteTimeAction* GxAnimate::reverse() {
    GxArray* oldArray = m_pAnimation->getFrames();
    GxArray* newArray = GxArray::createWithCapacity(oldArray->count());
    GxObject* obj = nullptr;
    GXARRAY_FOREACH_REVERSE(oldArray, obj) {
        GxObject* copy = obj->copy();
        newArray->addObject(copy);
        // Gives up the reference from copy(), leaving the array's own.
        copy->release();
    }
    GxAnimation* newAnim =
        GxAnimation::create(newArray, m_pAnimation->getDelayPerUnit(), m_pAnimation->getLoops());
    // create() is not given this flag, so it is carried over separately.
    newAnim->setRestoreOriginalFrame(m_pAnimation->getRestoreOriginalFrame());
    return GxAnimate::create(newAnim);
}

}  // namespace gx
