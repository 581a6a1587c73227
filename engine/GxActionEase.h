/*
 * Declares actions that reshape the progress of another action, which they hold through a retained
 * reference. The wrapper is the one to run, not the inner action.
 */
#pragma once
// Easing wrappers around an interval action.

#include "engine/GxAction.h"

namespace gx {

class GxActionEase : public GxActionInterval {
  public:
    ~GxActionEase() override;

    static GxActionEase* create(GxActionInterval* action);
    bool initWithAction(GxActionInterval* action);

    GxObject* copyWithZone(GxZone* zone) override;
    void startWithTarget(GxNode* target) override;
    void stop() override;
    void update(float time) override;
    GxFiniteTimeAction* reverse() override;
    virtual GxActionInterval* getInnerAction();

  protected:
    // Null until initWithAction(); start, stop, update, copy and reverse use it without a check.
    GxActionInterval* m_pInner = nullptr;
};

// Stores the rate but does not apply it; update() is still the plain pass-through.
class GxEaseRateAction : public GxActionEase {
  public:
    bool initWithAction(GxActionInterval* action, float rate);
    float getRate() const { return m_fRate; }
    void setRate(float rate) { m_fRate = rate; }

    GxObject* copyWithZone(GxZone* zone) override;

  protected:
    float m_fRate = 0.0f;
};

class GxEaseIn : public GxEaseRateAction {
  public:
    static GxEaseIn* create(GxActionInterval* action, float rate);

    GxObject* copyWithZone(GxZone* zone) override;
    void update(float time) override;
    GxFiniteTimeAction* reverse() override;
};

}  // namespace gx
