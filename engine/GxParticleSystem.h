/*
 * Declares the particle record, the emitter's settings and the pool that update works on. Most
 * settings are a base value with a variance and are sampled once when a particle is born, so a
 * change affects later births; gravity, emitter mode and position type are also read while
 * particles live. The emitter owns its record pool and a reference to its texture, but merely
 * borrows the batch node. Initialise it before use, then let update emit, move and retire
 * particles through the virtual hooks.
 */
#pragma once
// A node that emits, moves, ages and retires particles. It draws nothing
// itself: each live particle goes to updateQuadWithParticle, and postStep
// ends the frame; the quad renderer fills both.

#include <GLES2/gl2.h>

#include "engine/GxNode.h"
#include "engine/GxSprite.h"
#include "engine/GxTypes.h"

namespace gx {

class GxParticleBatchNode;
class GxTexture2D;

// Records are zero-filled by calloc, moved by realloc and copied over one another when a particle
// dies, so members must stay plain values that own nothing.
struct GxParticle {
    GxPoint position;    // offset from the emitter's origin
    // In world space for Free, in the parent's space for Relative, and not written for Grouped.
    GxPoint emitOrigin;  // where the emitter stood at birth
    gxColor4F color;
    gxColor4F colorDelta;  // per second
    float size;
    float sizeDelta;
    float rotation;  // degrees, clockwise on screen
    float rotationDelta;
    // Zero or less means dead: the next visible update removes the record.
    float lifeLeft;  // seconds
    // Slot relative to the emitter's first atlas quad. It matters only with a batch node, and
    // stays unique within the pool as records move.
    unsigned int atlasIndex;
    // Gravity mode.
    GxPoint velocity;
    // Positive values push away from the emitter's origin, negative ones pull towards it.
    float radialAccel;
    float tangentialAccel;
    // Radius mode.
    float angle;         // radians
    float angularSpeed;  // radians per second
    // Distance from the emitter's origin; in this mode position is derived from it and overwritten
    // each step.
    float radius;
    float radiusDelta;
};

// Markers of "forever" and "same as the start value".
constexpr float kGxParticleDurationInfinity = -1.0f;
// Markers are matched exactly. An end size of -1 holds the start size, whereas -2 without variance
// is clamped and shrinks the particle to 0.
constexpr float kGxParticleStartSizeEqualToEndSize = -1.0f;
// Other negative radii are taken literally and place the particle on the opposite side of the
// origin.
constexpr float kGxParticleStartRadiusEqualToEndRadius = -1.0f;

// Free particles stay put in the world when the emitter moves, Relative ones stay put in the
// parent's space, and Grouped ones follow the emitter.
enum class ParticlePositionType { Free = 0, Relative = 1, Grouped = 2 };
enum class ParticleEmitterMode { Gravity = 0, Radius = 1 };

// A value in [-1, 1) from one rand() draw, in single precision.
float gxRandomMinus1To1();

// Base of the renderers: it does the whole simulation and leaves vertex output to two virtual
// hooks. The count of living particles, the current cap and the allocated size are kept apart, so
// the cap can be lowered without reallocating.
class GxParticleSystem : public GxNode, public GxTextureProtocol {
  public:
    GxParticleSystem();
    ~GxParticleSystem() override;

    bool init() override;
    // On allocation failure the emitter releases itself and returns false.
    virtual bool initWithTotalParticles(unsigned int numberOfParticles);

    // Returns false and changes nothing when the pool is full.
    bool addParticle();
    void initParticle(GxParticle* particle);
    void stopSystem();
    // Restarts emission and the clock; old particles disappear at the next visible update, not at
    // once.
    void resetSystem();
    bool isFull() const;

    void update(float dt) override;
    // Runs a full update with a zero step, which rebuilds the quads without ageing anything,
    // though particles already marked dead are still retired.
    virtual void updateWithNoTime();
    // Called once for each surviving particle. The position passed in already allows for emitter
    // movement, unlike the one in the record.
    virtual void updateQuadWithParticle(GxParticle* particle, const GxPoint& newPosition);
    // Ends an update when no batch node is set; an emitter that removed itself during the update
    // does not reach it.
    virtual void postStep();
    virtual void updateBlendFunc();

