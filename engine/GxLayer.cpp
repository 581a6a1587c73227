/*
 * Connects a layer's input flags to the services that deliver input. The setters record a flag and
 * touch a service only while the layer is running; onEnter registers whatever is flagged and
 * onExit withdraws it without clearing the flags, so a layer that enters again is registered
 * again. Touches go straight to the director's dispatcher, while keypad and accelerometer go
 * through one shared set of optional function pointers.
 */
#include "engine/GxLayer.h"

#include "engine/GxDirector.h"

namespace gx {

GxLayer::InputHooks& GxLayer::inputHooks() {
    // One set for all layers, built on first use; its pointers stay null until someone fills them,
    // so callers test each before use.
    static InputHooks hooks;
    return hooks;
}

GxLayer::GxLayer() {
    // Position then refers to the layer's lower left corner, while the centre anchor set next
    // still serves as the pivot for scaling and rotation.
    m_bIgnoreAnchorPointForPosition = true;
    setAnchorPoint(GxPoint(0.5f, 0.5f));
}

GxLayer::~GxLayer() {
    unregisterScriptTouchHandler();
}

GxLayer* GxLayer::create() {
    return gxCreateAutoreleased<GxLayer>();
}

bool GxLayer::init() {
    setContentSize(GxDirector::sharedDirector()->getWinSize());
    m_bTouchEnabled = false;
    m_bAccelerometerEnabled = false;
    return true;
}

void GxLayer::registerWithTouchDispatcher() {
    GxTouchDispatcher* dispatcher = GxDirector::sharedDirector()->getTouchDispatcher();
    // Script settings win over the touch mode. Standard registration uses priority 0 and ignores
    // m_nTouchPriority; only targeted registration passes a priority on.
    if (m_bScriptTouch) {
        if (m_bScriptMultiTouches) {
            dispatcher->addStandardDelegate(this, 0);
        } else {
            dispatcher->addTargetedDelegate(this, m_nScriptPriority, m_bScriptSwallows);
        }
    } else if (m_eTouchMode == kGxTouchesAllAtOnce) {
        dispatcher->addStandardDelegate(this, 0);
    } else {
        dispatcher->addTargetedDelegate(this, m_nTouchPriority, true);
    }
}

void GxLayer::registerScriptTouchHandler(int handler, bool multiTouches, int priority,
                                         bool swallowsTouches) {
    // Only stores the settings. They are read at the next registration, so a layer already
    // registered with the dispatcher keeps its old entry until touch is switched off and on.
    unregisterScriptTouchHandler();
    m_bScriptTouch = true;
    m_nScriptTouchHandler = handler;
    m_bScriptMultiTouches = multiTouches;
    m_nScriptPriority = priority;
    m_bScriptSwallows = swallowsTouches;
}

void GxLayer::unregisterScriptTouchHandler() {
    m_bScriptTouch = false;
    m_nScriptTouchHandler = 0;
}

bool GxLayer::isTouchEnabled() {
    return m_bTouchEnabled;
}

void GxLayer::setTouchEnabled(bool enabled) {
    if (m_bTouchEnabled == enabled) return;
    m_bTouchEnabled = enabled;
    // A layer that is not running only keeps the flag; onEnter registers it later.
    if (!m_bRunning) return;
    if (enabled) {
        registerWithTouchDispatcher();
    } else {
        GxDirector::sharedDirector()->getTouchDispatcher()->removeDelegate(this);
    }
}

void GxLayer::setTouchMode(gxTouchesMode mode) {
    if (m_eTouchMode == mode) return;
    m_eTouchMode = mode;
    if (m_bTouchEnabled) {
        // Switching off and on replaces the dispatcher entry with one of the new mode. While the
        // layer is not running this only flips the flag and back.
        setTouchEnabled(false);
        setTouchEnabled(true);
    }
}

int GxLayer::getTouchMode() {
    return m_eTouchMode;
}

void GxLayer::setTouchPriority(int priority) {
    if (m_nTouchPriority == priority) return;
    m_nTouchPriority = priority;
    if (m_bTouchEnabled) {
        setTouchEnabled(false);
        setTouchEnabled(true);
    }
}

int GxLayer::getTouchPriority() {
    return m_nTouchPriority;
}

bool GxLayer::isAccelerometerEnabled() {
    return m_bAccelerometerEnabled;
}

void GxLayer::setAccelerometerEnabled(bool enabled) {
    if (enabled == m_bAccelerometerEnabled) return;
    m_bAccelerometerEnabled = enabled;
    if (m_bRunning && inputHooks().setAccelerometerDelegate) {
        // There is a single accelerometer slot: enabling takes it over and disabling empties it.
        inputHooks().setAccelerometerDelegate(enabled ? this : nullptr);
    }
}

void GxLayer::setAccelerometerInterval(double interval) {
    // The interval is not stored: a call made while the layer is not running or the accelerometer
    // is off has no effect later.
    if (m_bAccelerometerEnabled && m_bRunning && inputHooks().setAccelerometerInterval) {
        inputHooks().setAccelerometerInterval(interval);
    }
}

bool GxLayer::isKeypadEnabled() {
    return m_bKeypadEnabled;
}

void GxLayer::setKeypadEnabled(bool enabled) {
    if (enabled == m_bKeypadEnabled) return;
    m_bKeypadEnabled = enabled;
    if (!m_bRunning) return;
    if (enabled && inputHooks().addKeypadDelegate) inputHooks().addKeypadDelegate(this);
    if (!enabled && inputHooks().removeKeypadDelegate) inputHooks().removeKeypadDelegate(this);
}

void GxLayer::onEnter() {
    // Registers before GxNode::onEnter enters the children, so this layer is in the dispatcher
    // ahead of its child layers. It calls the registration directly because setTouchEnabled would
    // return early, the flag being set already.
    if (m_bTouchEnabled) registerWithTouchDispatcher();
    GxNode::onEnter();
    if (m_bAccelerometerEnabled && inputHooks().setAccelerometerDelegate) {
        inputHooks().setAccelerometerDelegate(this);
    }
    if (m_bKeypadEnabled && inputHooks().addKeypadDelegate) inputHooks().addKeypadDelegate(this);
}

void GxLayer::onEnterTransitionDidFinish() {
    // Claims the slot again, since another layer's onExit may have emptied it after this layer's
    // onEnter.
    if (m_bAccelerometerEnabled && inputHooks().setAccelerometerDelegate) {
        inputHooks().setAccelerometerDelegate(this);
    }
    GxNode::onEnterTransitionDidFinish();
}

void GxLayer::onExit() {
    if (m_bTouchEnabled) GxDirector::sharedDirector()->getTouchDispatcher()->removeDelegate(this);
    if (m_bAccelerometerEnabled && inputHooks().setAccelerometerDelegate) {
        inputHooks().setAccelerometerDelegate(nullptr);
    }
    if (m_bKeypadEnabled && inputHooks().removeKeypadDelegate) {
        inputHooks().removeKeypadDelegate(this);
    }
    GxNode::onExit();
}

bool GxLayer::gxTouchBegan(GxTouch*, GxEvent*) {
    return true;
}
void GxLayer::gxTouchMoved(GxTouch*, GxEvent*) {}
void GxLayer::gxTouchEnded(GxTouch*, GxEvent*) {}
void GxLayer::gxTouchCancelled(GxTouch*, GxEvent*) {}
void GxLayer::gxTouchesBegan(GxSet*, GxEvent*) {}
void GxLayer::gxTouchesMoved(GxSet*, GxEvent*) {}
void GxLayer::gxTouchesEnded(GxSet*, GxEvent*) {}
void GxLayer::gxTouchesCancelled(GxSet*, GxEvent*) {}
void GxLayer::didAccelerate(GxAcceleration*) {}
void GxLayer::keyBackClicked() {}
void GxLayer::keyMenuClicked() {}

// --- GxLayerRGBA ---

GxLayerRGBA* GxLayerRGBA::create() {
    return gxCreateAutoreleased<GxLayerRGBA>();
}

}  // namespace gx
