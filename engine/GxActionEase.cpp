/*
 * Wraps an interval action and reshapes the progress it receives. The wrapper is what gets
 * stepped; its update() calls the inner update() directly, so the inner step() and clock play no
 * part. Start and stop are passed on because the inner action needs the target itself. The base
 * class hands progress on unchanged, while GxEaseIn raises it to a power.
 */
#include "engine/GxActionEase.h"

#include <cmath>

#include "engine/GxMacros.h"

namespace gx {

GxActionEase::~GxActionEase() {
    GX_SAFE_RELEASE(m_pInner);
}

GxActionEase* GxActionEase::create(GxActionInterval* action) {
    GxActionEase* a = new GxActionEase();
    a->initWithAction(action);
    a->autorelease();
    return a;
}

bool GxActionEase::initWithAction(GxActionInterval* action) {
    GxActionInterval::initWithDuration(action->getDuration());
    // Retained before the release, so that passing the action already held does not destroy it.
    action->retain();
    GX_SAFE_RELEASE(m_pInner);
    m_pInner = action;
    return true;
}

GxObject* GxActionEase::copyWithZone(GxZone* zone) {
    GxZone* newZone = nullptr;
    GxActionEase* copy = nullptr;
    if (zone && zone->m_pCopyObject) {
        copy = static_cast<GxActionEase*>(zone->m_pCopyObject);
    } else {
        copy = new GxActionEase();
        zone = newZone = new GxZone(copy);
    }
    GxActionInterval::copyWithZone(zone);
    GxActionInterval* inner = static_cast<GxActionInterval*>(m_pInner->copy());
    // initWithAction() takes its own reference, so the one from copy() is left to autorelease.
    inner->autorelease();
    copy->initWithAction(inner);
    delete newZone;
    return copy;
}

void GxActionEase::startWithTarget(GxNode* target) {
    GxActionInterval::startWithTarget(target);
    m_pInner->startWithTarget(m_pTarget);
}

void GxActionEase::stop() {
    m_pInner->stop();
    GxActionInterval::stop();
}

void GxActionEase::update(float time) {
    m_pInner->update(time);
}

GxFiniteTimeAction* GxActionEase::reverse() {
    GxActionInterval* inner = static_cast<GxActionInterval*>(m_pInner->reverse());
    // An inner action without a reverse has nothing to wrap.
    return inner ? GxActionEase::create(inner) : nullptr;
}

GxActionInterval* GxActionEase::getInnerAction() {
    return m_pInner;
}

bool GxEaseRateAction::initWithAction(GxActionInterval* action, float rate) {
    GxActionEase::initWithAction(action);
    m_fRate = rate;
    return true;
}

GxObject* GxEaseRateAction::copyWithZone(GxZone* zone) {
    GxZone* newZone = nullptr;
    GxEaseRateAction* copy = nullptr;
    if (zone && zone->m_pCopyObject) {
        copy = static_cast<GxEaseRateAction*>(zone->m_pCopyObject);
    } else {
        copy = new GxEaseRateAction();
        zone = newZone = new GxZone(copy);
    }
    GxActionEase::copyWithZone(zone);
    // The base class copy knows nothing of the rate, so it is carried over here.
    copy->m_fRate = m_fRate;
    delete newZone;
    return copy;
}

GxEaseIn* GxEaseIn::create(GxActionInterval* action, float rate) {
    GxEaseIn* a = new GxEaseIn();
    a->initWithAction(action, rate);
    a->autorelease();
    return a;
}

// Adds no data but is needed: the inherited version would allocate a GxEaseRateAction, which lacks
// the update() below.
GxObject* GxEaseIn::copyWithZone(GxZone* zone) {
    GxZone* newZone = nullptr;
    GxEaseIn* copy = nullptr;
    if (zone && zone->m_pCopyObject) {
        copy = static_cast<GxEaseIn*>(zone->m_pCopyObject);
    } else {
        copy = new GxEaseIn();
        zone = newZone = new GxZone(copy);
    }
    GxEaseRateAction::copyWithZone(zone);
    delete newZone;
    return copy;
}

// Rates above 1 start slowly: with rate 2, t = 0.5 gives 0.25, while 0 and 1 stay where they are.
void GxEaseIn::update(float time) {
    m_pInner->update(std::pow(time, m_fRate));
}

GxFiniteTimeAction* GxEaseIn::reverse() {
    GxActionInterval* inner = static_cast<GxActionInterval*>(m_pInner->reverse());
    // The reciprocal rate undoes the curve: rate 2 becomes 0.5, which maps 0.25 back to 0.5. This
    // needs a nonzero rate.
    return inner ? GxEaseIn::create(inner, 1.0f / m_fRate) : nullptr;
}

}  // namespace gx
