/*
 * Connects the director and the layers to the keypad and accelerometer dispatchers by filling in
 * their hook functions. Keypad input reaches a layer through a wrapper kept in a map keyed by
 * layer; accelerometer input goes through one static delegate that points at the current layer.
 * The director's hooks create and release the dispatchers and add this side's caches to the purge
 * sequence.
 */
#include "engine/GxInputGlue.h"

#include <map>

#include "engine/GxAccelerometer.h"
#include "engine/GxDirector.h"
#include "engine/GxDrawingPrimitives.h"
#include "engine/GxKeypadDispatcher.h"
#include "engine/GxLayer.h"
#include "engine/GxNotificationCenter.h"
#include "engine/GxTextureCache.h"

namespace gx {

namespace {

// A layer seen as a keypad delegate; the handler that holds it keeps the
// layer alive, as a delegate is kept while registered.
class LayerKeypadDelegate : public GxObject, public GxKeypadDelegate {
  public:
    explicit LayerKeypadDelegate(GxLayer* layer) : m_pLayer(layer) { m_pLayer->retain(); }
    ~LayerKeypadDelegate() override { m_pLayer->release(); }
    void keyBackClicked() override { m_pLayer->keyBackClicked(); }
    void keyMenuClicked() override { m_pLayer->keyMenuClicked(); }

  private:
    GxLayer* m_pLayer;
};

// Holds the layer without retaining it, so the hook must be called with null or another layer
// before that layer goes away.
class LayerAccelerometerDelegate : public GxAccelerometerDelegate {
  public:
    GxLayer* layer = nullptr;
    void didAccelerate(GxAcceleration* a) override {
        if (layer) layer->didAccelerate(a);
    }
};

// The map owns the reference made by new; the remove hook or releaseDispatchers gives it back.
// Being a function-local static, it is built on first use.
std::map<GxLayer*, LayerKeypadDelegate*>& KeypadDelegates() {
    static std::map<GxLayer*, LayerKeypadDelegate*> delegates;
    return delegates;
}

LayerAccelerometerDelegate& AccelerometerDelegate() {
    static LayerAccelerometerDelegate delegate;
    return delegate;
}

// Null when there is no director; the keypad hooks check for that.
GxKeypadDispatcher* CurrentKeypadDispatcher() {
    return GxDirector::hasSharedDirector() ? GxDirector::sharedDirector()->getKeypadDispatcher()
                                           : nullptr;
}

}  // namespace

void gxInstallEngineInputHooks() {
    static bool installed = false;
    // A second run would wrap the purge hooks around themselves and purge twice.
    if (installed) return;
    installed = true;

    GxDirectorGLHooks& hooks = GxDirector::glHooks();
    hooks.createDispatchers = [](GxDirector* director) {
        director->setKeypadDispatcher(new GxKeypadDispatcher());
        director->setAccelerometer(new GxAccelerometer());
    };
    hooks.releaseDispatchers = [](GxDirector* director) {
        // The keypad dispatcher is reference-counted, while the accelerometer is deleted outright.
        // Clearing both pointers afterwards keeps the director from handing out freed objects.
        if (GxKeypadDispatcher* keypad = director->getKeypadDispatcher()) keypad->release();
        delete director->getAccelerometer();
        director->setKeypadDispatcher(nullptr);
        director->setAccelerometer(nullptr);
        for (auto& entry : KeypadDelegates()) entry.second->release();
        KeypadDelegates().clear();
    };
    // This side's caches go with the director: the idle ones and the textures
    // before the file utilities, the notification centre after them.
    auto before = hooks.purgeCachesBeforeFileUtils;
    // The previous hook is captured by value, because the local is gone when the lambda runs, and
    // is called after this side's purges.
    hooks.purgeCachesBeforeFileUtils = [before] {
        gxPurgeEmptyDictionaryCache();
        freeDrawPrimitives();
        GxTextureCache::purgeSharedTextureCache();
        if (before) before();
    };
    auto after = hooks.purgeCachesAfterFileUtils;
    hooks.purgeCachesAfterFileUtils = [after] {
        GxNotificationCenter::purgeNotificationCenter();
        if (after) after();
    };

    GxLayer::InputHooks& input = GxLayer::inputHooks();
    input.addKeypadDelegate = [](GxLayer* layer) {
        GxKeypadDispatcher* keypad = CurrentKeypadDispatcher();
        // A layer already in the map is skipped, so it gets one wrapper and one registration.
        if (!keypad || KeypadDelegates().count(layer)) return;
        auto* delegate = new LayerKeypadDelegate(layer);
        KeypadDelegates()[layer] = delegate;
        keypad->addDelegate(delegate);
    };
    input.removeKeypadDelegate = [](GxLayer* layer) {
        auto it = KeypadDelegates().find(layer);
        if (it == KeypadDelegates().end()) return;
        // The dispatcher may already be gone, but the wrapper's reference still has to be
        // released.
        if (GxKeypadDispatcher* keypad = CurrentKeypadDispatcher())
            keypad->removeDelegate(it->second);
        it->second->release();
        KeypadDelegates().erase(it);
    };
    input.setAccelerometerDelegate = [](GxLayer* layer) {
        // Serves one layer at a time: a new layer replaces the last, and null stops events being
        // forwarded.
        AccelerometerDelegate().layer = layer;
        AccelerometerDispatcher::sharedAccelerometerDispather()->addDelegate(
            layer ? &AccelerometerDelegate() : nullptr);
    };
    input.setAccelerometerInterval = [](double seconds) {
        AccelerometerDispatcher::sharedAccelerometerDispather()->setAccelerometerInterval(seconds);
    };
}

}  // namespace gx
