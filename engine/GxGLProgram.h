#pragma once
// One compiled and linked GL program with the locations of the engine's
// built-in uniforms and a cache of the values last sent to each uniform.

#include <GLES2/gl2.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/GxObject.h"

namespace gx {

enum {
    kGxUniformPMatrix,
    kGxUniformMVMatrix,
    kGxUniformMVPMatrix,
    kGxUniformTime,
    kGxUniformSinTime,
    kGxUniformCosTime,
    kGxUniformRandom01,
    kGxUniformSampler,
    kGxUniform_MAX,
};

constexpr const char* kGxUniformPMatrix_s = "GX_PMatrix";
constexpr const char* kGxUniformMVMatrix_s = "GX_MVMatrix";
constexpr const char* kGxUniformMVPMatrix_s = "GX_MVPMatrix";
constexpr const char* kGxUniformTime_s = "GX_Time";
constexpr const char* kGxUniformSinTime_s = "GX_SinTime";
constexpr const char* kGxUniformCosTime_s = "GX_CosTime";
constexpr const char* kGxUniformRandom01_s = "GX_Random01";
constexpr const char* kGxUniformSampler_s = "GX_Texture0";
constexpr const char* kGxUniformAlphaTestValue = "GX_alpha_value";

constexpr const char* kGxAttributeNameColor = "a_color";
constexpr const char* kGxAttributeNamePosition = "a_position";
constexpr const char* kGxAttributeNameTexCoord = "a_texCoord";

class GxGLProgram : public GxObject {
  public:
    GxGLProgram();
    ~GxGLProgram() override;

    // Either source may be null. Always true: a built-in source that fails to
    // compile ends the process.
    bool initWithVertexShaderByteArray(const GLchar* vShaderByteArray,
                                       const GLchar* fShaderByteArray);
    void addAttribute(const char* attributeName, GLuint index);
    bool link();
    void updateUniforms();
    void use();

    // False when the location is negative or the bytes equal those last sent.
    bool updateUniformLocation(GLint location, const GLvoid* data, unsigned int bytes);
    void setUniformLocationWith1i(GLint location, GLint i1);
    void setUniformLocationWith1f(GLint location, GLfloat f1);
    void setUniformLocationWith4f(GLint location, GLfloat f1, GLfloat f2, GLfloat f3, GLfloat f4);
    void setUniformLocationWithMatrix4fv(GLint location, const GLfloat* matrixArray,
                                         unsigned int numberOfMatrices);
    void setUniformsForBuiltins();

    GLuint getProgram() const { return m_uProgram; }
    GLint getUniformLocation(int builtin) const { return m_uUniforms[builtin]; }
    bool usesTime() const { return m_bUsesTime; }

  private:
    bool compileShader(GLuint* shader, GLenum type, const GLchar* source);

    GLuint m_uProgram = 0;
    GLuint m_uVertShader = 0;
    GLuint m_uFragShader = 0;
    GLint m_uUniforms[kGxUniform_MAX] = {};
    std::unordered_map<GLint, std::vector<std::uint8_t>> m_hashForUniforms;
    bool m_bUsesTime = false;
};

}  // namespace gx
