/*
 * Declares the scene-graph element and, on top of it, a template that lets colour and opacity run
 * down the tree. The node keeps its transform values, its parent and children links, and its
 * scheduler and action manager pointers in protected fields, and GxRGBACascade reads the links
 * directly. A value set on a cascading node is scaled by the parent's displayed value if the
 * parent cascades too, then handed to the children, which scale their own and pass the result on
 * if they cascade. Only objects implementing GxRGBAProtocol take part, so a plain GxNode in
 * between stops the flow.
 */
#pragma once
// Element of the scene graph: a 2D transform, z-ordered children, and actions
// and per-frame updates through the director's action manager and scheduler.

#include "engine/GxAffineTransform.h"
#include "engine/GxArray.h"
#include "engine/GxGeometry.h"
#include "engine/GxObject.h"
#include "engine/GxTypes.h"

namespace gx {

// Forward declarations are enough because these types appear below only as pointers. Code that
// calls into them must include their own headers.
class GxAction;
class GxActionManager;
class GxCamera;
class GxGLProgram;
class GxGridBase;
class GxScheduler;

// m_nTag starts with this value, so -1 cannot tell a deliberately tagged node from an untagged
// one.
enum { kGxNodeTagInvalid = -1 };

enum gxScriptType { kScriptTypeNone = 0, kScriptTypeLua, kScriptTypeJavascript };

class GxNode : public GxObject {
  public:
    GxNode();
    ~GxNode() override;

    static GxNode* create();
    void update(float dt) override;

    virtual bool init();
    virtual void setZOrder(int zOrder);
    virtual void _setZOrder(int z);
    virtual int getZOrder() const;
    virtual void setVertexZ(float vertexZ);
    virtual float getVertexZ() const;
    virtual void setScaleX(float scaleX);
    virtual float getScaleX() const;
    virtual void setScaleY(float scaleY);
    virtual float getScaleY() const;
    virtual void setScale(float scale);
    virtual float getScale() const;
    virtual void setPosition(const GxPoint& position);
    virtual const GxPoint& getPosition() const;
    virtual void setPosition(float x, float y);
    virtual void getPosition(float* x, float* y) const;
    virtual void setPositionX(float x);
    virtual float getPositionX() const;
    virtual void setPositionY(float y);
    virtual float getPositionY() const;
    virtual void setSkewX(float skewX);
    virtual float getSkewX() const;
    virtual void setSkewY(float skewY);
    virtual float getSkewY() const;
    virtual void setAnchorPoint(const GxPoint& anchorPoint);
    virtual const GxPoint& getAnchorPoint() const;
    virtual const GxPoint& getAnchorPointInPoints() const;
    virtual void setContentSize(const GxSize& contentSize);
    virtual const GxSize& getContentSize() const;
    virtual void setVisible(bool visible);
    virtual bool isVisible() const;
    virtual void setRotation(float rotation);
    virtual float getRotation() const;
    virtual void setRotationX(float rotationX);
    virtual float getRotationX() const;
    virtual void setRotationY(float rotationY);
    virtual float getRotationY() const;
    virtual void setOrderOfArrival(unsigned int orderOfArrival);
    virtual unsigned int getOrderOfArrival() const;
    virtual void setGLServerState(unsigned int state);
    virtual unsigned int getGLServerState() const;
    virtual void ignoreAnchorPointForPosition(bool ignore);
    virtual bool isIgnoreAnchorPointForPosition() const;

    // All three overloads are virtual. A subclass that overrides just one hides the other two from
    // callers using the subclass type, unless it adds a using declaration.
    virtual void addChild(GxNode* child);
    virtual void addChild(GxNode* child, int zOrder);
    virtual void addChild(GxNode* child, int zOrder, int tag);
    virtual GxNode* getChildByTag(int tag);
    virtual GxArray* getChildren() const;
    virtual unsigned int getChildrenCount() const;
    virtual void setParent(GxNode* parent);
    virtual GxNode* getParent() const;
    virtual void removeFromParent();
    virtual void removeFromParentAndCleanup(bool cleanup);
    virtual void removeChild(GxNode* child);
    virtual void removeChild(GxNode* child, bool cleanup);
    virtual void removeChildByTag(int tag);
    virtual void removeChildByTag(int tag, bool cleanup);
    virtual void removeAllChildren();
    virtual void removeAllChildrenWithCleanup(bool cleanup);
    virtual void reorderChild(GxNode* child, int zOrder);
    virtual void sortAllChildren();

