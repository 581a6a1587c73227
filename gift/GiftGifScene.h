#pragma once
// The GIF gift: a full-window transparent layer with one sprite in the
// middle whose texture follows the frames a decoder thread produces.

#include <memory>
#include <string>

#include "engine/GxAction.h"
#include "engine/GxLayer.h"
#include "engine/GxScene.h"
#include "gift/GifFrameManager.h"

namespace gift {

// The gift view's end callback, with the context it was given.
using GiftPlayEndFunc = void (*)(void* context);

class GiftGifAnimate : public gx::GxAction {
  public:
    // A GIF whose frames keep coming (huge delays, endless streams of images)
    // still ends after this many seconds of play.
    static constexpr float kMaxPlaySeconds = 60.0f;

    static GiftGifAnimate* create(GifFrameManager* frameManager, GiftPlayEndFunc onEnd,
                                  void* context);

    gx::GxObject* copyWithZone(gx::GxZone* zone) override;
    void update(float) override {}
    bool isDone() override { return done_; }
    void stop() override;
    void step(float dt) override;

  private:
    void finish();

    GifFrameManager* frameManager_ = nullptr;  // owned by the scene
    float countdown_ = 0;
    float played_ = 0;
    bool done_ = false;
    GiftPlayEndFunc onEnd_ = nullptr;
    void* context_ = nullptr;
};

class GiftGifScene : public gx::GxLayerColor {
  public:
    ~GiftGifScene() override;

    // A scene whose only child is the layer, or null when the layer cannot
    // be made. `count` is not used.
    static gx::GxScene* createScene(const std::string& path, int count, GiftPlayEndFunc onEnd,
                                    void* context);
    bool init(const std::string& path, int count, GiftPlayEndFunc onEnd, void* context);

    GifFrameManager* frameManager() const { return frameManager_.get(); }

  private:
    using gx::GxLayerColor::init;
    std::unique_ptr<GifFrameManager> frameManager_;
};

}  // namespace gift
