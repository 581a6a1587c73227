/*
 * Holds a program and flag for the drawing helpers and one process-wide dictionary pointer, and
 * tears down each group so that a repeated call finds nothing left to release.
 */
#include "engine/GxDrawingPrimitives.h"

#include "engine/GxDictionary.h"
#include "engine/GxGLProgram.h"

namespace gx {

namespace {
GxGLProgram* s_shader = nullptr;
bool s_initialized = false;
GxDictionary* s_emptyDictionaryCache = nullptr;
}  // namespace

void freeDrawPrimitives() {
    if (s_shader) s_shader->release();
    s_shader = nullptr;
    s_initialized = false;
}

bool drawPrimitivesInitialized() {
    return s_initialized;
}

GxDictionary*& gxEmptyDictionaryCache() {
    return s_emptyDictionaryCache;
}

void gxPurgeEmptyDictionaryCache() {
    if (!s_emptyDictionaryCache) return;
    // Emptied first, so its entries go even if another holder keeps the dictionary alive.
    s_emptyDictionaryCache->removeAllObjects();
    s_emptyDictionaryCache->release();
    s_emptyDictionaryCache = nullptr;
}

}  // namespace gx