    virtual GxGridBase* getGrid() const;
    virtual void setGrid(GxGridBase* grid);
    virtual int getTag() const;
    virtual void setTag(int tag);
    virtual void* getUserData() const;
    virtual void setUserData(void* userData);
    virtual GxObject* getUserObject() const;
    virtual void setUserObject(GxObject* userObject);
    virtual GxCamera* getCamera();
    virtual bool isRunning() const;
    virtual void registerScriptHandler(int handler);
    virtual void unregisterScriptHandler();
    int getScriptHandler() const { return m_nScriptHandler; }

    // The program is a GxObject defined with the GL code; these resolve at the
    // caller, where its type is complete.
    template <class P = GxGLProgram>
    P* getShaderProgram() const {
        // An unchecked downcast: P must be the real type of the stored object, or a base of it. A
        // null program comes back as null.
        return static_cast<P*>(m_pShaderProgram);
    }
    template <class P>
    void setShaderProgram(P* program) {
        // The upcast compiles only where P is a complete type derived from GxObject. P is deduced
        // from the argument, so a bare nullptr does not compile here; pass a typed null pointer or
        // call setShaderProgramObject.
        setShaderProgramObject(static_cast<GxObject*>(program));
    }
    void setShaderProgramObject(GxObject* program);

    virtual void onEnter();
    virtual void onEnterTransitionDidFinish();
    virtual void onExit();
    virtual void onExitTransitionDidStart();
    virtual void cleanup();
    virtual void draw();
    virtual void visit();

    virtual void setActionManager(GxActionManager* actionManager);
    virtual GxActionManager* getActionManager() const;
    virtual void setScheduler(GxScheduler* scheduler);
    virtual GxScheduler* getScheduler() const;

    virtual void updateTransform();
    virtual GxAffineTransform nodeToParentTransform();
    virtual GxAffineTransform parentToNodeTransform();
    virtual GxAffineTransform nodeToWorldTransform();
    virtual GxAffineTransform worldToNodeTransform();

    GxAction* runAction(GxAction* action);
    void stopAllActions();
    void stopAction(GxAction* action);
    unsigned int numberOfRunningActions();
    void scheduleUpdate();
    void scheduleUpdateWithPriority(int priority);
    void unscheduleUpdate();
    void pauseSchedulerAndActions();
    void resumeSchedulerAndActions();

    void transform();
    void transformAncestors();
    GxPoint convertToNodeSpace(const GxPoint& worldPoint);
    GxPoint convertToWorldSpace(const GxPoint& nodePoint);
    GxRect boundingBox();

    // The process-wide stamp the next addChild or reorderChild hands out.
    static unsigned int globalOrderOfArrival();

  protected:
    void childrenAlloc();
    void detachChild(GxNode* child, bool doCleanup);
    void insertChild(GxNode* child, int z);

