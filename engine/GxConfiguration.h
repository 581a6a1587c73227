/*
 * Holds the answers of the GL probe as plain fields, so the getters make no GL calls and cost
 * nothing per frame. The shared instance has run init() by the time a caller receives it. An
 * object constructed directly reports zeros and false until its own init() runs.
 */
#pragma once
// GL limits and extensions, probed once from the current context.

#include <GLES2/gl2.h>

#include "engine/GxObject.h"

namespace gx {

class GxConfiguration : public GxObject {
  public:
    static GxConfiguration* sharedConfiguration();
    // Drops the shared reference; a pointer obtained earlier without a retain must not be used
    // afterwards.
    static void purgeConfiguration();

    bool init();

    int getMaxTextureSize() const { return m_nMaxTextureSize; }
    int getMaxModelviewStackDepth() const { return m_nMaxModelviewStackDepth; }
    bool isSupportsPVRTC() const { return m_bSupportsPVRTC; }
    bool isSupportsNPOT() const { return m_bSupportsNPOT; }
    bool isSupportsBGRA8888() const { return m_bSupportsBGRA8888; }
    bool isSupportsDiscardFramebuffer() const { return m_bSupportsDiscardFramebuffer; }
    bool isSupportsShareableVAO() const { return m_bSupportsShareableVAO; }
    int getMaxSamplesAllowed() const { return m_nMaxSamplesAllowed; }
    int getMaxTextureUnits() const { return m_nMaxTextureUnits; }
    const char* getGlExtensions() const { return m_pGlExtensions; }
    // Plain substring search in the extension string.
    bool checkForGLExtension(const char* searchName) const;

  private:
    int m_nMaxTextureSize = 0;
    int m_nMaxModelviewStackDepth = 0;
    bool m_bSupportsPVRTC = false;
    bool m_bSupportsNPOT = false;
    bool m_bSupportsBGRA8888 = false;
    bool m_bSupportsDiscardFramebuffer = false;
    bool m_bSupportsShareableVAO = false;
    // Stays 0 when GL refuses the query, since a failed glGetIntegerv leaves its output untouched.
    int m_nMaxSamplesAllowed = 0;
    int m_nMaxTextureUnits = 0;
    const char* m_pGlExtensions = nullptr;
};

}  // namespace gx
