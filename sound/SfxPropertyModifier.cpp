/*
 * Turns a normalised time into a value on a curve and writes it to an audio object. modify() asks
 * the interpolator for the value and hands it to setTargetProperty(), which the subclasses map to
 * gain, pan, pitch, master gain or volume. Nothing here keeps time, so a property moves only when
 * the caller calls modify().
 */
#include "sound/SfxPropertyModifier.h"

#include <cmath>

#include "sound/SfxLongAudioSource.h"
#include "sound/SfxSoundEngine.h"
#include "sound/SfxSoundSource.h"

float SfxFloatInterpolator::interpolate(float t) const {
    const float s = start;
    const float e = end;
    // Written as a negated test so that NaN also yields the end value. There is no lower clamp, so
    // t should not be negative.
    if (!(t < 1.0f)) return e;
    switch (interpolationType) {
        case SfxInterpolationType::Linear:
            return s + (e - s) * t;
        case SfxInterpolationType::SCurve: {
            const float t2 = t * t;
            // Smooth curve t*t*(3 - 2t), flat at both ends: t = 0.25 gives 0.0625 * 2.5 = 0.15625
            // of the way.
            const float f =
                static_cast<float>(static_cast<double>(t2) * (-2.0 * static_cast<double>(t) + 3.0));
            return s + (e - s) * f;
        }
        case SfxInterpolationType::Exponential:
            if (e > s) {
                // A rise starts slowly: t = 0.5 gives 0.03125 - 0.001 = 0.03025. Zero is handled
                // apart because the formula would give about -0.00002 there, just below the start.
                const float f = t == 0.0f ? 0.0f : std::pow(2.0f, 10.0f * (t - 1.0f)) - 0.001f;
                return s + (e - s) * f;
            }
            // A fall drops quickly first: from 1 to 0, t = 0.5 leaves 1 - 0.96875 = 0.03125.
            return s + (e - s) * (1.0f - std::pow(2.0f, -10.0f * t));
    }
    return 0.0f;
}

SfxPropertyModifier::SfxPropertyModifier(SfxInterpolationType type, float startVal, float endVal)
    : interpolator_(type, startVal, endVal), startValue_(startVal), endValue_(endVal) {}

// The value is held twice, here and in the interpolator, and both copies must change together.
void SfxPropertyModifier::setStartValue(float v) {
    startValue_ = v;
    interpolator_.start = v;
}

void SfxPropertyModifier::setEndValue(float v) {
    endValue_ = v;
    interpolator_.end = v;
}

void SfxPropertyModifier::modify(float t) {
    if (t < 1.0f) {
        setTargetProperty(interpolator_.interpolate(t));
    } else {
        // The end value is written before the stop. Each further call at or past 1 repeats both
        // steps.
        setTargetProperty(endValue_);
        if (stopTargetWhenComplete_) stopTarget();
    }
}

float SfxSoundSourceFader::getTargetProperty() {
    return target_->gain();
}
void SfxSoundSourceFader::setTargetProperty(float value) {
    target_->setGain(value);
}
void SfxSoundSourceFader::stopTarget() {
    target_->stop();
}

float SfxSoundSourcePanner::getTargetProperty() {
    return target_->pan();
}
void SfxSoundSourcePanner::setTargetProperty(float value) {
    target_->setPan(value);
}

float SfxSoundSourcePitchBender::getTargetProperty() {
    return target_->pitch();
}
void SfxSoundSourcePitchBender::setTargetProperty(float value) {
    target_->setPitch(value);
}

float SfxSoundEngineFader::getTargetProperty() {
    return target_->masterGain();
}
void SfxSoundEngineFader::setTargetProperty(float value) {
    target_->setMasterGain(value);
}
void SfxSoundEngineFader::stopTarget() {
    target_->stopAllSounds();
}

float SfxLongAudioSourceFader::getTargetProperty() {
    return target_->volume();
}
void SfxLongAudioSourceFader::setTargetProperty(float value) {
    target_->setVolume(value);
}
void SfxLongAudioSourceFader::stopTarget() {
    // Completion pauses this kind of target, where the source and engine faders stop theirs.
    target_->pause();
}
