/*
 * Builds a GL program from two shader sources and sets its uniforms, leaving out uploads whose
 * bytes have not changed. The order is initWithVertexShaderByteArray, addAttribute, link,
 * updateUniforms, and then use before the setters, because glUniform calls act on the program in
 * use. The setters all ask updateUniformLocation, which remembers the last bytes for each
 * location. setUniformsForBuiltins feeds the matrices, time and random values through them.
 */
#include "engine/GxGLProgram.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/GxDirector.h"
#include "engine/gxGLStateCache.h"
#include "engine/math/GLMatrix.h"
#include "platform/foundation/Log.h"
#include "platform/gl/GLDispatch.h"

namespace gl = plat::gl;

namespace gx {

namespace {

constexpr const char* kVertexPrecision = "precision highp float;\n";
// GLSL ES has no default float precision in fragment shaders, so plain float declarations there
// would not compile without this line.
constexpr const char* kFragmentPrecision = "precision mediump float;\n";
// Goes into both shaders. A uniform the linked program does not use gets location -1, which the
// setters ignore.
constexpr const char* kUniformBlock =
    "uniform mat4 GX_PMatrix;\n"
    "uniform mat4 GX_MVMatrix;\n"
    "uniform mat4 GX_MVPMatrix;\n"
    "uniform vec4 GX_Time;\n"
    "uniform vec4 GX_SinTime;\n"
    "uniform vec4 GX_CosTime;\n"
    "uniform vec4 GX_Random01;\n"
    "//GX INCLUDES END\n\n";

}  // namespace

GxGLProgram::GxGLProgram() = default;

GxGLProgram::~GxGLProgram() {
    if (m_uProgram) gxGLDeleteProgram(m_uProgram);
    m_hashForUniforms.clear();
}

bool GxGLProgram::initWithVertexShaderByteArray(const GLchar* vShaderByteArray,
                                                const GLchar* fShaderByteArray) {
    m_uProgram = gl::CreateProgram();
    m_uVertShader = 0;
    m_uFragShader = 0;
    // A null source leaves the shader name at 0, and the attach and delete steps then pass over
    // it.
    if (vShaderByteArray) compileShader(&m_uVertShader, GL_VERTEX_SHADER, vShaderByteArray);
    if (fShaderByteArray) compileShader(&m_uFragShader, GL_FRAGMENT_SHADER, fShaderByteArray);
    if (m_uVertShader) gl::AttachShader(m_uProgram, m_uVertShader);
    if (m_uFragShader) gl::AttachShader(m_uProgram, m_uFragShader);
    // Remembered values belong to the former program; kept, they would suppress the first uploads
    // to the new one.
    m_hashForUniforms.clear();
    return true;
}

bool GxGLProgram::compileShader(GLuint* shader, GLenum type, const GLchar* source) {
    if (!source) return false;
    const GLchar* sources[] = {type == GL_VERTEX_SHADER ? kVertexPrecision : kFragmentPrecision,
                               kUniformBlock, source};
    *shader = gl::CreateShader(type);
    // The null length array means each string ends at its terminator. GL joins them in order,
    // which puts the precision line ahead of the first uniform.
    gl::ShaderSource(*shader, 3, sources, nullptr);
    gl::CompileShader(*shader);
    GLint status = 0;
    gl::GetShaderiv(*shader, GL_COMPILE_STATUS, &status);
    if (!status) {
        // Only built-in sources are compiled: a failure is a defect of this
        // program, so it stops here with the source and the compiler's words.
        GLint length = 0;
        gl::GetShaderiv(*shader, GL_SHADER_SOURCE_LENGTH, &length);
        // The reported length includes the terminator; at least one byte is kept so that the text
        // is printable even when GL reports 0.
        std::string text(length > 0 ? static_cast<std::size_t>(length) : 1, '\0');
        gl::GetShaderSource(*shader, static_cast<GLsizei>(text.size()), nullptr, text.data());
        GLint logLength = 0;
        gl::GetShaderiv(*shader, GL_INFO_LOG_LENGTH, &logLength);
        std::string log(logLength > 0 ? static_cast<std::size_t>(logLength) : 1, '\0');
        gl::GetShaderInfoLog(*shader, static_cast<GLsizei>(log.size()), nullptr, log.data());
        plat::Logf(plat::LogLevel::Error, "engine", "shader does not compile: %s\n%s", log.c_str(),
                   text.c_str());
        std::abort();
    }
    return status == GL_TRUE;
}

// GL applies a binding at the next link, so this must run after the program is created and before
// link.
void GxGLProgram::addAttribute(const char* attributeName, GLuint index) {
    gl::BindAttribLocation(m_uProgram, index, attributeName);
}

bool GxGLProgram::link() {
    gl::LinkProgram(m_uProgram);
    // GL only marks an attached shader for deletion and frees it once it is detached or the
    // program goes. Clearing the names keeps a second call from deleting them again.
    if (m_uVertShader) gl::DeleteShader(m_uVertShader);
    if (m_uFragShader) gl::DeleteShader(m_uFragShader);
    m_uVertShader = 0;
    m_uFragShader = 0;
    return true;
}

// Needs a linked program, since locations are assigned by linking.
void GxGLProgram::updateUniforms() {
    m_uUniforms[kGxUniformPMatrix] = gl::GetUniformLocation(m_uProgram, kGxUniformPMatrix_s);
    m_uUniforms[kGxUniformMVMatrix] = gl::GetUniformLocation(m_uProgram, kGxUniformMVMatrix_s);
    m_uUniforms[kGxUniformMVPMatrix] = gl::GetUniformLocation(m_uProgram, kGxUniformMVPMatrix_s);
    m_uUniforms[kGxUniformTime] = gl::GetUniformLocation(m_uProgram, kGxUniformTime_s);
    m_uUniforms[kGxUniformSinTime] = gl::GetUniformLocation(m_uProgram, kGxUniformSinTime_s);
    m_uUniforms[kGxUniformCosTime] = gl::GetUniformLocation(m_uProgram, kGxUniformCosTime_s);
    // Remembered so that setUniformsForBuiltins can skip the director and the trigonometry for
    // programs without time uniforms.
    m_bUsesTime = m_uUniforms[kGxUniformTime] != -1 || m_uUniforms[kGxUniformSinTime] != -1 ||
                  m_uUniforms[kGxUniformCosTime] != -1;
    m_uUniforms[kGxUniformRandom01] = gl::GetUniformLocation(m_uProgram, kGxUniformRandom01_s);
    m_uUniforms[kGxUniformSampler] = gl::GetUniformLocation(m_uProgram, kGxUniformSampler_s);
    // The sampler upload below goes to the current program, so this one must be made current
    // first. The value 0 is texture unit 0.
    use();
    setUniformLocationWith1i(m_uUniforms[kGxUniformSampler], 0);
}

void GxGLProgram::use() {
    gxGLUseProgram(m_uProgram);
}

// Returns true when the caller must upload. The first value at a location gives true, the same
// bytes again give false, and a different value or size gives true. The new bytes are stored
// before the GL call, so a caller that ignores a true result would leave the record ahead of GL.
bool GxGLProgram::updateUniformLocation(GLint location, const GLvoid* data, unsigned int bytes) {
    if (location < 0) return false;
    auto it = m_hashForUniforms.find(location);
    const auto* p = static_cast<const std::uint8_t*>(data);
    if (it == m_hashForUniforms.end()) {
        m_hashForUniforms.emplace(location, std::vector<std::uint8_t>(p, p + bytes));
        return true;
    }
    std::vector<std::uint8_t>& stored = it->second;
    // Bytes are compared, not numbers: 0.0 and -0.0 count as different and are uploaded.
    if (stored.size() == bytes && std::memcmp(stored.data(), p, bytes) == 0) return false;
    stored.assign(p, p + bytes);
    return true;
}

void GxGLProgram::setUniformLocationWith1i(GLint location, GLint i1) {
    if (updateUniformLocation(location, &i1, sizeof i1)) gl::Uniform1i(location, i1);
}

void GxGLProgram::setUniformLocationWith1f(GLint location, GLfloat f1) {
    if (updateUniformLocation(location, &f1, sizeof f1)) gl::Uniform1f(location, f1);
}

void GxGLProgram::setUniformLocationWith4f(GLint location, GLfloat f1, GLfloat f2, GLfloat f3,
                                           GLfloat f4) {
    const GLfloat v[4] = {f1, f2, f3, f4};
    if (updateUniformLocation(location, v, sizeof v)) gl::Uniform4f(location, f1, f2, f3, f4);
}

void GxGLProgram::setUniformLocationWithMatrix4fv(GLint location, const GLfloat* matrixArray,
                                                  unsigned int numberOfMatrices) {
    // Each matrix is 16 floats, so one takes 64 bytes and the array must hold numberOfMatrices
    // times that.
    if (updateUniformLocation(location, matrixArray, sizeof(float) * 16 * numberOfMatrices)) {
        gl::UniformMatrix4fv(location, static_cast<GLsizei>(numberOfMatrices), GL_FALSE,
                             matrixArray);
    }
}

void GxGLProgram::setUniformsForBuiltins() {
    mxMat4 matrixP;
    mxMat4 matrixMV;
    mxMat4 matrixMVP;
    mxGLGetMatrix(MX_GL_PROJECTION, &matrixP);
    mxGLGetMatrix(MX_GL_MODELVIEW, &matrixMV);
    // Projection times model-view, in that order, so a vertex passes through model-view first.
    mxMat4Multiply(&matrixMVP, &matrixP, &matrixMV);
    setUniformLocationWithMatrix4fv(m_uUniforms[kGxUniformPMatrix], matrixP.mat, 1);
    setUniformLocationWithMatrix4fv(m_uUniforms[kGxUniformMVMatrix], matrixMV.mat, 1);
    setUniformLocationWithMatrix4fv(m_uUniforms[kGxUniformMVPMatrix], matrixMVP.mat, 1);
    if (m_bUsesTime) {
        GxDirector* director = GxDirector::sharedDirector();
        // Time follows counted frames, not a clock: 120 frames at an interval of 1/60 make 2
        // seconds, and GX_Time becomes (0.2, 2, 4, 8). The product is formed in double and
        // narrowed only at the end.
        const float time = static_cast<float>(static_cast<double>(director->getTotalFrames()) *
                                              director->getAnimationInterval());
        setUniformLocationWith4f(m_uUniforms[kGxUniformTime], time / 10.0f, time, time * 2,
                                 time * 4);
        setUniformLocationWith4f(m_uUniforms[kGxUniformSinTime], time / 8.0f, time / 4.0f,
                                 time / 2.0f, std::sin(time));
        setUniformLocationWith4f(m_uUniforms[kGxUniformCosTime], time / 8.0f, time / 4.0f,
                                 time / 2.0f, std::cos(time));
    }
    // Programs without this uniform draw no numbers, so they do not advance the shared rand
    // sequence.
    if (m_uUniforms[kGxUniformRandom01] != -1) {
        // Scales by 2 to the power -31, which takes a 31-bit rand result to the range 0 to 1; the
        // largest values round up to exactly 1 as floats.
        const float x = static_cast<float>(std::rand()) * 0x1p-31f;
        const float y = static_cast<float>(std::rand()) * 0x1p-31f;
        const float z = static_cast<float>(std::rand()) * 0x1p-31f;
        const float w = static_cast<float>(std::rand()) * 0x1p-31f;
        setUniformLocationWith4f(m_uUniforms[kGxUniformRandom01], x, y, z, w);
    }
}

}  // namespace gx
