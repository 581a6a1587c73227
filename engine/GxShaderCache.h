/*
 * Declares the cache together with the two parallel ways of naming a program: string keys for
 * lookup and enum values for building. Callers use the keys with programForKey(), while the enum
 * drives the loading loop.
 */
#pragma once
// The shared dictionary of the eight built-in programs, compiled on first use
// and purged when the director ends.

#include "engine/GxObject.h"

namespace gx {

class GxDictionary;
class GxGLProgram;

constexpr const char* kGxShader_PositionTextureColor = "ShaderPositionTextureColor";
constexpr const char* kGxShader_PositionTextureColorAlphaTest =
    "ShaderPositionTextureColorAlphaTest";
constexpr const char* kGxShader_PositionColor = "ShaderPositionColor";
constexpr const char* kGxShader_PositionTexture = "ShaderPositionTexture";
constexpr const char* kGxShader_PositionTexture_uColor = "ShaderPositionTexture_uColor";
constexpr const char* kGxShader_PositionTextureA8Color = "ShaderPositionTextureA8Color";
constexpr const char* kGxShader_Position_uColor = "ShaderPosition_uColor";
constexpr const char* kGxShader_PositionLengthTexureColor = "ShaderPositionLengthTextureColor";

// Values run from 0 to 7, so kGxShaderType_MAX is 8 and sizes both the key table and the loop. A
// new type goes before it and needs a key at the same position and a case in loadDefaultShader().
enum {
    kGxShaderType_PositionTextureColor,
    kGxShaderType_PositionTextureColorAlphaTest,
    kGxShaderType_PositionColor,
    kGxShaderType_PositionTexture,
    kGxShaderType_PositionTexture_uColor,
    kGxShaderType_PositionTextureA8Color,
    kGxShaderType_Position_uColor,
    kGxShaderType_PositionLengthTexureColor,
    kGxShaderType_MAX,
};

class GxShaderCache : public GxObject {
  public:
    static GxShaderCache* sharedShaderCache();
    static void purgeSharedShaderCache();
    // Without creating it (tests, the director's purge).
    static bool hasSharedShaderCache();

    GxShaderCache() = default;
    ~GxShaderCache() override;

    // Must run before programForKey(), which uses the dictionary created here.
    bool init();
    void loadDefaultShaders();
    void loadDefaultShader(GxGLProgram* program, int type);
    GxGLProgram* programForKey(const char* key);

  private:
    // Owned: created by init() and released by the destructor.
    GxDictionary* m_pPrograms = nullptr;
};

}  // namespace gx
