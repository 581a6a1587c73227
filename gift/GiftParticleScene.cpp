/*
 * Builds a layer with one endless emitter whose particles carry the gift's icon. createScene
 * answers null when init fails, and init hands the emitter to the layer only once it is fully set
 * up; until then drop undoes it.
 */
#include "gift/GiftParticleScene.h"

#include "engine/GxDirector.h"
#include "engine/GxParticleSystemQuad.h"
#include "engine/GxTextureCache.h"

namespace gift {

using namespace gx;

GxScene* GiftParticleScene::createScene(const std::string& iconPath, int) {
    GxScene* scene = GxScene::create();
    auto* layer = new GiftParticleScene();
    if (!scene || !layer->init(iconPath)) {
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    scene->addChild(layer);
    return scene;
}

bool GiftParticleScene::init(const std::string& iconPath) {
    if (!GxLayerColor::init()) return false;
    GxDirector* director = GxDirector::sharedDirector();
    float s = director->getContentScaleFactor();
    GxSize win = director->getWinSize();

    auto* emitter = new GxParticleSystemQuad();
    // The emitter is on the scheduler from its init on: it leaves it before
    // it goes, or the director's purge would reach it later.
    auto drop = [emitter] {
        emitter->unscheduleUpdate();
        emitter->release();
    };
    if (!emitter->initWithTotalParticles(600)) {
        drop();
        return false;
    }
    GxTexture2D* texture = GxTextureCache::sharedTextureCache()->addImage(iconPath.c_str());
    if (!texture) {
        drop();
        return false;
    }
    // 150 a second, each living at most 1.5 + 0.5 = 2 seconds, make about 300 alive at once,
    // within the 600 reserved above.
    emitter->setEmissionRate(150);
    emitter->setDuration(-1);
    emitter->setTexture(texture);
    emitter->setLife(1.5f);
    emitter->setLifeVar(0.5f);
    emitter->setStartSize(40);
    emitter->setStartSizeVar(60);
    emitter->setEndSize(0);
    emitter->setEndSizeVar(0);
    emitter->setAngle(0);
    emitter->setAngleVar(180);
    emitter->setStartSpin(0);
    emitter->setStartSpinVar(180);
    emitter->setEndSpin(0);
    emitter->setEndSpinVar(180);
    emitter->setEmitterMode(static_cast<int>(ParticleEmitterMode::Gravity));
    emitter->setSpeed(112);
    // Speeds run from 112 - 388 = -276 to 500; a negative one flies opposite to its angle.
    emitter->setSpeedVar(388);
    emitter->setGravity(GxPoint(0, 0));
    emitter->setRadialAccel(0);
    emitter->setRadialAccelVar(0);
    emitter->setTangentialAccel(0);
    emitter->setTangentialAccelVar(0);
    emitter->setSourcePosition(GxPoint(0, 0));
    emitter->setPosition(GxPoint(win.width * 0.5f, win.height * 0.5f));
    emitter->setPosVar(GxPoint(120, 120));
    // Start and end colours are equal, so particles do not fade; they vanish by shrinking to the
    // end size of 0.
    emitter->setStartColor(gxColor4F{1, 1, 1, 1});
    emitter->setStartColorVar(gxColor4F{0, 0, 0, 0});
    emitter->setEndColor(gxColor4F{1, 1, 1, 1});
    emitter->setEndColorVar(gxColor4F{0, 0, 0, 0});
    emitter->setAutoRemoveOnFinish(true);
    // Sizes and speeds fit a width of 640 pixels: factor 2 with 320 points gives scale 1, with 480
    // points 1.5.
    emitter->setScale(static_cast<float>(static_cast<double>(s) * win.width / 640));
    addChild(emitter);
    emitter->autorelease();
    return true;
}

}  // namespace gift
