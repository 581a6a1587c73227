/*
 * Creates one shared configuration on first use and fills it by querying GL. The first
 * sharedConfiguration() call therefore needs a current GL context. After purgeConfiguration() the
 * next call builds a new object and queries again.
 */
#include "engine/GxConfiguration.h"

#include <cstring>

#include "platform/gl/GLDispatch.h"

namespace gl = plat::gl;

namespace gx {

namespace {
GxConfiguration* s_sharedConfiguration = nullptr;
constexpr GLenum kMaxSamplesQuery = 0x8D57;
}  // namespace

GxConfiguration* GxConfiguration::sharedConfiguration() {
    if (!s_sharedConfiguration) {
        s_sharedConfiguration = new GxConfiguration();
        s_sharedConfiguration->init();
    }
    return s_sharedConfiguration;
}

void GxConfiguration::purgeConfiguration() {
    if (s_sharedConfiguration) s_sharedConfiguration->release();
    s_sharedConfiguration = nullptr;
}

bool GxConfiguration::init() {
    // The string belongs to GL, so it is kept as a pointer and not freed here. It must be stored
    // before the extension checks below, which search it.
    m_pGlExtensions = reinterpret_cast<const char*>(gl::GetString(GL_EXTENSIONS));
    gl::GetIntegerv(GL_MAX_TEXTURE_SIZE, &m_nMaxTextureSize);
    gl::GetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &m_nMaxTextureUnits);
    gl::GetIntegerv(kMaxSamplesQuery, &m_nMaxSamplesAllowed);
    gl::GetError();  // the samples query is an extension a GL may refuse
    m_bSupportsPVRTC = checkForGLExtension("GL_IMG_texture_compression_pvrtc");
    m_bSupportsNPOT = true;
    m_bSupportsBGRA8888 = checkForGLExtension("GL_IMG_texture_format_BGRA888");
    m_bSupportsDiscardFramebuffer = checkForGLExtension("GL_EXT_discard_framebuffer");
    // With no vendor prefix, this matches both GL_OES_vertex_array_object and
    // GL_APPLE_vertex_array_object.
    m_bSupportsShareableVAO = checkForGLExtension("vertex_array_object");
    return true;
}

bool GxConfiguration::checkForGLExtension(const char* searchName) const {
    // A null extension string or name gives false before strstr could read it.
    return m_pGlExtensions && searchName && std::strstr(m_pGlExtensions, searchName) != nullptr;
}

}  // namespace gx
