/*
 * Runs the particle emitter in fixed steps of 1/30 s and compares its particles with closed
 * formulas, with its own repeated runs and with rendered pixels. Two factories build the emitters:
 * one with a single long-lived particle, for exact results, and one with hundreds of random
 * particles, for statistics and repeatability. Randomness comes from std::rand, so a test that
 * depends on it seeds the generator right before use. Rendering tests attach a plain white
 * texture, update first so that the quads are filled, and then draw while the GL calls are
 * recorded.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/GxNotificationCenter.h"
#include "engine/GxParticleSystemQuad.h"
#include "engine/GxTexture2D.h"
#include "tests/engine/TextureTestSupport.h"

namespace gl = plat::gl;
using namespace gx;
using gxtest::glPixel;

namespace {

constexpr float kDt = 1.0f / 30;

class Particles : public gxtest::TextureTest {
  protected:
    void purgeCaches() override {
        TextureTest::purgeCaches();
        GxNotificationCenter::purgeNotificationCenter();
    }

    // An emitter with every variance 0 that emits one particle on its first
    // update and lives long.
    GxParticleSystemQuad* oneParticleEmitter(int mode) {
        auto* e = new GxParticleSystemQuad();
        EXPECT_TRUE(e->initWithTotalParticles(1));
        e->setEmitterMode(mode);
        e->setPositionType(ParticlePositionType::Grouped);
        e->setDuration(kGxParticleDurationInfinity);
        // At 1000 per second one step of 1/30 s is worth about 33 particles, so the limit of 1 is
        // reached in the first update.
        e->setEmissionRate(1000);
        e->setLife(10);
        e->setStartColor({1, 1, 1, 1});
        e->setStartColorVar({0, 0, 0, 0});
        e->setEndColor({1, 1, 1, 1});
        e->setEndColorVar({0, 0, 0, 0});
        e->setStartSize(20);
        // This constant stands for an end size equal to the start size, so the particle stays at
        // 20.
        e->setEndSize(kGxParticleStartSizeEqualToEndSize);
        return e;
    }

    // The gift scene's emitter numbers (rate 150, life 1.5 +- 0.5, 600).
    GxParticleSystemQuad* giftEmitter() {
        auto* e = new GxParticleSystemQuad();
        EXPECT_TRUE(e->initWithTotalParticles(600));
        e->setDuration(kGxParticleDurationInfinity);
        e->setEmissionRate(150);
        e->setLife(1.5f);
        e->setLifeVar(0.5f);
        e->setAngle(90);
        e->setAngleVar(360);
        e->setSpeed(100);
        e->setSpeedVar(50);
        e->setGravity(GxPoint(0, -100));
        e->setStartColor({1, 0.5f, 0.2f, 1});
        e->setStartColorVar({0.2f, 0.2f, 0.2f, 0});
        e->setEndColor({1, 1, 1, 0});
        e->setEndColorVar({0, 0, 0, 0});
        e->setStartSize(20);
        e->setStartSizeVar(10);
        e->setEndSize(5);
        return e;
    }
};

}  // namespace

TEST_F(Particles, RandomSpreadIsTheSinglePrecisionFormula) {
    std::srand(3);
    const int r = std::rand();
    // Seeding again with the same value makes the function under test draw the very number held in
    // r. The comparison is exact, so the float arithmetic has to match to the last bit; f = 0.5
    // would give 0, and f = 0 gives -1.
    std::srand(3);
    float f = static_cast<float>(r) * 4.656613e-10f;
    EXPECT_EQ(gxRandomMinus1To1(), f + f - 1.0f);
}

TEST_F(Particles, GravityModeFollowsConstantAcceleration) {
    GxParticleSystemQuad* e = oneParticleEmitter(static_cast<int>(ParticleEmitterMode::Gravity));
    e->setSpeed(100);
    e->setAngle(30);
    e->setGravity(GxPoint(0, -50));
    // The factor turns degrees into radians.
    const double th = 30 * 0.017453292;
    const double v0x = std::cos(th) * 100, v0y = std::sin(th) * 100;
    for (int n = 1; n <= 30; ++n) {
        e->update(kDt);
        ASSERT_EQ(e->getParticleCount(), 1u);
        // Velocity first, then position, every step: x_n = v0 n dt + a dt^2 n (n + 1) / 2.
        const double t = n * kDt;
        const GxPoint& p = e->getParticles()[0].position;
        EXPECT_NEAR(p.x, v0x * t, 1e-3) << n;
        // Because velocity changes before position, the first step already carries a full step of
        // gravity: for n = 1, y = 50 / 30 - 50 / 900 = 1.611. The textbook half a t squared would
        // subtract half as much and fail the tolerance.
        EXPECT_NEAR(p.y, v0y * t - 50 * kDt * kDt * n * (n + 1) / 2.0, 1e-3) << n;
    }
    e->release();
}

TEST_F(Particles, ParticleAtTheOriginGetsNoRadialOrTangentialPush) {
    GxParticleSystemQuad* e = oneParticleEmitter(static_cast<int>(ParticleEmitterMode::Gravity));
    // A particle exactly at the origin has no direction to push along. Large accelerations make
    // any stray push visible, and a NaN from normalising a zero vector would fail the equality
    // checks too.
    e->setRadialAccel(1000);
    e->setTangentialAccel(1000);
    e->update(kDt);
    const GxParticle& p = e->getParticles()[0];
    EXPECT_EQ(p.position.x, 0.0f);
    EXPECT_EQ(p.position.y, 0.0f);
    e->update(kDt);
    EXPECT_EQ(e->getParticles()[0].position.x, 0.0f);
    e->release();
}

TEST_F(Particles, RadiusModeCirclesTheOrigin) {
    GxParticleSystemQuad* e = oneParticleEmitter(static_cast<int>(ParticleEmitterMode::Radius));
    e->setStartRadius(50);
    // With this constant the end radius equals the start radius, so the particle keeps a distance
    // of 50.
    e->setEndRadius(kGxParticleStartRadiusEqualToEndRadius);
    e->setRotatePerSecond(90);
    e->setAngle(0);
    for (int n = 1; n <= 20; ++n) {
        e->update(kDt);
        // The angle grows by 90 / 30 = 3 degrees per step. Both coordinates are negated, so angle
        // 0 lies at (-50, 0) and the first step ends near (-49.93, -2.62).
        const double a = n * kDt * 90 * 0.017453292;
        const GxPoint& p = e->getParticles()[0].position;
        EXPECT_NEAR(p.x, -std::cos(a) * 50, 1e-3) << n;
        EXPECT_NEAR(p.y, -std::sin(a) * 50, 1e-3) << n;
    }
    // A changing radius moves linearly towards the end radius.
    GxParticleSystemQuad* g = oneParticleEmitter(static_cast<int>(ParticleEmitterMode::Radius));
    g->setLife(2);
    g->setStartRadius(10);
    g->setEndRadius(30);
    // One step of 1 s is half of the life of 2 s, so the radius is 10 + (30 - 10) / 2 = 20.
    g->update(1.0f);
    EXPECT_NEAR(g->getParticles()[0].radius, 20.0f, 1e-4);
    e->release();
    g->release();
}

TEST_F(Particles, ColourAndSizeReachTheirEndValues) {
    GxParticleSystemQuad* e = oneParticleEmitter(static_cast<int>(ParticleEmitterMode::Gravity));
    e->setLife(1);
    e->setStartColor({1, 0, 0, 1});
    e->setEndColor({0, 0, 1, 0.5f});
    e->setStartSize(10);
    e->setEndSize(30);
    e->setStartSpin(0);
    e->setEndSpin(90);
    // 29 steps stop just short of the life of 1 s, at t = 0.967, while the particle can still be
    // read. Its size is then about 29.3 and its rotation 87 degrees.
    for (int i = 0; i < 29; ++i) e->update(kDt);
    const GxParticle& p = e->getParticles()[0];
    ASSERT_EQ(e->getParticleCount(), 1u);
    const float t = 29 * kDt;
    EXPECT_NEAR(p.color.r, 1 - t, 1e-4);
    EXPECT_NEAR(p.color.b, t, 1e-4);
    EXPECT_NEAR(p.color.a, 1 - 0.5f * t, 1e-4);
    EXPECT_NEAR(p.size, 10 + 20 * t, 1e-3);
    EXPECT_NEAR(p.rotation, 90 * t, 1e-3);
    // The extra millisecond carries the age past 1 s even if the 30 float additions round down.
    e->update(kDt + 0.001f);
    EXPECT_EQ(e->getParticleCount(), 0u) << "retired at the end of its life";
    e->release();
}

TEST_F(Particles, SameSeedSameParticles) {
    auto run = [this] {
        // Seeding inside the lambda gives both runs the same sequence. 45 steps are 1.5 s, longer
        // than the shortest life of 1 s, so particles have also been retired by then and the order
        // left by removals is compared as well.
        std::srand(1);
        GxParticleSystemQuad* e = giftEmitter();
        for (int i = 0; i < 45; ++i) e->update(kDt);
        // The particles belong to the emitter, so they are copied out before it is released.
        std::vector<GxParticle> out(e->getParticles(), e->getParticles() + e->getParticleCount());
        e->release();
        return out;
    };
    const auto a = run();
    const auto b = run();
    ASSERT_EQ(a.size(), b.size());
    ASSERT_FALSE(a.empty());
    // A bytewise comparison catches differences that a tolerance would hide.
    EXPECT_EQ(0, std::memcmp(a.data(), b.data(), a.size() * sizeof(GxParticle)));
}

TEST_F(Particles, EachParticleTakesItsDrawsInOrder) {
    // Gravity mode draws 19 values per particle; with endSize -1 the end
    // size draw is skipped. Radius mode also 19: its second radius draw is
    // always made, even when the end radius is -1.
    struct Case {
        int mode;
        float endSize;
        float endRadius;
        int draws;
    };
    const Case cases[] = {{0, 10, 0, 19},
                          {0, kGxParticleStartSizeEqualToEndSize, 0, 18},
                          {1, 10, 5, 19},
                          {1, 10, kGxParticleStartRadiusEqualToEndRadius, 19}};
    for (const Case& c : cases) {
        GxParticleSystemQuad* e = oneParticleEmitter(c.mode);
        e->setEndSize(c.endSize);
        e->setEndRadius(c.endRadius);
        // The draws are counted through the generator's position. After addParticle the next value
        // is remembered; the same seed is then advanced by the expected number of draws, and the
        // following value must be that one. If 18 values were taken where 19 are expected, the
        // check would compare the 19th value with the 20th.
        std::srand(7);
        // Called directly, so that exactly one particle is set up without the emission timing of
        // update.
        e->addParticle();
        const int next = std::rand();
        std::srand(7);
        for (int i = 0; i < c.draws; ++i) std::rand();
        EXPECT_EQ(std::rand(), next) << "mode " << c.mode << " endSize " << c.endSize;
        e->release();
    }
}

TEST_F(Particles, GiftEmitterSettlesNearTwoHundredTwentyFive) {
    std::srand(1);
    GxParticleSystemQuad* e = giftEmitter();
    unsigned int most = 0;
    double sum = 0;
    int samples = 0;
    for (int i = 0; i < 30 * 8; ++i) {
        e->update(kDt);
        most = std::max(most, e->getParticleCount());
        // The first 3 s are left out of the mean. The longest life is 2 s, so by then births and
        // deaths balance, and 240 - 90 = 150 samples remain.
        if (i >= 30 * 3) {
            sum += e->getParticleCount();
            ++samples;
        }
    }
    const double mean = sum / samples;
    EXPECT_NEAR(mean, 225, 20);
    // Staying under the capacity shows that the mean was not shaped by the limit.
    EXPECT_LT(most, 600u);
    e->release();
}

TEST_F(Particles, EmissionEdgeCases) {
    // Rate 0: nothing, and time does not pass for the duration.
    GxParticleSystemQuad* idle = oneParticleEmitter(0);
    idle->setEmissionRate(0);
    idle->setDuration(1);
    // 60 steps are 2 s, twice the duration, so an emitter whose clock ran would have stopped.
    for (int i = 0; i < 60; ++i) idle->update(kDt);
    EXPECT_EQ(idle->getParticleCount(), 0u);
    EXPECT_EQ(idle->getElapsed(), 0.0f);
    EXPECT_TRUE(idle->isActive());
    idle->release();

    // A finite duration stops emission after it passes.
    GxParticleSystemQuad* finite = oneParticleEmitter(0);
    finite->setDuration(0.05f);
    finite->update(kDt);
    EXPECT_TRUE(finite->isActive());
    // The second step brings the time to 0.067 s, past the duration of 0.05 s. The elapsed time is
    // then expected to read the duration itself, not the overshoot.
    finite->update(kDt);
    EXPECT_FALSE(finite->isActive());
    EXPECT_FLOAT_EQ(finite->getElapsed(), 0.05f);
    finite->resetSystem();
    EXPECT_TRUE(finite->isActive());
    // A step of zero length lets the emitter process its particles without giving time for a new
    // birth, which would hide the effect of the reset.
    finite->update(0);
    EXPECT_EQ(finite->getParticleCount(), 0u) << "reset retires the live particles";
    finite->release();

    // Negative start sizes become 0.
    GxParticleSystemQuad* tiny = oneParticleEmitter(0);
    tiny->setStartSize(-5);
    // The end size is negative too, so growth towards a positive end cannot lift the size above 0
    // during the step.
    tiny->setEndSize(-3);
    tiny->update(kDt);
    EXPECT_EQ(tiny->getParticles()[0].size, 0.0f);
    tiny->release();
}

TEST_F(Particles, AutoRemoveLeavesTheParentWhenTheLastParticleDies) {
    auto* parent = new GxNode();
    GxParticleSystemQuad* e = oneParticleEmitter(0);
    e->setLife(0.1f);
    e->setDuration(0.01f);
    e->setAutoRemoveOnFinish(true);
    parent->addChild(e);
    // From here the parent holds the last reference, so removal from the parent can free the
    // emitter.
    e->release();
    e->update(kDt);
    // Emission has stopped after one step of 0.033 s, yet the emitter stays because its particle
    // lives for 0.1 s.
    EXPECT_EQ(parent->getChildrenCount(), 1u);
    for (int i = 0; i < 5; ++i) {
        // Checked before e is used again, since e may be gone; the parent is still owned by the
        // test.
        if (parent->getChildrenCount() == 0) break;
        e->update(kDt);
    }
    EXPECT_EQ(parent->getChildrenCount(), 0u);
    parent->release();
}

TEST_F(Particles, BlendFollowsTheTexture) {
    GxParticleSystemQuad* e = oneParticleEmitter(0);
    GxTexture2D* png = GxTextureCache::sharedTextureCache()->addImage(
        gxtest::WriteFourBlocksPng(gxtest::TempDir("particle_blend")).c_str());
    ASSERT_NE(png, nullptr);
    e->setTexture(png);
    EXPECT_TRUE(e->isOpacityModifyRGB()) << "premultiplied texture";
    EXPECT_EQ(e->getBlendFunc().src, static_cast<unsigned>(GL_ONE));
    GxTexture2D* jpg = GxTextureCache::sharedTextureCache()->addImage(
        SHOWROOM_FIXTURES_DIR "/engine/textures/flat_3366cc.jpg");
    ASSERT_NE(jpg, nullptr);
    e->setTexture(jpg);
    EXPECT_FALSE(e->isOpacityModifyRGB());
    EXPECT_EQ(e->getBlendFunc().src, static_cast<unsigned>(GL_SRC_ALPHA))
        << "non-premultiplied texture";
    e->setBlendFunc({GL_ONE, GL_ONE});
    EXPECT_EQ(e->getBlendFunc().dst, static_cast<unsigned>(GL_ONE)) << "a chosen function is kept";
    // This is the pair that counts as no choice at all, so it is adapted to the texture again. The
    // current texture is not premultiplied, and the source factor becomes GL_SRC_ALPHA.
    e->setBlendFunc({GL_ONE, GL_ONE_MINUS_SRC_ALPHA});
    EXPECT_EQ(e->getBlendFunc().src, static_cast<unsigned>(GL_SRC_ALPHA));
    e->setBlendAdditive(true);
    EXPECT_TRUE(e->isBlendAdditive());
    // Texture coordinates cover the whole texture, v = 0 at the top.
    const gxV3F_C4B_T2F_Quad& q = e->getQuads()[0];
    EXPECT_EQ(q.tl.texCoords.u, 0.0f);
    EXPECT_EQ(q.tl.texCoords.v, 0.0f);
    EXPECT_EQ(q.br.texCoords.u, 1.0f);
    EXPECT_EQ(q.br.texCoords.v, 1.0f);
    e->release();
}

TEST_F(Particles, OneParticleOfSizeTwentyCoversTwentyByTwentyPixels) {
    // White texels times a white particle give 0xFFFFFFFF, so covered pixels can be found by exact
    // comparison.
    std::vector<std::uint8_t> white(4 * 4 * 4, 255);
    auto* texture = new GxTexture2D();
    texture->initWithData(white.data(), kGxTexture2DPixelFormat_RGBA8888, 4, 4, GxSize(4, 4));
    GxParticleSystemQuad* e = oneParticleEmitter(0);
    e->setTexture(texture);
    texture->release();
    // A square of 20 centred at 32 spans 22 to 42. Pixel 42 starts at the far edge and is outside,
    // so the lit range is 22 to 41 and the area 20 * 20 = 400.
    e->setPosition(GxPoint(32, 32));
    e->update(kDt);
    // One quad was filled by the update, which is what makes the draw below use 6 indices.
    ASSERT_EQ(e->getParticleIndex(), 1u);

    setPixelProjection();
    gl::ScopedCallRecorder rec;
    e->visit();
    EXPECT_EQ(rec.Count("DrawElements", {GL_TRIANGLES, 6}), 1u) << rec.Dump();
    const gl::Frame f = present();
    int lit = 0, minX = kSize, maxX = -1, minY = kSize, maxY = -1;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            if (glPixel(f, x, y) != 0xFFFFFFFFu) continue;
            ++lit;
            minX = std::min(minX, x), maxX = std::max(maxX, x);
            minY = std::min(minY, y), maxY = std::max(maxY, y);
        }
    }
    EXPECT_EQ(lit, 400);
    EXPECT_EQ(minX, 22);
    EXPECT_EQ(maxX, 41);
    EXPECT_EQ(minY, 22);
    EXPECT_EQ(maxY, 41);
    e->release();
}

TEST_F(Particles, EmptyEmitterStillUploadsAndDrawsNothing) {
    GxParticleSystemQuad* e = oneParticleEmitter(0);
    e->setEmissionRate(0);
    std::vector<std::uint8_t> white(4 * 4 * 4, 255);
    auto* texture = new GxTexture2D();
    texture->initWithData(white.data(), kGxTexture2DPixelFormat_RGBA8888, 4, 4, GxSize(4, 4));
    e->setTexture(texture);
    texture->release();
    setPixelProjection();
    // Started before the update, because the vertex upload happens there and not in draw.
    gl::ScopedCallRecorder rec;
    e->update(kDt);
    EXPECT_EQ(rec.Count("BufferSubData"), 1u);
    e->draw();
    EXPECT_EQ(rec.Count("DrawElements", {GL_TRIANGLES, 0}), 1u);
    e->release();
}

TEST_F(Particles, CapacityChangesKeepIndicesAndRefuseTheUnindexable) {
    auto* e = new GxParticleSystemQuad();
    ASSERT_TRUE(e->initWithTotalParticles(4));
    // Lowers the limit but keeps the storage for 4, so a later rise to 4 needs no new memory.
    e->setTotalParticles(2);
    EXPECT_EQ(e->getTotalParticles(), 2u);
    EXPECT_EQ(e->getAllocatedParticles(), 4u) << "shrinking reallocates nothing";
    e->setTotalParticles(10);
    EXPECT_EQ(e->getAllocatedParticles(), 10u);
    // Quad i has six indices from i * 6 on, which refer to vertices i * 4 to i * 4 + 3. For quad
    // 9, entry 57 must be 39, which shows that growth also filled the indices of the new quads.
    EXPECT_EQ(e->getIndices()[9 * 6 + 3], 9 * 4 + 3);
    e->setTotalParticles(GxParticleSystemQuad::kMaxParticles + 1);
    // The refused request leaves the earlier limit of 10 in force.
    EXPECT_EQ(e->getTotalParticles(), 10u);
    e->release();
    auto* huge = new GxParticleSystemQuad();
    huge->retain();  // survives its own failed init for the check
    EXPECT_FALSE(huge->initWithTotalParticles(GxParticleSystemQuad::kMaxParticles + 1));
    huge->release();
}
