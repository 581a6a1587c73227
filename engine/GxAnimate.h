/*
 * Declares an interval action that takes its frames from a GxAnimation and overrides the start,
 * update and stop steps. The next frame index, split times and executed loops are kept in the
 * object between those calls, starting at zero or empty.
 */
#pragma once
// Plays an animation's frames on a sprite.

#include <vector>

#include "engine/GxAction.h"

namespace gx {

class GxAnimation;
class GxSpriteFrame;

class GxAnimate : public GxActionInterval {
  public:
    GxAnimate() = default;
    ~GxAnimate() override;

    static GxAnimate* create(GxAnimation* animation);
    bool initWithAnimation(GxAnimation* animation);

    GxObject* copyWithZone(GxZone* zone) override;
    void startWithTarget(GxNode* target) override;
    void stop() override;
    void update(float t) override;
    GxFiniteTimeAction* reverse() override;
    virtual GxAnimation* getAnimation() { return m_pAnimation; }
    virtual void setAnimation(GxAnimation* animation);

    // The reference points into this action and must not outlive it.
    const std::vector<float>& getSplitTimes() const { return m_splitTimes; }

  private:
    GxAnimation* m_pAnimation = nullptr;
    std::vector<float> m_splitTimes;
    unsigned int m_nNextFrame = 0;
    GxSpriteFrame* m_pOrigFrame = nullptr;
    unsigned int m_uExecutedLoops = 0;
};

}  // namespace gx
