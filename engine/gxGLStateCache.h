#pragma once
// The GL state cache: drawing code binds programs, textures and vertex array
// objects, sets the blend function and switches vertex attributes through
// these functions, so GL hears only of real changes. The cache describes the
// current context: when another one became current it starts afresh.

#include <GLES2/gl2.h>

#include <cstdint>

namespace gx {

// Attribute indices shared by every program and every drawing node.
enum {
    kGxVertexAttrib_Position = 0,
    kGxVertexAttrib_Color = 1,
    kGxVertexAttrib_TexCoords = 2,
    kGxVertexAttrib_MAX = 3,
};

// Bits of the attribute flag word.
enum {
    kGxVertexAttribFlag_None = 0,
    kGxVertexAttribFlag_Position = 1 << 0,
    kGxVertexAttribFlag_Color = 1 << 1,
    kGxVertexAttribFlag_TexCoords = 1 << 2,
    kGxVertexAttribFlag_PosColorTex =
        kGxVertexAttribFlag_Position | kGxVertexAttribFlag_Color | kGxVertexAttribFlag_TexCoords,
};

// Server-state flags of gxGLEnable (nothing is tracked for them).
enum gxGLServerState {
    GX_GL_ALL = 0,
};

constexpr int kGxMaxActiveTexture = 16;

// Back to the unseen state (and the matrix stacks freed): the next request of
// any state reaches GL. The director calls it when it ends.
void gxGLInvalidateStateCache();
void gxGLDeleteProgram(GLuint program);
void gxGLUseProgram(GLuint program);
// (GL_ONE, GL_ZERO) turns blending off; any other pair turns it on.
void gxGLBlendFunc(GLenum sfactor, GLenum dfactor);
void gxGLBindTexture2D(GLuint textureId);
void gxGLBindTexture2DN(GLuint textureUnit, GLuint textureId);
// Forgets the texture when unit 0 has it cached, then deletes it in the
// current context.
void gxGLDeleteTexture(GLuint textureId);
// Deletes a texture made in a context of `shareGroup` (0: the current one)
// there, whichever context is current; nothing when that group is gone.
void gxGLDeleteTexture(GLuint textureId, std::uint64_t shareGroup);
void gxGLBindVAO(GLuint vaoId);
void gxGLEnable(gxGLServerState flags);
// Unbinds any vertex array object, then switches attributes 0..2 to `flags`.
void gxGLEnableVertexAttribs(unsigned int flags);
void gxSetProjectionMatrixDirty();

}  // namespace gx
