/*
 * Splits a gradual property change into an interpolator that holds the curve, a base class that
 * decides when to write and when to stop, and small subclasses that hold a target and map the
 * hooks to its calls. The base never reads the property, so a caller who wants to begin at the
 * present value must fetch it with getTargetProperty() and set it as the start value. The types do
 * no locking.
 */
#pragma once
// Drives one number-valued property of an audio object from a start value to
// an end value along a curve, as the caller advances normalised time 0..1.

#include <memory>

class SfxSoundSource;
class SfxSoundEngine;
class SfxLongAudioSource;

enum class SfxInterpolationType { Linear = 0, SCurve = 1, Exponential = 2 };

// Holds the curve and its two ends as plain public fields, which SfxPropertyModifier rewrites when
// its own settings change.
class SfxFloatInterpolator {
  public:
    SfxFloatInterpolator(SfxInterpolationType type, float startVal, float endVal)
        : start(startVal), end(endVal), interpolationType(type) {}
    float interpolate(float t) const;

    float start;
    float end;
    SfxInterpolationType interpolationType;
};

// Base of the modifiers. The three virtual hooks do nothing by default, so a subclass that leaves
// out stopTarget() completes without stopping anything, even with the stop flag set.
class SfxPropertyModifier {
  public:
    SfxPropertyModifier(SfxInterpolationType type, float startVal, float endVal);
    virtual ~SfxPropertyModifier() = default;

    // Below 1 the property follows the curve; at 1 or above it takes the end
    // value and, when asked, the target is stopped.
    void modify(float t);

    float startValue() const { return startValue_; }
    void setStartValue(float v);
    float endValue() const { return endValue_; }
    void setEndValue(float v);
    SfxInterpolationType interpolationType() const { return interpolator_.interpolationType; }
    void setInterpolationType(SfxInterpolationType type) { interpolator_.interpolationType = type; }
    bool stopTargetWhenComplete() const { return stopTargetWhenComplete_; }
    void setStopTargetWhenComplete(bool b) { stopTargetWhenComplete_ = b; }
    const SfxFloatInterpolator& interpolator() const { return interpolator_; }

  public:
    virtual void setTargetProperty(float /*value*/) {}
    virtual float getTargetProperty() { return 0.0f; }
    virtual void stopTarget() {}

  private:
    SfxFloatInterpolator interpolator_;
    // Copies of the interpolator's start and end. modify() writes endValue_ itself on completion,
    // so the setters keep both in step.
    float startValue_;
    float endValue_;
    bool stopTargetWhenComplete_ = false;
};

// Each modifier below retains its target.
class SfxSoundSourceFader : public SfxPropertyModifier {
  public:
    // The target must not be null: the hooks use it without a check. Holding a shared_ptr keeps
    // the source object alive as long as the modifier.
    SfxSoundSourceFader(std::shared_ptr<SfxSoundSource> target, SfxInterpolationType type,
                        float startVal, float endVal)
        : SfxPropertyModifier(type, startVal, endVal), target_(std::move(target)) {}
    float getTargetProperty() override;

  public:
    void setTargetProperty(float value) override;
    void stopTarget() override;
    std::shared_ptr<SfxSoundSource> target_;
};

// Derives from the fader to reuse its target and its stopTarget(), so a completed pan can also
// stop the source. Only the property it reads and writes differs.
class SfxSoundSourcePanner : public SfxSoundSourceFader {
  public:
    using SfxSoundSourceFader::SfxSoundSourceFader;
    float getTargetProperty() override;

  public:
    void setTargetProperty(float value) override;
};

// Takes the target and stop behaviour from the fader too, and changes pitch in place of gain.
class SfxSoundSourcePitchBender : public SfxSoundSourceFader {
  public:
    using SfxSoundSourceFader::SfxSoundSourceFader;
    float getTargetProperty() override;

  public:
    void setTargetProperty(float value) override;
};

// Works on the engine's master gain, so one fade affects all its sources, and stopping on
// completion stops them all.
class SfxSoundEngineFader : public SfxPropertyModifier {
  public:
    SfxSoundEngineFader(std::shared_ptr<SfxSoundEngine> target, SfxInterpolationType type,
                        float startVal, float endVal)
        : SfxPropertyModifier(type, startVal, endVal), target_(std::move(target)) {}
    float getTargetProperty() override;

  public:
    void setTargetProperty(float value) override;
    void stopTarget() override;

  private:
    std::shared_ptr<SfxSoundEngine> target_;
};

// Fades the volume of a long audio source; its stop hook pauses the target.
class SfxLongAudioSourceFader : public SfxPropertyModifier {
  public:
    SfxLongAudioSourceFader(std::shared_ptr<SfxLongAudioSource> target, SfxInterpolationType type,
                            float startVal, float endVal)
        : SfxPropertyModifier(type, startVal, endVal), target_(std::move(target)) {}
    float getTargetProperty() override;

  public:
    void setTargetProperty(float value) override;
    void stopTarget() override;

  private:
    std::shared_ptr<SfxLongAudioSource> target_;
};