    float m_fRotationX = 0.0f;
    float m_fRotationY = 0.0f;
    float m_fScaleX = 1.0f;
    float m_fScaleY = 1.0f;
    float m_fVertexZ = 0.0f;
    GxPoint m_obPosition;
    float m_fSkewX = 0.0f;
    float m_fSkewY = 0.0f;
    GxPoint m_obAnchorPointInPoints;
    GxPoint m_obAnchorPoint;
    GxSize m_obContentSize;
    GxAffineTransform m_sAdditionalTransform = GxAffineTransformIdentity;
    GxAffineTransform m_sTransform = GxAffineTransformIdentity;
    GxAffineTransform m_sInverse = GxAffineTransformIdentity;
    GxCamera* m_pCamera = nullptr;
    GxGridBase* m_pGrid = nullptr;
    int m_nZOrder = 0;
    // Starts out null rather than as an empty array, so code that loops over it tests it first, as
    // GxRGBACascade does.
    GxArray* m_pChildren = nullptr;
    GxNode* m_pParent = nullptr;
    int m_nTag = kGxNodeTagInvalid;
    void* m_pUserData = nullptr;
    GxObject* m_pUserObject = nullptr;
    // Held as the base type because GxGLProgram is incomplete in this header; getShaderProgram
    // casts it back.
    GxObject* m_pShaderProgram = nullptr;
    unsigned int m_eGLServerState = 0;
    unsigned int m_uOrderOfArrival = 0;
    GxScheduler* m_pScheduler = nullptr;
    GxActionManager* m_pActionManager = nullptr;
    bool m_bRunning = false;
    bool m_bTransformDirty = true;
    bool m_bInverseDirty = true;
    bool m_bVisible = true;
    bool m_bIgnoreAnchorPointForPosition = false;
    bool m_bReorderChildDirty = false;
    int m_nScriptHandler = 0;
    gxScriptType m_eScriptType = kScriptTypeNone;
};

// Colour and opacity that may cascade to children.
class GxRGBAProtocol {
  public:
    virtual ~GxRGBAProtocol() = default;
    // Setters take the node's own value. The displayed getters return that value after the
    // parent's share has been multiplied in, and the updateDisplayed methods are how a parent
    // delivers its share.
    virtual void setColor(const gxColor3B& color) = 0;
    virtual const gxColor3B& getColor() = 0;
    virtual const gxColor3B& getDisplayedColor() = 0;
    virtual uint8_t getDisplayedOpacity() = 0;
    virtual uint8_t getOpacity() = 0;
    virtual void setOpacity(uint8_t opacity) = 0;
    virtual void setOpacityModifyRGB(bool value) = 0;
    virtual bool isOpacityModifyRGB() = 0;
    virtual bool isCascadeColorEnabled() = 0;
    virtual void setCascadeColorEnabled(bool enabled) = 0;
    virtual void updateDisplayedColor(const gxColor3B& parentColor) = 0;
    virtual bool isCascadeOpacityEnabled() = 0;
    virtual void setCascadeOpacityEnabled(bool enabled) = 0;
    virtual void updateDisplayedOpacity(uint8_t parentOpacity) = 0;
};

// Colour and opacity that cascade from a parent to the children that take
// them: one implementation for nodes and layers.
template <class Base>
class GxRGBACascade : public Base, public GxRGBAProtocol {
  public:
    // Base::init runs first, and its failure ends the call before any colour field is touched. On
    // success everything returns to opaque white with both cascades off, so colour, opacity or
    // cascade flags set before init are lost.
    bool init() override {
        if (!Base::init()) return false;
        _displayedOpacity = _realOpacity = 255;
        _displayedColor = _realColor = gxWHITE;
        _cascadeOpacityEnabled = _cascadeColorEnabled = false;
        return true;
    }

    // Stays at what the caller set, whatever the parent does. With 200 set here and a parent share
    // of 128, this returns 200 while getDisplayedOpacity returns 100.
    uint8_t getOpacity() override { return _realOpacity; }
    uint8_t getDisplayedOpacity() override { return _displayedOpacity; }

    void setOpacity(uint8_t opacity) override {
        // This is the final result when the cascade flag is off: the parent is not consulted and
        // the children are not told. When it is on, updateDisplayedOpacity below replaces the
        // displayed value.
        _displayedOpacity = _realOpacity = opacity;
        if (_cascadeOpacityEnabled) {
            // 255 is the neutral factor, since x * 255 / 255.0 gives x again. It stands when there
            // is no parent, or the parent has no colour support or does not cascade.
            uint8_t parentOpacity = 255;
            // A cross-cast, because GxNode itself does not implement the protocol. It yields null
            // both for a null parent and for a plain node.
            GxRGBAProtocol* parent = dynamic_cast<GxRGBAProtocol*>(this->m_pParent);
            if (parent && parent->isCascadeOpacityEnabled())
                parentOpacity = parent->getDisplayedOpacity();
            // Needed even with the neutral 255, because this call is also what carries the new
            // value down to the children.
            updateDisplayedOpacity(parentOpacity);
        }
    }

