/*
 * Ties script handler numbers to object lifetime: an entry takes a fresh id when built and gives
 * its handler back to the installed engine when destroyed. The manager is created on demand and
 * holds only a pointer to the engine, so purging it leaves the engine alone.
 */
#include "engine/GxScriptSupport.h"

namespace gx {

namespace {
GxScriptEngineManager* s_sharedManager = nullptr;
int s_newEntryId = 0;
}  // namespace

GxScriptEngineManager* GxScriptEngineManager::sharedManager() {
    if (!s_sharedManager) s_sharedManager = new GxScriptEngineManager();
    return s_sharedManager;
}

void GxScriptEngineManager::purgeSharedManager() {
    delete s_sharedManager;
    s_sharedManager = nullptr;
}

// The counter is incremented before use and shared with touch entries, so the first entry of
// either kind gets id 1.
GxScriptHandlerEntry::GxScriptHandlerEntry(int handler)
    : m_nHandler(handler), m_nEntryId(++s_newEntryId) {}

GxScriptHandlerEntry* GxScriptHandlerEntry::create(int handler) {
    auto* entry = new GxScriptHandlerEntry(handler);
    entry->autorelease();
    return entry;
}

GxScriptHandlerEntry::~GxScriptHandlerEntry() {
    // After a purge this creates a new manager without an engine, and the handler is then not
    // reported.
    if (GxScriptEngineProtocol* engine =
            GxScriptEngineManager::sharedManager()->getScriptEngine()) {
        engine->removeScriptHandler(m_nHandler);
    }
}

GxTouchScriptHandlerEntry::GxTouchScriptHandlerEntry(int handler, bool isMultiTouches, int priority,
                                                     bool swallowsTouches)
    : GxScriptHandlerEntry(handler),
      m_bIsMultiTouches(isMultiTouches),
      m_nPriority(priority),
      m_bSwallowsTouches(swallowsTouches) {}

GxTouchScriptHandlerEntry* GxTouchScriptHandlerEntry::create(int handler, bool isMultiTouches,
                                                             int priority, bool swallowsTouches) {
    auto* entry = new GxTouchScriptHandlerEntry(handler, isMultiTouches, priority, swallowsTouches);
    entry->autorelease();
    return entry;
}

}  // namespace gx
