/*
 * Declares the action classes, from a base that does nothing through timed intervals to two moves.
 * A caller starts an action on a node, steps it until isDone() and then stops it, as
 * GxActionManager does. Actions do not retain their target, so the node must stay alive while the
 * action uses it.
 */
#pragma once
// Actions change a node over time; the action manager steps them once per frame.

#include "engine/GxGeometry.h"
#include "engine/GxObject.h"

namespace gx {

class GxNode;

enum { kGxActionTagInvalid = -1 };

// Counts as finished from the start and has an empty step(), so subclasses override what they
// need.
class GxAction : public GxObject {
  public:
    GxAction() = default;
    ~GxAction() override = default;

    GxObject* copyWithZone(GxZone* zone) override;
    void update(float time) override;
    virtual bool isDone();
    virtual void startWithTarget(GxNode* target);
    virtual void stop();
    virtual void step(float dt);

    GxNode* getTarget() const { return m_pTarget; }
    void setTarget(GxNode* target) { m_pTarget = target; }
    GxNode* getOriginalTarget() const { return m_pOriginalTarget; }
    int getTag() const { return m_nTag; }
    void setTag(int tag) { m_nTag = tag; }

  protected:
    GxNode* m_pOriginalTarget = nullptr;
    GxNode* m_pTarget = nullptr;
    int m_nTag = kGxActionTagInvalid;
};

class GxFiniteTimeAction : public GxAction {
  public:
    float getDuration() const { return m_fDuration; }
    void setDuration(float duration) { m_fDuration = duration; }
    virtual GxFiniteTimeAction* reverse();

  protected:
    float m_fDuration = 0.0f;
};

class GxActionInterval : public GxFiniteTimeAction {
  public:
    bool initWithDuration(float d);
    float getElapsed() const { return m_elapsed; }

    GxObject* copyWithZone(GxZone* zone) override;
    bool isDone() override;
    void step(float dt) override;
    void startWithTarget(GxNode* target) override;
    GxFiniteTimeAction* reverse() override;

  protected:
    // Time since the first step, whose own dt is not counted.
    float m_elapsed = 0.0f;
    bool m_bFirstTick = true;
};

class GxMoveBy : public GxActionInterval {
  public:
    static GxMoveBy* create(float duration, const GxPoint& deltaPosition);
    bool initWithDuration(float duration, const GxPoint& deltaPosition);

    GxObject* copyWithZone(GxZone* zone) override;
    void startWithTarget(GxNode* target) override;
    GxFiniteTimeAction* reverse() override;
    void update(float time) override;

  protected:
    GxPoint m_positionDelta;
    // Shifted by update() whenever other code moves the node.
    GxPoint m_startPosition;
    // Position written by the last update(); if the node is elsewhere now, the difference came
    // from other code.
    GxPoint m_previousPosition;
};

// Reuses GxMoveBy::update(); just the delta is found differently, from the end position at start.
class GxMoveTo : public GxMoveBy {
  public:
    static GxMoveTo* create(float duration, const GxPoint& position);
    bool initWithDuration(float duration, const GxPoint& position);

    GxObject* copyWithZone(GxZone* zone) override;
    void startWithTarget(GxNode* target) override;

  protected:
    GxPoint m_endPosition;
};

}  // namespace gx
