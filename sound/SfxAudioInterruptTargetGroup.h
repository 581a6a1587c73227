#pragma once
// Forwards mute and enable switches to every audio object added to it.

#include <memory>
#include <vector>

#include "sound/SfxAudioTypes.h"

class SfxAudioInterruptTargetGroup : public SfxAudioInterruptProtocol {
  public:
    SfxAudioInterruptTargetGroup() { children_.reserve(32); }

    // The new target takes the group's current mute and enable values.
    void addAudioInterruptTarget(std::shared_ptr<SfxAudioInterruptProtocol> target);
    void removeAudioInterruptTarget(const SfxAudioInterruptProtocol* target);
    std::size_t count() const { return children_.size(); }

    bool mute() const override { return mute_; }
    void setMute(bool mute) override;
    bool enabled() const override { return enabled_; }
    void setEnabled(bool enabled) override;

  private:
    std::vector<std::shared_ptr<SfxAudioInterruptProtocol>> children_;
    bool mute_ = false;
    bool enabled_ = true;
};
