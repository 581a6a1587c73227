/*
 * Simulates an emitter's particles on the CPU, in a pool whose living records stay packed at the
 * front. Each update first emits new particles as time allows, then walks the living ones:
 * survivors are moved and handed to the quad hook, and a dead one is overwritten by the last
 * record. m_uParticleCount marks the end of the living part, and m_uParticleIndex is the shared
 * cursor that tells a hook which slot is being processed. initWithTotalParticles must have
 * allocated the pool before particles are added or updated.
 */
#include "engine/GxParticleSystem.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/GxParticleBatchNode.h"
#include "engine/GxTexture2D.h"

namespace gx {

namespace {

constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kRadiansToDegrees = 57.29578f;

float Clamp01(float v) {
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

}  // namespace

// Scaling by 4.656613e-10, which is 1/2^31, maps a 31-bit draw to the range 0 to 1; doubling and
// subtracting 1 centres it on zero. A draw of 1073741824 becomes 0.5, then 1, then 0. Callers
// multiply the result by a variance, so a variance of 3 spreads a value by up to 3 either way.
float gxRandomMinus1To1() {
    float f = static_cast<float>(std::rand());
    f = f * 4.656613e-10f;
    f = f + f;
    return f - 1.0f;
}

GxParticleSystem::GxParticleSystem() = default;

GxParticleSystem::~GxParticleSystem() {
    std::free(m_pParticles);
    m_pParticles = nullptr;
    if (m_pTexture) m_pTexture->release();
}

bool GxParticleSystem::init() {
    return initWithTotalParticles(150);
}

bool GxParticleSystem::initWithTotalParticles(unsigned int numberOfParticles) {
    m_uTotalParticles = numberOfParticles;
    std::free(m_pParticles);
    // Zeroed records count as dead. At least one is requested because calloc may return null for a
    // size of zero, which would be mistaken for a failed allocation.
    m_pParticles = static_cast<GxParticle*>(
        std::calloc(numberOfParticles ? numberOfParticles : 1, sizeof(GxParticle)));
    if (!m_pParticles) {
        release();
        return false;
    }
    m_uAllocatedParticles = numberOfParticles;
    if (m_pBatchNode) {
        // Each record starts out owning the atlas slot of its own number; update later swaps these
        // numbers but never duplicates one.
        for (unsigned int i = 0; i < m_uTotalParticles; ++i) m_pParticles[i].atlasIndex = i;
    }
    m_bActive = true;
    m_tBlendFunc = {GL_ONE, GL_ONE_MINUS_SRC_ALPHA};
    m_ePositionType = ParticlePositionType::Free;
    m_nEmitterMode = static_cast<int>(ParticleEmitterMode::Gravity);
    m_bAutoRemoveOnFinish = false;
    m_bEmitterTransformDirty = false;
    scheduleUpdateWithPriority(1);
    return true;
}

bool GxParticleSystem::addParticle() {
    if (isFull()) return false;
    // The new record goes just past the last living one, and the count grows only after it is
    // filled in.
    initParticle(&m_pParticles[m_uParticleCount]);
    ++m_uParticleCount;
    return true;
}

bool GxParticleSystem::isFull() const {
    return m_uParticleCount == m_uTotalParticles;
}

// Draws every random property once and turns each start and end pair into a rate per second. The
// draws come from the shared rand() sequence, so adding, removing or reordering one changes all
// later values for a given seed.
void GxParticleSystem::initParticle(GxParticle* p) {
    p->lifeLeft = m_fLife + m_fLifeVar * gxRandomMinus1To1();
    if (p->lifeLeft < 0) p->lifeLeft = 0;

    p->position.x = m_tSourcePosition.x + m_tPosVar.x * gxRandomMinus1To1();
    p->position.y = m_tSourcePosition.y + m_tPosVar.y * gxRandomMinus1To1();

    gxColor4F start;
    start.r = Clamp01(m_tStartColor.r + m_tStartColorVar.r * gxRandomMinus1To1());
    start.g = Clamp01(m_tStartColor.g + m_tStartColorVar.g * gxRandomMinus1To1());
    start.b = Clamp01(m_tStartColor.b + m_tStartColorVar.b * gxRandomMinus1To1());
    start.a = Clamp01(m_tStartColor.a + m_tStartColorVar.a * gxRandomMinus1To1());
    gxColor4F end;
    end.r = Clamp01(m_tEndColor.r + m_tEndColorVar.r * gxRandomMinus1To1());
    end.g = Clamp01(m_tEndColor.g + m_tEndColorVar.g * gxRandomMinus1To1());
    end.b = Clamp01(m_tEndColor.b + m_tEndColorVar.b * gxRandomMinus1To1());
    end.a = Clamp01(m_tEndColor.a + m_tEndColorVar.a * gxRandomMinus1To1());
    p->color = start;
    // Dividing by the life spreads the change over it: red going from 0.2 to 0.8 in 2 seconds
    // gives 0.3 per second. A life of 0 makes these quotients infinite or NaN, but update retires
    // such a particle before it reads them.
    p->colorDelta.r = (end.r - start.r) / p->lifeLeft;
    p->colorDelta.g = (end.g - start.g) / p->lifeLeft;
    p->colorDelta.b = (end.b - start.b) / p->lifeLeft;
    p->colorDelta.a = (end.a - start.a) / p->lifeLeft;

    float startS = m_fStartSize + m_fStartSizeVar * gxRandomMinus1To1();
    if (startS < 0) startS = 0;
    p->size = startS;
    // The marker is compared exactly and tested before any variance is applied, so such a particle
    // keeps its birth size.
    if (m_fEndSize == kGxParticleStartSizeEqualToEndSize) {
        p->sizeDelta = 0;
    } else {
        float endS = m_fEndSize + m_fEndSizeVar * gxRandomMinus1To1();
        if (endS < 0) endS = 0;
        p->sizeDelta = (endS - startS) / p->lifeLeft;
    }

    const float startA = m_fStartSpin + m_fStartSpinVar * gxRandomMinus1To1();
    const float endA = m_fEndSpin + m_fEndSpinVar * gxRandomMinus1To1();
    p->rotation = startA;
    p->rotationDelta = (endA - startA) / p->lifeLeft;

    // The birth place is recorded so that update can cancel the emitter's later movement. Grouped
    // particles need none, since they travel with the emitter.
    if (m_ePositionType == ParticlePositionType::Free) {
        p->emitOrigin = convertToWorldSpace(GxPointZero);
    } else if (m_ePositionType == ParticlePositionType::Relative) {
        p->emitOrigin = m_obPosition;
    }

    const float a = (m_fAngle + m_fAngleVar * gxRandomMinus1To1()) * kDegreesToRadians;

    if (m_nEmitterMode == static_cast<int>(ParticleEmitterMode::Gravity)) {
        const GxPoint v(std::cos(a), std::sin(a));
        const float s = modeA.speed + modeA.speedVar * gxRandomMinus1To1();
        p->velocity = GxPoint(v.x * s, v.y * s);
        p->radialAccel = modeA.radialAccel + modeA.radialAccelVar * gxRandomMinus1To1();
        p->tangentialAccel = modeA.tangentialAccel + modeA.tangentialAccelVar * gxRandomMinus1To1();
        // The negation turns the counter-clockwise angle of atan2 into clockwise degrees: a
        // velocity along positive y gives -90. This replaces the start spin just drawn, while
        // rotationDelta stays in force.
        if (modeA.rotationIsDir)
            p->rotation = std::atan2(p->velocity.y, p->velocity.x) * -kRadiansToDegrees;
    } else {
        const float startRadius = modeB.startRadius + modeB.startRadiusVar * gxRandomMinus1To1();
        // Drawing it in both cases keeps the random sequence the same length whichever end radius
        // is set.
        const float r2 = gxRandomMinus1To1();  // drawn whether or not it is used
        p->radius = startRadius;
        if (modeB.endRadius == kGxParticleStartRadiusEqualToEndRadius) {
            p->radiusDelta = 0;
        } else {
            p->radiusDelta =
                (modeB.endRadius + modeB.endRadiusVar * r2 - startRadius) / p->lifeLeft;
        }
        p->angle = a;
        p->angularSpeed = (modeB.rotatePerSecond + modeB.rotatePerSecondVar * gxRandomMinus1To1()) *
                          kDegreesToRadians;
    }
}

// Ends emission only; particles already alive play out their remaining life in update. Dropping
// the accumulated time prevents a burst if the emitter is started again.
void GxParticleSystem::stopSystem() {
    m_bActive = false;
    m_fElapsed = m_fDuration;
    m_fEmitAccumulator = 0;
}

void GxParticleSystem::resetSystem() {
    m_bActive = true;
    m_fElapsed = 0;
    // Records are marked dead rather than removed, so the next visible update retires them through
    // its usual path and frees their atlas slots.
    for (m_uParticleIndex = 0; m_uParticleIndex < m_uParticleCount; ++m_uParticleIndex) {
        m_pParticles[m_uParticleIndex].lifeLeft = 0;
    }
}

void GxParticleSystem::update(float dt) {
    // With an emission rate of 0 the elapsed time stands still as well, so a finite duration does
    // not run out.
    if (m_bActive && m_fEmissionRate != 0) {
        // Despite its name this is the number of seconds between births. At 20 particles per
        // second it is 0.05, so a step of 0.12 from an empty accumulator emits two and carries
        // 0.02 over to the next frame.
        const float rate = 1.0f / m_fEmissionRate;
        // Time is not saved up while the pool is full, or every freed slot would be refilled in
        // one burst.
        if (m_uParticleCount < m_uTotalParticles) m_fEmitAccumulator += dt;
        while (m_uParticleCount < m_uTotalParticles && m_fEmitAccumulator > rate) {
            addParticle();
            m_fEmitAccumulator -= rate;
        }
        m_fElapsed += dt;
        if (m_fDuration != kGxParticleDurationInfinity && m_fDuration < m_fElapsed) stopSystem();
    }

    m_uParticleIndex = 0;
    GxPoint currentPosition = GxPointZero;
    if (m_ePositionType == ParticlePositionType::Free) {
        currentPosition = convertToWorldSpace(GxPointZero);
    } else if (m_ePositionType == ParticlePositionType::Relative) {
        currentPosition = m_obPosition;
    }

    // A hidden emitter freezes its living particles but still emits and counts elapsed time above.
    // The cursor then stays 0, which the quad renderer reads as nothing to draw.
    if (m_bVisible) {
        while (m_uParticleIndex < m_uParticleCount) {
            GxParticle* p = &m_pParticles[m_uParticleIndex];
            p->lifeLeft -= dt;
            if (p->lifeLeft > 0) {
                if (m_nEmitterMode == static_cast<int>(ParticleEmitterMode::Gravity)) {
                    GxPoint radial = GxPointZero;
                    // A particle exactly on the origin has no outward direction; skipping it
                    // avoids a division by zero and leaves only gravity acting on it.
                    if (p->position.x != 0 || p->position.y != 0) {
                        const float inv = 1.0f / std::sqrt(p->position.x * p->position.x +
                                                           p->position.y * p->position.y);
                        radial = GxPoint(p->position.x * inv, p->position.y * inv);
                    }
                    // The outward unit vector turned a quarter turn counter-clockwise: (1, 0)
                    // becomes (0, 1). It must be computed before radial is scaled below.
                    const GxPoint tangential(-radial.y * p->tangentialAccel,
                                             radial.x * p->tangentialAccel);
                    radial = radial * p->radialAccel;
                    const GxPoint accel(radial.x + tangential.x + modeA.gravity.x,
                                        radial.y + tangential.y + modeA.gravity.y);
                    // Velocity is advanced first and the position uses the new value. From rest,
                    // an acceleration of 10 over 0.1 seconds gives a velocity of 1 and a move of
                    // 0.1.
                    p->velocity.x += accel.x * dt;
                    p->velocity.y += accel.y * dt;
                    p->position.x += p->velocity.x * dt;
                    p->position.y += p->velocity.y * dt;
                } else {
                    // The position is rebuilt from angle and radius each step. The minus signs put
                    // angle 0 at (-radius, 0), on the left of the origin.
                    p->angle += p->angularSpeed * dt;
                    p->radius += p->radiusDelta * dt;
                    p->position.x = -std::cos(p->angle) * p->radius;
                    p->position.y = -std::sin(p->angle) * p->radius;
                }
                p->color.r += p->colorDelta.r * dt;
                p->color.g += p->colorDelta.g * dt;
                p->color.b += p->colorDelta.b * dt;
                p->color.a += p->colorDelta.a * dt;
                p->size += p->sizeDelta * dt;
                if (p->size < 0) p->size = 0;
                p->rotation += p->rotationDelta * dt;

                GxPoint newPos;
                if (m_ePositionType == ParticlePositionType::Free ||
                    m_ePositionType == ParticlePositionType::Relative) {
                    // Subtracting the distance the emitter has travelled since birth keeps the
                    // particle in place behind it. An emitter that went from x 100 to 130 gives a
                    // particle at offset 10 the local x -20, which still lands at 110.
                    const GxPoint diff(currentPosition.x - p->emitOrigin.x,
                                       currentPosition.y - p->emitOrigin.y);
                    newPos = GxPoint(p->position.x - diff.x, p->position.y - diff.y);
                } else {
                    newPos = p->position;
                }
                // Quads in a shared atlas are not placed by this emitter's own transform, so its
                // position is added here.
                if (m_pBatchNode)
                    newPos = GxPoint(newPos.x + m_obPosition.x, newPos.y + m_obPosition.y);
                updateQuadWithParticle(p, newPos);
                ++m_uParticleIndex;
            } else {
                const unsigned int currentIndex = p->atlasIndex;
                // Filling the gap with the last record keeps the living ones contiguous. With
                // three alive and slot 0 dying, record 2 moves into slot 0 and the count drops to
                // 2. The cursor does not advance, so the moved record is still processed this
                // frame.
                if (m_uParticleIndex != m_uParticleCount - 1)
                    *p = m_pParticles[m_uParticleCount - 1];
                if (m_pBatchNode) {
                    m_pBatchNode->disableParticle(m_uAtlasIndex + currentIndex);
                    // The vacated record takes over the dead particle's atlas slot, so the next
                    // birth there reuses it and no two records share one.
                    m_pParticles[m_uParticleCount - 1].atlasIndex = currentIndex;
                }
                --m_uParticleCount;
                if (m_uParticleCount == 0 && m_bAutoRemoveOnFinish) {
                    unscheduleUpdate();
                    if (m_pParent) m_pParent->removeChild(this, true);
                    // Removal may have dropped the last reference to this emitter, so no member is
                    // touched afterwards, and postStep is skipped too.
                    return;
                }
            }
        }
        m_bEmitterTransformDirty = false;
    }
    if (!m_pBatchNode) postStep();
}

void GxParticleSystem::updateWithNoTime() {
    update(0.0f);
}

void GxParticleSystem::updateQuadWithParticle(GxParticle*, const GxPoint&) {}

void GxParticleSystem::postStep() {}

void GxParticleSystem::setTexture(GxTexture2D* texture) {
    if (m_pTexture == texture) return;
    // The new texture is retained before the old one is released, and the blend function is worked
    // out last because it depends on the new texture's alpha format.
    if (texture) texture->retain();
    if (m_pTexture) m_pTexture->release();
    m_pTexture = texture;
    updateBlendFunc();
}

// Matches the default blending to the texture. Premultiplied pixels keep GL_ONE and need vertex
// colours multiplied by alpha as well, which the flag requests; other pixels switch to
// GL_SRC_ALPHA so that the blend applies alpha. A blend pair other than the default is left as
// set.
void GxParticleSystem::updateBlendFunc() {
    if (!m_pTexture) return;
    const bool premultiplied = m_pTexture->hasPremultipliedAlpha();
    m_bOpacityModifyRGB = false;
    if (m_tBlendFunc.src == GL_ONE && m_tBlendFunc.dst == GL_ONE_MINUS_SRC_ALPHA) {
        if (premultiplied) {
            m_bOpacityModifyRGB = true;
        } else {
            m_tBlendFunc = {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};
        }
    }
}

void GxParticleSystem::setBlendFunc(gxBlendFunc blendFunc) {
    if (m_tBlendFunc.src == blendFunc.src && m_tBlendFunc.dst == blendFunc.dst) return;
    m_tBlendFunc = blendFunc;
    updateBlendFunc();
}

bool GxParticleSystem::isBlendAdditive() const {
    return m_tBlendFunc.src == GL_SRC_ALPHA && m_tBlendFunc.dst == GL_ONE;
}

void GxParticleSystem::setBlendAdditive(bool additive) {
    if (additive) {
        m_tBlendFunc = {GL_SRC_ALPHA, GL_ONE};
    } else if (m_pTexture && !m_pTexture->hasPremultipliedAlpha()) {
        m_tBlendFunc = {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA};
    } else {
        m_tBlendFunc = {GL_ONE, GL_ONE_MINUS_SRC_ALPHA};
    }
}

void GxParticleSystem::setBatchNode(GxParticleBatchNode* batchNode) {
    if (m_pBatchNode == batchNode) return;
    m_pBatchNode = batchNode;
    if (batchNode) {
        // Slots start again from the identity mapping, since numbers swapped under an earlier
        // batch node mean nothing in the new one.
        for (unsigned int i = 0; i < m_uTotalParticles; ++i) m_pParticles[i].atlasIndex = i;
    }
}

void GxParticleSystem::setScaleX(float newScaleX) {
    m_bEmitterTransformDirty = true;
    GxNode::setScaleX(newScaleX);
}

void GxParticleSystem::setScaleY(float newScaleY) {
    m_bEmitterTransformDirty = true;
    GxNode::setScaleY(newScaleY);
}

void GxParticleSystem::setScale(float s) {
    m_bEmitterTransformDirty = true;
    GxNode::setScale(s);
}

void GxParticleSystem::setRotation(float newRotation) {
    m_bEmitterTransformDirty = true;
    GxNode::setRotation(newRotation);
}

}  // namespace gx
