/*
 * Pairs each receiver with a priority in a handler object, and lets the dispatcher keep those
 * handlers in one list per mode. A view drives it through the EGLTouchDelegate methods, which all
 * lead to touches(). Receivers register and leave through the add and remove methods, and init()
 * must run before any of these.
 */
#pragma once
// Hands touch sets to registered receivers by priority, in standard (whole
// sets) or targeted (claimed single touches) mode. Changes made during a
// dispatch wait until it ends.

#include "engine/GxArray.h"
#include "engine/GxSet.h"
#include "engine/GxTouch.h"

namespace gx {

// Every callback has an empty default, so a receiver overrides just those of its mode: the gxTouch
// ones for targeted, the gxTouches ones for standard.
class GxTouchDelegate {
  public:
    virtual ~GxTouchDelegate() = default;
    // Returning true claims the touch. The default claims nothing, so a targeted receiver that
    // keeps it gets no later phases.
    virtual bool gxTouchBegan(GxTouch*, GxEvent*) { return false; }
    virtual void gxTouchMoved(GxTouch*, GxEvent*) {}
    virtual void gxTouchEnded(GxTouch*, GxEvent*) {}
    virtual void gxTouchCancelled(GxTouch*, GxEvent*) {}
    virtual void gxTouchesBegan(GxSet*, GxEvent*) {}
    virtual void gxTouchesMoved(GxSet*, GxEvent*) {}
    virtual void gxTouchesEnded(GxSet*, GxEvent*) {}
    virtual void gxTouchesCancelled(GxSet*, GxEvent*) {}
};

class GxTouchHandler : public GxObject {
  public:
    ~GxTouchHandler() override;
    virtual bool initWithDelegate(GxTouchDelegate* delegate, int priority);
    GxTouchDelegate* getDelegate() const { return m_pDelegate; }
    int getPriority() const { return m_nPriority; }

  protected:
    GxTouchDelegate* m_pDelegate = nullptr;
    int m_nPriority = 0;
    int m_nEnabledSelectors = 0;
};

class GxStandardTouchHandler : public GxTouchHandler {
  public:
    static GxStandardTouchHandler* create(GxTouchDelegate* delegate, int priority);
};

class GxTargetedTouchHandler : public GxTouchHandler {
  public:
    ~GxTargetedTouchHandler() override;
    static GxTargetedTouchHandler* create(GxTouchDelegate* delegate, int priority, bool swallow);
    bool isSwallowsTouches() const { return m_bSwallowsTouches; }
    // Touches this handler accepted in the began phase and that have not yet ended or been
    // cancelled.
    GxSet* getClaimedTouches() const { return m_pClaimedTouches; }

  private:
    bool m_bSwallowsTouches = false;
    GxSet* m_pClaimedTouches = nullptr;
};

// Passed as the index argument of touches() to select the callback.
enum { GXTOUCHBEGAN = 0, GXTOUCHMOVED, GXTOUCHENDED, GXTOUCHCANCELLED };

class GxTouchDispatcher : public GxObject, public EGLTouchDelegate {
  public:
    GxTouchDispatcher() = default;
    ~GxTouchDispatcher() override;

    bool init();
    bool isDispatchEvents() const { return m_bDispatchEvents; }
    void setDispatchEvents(bool dispatchEvents) { m_bDispatchEvents = dispatchEvents; }

    void addStandardDelegate(GxTouchDelegate* delegate, int priority);
    void addTargetedDelegate(GxTouchDelegate* delegate, int priority, bool swallowsTouches);
    void removeDelegate(GxTouchDelegate* delegate);
    void removeAllDelegates();
    // Does not look at m_bDispatchEvents; only the four phase methods below do.
    void touches(GxSet* touches, GxEvent* event, unsigned int index);

    void touchesBegan(GxSet* touches, GxEvent* event) override;
    void touchesMoved(GxSet* touches, GxEvent* event) override;
    void touchesEnded(GxSet* touches, GxEvent* event) override;
    void touchesCancelled(GxSet* touches, GxEvent* event) override;

    GxArray* getTargetedHandlers() const { return m_pTargetedHandlers; }
    GxArray* getStandardHandlers() const { return m_pStandardHandlers; }

  private:
    void forceAddHandler(GxTouchHandler* handler, GxArray* array);
    void forceRemoveDelegate(GxTouchDelegate* delegate);
    void forceRemoveAllDelegates();
    void addHandler(GxTouchHandler* handler, bool targeted);

    GxArray* m_pTargetedHandlers = nullptr;
    GxArray* m_pStandardHandlers = nullptr;
    // True while touches() runs. Changing the handler lists then would disturb its loops, so adds
    // and removals go to the two queues instead.
    bool m_bLocked = false;
    bool m_bToAdd = false;
    bool m_bToRemove = false;
    GxArray* m_pHandlersToAdd = nullptr;
    // Holds delegates, not handlers, and without retaining them.
    gxCArray* m_pHandlersToRemove = nullptr;
    // Set when removeAllDelegates is called during a dispatch; the lists are then emptied at its
    // end.
    bool m_bToQuit = false;
    bool m_bDispatchEvents = true;
};

}  // namespace gx