    void updateDisplayedOpacity(uint8_t parentOpacity) override {
        // Always computed from the real opacity, so repeated updates do not compound. Dividing by
        // 255.0 works in double and the cast drops the fraction: 128 under a parent share of 128
        // is 64.25, stored as 64.
        _displayedOpacity = static_cast<uint8_t>(_realOpacity * parentOpacity / 255.0);
        // The flag gates only the step downwards. A node with it off still accepts the value its
        // parent pushes, but its subtree keeps the old one.
        if (_cascadeOpacityEnabled && this->m_pChildren) {
            GxObject* obj = nullptr;
            GXARRAY_FOREACH(this->m_pChildren, obj) {
                if (GxRGBAProtocol* item = dynamic_cast<GxRGBAProtocol*>(obj)) {
                    // Passes the displayed value, not the real one, so factors multiply level by
                    // level. If this node shows 64, a child set to 200 shows 200 * 64 / 255.0,
                    // stored as 50.
                    item->updateDisplayedOpacity(_displayedOpacity);
                }
            }
        }
    }

    bool isCascadeOpacityEnabled() override { return _cascadeOpacityEnabled; }
    // Only stores the flag; no displayed value changes here. The new setting shows at the next
    // setOpacity on this node or the next update pushed by its parent.
    void setCascadeOpacityEnabled(bool enabled) override { _cascadeOpacityEnabled = enabled; }
    const gxColor3B& getColor() override { return _realColor; }
    const gxColor3B& getDisplayedColor() override { return _displayedColor; }

    void setColor(const gxColor3B& color) override {
        _displayedColor = _realColor = color;
        if (_cascadeColorEnabled) {
            // White is the neutral factor for all three channels, playing the part that 255 plays
            // in setOpacity.
            gxColor3B parentColor = gxWHITE;
            GxRGBAProtocol* parent = dynamic_cast<GxRGBAProtocol*>(this->m_pParent);
            if (parent && parent->isCascadeColorEnabled())
                parentColor = parent->getDisplayedColor();
            updateDisplayedColor(parentColor);
        }
    }

    void updateDisplayedColor(const gxColor3B& p) override {
        // Each channel is scaled on its own and truncated: red 200 under a parent red of 100 gives
        // 78.43, stored as 78. Starting from _realColor keeps repeated updates from darkening the
        // node further.
        _displayedColor.r = static_cast<uint8_t>(_realColor.r * p.r / 255.0);
        _displayedColor.g = static_cast<uint8_t>(_realColor.g * p.g / 255.0);
        _displayedColor.b = static_cast<uint8_t>(_realColor.b * p.b / 255.0);
        if (_cascadeColorEnabled && this->m_pChildren) {
            GxObject* obj = nullptr;
            GXARRAY_FOREACH(this->m_pChildren, obj) {
                if (GxRGBAProtocol* item = dynamic_cast<GxRGBAProtocol*>(obj)) {
                    // The child receives this node's already scaled colour, so the tint builds up
                    // with depth. The recursion ends at nodes that have no children or do not
                    // cascade colour.
                    item->updateDisplayedColor(_displayedColor);
                }
            }
        }
    }

    bool isCascadeColorEnabled() override { return _cascadeColorEnabled; }
    void setCascadeColorEnabled(bool enabled) override { _cascadeColorEnabled = enabled; }
    // The request is ignored and the getter below stays false, unless a subclass overrides both.
    void setOpacityModifyRGB(bool) override {}
    bool isOpacityModifyRGB() override { return false; }

  protected:
    // These defaults match what init assigns, so the getters return defined values even before
    // init has run.
    uint8_t _displayedOpacity = 255;
    uint8_t _realOpacity = 255;
    gxColor3B _displayedColor = gxWHITE;
    gxColor3B _realColor = gxWHITE;
    bool _cascadeColorEnabled = false;
    bool _cascadeOpacityEnabled = false;
};

// Instantiates the cascade over GxNode, so its inherited init runs GxNode::init before setting the
// colour fields.
class GxNodeRGBA : public GxRGBACascade<GxNode> {
  public:
    static GxNodeRGBA* create();
};

}  // namespace gx