    // The four transform setters raise the dirty flag before passing the value on to the node.
    void setScaleX(float newScaleX) override;
    void setScaleY(float newScaleY) override;
    void setScale(float s) override;
    void setRotation(float newRotation) override;

    virtual GxParticleBatchNode* getBatchNode() const { return m_pBatchNode; }
    // The pointer is stored without a reference, so the batch node must outlive its use here or be
    // cleared first.
    virtual void setBatchNode(GxParticleBatchNode* batchNode);
    virtual unsigned int getAtlasIndex() const { return m_uAtlasIndex; }
    // First quad of this emitter in the shared atlas; each particle's atlasIndex is added to it.
    virtual void setAtlasIndex(unsigned int index) { m_uAtlasIndex = index; }
    virtual unsigned int getParticleCount() const { return m_uParticleCount; }

    virtual float getDuration() const { return m_fDuration; }
    // Seconds of emission; -1 means forever.
    virtual void setDuration(float v) { m_fDuration = v; }
    virtual const GxPoint& getSourcePosition() const { return m_tSourcePosition; }
    virtual void setSourcePosition(const GxPoint& v) { m_tSourcePosition = v; }
    virtual const GxPoint& getPosVar() const { return m_tPosVar; }
    virtual void setPosVar(const GxPoint& v) { m_tPosVar = v; }
    virtual float getLife() const { return m_fLife; }
    virtual void setLife(float v) { m_fLife = v; }
    virtual float getLifeVar() const { return m_fLifeVar; }
    // Variances spread both ways: a life of 2 with a variance of 0.5 gives 1.5 to 2.5 seconds.
    virtual void setLifeVar(float v) { m_fLifeVar = v; }
    virtual float getAngle() const { return m_fAngle; }
    // Degrees, counter-clockwise from the positive x axis: 0 emits along x and 90 along y.
    virtual void setAngle(float v) { m_fAngle = v; }
    virtual float getAngleVar() const { return m_fAngleVar; }
    virtual void setAngleVar(float v) { m_fAngleVar = v; }

    virtual const GxPoint& getGravity() const { return modeA.gravity; }
    // Read on every step, so a change bends particles already in flight, unlike speed and the
    // accelerations, which are fixed at birth.
    virtual void setGravity(const GxPoint& g) { modeA.gravity = g; }
    virtual float getSpeed() const { return modeA.speed; }
    virtual void setSpeed(float v) { modeA.speed = v; }
    virtual float getSpeedVar() const { return modeA.speedVar; }
    virtual void setSpeedVar(float v) { modeA.speedVar = v; }
    virtual float getTangentialAccel() const { return modeA.tangentialAccel; }
    virtual void setTangentialAccel(float v) { modeA.tangentialAccel = v; }
    virtual float getTangentialAccelVar() const { return modeA.tangentialAccelVar; }
    virtual void setTangentialAccelVar(float v) { modeA.tangentialAccelVar = v; }
    virtual float getRadialAccel() const { return modeA.radialAccel; }
    virtual void setRadialAccel(float v) { modeA.radialAccel = v; }
    virtual float getRadialAccelVar() const { return modeA.radialAccelVar; }
    virtual void setRadialAccelVar(float v) { modeA.radialAccelVar = v; }
    virtual bool getRotationIsDir() const { return modeA.rotationIsDir; }
    // When set, a particle's starting rotation follows its launch direction instead of the start
    // spin.
    virtual void setRotationIsDir(bool v) { modeA.rotationIsDir = v; }

