#pragma once
// Window-sized nodes that can receive touches (and keypad and accelerometer
// input, which no scene here enables), with a colour variant and a
// single-colour fill.

#include "engine/GxNode.h"
#include "engine/GxTouchDispatcher.h"

namespace gx {

struct GxAcceleration;

enum gxTouchesMode {
    kGxTouchesAllAtOnce = 0,
    kGxTouchesOneByOne = 1,
};

class GxLayer : public GxNode, public GxTouchDelegate {
  public:
    GxLayer();
    ~GxLayer() override;

    static GxLayer* create();
    bool init() override;
    void onEnter() override;
    void onEnterTransitionDidFinish() override;
    void onExit() override;

    // No script engine is installed: targeted touches are claimed, the rest ignored.
    bool gxTouchBegan(GxTouch* touch, GxEvent* event) override;
    void gxTouchMoved(GxTouch* touch, GxEvent* event) override;
    void gxTouchEnded(GxTouch* touch, GxEvent* event) override;
    void gxTouchCancelled(GxTouch* touch, GxEvent* event) override;
    void gxTouchesBegan(GxSet* touches, GxEvent* event) override;
    void gxTouchesMoved(GxSet* touches, GxEvent* event) override;
    void gxTouchesEnded(GxSet* touches, GxEvent* event) override;
    void gxTouchesCancelled(GxSet* touches, GxEvent* event) override;
    virtual void didAccelerate(GxAcceleration* acceleration);

    virtual void registerWithTouchDispatcher();
    virtual void registerScriptTouchHandler(int handler, bool multiTouches = false,
                                            int priority = 0, bool swallowsTouches = false);
    virtual void unregisterScriptTouchHandler();
    virtual bool isTouchEnabled();
    virtual void setTouchEnabled(bool enabled);
    virtual void setTouchMode(gxTouchesMode mode);
    virtual int getTouchMode();
    virtual void setTouchPriority(int priority);
    virtual int getTouchPriority();
    virtual bool isAccelerometerEnabled();
    virtual void setAccelerometerEnabled(bool enabled);
    virtual void setAccelerometerInterval(double interval);
    virtual bool isKeypadEnabled();
    virtual void setKeypadEnabled(bool enabled);
    virtual void keyBackClicked();
    virtual void keyMenuClicked();

    // Hooks through which the input side of the engine (keypad dispatcher and
    // accelerometer) registers layers; unset, the flags are only kept.
    struct InputHooks {
        void (*setAccelerometerDelegate)(GxLayer* layer) = nullptr;  // null layer: none
        void (*setAccelerometerInterval)(double seconds) = nullptr;
        void (*addKeypadDelegate)(GxLayer* layer) = nullptr;
        void (*removeKeypadDelegate)(GxLayer* layer) = nullptr;
    };
    static InputHooks& inputHooks();

  protected:
    bool m_bTouchEnabled = false;
    bool m_bAccelerometerEnabled = false;
    bool m_bKeypadEnabled = false;
    // Script entries: the touch entry's settings, when one is registered.
    bool m_bScriptTouch = false;
    bool m_bScriptMultiTouches = false;
    int m_nScriptPriority = 0;
    bool m_bScriptSwallows = false;
    int m_nScriptTouchHandler = 0;
    int m_nTouchPriority = 0;
    gxTouchesMode m_eTouchMode = kGxTouchesAllAtOnce;
};

class GxLayerRGBA : public GxRGBACascade<GxLayer> {
  public:
    static GxLayerRGBA* create();
};

// Fills its rectangle with one colour (drawn by the GL side of the engine).
class GxLayerColor : public GxLayerRGBA {
  public:
    GxLayerColor();
    static GxLayerColor* create();
    static GxLayerColor* create(const gxColor4B& color, float width, float height);
    static GxLayerColor* create(const gxColor4B& color);

    bool init() override;
    virtual bool initWithColor(const gxColor4B& color, float width, float height);
    virtual bool initWithColor(const gxColor4B& color);
    virtual gxBlendFunc getBlendFunc();
    virtual void setBlendFunc(gxBlendFunc blendFunc);
    virtual void updateColor();

    void setContentSize(const GxSize& size) override;
    void draw() override;
    void setOpacity(uint8_t opacity) override;
    void setColor(const gxColor3B& color) override;
    void setOpacityModifyRGB(bool) override {}
    bool isOpacityModifyRGB() override { return false; }

    const gxVertex2F* getSquareVertices() const { return m_pSquareVertices; }
    const gxColor4F* getSquareColors() const { return m_pSquareColors; }

  protected:
    gxVertex2F m_pSquareVertices[4];
    gxColor4F m_pSquareColors[4];
    gxBlendFunc m_tBlendFunc;
};

}  // namespace gx
