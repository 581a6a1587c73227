/*
 * Remembers the last program, blend pair, textures, vertex array and attribute switches sent to
 * GL, and drops requests that would change nothing. The state functions go through Fresh first,
 * directly or by way of another one, so that a comparison is made against the context that is
 * current now. A value is recorded next to the GL call that sets it, which means GL calls made
 * around this cache leave it out of step.
 */
#include "engine/gxGLStateCache.h"

#include "engine/math/GLMatrix.h"
#include "platform/gl/GLContext.h"
#include "platform/gl/GLDispatch.h"

namespace gl = plat::gl;

namespace gx {

namespace {

// -1 marks state the cache has not seen yet.
long s_currentProgram = -1;
long s_blendSrc = -1;
long s_blendDst = -1;
long s_currentBoundTexture[kGxMaxActiveTexture] = {-1, -1, -1, -1, -1, -1, -1, -1,
                                                   -1, -1, -1, -1, -1, -1, -1, -1};
// Zero and false are what a new GL context starts with, so these four need no unseen marker.
GLuint s_VAO = 0;
bool s_vertexAttribPosition = false;
bool s_vertexAttribColor = false;
bool s_vertexAttribTexCoords = false;
// The context the values above describe.
std::uint64_t s_context = 0;

void ForgetGLState() {
    s_vertexAttribPosition = false;
    s_vertexAttribColor = false;
    s_vertexAttribTexCoords = false;
    s_currentProgram = -1;
    for (long& t : s_currentBoundTexture) t = -1;
    s_blendSrc = -1;
    s_blendDst = -1;
    s_VAO = 0;
}

// GL state is per context: after another context became current, nothing
// cached about the previous one holds.
void Fresh() {
    // Contexts are told apart by serial number; 0 stands for no current context.
    const plat::gl::GLContext* current = plat::gl::GLContext::Current();
    const std::uint64_t serial = current ? current->serial() : 0;
    if (serial == s_context) return;
    ForgetGLState();
    s_context = serial;
}

void SetAttrib(bool& cached, bool wanted, GLuint index) {
    if (cached == wanted) return;
    if (wanted) {
        gl::EnableVertexAttribArray(index);
    } else {
        gl::DisableVertexAttribArray(index);
    }
    cached = wanted;
}

}  // namespace

void gxGLInvalidateStateCache() {
    // Frees the matrix stacks as well; the next matrix call builds them again.
    mxGLFreeAll();
    ForgetGLState();
}

void gxGLDeleteProgram(GLuint program) {
    Fresh();
    // GL may hand the same name out again, and a new program under it must not be taken for the
    // bound one.
    if (static_cast<long>(program) == s_currentProgram) s_currentProgram = -1;
    gl::DeleteProgram(program);
}

void gxGLUseProgram(GLuint program) {
    Fresh();
    if (static_cast<long>(program) == s_currentProgram) return;
    s_currentProgram = program;
    gl::UseProgram(program);
}

void gxGLBlendFunc(GLenum sfactor, GLenum dfactor) {
    Fresh();
    if (static_cast<long>(sfactor) == s_blendSrc && static_cast<long>(dfactor) == s_blendDst)
        return;
    s_blendSrc = sfactor;
    s_blendDst = dfactor;
    // Source times one plus destination times zero is a plain overwrite, so blending can be off.
    if (sfactor == GL_ONE && dfactor == GL_ZERO) {
        gl::Disable(GL_BLEND);
    } else {
        gl::Enable(GL_BLEND);
        gl::BlendFunc(sfactor, dfactor);
    }
}

void gxGLBindTexture2D(GLuint textureId) {
    gxGLBindTexture2DN(0, textureId);
}

void gxGLBindTexture2DN(GLuint textureUnit, GLuint textureId) {
    if (textureUnit >= kGxMaxActiveTexture) return;
    Fresh();
    // A hit returns before ActiveTexture, so GL's active unit is that of the last real bind, not
    // of the last request.
    if (s_currentBoundTexture[textureUnit] == static_cast<long>(textureId)) return;
    s_currentBoundTexture[textureUnit] = textureId;
    gl::ActiveTexture(GL_TEXTURE0 + textureUnit);
    gl::BindTexture(GL_TEXTURE_2D, textureId);
}

void gxGLDeleteTexture(GLuint textureId) {
    Fresh();
    if (s_currentBoundTexture[0] == static_cast<long>(textureId)) s_currentBoundTexture[0] = -1;
    gl::DeleteTextures(1, &textureId);
}

void gxGLDeleteTexture(GLuint textureId, std::uint64_t shareGroup) {
    if (textureId == 0) return;
    if (shareGroup == 0 || shareGroup == plat::gl::GLContext::CurrentShareGroup()) {
        gxGLDeleteTexture(textureId);
        return;
    }
    // Another context's name: deleting it here would take whatever texture
    // of ours has the same name. A group that is gone took its names along.
    plat::gl::GLContext::WithShareGroupCurrent(shareGroup,
                                               [&] { gl::DeleteTextures(1, &textureId); });
}

void gxGLBindVAO(GLuint vaoId) {
    Fresh();
    if (s_VAO == vaoId) return;
    s_VAO = vaoId;
    gl::BindVertexArrayOES(vaoId);
}

void gxGLEnable(gxGLServerState) {}

void gxGLEnableVertexAttribs(unsigned int flags) {
    // Attribute switches belong to the bound vertex array object, and the three cached flags
    // describe object 0, so it has to be bound before they are compared. With flags 3, position
    // and colour end up on and texture coordinates off.
    gxGLBindVAO(0);  // also forgets another context's state
    SetAttrib(s_vertexAttribPosition, (flags & kGxVertexAttribFlag_Position) != 0,
              kGxVertexAttrib_Position);
    SetAttrib(s_vertexAttribColor, (flags & kGxVertexAttribFlag_Color) != 0, kGxVertexAttrib_Color);
    SetAttrib(s_vertexAttribTexCoords, (flags & kGxVertexAttribFlag_TexCoords) != 0,
              kGxVertexAttrib_TexCoords);
}

void gxSetProjectionMatrixDirty() {}

}  // namespace gx
