/*
 * Plays one packaged animation on a centred sprite. init() borrows the loader singleton for the
 * length of the call: load, take the action, free, destroy.
 */
#include "gift/GiftSequenceScene.h"

#include "engine/GxAnimate.h"
#include "engine/GxDirector.h"
#include "engine/GxSprite.h"
#include "gift/SequenceAnimLoader.h"

namespace gift {

using namespace gx;

GxScene* GiftSequenceScene::createScene(const std::string& xmlPath, int) {
    GxScene* scene = GxScene::create();
    auto* layer = new GiftSequenceScene();
    if (!scene || !layer->init(xmlPath)) {
        // The layer is not yet autoreleased or parented here, so a direct delete is its only
        // release.
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    scene->addChild(layer);
    return scene;
}

bool GiftSequenceScene::init(const std::string& xmlPath) {
    if (!GxLayerColor::init()) return false;
    GxDirector* director = GxDirector::sharedDirector();
    float s = director->getContentScaleFactor();
    GxSize win = director->getWinSize();

    SequenceAnimLoader* packer = Singleton<SequenceAnimLoader>::instance();
    duration_ = packer->loadAnimations(xmlPath);

    GxSprite* sprite = GxSprite::create();
    if (sprite) {
        sprite->setPosition(GxPoint(win.width * 0.5f, win.height * 0.5f));
        // Sizes are relative to a window 640 wide: with s at 1, width 640 gives a sprite scale of
        // 1.2 and width 320 gives 0.6.
        float base = static_cast<float>(static_cast<double>(s) * win.width / 640);
        sprite->setScale(static_cast<float>(base * 1.2));
        addChild(sprite);
        // The action holds its animation, which holds its frames and their
        // textures, so freeing the loader's caches below is safe.
        if (GxAnimate* animate = packer->getAnimate("untitle0")) sprite->runAction(animate);
    }
    // Freeing needs the loader's own records, so it comes before destroy().
    packer->freeAnimations(xmlPath);
    Singleton<SequenceAnimLoader>::destroy();
    return true;
}

}  // namespace gift
