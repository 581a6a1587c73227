#pragma once
// Back and menu keys for layers that ask for them. No key event reaches the
// engine in this client; registrations still come and go with the layers.

#include "engine/GxObject.h"
#include "engine/gxCArray.h"

namespace gx {

class GxArray;

class GxKeypadDelegate {
  public:
    virtual ~GxKeypadDelegate() = default;
    virtual void keyBackClicked() {}
    virtual void keyMenuClicked() {}
};

// Keeps the delegate alive (through its GxObject side) while registered.
class GxKeypadHandler : public GxObject {
  public:
    ~GxKeypadHandler() override;
    static GxKeypadHandler* handlerWithDelegate(GxKeypadDelegate* delegate);
    virtual bool initWithKeypadDelegate(GxKeypadDelegate* delegate);
    GxKeypadDelegate* getDelegate() const { return m_pDelegate; }
    void setDelegate(GxKeypadDelegate* delegate);

  private:
    GxKeypadDelegate* m_pDelegate = nullptr;
};

enum gxKeypadMSGType { kTypeBackClicked = 1, kTypeMenuClicked };

class GxKeypadDispatcher : public GxObject {
  public:
    GxKeypadDispatcher();
    ~GxKeypadDispatcher() override;

    void addDelegate(GxKeypadDelegate* delegate);
    void removeDelegate(GxKeypadDelegate* delegate);
    void forceAddDelegate(GxKeypadDelegate* delegate);
    void forceRemoveDelegate(GxKeypadDelegate* delegate);
    // Delivers a key to every handler; registrations made meanwhile take
    // effect afterwards.
    bool dispatchKeypadMSG(gxKeypadMSGType msgType);

    unsigned int handlerCount() const;

  private:
    GxArray* m_pDelegates;
    bool m_bLocked = false;
    bool m_bToAdd = false;
    bool m_bToRemove = false;
    gxCArray* m_pHandlersToAdd;
    gxCArray* m_pHandlersToRemove;
};

}  // namespace gx
