#pragma once
// The engine's own notification center. Registrations are kept and removed;
// nothing in the engine posts, so observers are never called.

#include <string>

#include "engine/GxObject.h"

namespace gx {

class GxArray;

typedef void (GxObject::*SEL_CallFuncO)(GxObject*);
#define callfuncO_selector(_SELECTOR) static_cast<gx::SEL_CallFuncO>(&_SELECTOR)

class GxNotificationObserver : public GxObject {
  public:
    GxNotificationObserver(GxObject* target, SEL_CallFuncO selector, const char* name,
                           GxObject* object);
    ~GxNotificationObserver() override;

    virtual GxObject* getTarget() const { return m_target; }
    virtual SEL_CallFuncO getSelector() const { return m_selector; }
    virtual const char* getName() const { return m_name.c_str(); }
    virtual GxObject* getObject() const { return m_object; }

  private:
    GxObject* m_target;  // not retained
    SEL_CallFuncO m_selector;
    std::string m_name;
    GxObject* m_object;  // not retained
};

class GxNotificationCenter : public GxObject {
  public:
    static GxNotificationCenter* sharedNotificationCenter();
    static void purgeNotificationCenter();
    static bool hasSharedNotificationCenter();

    GxNotificationCenter();
    ~GxNotificationCenter() override;

    // A second registration of the same target under the same name is
    // ignored, whatever its object.
    void addObserver(GxObject* target, SEL_CallFuncO selector, const char* name, GxObject* obj);
    // Removes the first registration of that target under that name.
    void removeObserver(GxObject* target, const char* name);

    unsigned int observerCount() const;
    int getScriptHandler() const { return m_scriptHandler; }

  private:
    bool observerExisted(GxObject* target, const char* name) const;

    GxArray* m_observers;
    int m_scriptHandler = 0;
};

}  // namespace gx
