/*
 * Builds the built-in GL programs and hands them out by name. The first sharedShaderCache() call
 * creates the cache and compiles every type in one loop, so it needs a current GL context. Each
 * program is loaded, stored in the dictionary under the key at its type's index, and then owned by
 * that dictionary. Purging drops the shared reference, and a later request builds everything
 * again.
 */
#include "engine/GxShaderCache.h"

#include "engine/GxDictionary.h"
#include "engine/GxGLProgram.h"
#include "engine/GxShaders.h"
#include "engine/gxGLStateCache.h"

namespace gx {

namespace {

GxShaderCache* s_sharedShaderCache = nullptr;

// Indexed by shader type, so the order must match the enum: type 3, kGxShaderType_PositionTexture,
// is stored under kKeys[3]. An entry out of place would file a program under another one's name.
const char* const kKeys[kGxShaderType_MAX] = {
    kGxShader_PositionTextureColor,   kGxShader_PositionTextureColorAlphaTest,
    kGxShader_PositionColor,          kGxShader_PositionTexture,
    kGxShader_PositionTexture_uColor, kGxShader_PositionTextureA8Color,
    kGxShader_Position_uColor,        kGxShader_PositionLengthTexureColor,
};

}  // namespace

GxShaderCache* GxShaderCache::sharedShaderCache() {
    if (!s_sharedShaderCache) {
        s_sharedShaderCache = new GxShaderCache();
        s_sharedShaderCache->init();
    }
    return s_sharedShaderCache;
}

void GxShaderCache::purgeSharedShaderCache() {
    if (s_sharedShaderCache) s_sharedShaderCache->release();
    s_sharedShaderCache = nullptr;
}

// Lets a caller test for the cache without triggering the compilation that sharedShaderCache()
// would start.
bool GxShaderCache::hasSharedShaderCache() {
    return s_sharedShaderCache != nullptr;
}

GxShaderCache::~GxShaderCache() {
    if (m_pPrograms) m_pPrograms->release();
}

bool GxShaderCache::init() {
    m_pPrograms = new GxDictionary();
    loadDefaultShaders();
    return true;
}

void GxShaderCache::loadDefaultShaders() {
    for (int type = 0; type < kGxShaderType_MAX; ++type) {
        auto* program = new GxGLProgram();
        loadDefaultShader(program, type);
        m_pPrograms->setObject(program, kKeys[type]);
        // Gives up the creation reference; the dictionary's own reference keeps the program alive
        // from here on.
        program->release();
    }
}

// Compiles the source pair for the type, names its attributes, then links. GL applies attribute
// bindings at link time, so the addAttribute() calls must come before link(), and uniform
// locations exist only afterwards.
void GxShaderCache::loadDefaultShader(GxGLProgram* p, int type) {
    switch (type) {
        case kGxShaderType_PositionTextureColor:
            p->initWithVertexShaderByteArray(gxPositionTextureColor_vert,
                                             gxPositionTextureColor_frag);
            p->addAttribute(kGxAttributeNamePosition, kGxVertexAttrib_Position);
            p->addAttribute(kGxAttributeNameColor, kGxVertexAttrib_Color);
            p->addAttribute(kGxAttributeNameTexCoord, kGxVertexAttrib_TexCoords);
            break;
        case kGxShaderType_PositionTextureColorAlphaTest:
            // Shares the vertex shader of the previous case; only the fragment stage adds the
            // alpha test.
            p->initWithVertexShaderByteArray(gxPositionTextureColor_vert,
                                             gxPositionTextureColorAlphaTest_frag);
            p->addAttribute(kGxAttributeNamePosition, kGxVertexAttrib_Position);
            p->addAttribute(kGxAttributeNameColor, kGxVertexAttrib_Color);
            p->addAttribute(kGxAttributeNameTexCoord, kGxVertexAttrib_TexCoords);
            break;
        case kGxShaderType_PositionColor:
            p->initWithVertexShaderByteArray(gxPositionColor_vert, gxPositionColor_frag);
            p->addAttribute(kGxAttributeNamePosition, kGxVertexAttrib_Position);
            p->addAttribute(kGxAttributeNameColor, kGxVertexAttrib_Color);
            break;
        case kGxShaderType_PositionTexture:
            p->initWithVertexShaderByteArray(gxPositionTexture_vert, gxPositionTexture_frag);
            p->addAttribute(kGxAttributeNamePosition, kGxVertexAttrib_Position);
            p->addAttribute(kGxAttributeNameTexCoord, kGxVertexAttrib_TexCoords);
            break;
        case kGxShaderType_PositionTexture_uColor:
            p->initWithVertexShaderByteArray(gxPositionTexture_uColor_vert,
                                             gxPositionTexture_uColor_frag);
            p->addAttribute(kGxAttributeNamePosition, kGxVertexAttrib_Position);
            p->addAttribute(kGxAttributeNameTexCoord, kGxVertexAttrib_TexCoords);
            break;
        case kGxShaderType_PositionTextureA8Color:
            p->initWithVertexShaderByteArray(gxPositionTextureA8Color_vert,
                                             gxPositionTextureA8Color_frag);
            p->addAttribute(kGxAttributeNamePosition, kGxVertexAttrib_Position);
            p->addAttribute(kGxAttributeNameColor, kGxVertexAttrib_Color);
            p->addAttribute(kGxAttributeNameTexCoord, kGxVertexAttrib_TexCoords);
            break;
        // Colour comes from a uniform here, so position is the only attribute to bind.
        case kGxShaderType_Position_uColor:
            p->initWithVertexShaderByteArray(gxPosition_uColor_vert, gxPosition_uColor_frag);
            p->addAttribute("a_position", kGxVertexAttrib_Position);
            break;
        case kGxShaderType_PositionLengthTexureColor:
            p->initWithVertexShaderByteArray(gxPositionColorLengthTexture_vert,
                                             gxPositionColorLengthTexture_frag);
            p->addAttribute(kGxAttributeNamePosition, kGxVertexAttrib_Position);
            // This vertex shader spells the attribute a_texcoord, while the others declare
            // a_texCoord. GLSL names are case-sensitive, so the name is given literally.
            p->addAttribute("a_texcoord", kGxVertexAttrib_TexCoords);
            p->addAttribute(kGxAttributeNameColor, kGxVertexAttrib_Color);
            break;
        default:
            // An unknown type leaves the program without shaders and skips the link.
            return;
    }
    p->link();
    p->updateUniforms();
}

GxGLProgram* GxShaderCache::programForKey(const char* key) {
    // A null key is looked up as an empty string, since std::string cannot be built from null. The
    // cast holds because loadDefaultShaders() stores nothing but GxGLProgram objects.
    return static_cast<GxGLProgram*>(m_pPrograms->objectForKey(std::string(key ? key : "")));
}

}  // namespace gx
