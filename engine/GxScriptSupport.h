/*
 * Links three parts: an engine interface, a manager that publishes the current engine, and
 * reference-counted entries that each carry one handler number. Entries look the engine up through
 * the manager only when they are destroyed, so replacing the engine changes who is told about
 * handlers already held.
 */
#pragma once
// Hooks for a script engine. None is installed in this client, so the
// manager's engine is always null and the script paths are skipped.

#include "engine/GxObject.h"

namespace gx {

class GxScriptEngineProtocol {
  public:
    virtual ~GxScriptEngineProtocol() = default;
    // Called from the entry destructor with the entry's number; two entries made for the same
    // number report it twice.
    virtual void removeScriptHandler(int handler) = 0;
};

class GxScriptEngineManager {
  public:
    static GxScriptEngineManager* sharedManager();
    static void purgeSharedManager();

    GxScriptEngineProtocol* getScriptEngine() const { return m_pScriptEngine; }
    // Not owned.
    void setScriptEngine(GxScriptEngineProtocol* engine) { m_pScriptEngine = engine; }
    void removeScriptEngine() { m_pScriptEngine = nullptr; }

  private:
    GxScriptEngineProtocol* m_pScriptEngine = nullptr;
};

class GxScriptHandlerEntry : public GxObject {
  public:
    static GxScriptHandlerEntry* create(int handler);
    ~GxScriptHandlerEntry() override;

    int getHandler() const { return m_nHandler; }
    int getEntryId() const { return m_nEntryId; }

  protected:
    // Protected, so outside code obtains entries through create(), which returns them
    // autoreleased.
    explicit GxScriptHandlerEntry(int handler);
    int m_nHandler;
    // Identifies the entry rather than the handler: entries sharing a handler still get different
    // ids.
    int m_nEntryId;
};

class GxTouchScriptHandlerEntry : public GxScriptHandlerEntry {
  public:
    static GxTouchScriptHandlerEntry* create(int handler, bool isMultiTouches, int priority,
                                             bool swallowsTouches);

    bool isMultiTouches() const { return m_bIsMultiTouches; }
    int getPriority() const { return m_nPriority; }
    bool getSwallowsTouches() const { return m_bSwallowsTouches; }

  private:
    GxTouchScriptHandlerEntry(int handler, bool isMultiTouches, int priority, bool swallowsTouches);
    bool m_bIsMultiTouches;
    int m_nPriority;
    bool m_bSwallowsTouches;
};

}  // namespace gx
