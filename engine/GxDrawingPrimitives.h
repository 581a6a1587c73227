#pragma once
// Shared state of the primitive drawing helpers, and the process-wide empty
// dictionary cache, both released when the director is purged.

namespace gx {

class GxDictionary;
class GxGLProgram;

// Releases the primitives' program, if any, and clears their initialised flag.
void freeDrawPrimitives();
bool drawPrimitivesInitialized();

// A dictionary nothing fills; empties, releases and forgets it when it exists.
GxDictionary*& gxEmptyDictionaryCache();
void gxPurgeEmptyDictionaryCache();

}  // namespace gx
