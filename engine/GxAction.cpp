/*
 * Runs timed changes on a node: step() turns elapsed time into a progress t from 0 to 1 and hands
 * it to the virtual update(), which the move actions override to set the position.
 * startWithTarget() must come first, since it resets the clock and, for moves, records where the
 * node stands. Copying works down the class chain, with a zone carrying the object that the most
 * derived class allocated.
 */
#include "engine/GxAction.h"

#include <cfloat>

#include "engine/GxNode.h"

namespace gx {

GxObject* GxAction::copyWithZone(GxZone* zone) {
    GxAction* copy = nullptr;
    GxZone* newZone = nullptr;
    // A subclass passes its own new object in the zone, so only the tag is filled in here; a plain
    // GxAction allocates for itself.
    if (zone && zone->m_pCopyObject) {
        copy = static_cast<GxAction*>(zone->m_pCopyObject);
    } else {
        copy = new GxAction();
        newZone = new GxZone(copy);
    }
    copy->m_nTag = m_nTag;
    delete newZone;
    return copy;
}

void GxAction::update(float) {}
bool GxAction::isDone() {
    return true;
}

void GxAction::startWithTarget(GxNode* target) {
    m_pOriginalTarget = m_pTarget = target;
}

// GxActionManager::removeAction() finds the entry by m_pOriginalTarget, so that one stays set.
void GxAction::stop() {
    m_pTarget = nullptr;
}
void GxAction::step(float) {}

// Null means that there is no reverse; GxActionEase checks for it.
GxFiniteTimeAction* GxFiniteTimeAction::reverse() {
    return nullptr;
}

bool GxActionInterval::initWithDuration(float d) {
    m_fDuration = d;
    // A zero duration would divide by zero in step().
    if (m_fDuration == 0.0f) m_fDuration = FLT_EPSILON;
    m_elapsed = 0.0f;
    m_bFirstTick = true;
    return true;
}

GxObject* GxActionInterval::copyWithZone(GxZone* zone) {
    GxZone* newZone = nullptr;
    GxActionInterval* copy = nullptr;
    if (zone && zone->m_pCopyObject) {
        copy = static_cast<GxActionInterval*>(zone->m_pCopyObject);
    } else {
        copy = new GxActionInterval();
        // From here the base classes see a zone with an object and fill that one instead of
        // allocating another.
        zone = newZone = new GxZone(copy);
    }
    GxFiniteTimeAction::copyWithZone(zone);
    copy->initWithDuration(m_fDuration);
    delete newZone;
    return copy;
}

bool GxActionInterval::isDone() {
    return m_elapsed >= m_fDuration;
}

void GxActionInterval::step(float dt) {
    // The first step drops its dt, so the action begins at exactly t = 0. With a duration of 2 and
    // steps of 0.5, t runs 0, 0.25, 0.5.
    if (m_bFirstTick) {
        m_bFirstTick = false;
        m_elapsed = 0.0f;
    } else {
        m_elapsed += dt;
    }
    // setDuration() can store zero without the correction made in initWithDuration(), so the
    // divisor is bounded here too.
    float t = m_elapsed / (m_fDuration > FLT_EPSILON ? m_fDuration : FLT_EPSILON);
    // The negated test also catches NaN, which becomes 1.
    if (!(t < 1.0f)) {
        t = 1.0f;
    } else if (!(t > 0.0f)) {
        t = 0.0f;
    }
    update(t);
}

void GxActionInterval::startWithTarget(GxNode* target) {
    GxFiniteTimeAction::startWithTarget(target);
    m_elapsed = 0.0f;
    m_bFirstTick = true;
}

GxFiniteTimeAction* GxActionInterval::reverse() {
    return nullptr;
}

GxMoveBy* GxMoveBy::create(float duration, const GxPoint& deltaPosition) {
    GxMoveBy* a = new GxMoveBy();
    a->initWithDuration(duration, deltaPosition);
    a->autorelease();
    return a;
}

bool GxMoveBy::initWithDuration(float duration, const GxPoint& deltaPosition) {
    GxActionInterval::initWithDuration(duration);
    m_positionDelta = deltaPosition;
    return true;
}

GxObject* GxMoveBy::copyWithZone(GxZone* zone) {
    GxZone* newZone = nullptr;
    GxMoveBy* copy = nullptr;
    if (zone && zone->m_pCopyObject) {
        copy = static_cast<GxMoveBy*>(zone->m_pCopyObject);
    } else {
        copy = new GxMoveBy();
        zone = newZone = new GxZone(copy);
    }
    GxActionInterval::copyWithZone(zone);
    copy->initWithDuration(m_fDuration, m_positionDelta);
    delete newZone;
    return copy;
}

void GxMoveBy::startWithTarget(GxNode* target) {
    GxActionInterval::startWithTarget(target);
    m_previousPosition = m_startPosition = target->getPosition();
}

GxFiniteTimeAction* GxMoveBy::reverse() {
    return GxMoveBy::create(m_fDuration, -m_positionDelta);
}

void GxMoveBy::update(float t) {
    if (!m_pTarget) return;
    // Stack with other changes of the position made since the last step.
    GxPoint current = m_pTarget->getPosition();
    // Moving by 100 from 0, the node is at 50 for t = 0.5. If other code shifts it to 60, the
    // start becomes 10 and t = 0.6 gives 70, so both movements add up.
    m_startPosition = m_startPosition + (current - m_previousPosition);
    GxPoint newPos = m_startPosition + m_positionDelta * t;
    m_pTarget->setPosition(newPos);
    m_previousPosition = newPos;
}

GxMoveTo* GxMoveTo::create(float duration, const GxPoint& position) {
    GxMoveTo* a = new GxMoveTo();
    a->initWithDuration(duration, position);
    a->autorelease();
    return a;
}

bool GxMoveTo::initWithDuration(float duration, const GxPoint& position) {
    GxActionInterval::initWithDuration(duration);
    m_endPosition = position;
    return true;
}

GxObject* GxMoveTo::copyWithZone(GxZone* zone) {
    GxZone* newZone = nullptr;
    GxMoveTo* copy = nullptr;
    if (zone && zone->m_pCopyObject) {
        copy = static_cast<GxMoveTo*>(zone->m_pCopyObject);
    } else {
        copy = new GxMoveTo();
        zone = newZone = new GxZone(copy);
    }
    GxMoveBy::copyWithZone(zone);
    copy->initWithDuration(m_fDuration, m_endPosition);
    delete newZone;
    return copy;
}

void GxMoveTo::startWithTarget(GxNode* target) {
    GxMoveBy::startWithTarget(target);
    // The delta depends on where the node is now, so it is computed again at each start. From (10,
    // 0) to (50, 0) it is (40, 0).
    m_positionDelta = m_endPosition - target->getPosition();
}

}  // namespace gx