    virtual float getStartRadius() const { return modeB.startRadius; }
    virtual void setStartRadius(float v) { modeB.startRadius = v; }
    virtual float getStartRadiusVar() const { return modeB.startRadiusVar; }
    virtual void setStartRadiusVar(float v) { modeB.startRadiusVar = v; }
    virtual float getEndRadius() const { return modeB.endRadius; }
    virtual void setEndRadius(float v) { modeB.endRadius = v; }
    virtual float getEndRadiusVar() const { return modeB.endRadiusVar; }
    virtual void setEndRadiusVar(float v) { modeB.endRadiusVar = v; }
    virtual float getRotatePerSecond() const { return modeB.rotatePerSecond; }
    // Degrees per second here; converted to radians when a particle is born.
    virtual void setRotatePerSecond(float v) { modeB.rotatePerSecond = v; }
    virtual float getRotatePerSecondVar() const { return modeB.rotatePerSecondVar; }
    virtual void setRotatePerSecondVar(float v) { modeB.rotatePerSecondVar = v; }

    virtual bool isActive() const { return m_bActive; }
    virtual bool isBlendAdditive() const;
    virtual void setBlendAdditive(bool value);

    virtual float getStartSize() const { return m_fStartSize; }
    virtual void setStartSize(float v) { m_fStartSize = v; }
    virtual float getStartSizeVar() const { return m_fStartSizeVar; }
    virtual void setStartSizeVar(float v) { m_fStartSizeVar = v; }
    virtual float getEndSize() const { return m_fEndSize; }
    virtual void setEndSize(float v) { m_fEndSize = v; }
    virtual float getEndSizeVar() const { return m_fEndSizeVar; }
    virtual void setEndSizeVar(float v) { m_fEndSizeVar = v; }
    virtual const gxColor4F& getStartColor() const { return m_tStartColor; }
    virtual void setStartColor(const gxColor4F& v) { m_tStartColor = v; }
    virtual const gxColor4F& getStartColorVar() const { return m_tStartColorVar; }
    virtual void setStartColorVar(const gxColor4F& v) { m_tStartColorVar = v; }
    virtual const gxColor4F& getEndColor() const { return m_tEndColor; }
    virtual void setEndColor(const gxColor4F& v) { m_tEndColor = v; }
    virtual const gxColor4F& getEndColorVar() const { return m_tEndColorVar; }
    virtual void setEndColorVar(const gxColor4F& v) { m_tEndColorVar = v; }
    virtual float getStartSpin() const { return m_fStartSpin; }
    virtual void setStartSpin(float v) { m_fStartSpin = v; }
    virtual float getStartSpinVar() const { return m_fStartSpinVar; }
    virtual void setStartSpinVar(float v) { m_fStartSpinVar = v; }
    virtual float getEndSpin() const { return m_fEndSpin; }
    virtual void setEndSpin(float v) { m_fEndSpin = v; }
    virtual float getEndSpinVar() const { return m_fEndSpinVar; }
    virtual void setEndSpinVar(float v) { m_fEndSpinVar = v; }

    virtual float getEmissionRate() const { return m_fEmissionRate; }
    virtual void setEmissionRate(float v) { m_fEmissionRate = v; }
    virtual unsigned int getTotalParticles() const { return m_uTotalParticles; }
    // Moves the cap without touching the allocation; the quad renderer overrides it to grow its
    // arrays.
    virtual void setTotalParticles(unsigned int n) { m_uTotalParticles = n; }
    GxTexture2D* getTexture() override { return m_pTexture; }
    void setTexture(GxTexture2D* texture) override;
    gxBlendFunc getBlendFunc() override { return m_tBlendFunc; }
    void setBlendFunc(gxBlendFunc blendFunc) override;
    virtual bool isOpacityModifyRGB() const { return m_bOpacityModifyRGB; }
    // An explicit value lasts until updateBlendFunc next runs with a texture, for example after a
    // texture change.
    virtual void setOpacityModifyRGB(bool v) { m_bOpacityModifyRGB = v; }
    virtual ParticlePositionType getPositionType() const { return m_ePositionType; }
    virtual void setPositionType(ParticlePositionType v) { m_ePositionType = v; }
    virtual bool isAutoRemoveOnFinish() const { return m_bAutoRemoveOnFinish; }
    // Checked at the moment the last living particle is retired, so an emitter that has not had
    // one yet stays in its parent.
    virtual void setAutoRemoveOnFinish(bool v) { m_bAutoRemoveOnFinish = v; }
    virtual int getEmitterMode() const { return m_nEmitterMode; }
    // Stored as a plain int; every value other than Gravity's 0 is simulated as Radius.
    virtual void setEmitterMode(int mode) { m_nEmitterMode = mode; }

