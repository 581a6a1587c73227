#include <gtest/gtest.h>

#include <cmath>

#include "sound/SfxAudioInterruptTargetGroup.h"
#include "sound/SfxPropertyModifier.h"
#include "sound/SfxSoundEngine.h"

TEST(SfxInterpolator, Table) {
    using T = SfxInterpolationType;
    struct Case {
        T type;
        float start, end, t, expected;
    };
    // SCurve is 3t² - 2t³: at 0.25 that is 0.1875 - 0.03125 = 0.15625, scaled by the range 2 and
    // added to the start 2. A rising Exponential at 0.5 expects 2^-5 - 0.001 = 0.03025, while its
    // ends are exactly 0 and 1; a falling one expects 2^-5 with nothing subtracted. An unknown
    // type gives 0, neither start nor end.
    const Case cases[] = {
        {T::Linear, 0, 10, 0.25f, 2.5f},
        {T::Linear, 10, 0, 0.25f, 7.5f},
        {T::Linear, 0, 10, 1.0f, 10.0f},
        {T::Linear, 0, 10, 3.0f, 10.0f},
        {T::Linear, 0, 10, NAN, 10.0f},  // not below 1: the end value
        {T::SCurve, 0, 1, 0.5f, 0.5f},
        {T::SCurve, 2, 4, 0.25f, 2.0f + 2.0f * 0.15625f},
        {T::SCurve, 0, 1, 0.0f, 0.0f},
        {T::Exponential, 0, 1, 0.0f, 0.0f},
        {T::Exponential, 0, 1, 0.5f, 0.030250f},
        {T::Exponential, 0, 1, 1.0f, 1.0f},
        {T::Exponential, 1, 0, 0.0f, 1.0f},
        {T::Exponential, 1, 0, 0.5f, 1.0f - (1.0f - std::pow(2.0f, -5.0f))},
        {static_cast<T>(7), 3, 5, 0.5f, 0.0f},
    };
    for (const Case& c : cases) {
        SfxFloatInterpolator in(c.type, c.start, c.end);
        EXPECT_NEAR(in.interpolate(c.t), c.expected, 1e-6f)
            << static_cast<int>(c.type) << " " << c.start << "->" << c.end << " at " << c.t;
    }
}

TEST(SfxPropertyModifier, FaderDrivesTheEngineGainAndStopsAtTheEnd) {
    auto engine = SfxSoundEngine::create();
    ASSERT_TRUE(engine->functioning());
    SfxSoundEngineFader fader(engine, SfxInterpolationType::Linear, 1.0f, 0.0f);
    fader.modify(0.5f);
    EXPECT_FLOAT_EQ(engine->masterGain(), 0.5f);
    fader.setEndValue(0.2f);
    EXPECT_FLOAT_EQ(fader.interpolator().end, 0.2f);
    fader.setStopTargetWhenComplete(true);
    // 1.5 lies past the end of the fade, so the gain lands on the new end value 0.2 and does not
    // overshoot.
    fader.modify(1.5f);
    EXPECT_FLOAT_EQ(engine->masterGain(), 0.2f);
    EXPECT_FLOAT_EQ(fader.getTargetProperty(), 0.2f);
    SfxPropertyModifier plain(SfxInterpolationType::Linear, 0, 1);
    EXPECT_EQ(plain.getTargetProperty(), 0.0f);
    plain.modify(2.0f);  // no target: nothing happens
}

namespace {
struct Switch : SfxAudioInterruptProtocol {
    bool m = false, e = true;
    int calls = 0;
    bool mute() const override { return m; }
    void setMute(bool v) override {
        m = v;
        ++calls;
    }
    bool enabled() const override { return e; }
    void setEnabled(bool v) override {
        e = v;
        ++calls;
    }
};
}  // namespace

TEST(SfxAudioInterruptTargetGroup, ForwardsChangesAndSeedsNewTargets) {
    SfxAudioInterruptTargetGroup group;
    auto a = std::make_shared<Switch>();
    group.addAudioInterruptTarget(a);
    group.setMute(true);
    EXPECT_TRUE(a->m);
    auto b = std::make_shared<Switch>();
    group.addAudioInterruptTarget(b);
    EXPECT_TRUE(b->m) << "a target added after muting starts muted";
    // The call count tells a skipped forward from a repeated one, which the flag alone could not
    // show.
    const int before = a->calls;
    group.setMute(true);
    EXPECT_EQ(a->calls, before) << "no change, nothing forwarded";
    // The test still holds its own reference, so the removed target can be inspected after the
    // group has dropped it.
    group.removeAudioInterruptTarget(a.get());
    group.setEnabled(false);
    EXPECT_TRUE(a->e);
    EXPECT_FALSE(b->e);
    EXPECT_EQ(group.count(), 1u);
}
