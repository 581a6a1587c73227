/*
 * Keeps a list of audio objects in step with one mute switch and one enable switch. A target is
 * brought to the group's values when it joins, and later changes are passed on to the whole list.
 * The group implements the same interface as its targets, so one group can be added to another.
 */
#include "sound/SfxAudioInterruptTargetGroup.h"

#include <algorithm>

void SfxAudioInterruptTargetGroup::addAudioInterruptTarget(
    std::shared_ptr<SfxAudioInterruptProtocol> target) {
    // A null target is dropped here, which lets the setters call through each entry without a
    // check.
    if (!target) return;
    target->setMute(mute_);
    target->setEnabled(enabled_);
    children_.push_back(std::move(target));
}

void SfxAudioInterruptTargetGroup::removeAudioInterruptTarget(
    const SfxAudioInterruptProtocol* target) {
    // Compares by address and erases every matching entry, so a target that was added twice goes
    // completely. An unknown pointer changes nothing.
    children_.erase(std::remove_if(children_.begin(), children_.end(),
                                   [&](const auto& c) { return c.get() == target; }),
                    children_.end());
}

void SfxAudioInterruptTargetGroup::setMute(bool mute) {
    // An unchanged value is not forwarded, so a target that was switched directly keeps its own
    // setting until the group's value really changes.
    if (mute == mute_) return;
    mute_ = mute;
    for (auto& c : children_) c->setMute(mute);
}

void SfxAudioInterruptTargetGroup::setEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    for (auto& c : children_) c->setEnabled(enabled);
}