    // The live records, for tests and the batch drawing path.
    GxParticle* getParticles() const { return m_pParticles; }
    unsigned int getParticleIndex() const { return m_uParticleIndex; }
    float getElapsed() const { return m_fElapsed; }
    unsigned int getAllocatedParticles() const { return m_uAllocatedParticles; }
    bool isEmitterTransformDirty() const { return m_bEmitterTransformDirty; }

  protected:
    // Owned and released with free. The first m_uParticleCount records are alive.
    GxParticle* m_pParticles = nullptr;
    // Seconds not yet turned into births.
    float m_fEmitAccumulator = 0;
    // Slot being processed during update; afterwards the number of quads to draw.
    unsigned int m_uParticleIndex = 0;
    GxParticleBatchNode* m_pBatchNode = nullptr;
    unsigned int m_uAtlasIndex = 0;
    // Raised by the scale and rotation setters and lowered at the end of a visible update.
    bool m_bEmitterTransformDirty = false;
    // Records the pool has room for, which may exceed m_uTotalParticles after the cap was lowered.
    unsigned int m_uAllocatedParticles = 0;
    bool m_bActive = true;
    unsigned int m_uParticleCount = 0;
    float m_fDuration = 0;
    GxPoint m_tSourcePosition;
    GxPoint m_tPosVar;
    float m_fLife = 0;
    float m_fLifeVar = 0;
    float m_fAngle = 0;
    float m_fAngleVar = 0;
    int m_nEmitterMode = static_cast<int>(ParticleEmitterMode::Gravity);

    // Gravity mode settings. They live beside those of Radius mode rather than in a union, so
    // switching modes loses neither set.
    struct {
        GxPoint gravity;
        float speed = 0;
        float speedVar = 0;
        float tangentialAccel = 0;
        float tangentialAccelVar = 0;
        float radialAccel = 0;
        float radialAccelVar = 0;
        bool rotationIsDir = false;
    } modeA;

    struct {
        float startRadius = 0;
        float startRadiusVar = 0;
        float endRadius = 0;
        float endRadiusVar = 0;
        float rotatePerSecond = 0;
        float rotatePerSecondVar = 0;
    } modeB;

    float m_fStartSize = 0;
    float m_fStartSizeVar = 0;
    float m_fEndSize = 0;
    float m_fEndSizeVar = 0;
    // Channels run from 0 to 1; the sum of base and variance is clamped to that range at birth.
    gxColor4F m_tStartColor = {0, 0, 0, 0};
    gxColor4F m_tStartColorVar = {0, 0, 0, 0};
    gxColor4F m_tEndColor = {0, 0, 0, 0};
    gxColor4F m_tEndColorVar = {0, 0, 0, 0};
    float m_fStartSpin = 0;
    float m_fStartSpinVar = 0;
    float m_fEndSpin = 0;
    float m_fEndSpinVar = 0;
    float m_fEmissionRate = 0;
    unsigned int m_uTotalParticles = 0;
    // Retained while set and released by the destructor.
    GxTexture2D* m_pTexture = nullptr;
    gxBlendFunc m_tBlendFunc = {GL_ONE, GL_ONE_MINUS_SRC_ALPHA};
    bool m_bOpacityModifyRGB = false;
    ParticlePositionType m_ePositionType = ParticlePositionType::Free;
    bool m_bAutoRemoveOnFinish = false;
    // Seconds of emission so far, compared with m_fDuration.
    float m_fElapsed = 0;
};

}  // namespace gx
