/*
 * Shows a GIF on one sprite scaled to the window's width. The layer starts a decoder and runs an
 * action on the sprite; when a frame is due, the action takes it from the manager, uploads it as a
 * new texture and waits out its delay. The layer owns the manager and the action only borrows it,
 * so stop drops the pointer. The end is reported at most once, when the decoder has run dry or the
 * play time limit is passed.
 */
#include "gift/GiftGifScene.h"

#include "engine/GxDirector.h"
#include "engine/GxFileUtils.h"
#include "engine/GxSprite.h"
#include "engine/GxTexture2D.h"

namespace gift {

using namespace gx;

GiftGifAnimate* GiftGifAnimate::create(GifFrameManager* frameManager, GiftPlayEndFunc onEnd,
                                       void* context) {
    auto* action = new GiftGifAnimate();
    action->frameManager_ = frameManager;
    action->onEnd_ = onEnd;
    action->context_ = context;
    action->autorelease();
    return action;
}

// Copies only what was handed to create; the countdown, play time and done flag of a copy made
// here start afresh. A zone made here is deleted here, one passed in stays the caller's.
GxObject* GiftGifAnimate::copyWithZone(GxZone* zone) {
    GxZone* newZone = nullptr;
    GiftGifAnimate* copy = nullptr;
    if (zone && zone->m_pCopyObject) {
        copy = static_cast<GiftGifAnimate*>(zone->m_pCopyObject);
    } else {
        copy = new GiftGifAnimate();
        zone = newZone = new GxZone(copy);
    }
    GxAction::copyWithZone(zone);
    copy->frameManager_ = frameManager_;
    copy->onEnd_ = onEnd_;
    copy->context_ = context_;
    delete newZone;
    return copy;
}

void GiftGifAnimate::stop() {
    // An interrupted GIF does not report its end.
    frameManager_ = nullptr;
    done_ = true;
    GxAction::stop();
}

void GiftGifAnimate::finish() {
    done_ = true;
    if (onEnd_) {
        // The member is cleared before the call, so a finish reached from inside the callback
        // reports nothing, and no member is touched afterwards.
        GiftPlayEndFunc onEnd = onEnd_;
        onEnd_ = nullptr;
        onEnd(context_);
    }
}

void GiftGifAnimate::step(float dt) {
    countdown_ -= dt;
    played_ += dt;
    if (done_) return;
    // Tested before the countdown, so a frame delay of 1000 seconds cannot hold the end back.
    if (played_ > kMaxPlaySeconds) {
        finish();
        return;
    }
    if (countdown_ > 0) return;
    GxNode* target = m_pTarget ? m_pTarget : m_pOriginalTarget;
    if (!frameManager_ || !target) return;

    int w = 0, h = 0;
    frameManager_->getCanvasSize(&w, &h);
    // A null frame with running still at 1 means not ready yet: the countdown stays spent and the
    // next step asks again.
    int running = 1;
    _GifFrameBuf* frame = frameManager_->popFrame(&running);
    if (!frame) {
        if (running == 0) finish();
        return;
    }
    // Set before the size check, so a dropped frame still takes its time. A 100 by 50 canvas needs
    // 4 * 100 * 50 = 20000 bytes.
    countdown_ = frame->delay;
    // A frame that does not match the canvas cannot be uploaded: drop it.
    if (w <= 0 || h <= 0 || static_cast<long long>(frame->size) != 4LL * w * h ||
        frame->data.size() != static_cast<size_t>(frame->size)) {
        frameManager_->releaseFrame(frame);
        return;
    }
    GxDirector* director = GxDirector::sharedDirector();
    float s = director->getContentScaleFactor();
    GxSize winSize = director->getWinSize();
    GxSize content(w / s, h / s);
    auto* texture = new GxTexture2D();
    if (texture->initWithData(frame->data.data(), kGxTexture2DPixelFormat_RGBA8888,
                              static_cast<unsigned>(w), static_cast<unsigned>(h), content)) {
        auto* sprite = static_cast<GxSprite*>(target);
        sprite->setTexture(texture);
        sprite->setTextureRect(GxRect(0, 0, content.width, content.height), false, content);
        // Fills the window's width: 200 pixels at factor 2 are 100 points, and 100 times 2 * 320 /
        // 200 = 3.2 gives 320.
        sprite->setScale(static_cast<float>(static_cast<double>(s) * winSize.width / w));
    }
    texture->release();
    frameManager_->releaseFrame(frame);
}

GiftGifScene::~GiftGifScene() {
    frameManager_.reset();  // stops and joins the decoder thread
}

GxScene* GiftGifScene::createScene(const std::string& path, int count, GiftPlayEndFunc onEnd,
                                   void* context) {
    GxScene* scene = GxScene::create();
    auto* layer = new GiftGifScene();
    if (!scene || !layer->init(path, count, onEnd, context)) {
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    scene->addChild(layer);
    return scene;
}

bool GiftGifScene::init(const std::string& path, int, GiftPlayEndFunc onEnd, void* context) {
    if (!GxLayerColor::init()) return false;
    GxSize win = GxDirector::sharedDirector()->getWinSize();
    GxSprite* sprite = GxSprite::create();
    if (!sprite) return false;
    addChild(sprite);
    sprite->setPosition(GxPoint(win.width * 0.5f, win.height * 0.5f));
    frameManager_ = std::make_unique<GifFrameManager>();
    // A decoder that cannot start counts as finished: the action then ends
    // the animation on its first step, so the gift queue moves on.
    frameManager_->start(GxFileUtils::sharedFileUtils()->fullPathForFilename(path.c_str()));
    sprite->runAction(GiftGifAnimate::create(frameManager_.get(), onEnd, context));
    return true;
}

}  // namespace gift
