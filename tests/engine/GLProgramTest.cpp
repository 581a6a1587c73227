/*
 * Checks the built-in shader programs and the two layers that hold back needless GL calls: the
 * uniform values each program remembers, and the engine's state cache for blending, textures,
 * programs and vertex attributes. GLTest supplies a 64 by 64 software surface and drops the
 * engine's caches after each case. A call recorder counts what really reaches GL, so a repeated
 * call shows up as an unchanged count. The last case draws a square and reads its pixels back.
 */
#include <gtest/gtest.h>

#include "engine/GxGLProgram.h"
#include "engine/GxShaderCache.h"
#include "engine/gxGLStateCache.h"
#include "tests/engine/GLTestSupport.h"

namespace gl = plat::gl;
using namespace gx;

namespace {

class GLProgram : public gxtest::GLTest {};

struct Expected {
    const char* key;
    // Names with the location each must have. Drawing code sets vertex pointers by fixed index, so
    // position must sit at 0, colour at 1 and texture coordinates at 2 in each program that uses
    // them. Names match by exact spelling: one program has a_texcoord with a small c.
    std::vector<std::pair<const char*, GLint>> attributes;
};

}  // namespace

TEST_F(GLProgram, AllBuiltInProgramsCompileAndLink) {
    const Expected programs[] = {
        {kGxShader_PositionTextureColor, {{"a_position", 0}, {"a_color", 1}, {"a_texCoord", 2}}},
        {kGxShader_PositionTextureColorAlphaTest,
         {{"a_position", 0}, {"a_color", 1}, {"a_texCoord", 2}}},
        {kGxShader_PositionColor, {{"a_position", 0}, {"a_color", 1}}},
        {kGxShader_PositionTexture, {{"a_position", 0}, {"a_texCoord", 2}}},
        {kGxShader_PositionTexture_uColor, {{"a_position", 0}, {"a_texCoord", 2}}},
        {kGxShader_PositionTextureA8Color, {{"a_position", 0}, {"a_color", 1}, {"a_texCoord", 2}}},
        {kGxShader_Position_uColor, {{"a_position", 0}}},
        {kGxShader_PositionLengthTexureColor,
         {{"a_position", 0}, {"a_texcoord", 2}, {"a_color", 1}}},
    };
    GxShaderCache* cache = GxShaderCache::sharedShaderCache();
    for (const Expected& e : programs) {
        SCOPED_TRACE(e.key);
        GxGLProgram* p = cache->programForKey(e.key);
        ASSERT_NE(p, nullptr);
        // GL uses 0 for "no program"; querying its link status would only raise an error.
        ASSERT_NE(p->getProgram(), 0u);
        GLint linked = 0;
        glGetProgramiv(p->getProgram(), GL_LINK_STATUS, &linked);
        EXPECT_EQ(linked, GL_TRUE);
        for (const auto& [name, index] : e.attributes) {
            // GL answers -1 for an attribute the linked program doesn't use, so this also shows
            // that the attribute is active.
            EXPECT_EQ(glGetAttribLocation(p->getProgram(), name), index) << name;
        }
        EXPECT_FALSE(p->usesTime()) << "no built-in program reads the time uniforms";
        EXPECT_EQ(p->retainCount(), 1u) << "the dictionary is the only owner";
    }
    EXPECT_EQ(cache->programForKey("NoSuchProgram"), nullptr);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GLProgram, PurgeDeletesThePrograms) {
    // The GL name is copied out because the purge destroys the program object that holds it.
    GLuint name =
        GxShaderCache::sharedShaderCache()->programForKey(kGxShader_PositionColor)->getProgram();
    ASSERT_TRUE(glIsProgram(name));
    GxShaderCache::purgeSharedShaderCache();
    EXPECT_FALSE(GxShaderCache::hasSharedShaderCache());
    EXPECT_FALSE(glIsProgram(name));
    EXPECT_NE(GxShaderCache::sharedShaderCache()->programForKey(kGxShader_PositionColor), nullptr)
        << "built again on the next use";
}

TEST_F(GLProgram, TypeOutsideTheTableStaysUncompiled) {
    auto* p = new GxGLProgram();
    // With a type beyond the table nothing is compiled, and the object keeps GL name 0. The cache
    // does not take the program over, so the case releases it.
    GxShaderCache::sharedShaderCache()->loadDefaultShader(p, 8);
    EXPECT_EQ(p->getProgram(), 0u);
    p->release();
}

TEST_F(GLProgram, UniformValueCacheSendsOnlyChanges) {
    GxGLProgram* p = GxShaderCache::sharedShaderCache()->programForKey(kGxShader_Position_uColor);
    p->use();
    const GLint color = glGetUniformLocation(p->getProgram(), "u_color");
    // A location of -1 would suppress the sends below and make the counts fail for the wrong
    // reason.
    ASSERT_GE(color, 0);
    gl::ScopedCallRecorder rec;
    p->setUniformLocationWith4f(color, 1, 0.5f, 0.25f, 1);
    p->setUniformLocationWith4f(color, 1, 0.5f, 0.25f, 1);
    EXPECT_EQ(rec.Count("Uniform4f"), 1u);
    // Only the last component differs, which is enough for the whole vector to be sent again.
    p->setUniformLocationWith4f(color, 1, 0.5f, 0.25f, 0.5f);
    EXPECT_EQ(rec.Count("Uniform4f"), 2u);
    p->setUniformLocationWith4f(-1, 1, 1, 1, 1);
    EXPECT_EQ(rec.Count("Uniform4f"), 2u) << "a missing uniform never reaches GL";
    // The result tells whether a value has to be sent; for location -1 it is false whatever the
    // bytes are.
    EXPECT_FALSE(p->updateUniformLocation(-1, &color, sizeof color));

    // Built-in programs read only the combined matrix: the first draw sends
    // it, an unchanged second draw nothing, a moved node again.
    EXPECT_EQ(p->getUniformLocation(kGxUniformPMatrix), -1);
    EXPECT_EQ(p->getUniformLocation(kGxUniformMVMatrix), -1);
    setPixelProjection();
    rec.Clear();
    p->setUniformsForBuiltins();
    EXPECT_EQ(rec.Count("UniformMatrix4fv"), 1u) << rec.Dump();
    rec.Clear();
    p->setUniformsForBuiltins();
    EXPECT_EQ(rec.Count("UniformMatrix4fv"), 0u) << rec.Dump();
    // Moves the model-view matrix, and with it the combined one that the program caches.
    mxGLTranslatef(1, 0, 0);
    p->setUniformsForBuiltins();
    EXPECT_EQ(rec.Count("UniformMatrix4fv"), 1u) << rec.Dump();
}

TEST_F(GLProgram, StateCacheIssuesOnlyRealChanges) {
    gl::ScopedCallRecorder rec;

    gxGLBlendFunc(GL_ONE, GL_ZERO);
    gxGLBlendFunc(GL_ONE, GL_ZERO);
    // ONE and ZERO let the source simply replace the destination, so the cache switches blending
    // off and sets no function: one GL call in all.
    EXPECT_EQ(rec.Count("Disable", {GL_BLEND}), 1u);
    EXPECT_EQ(rec.calls().size(), 1u) << rec.Dump();
    gxGLBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_EQ(rec.Count("Enable", {GL_BLEND}), 1u);
    EXPECT_EQ(rec.Count("BlendFunc", {GL_ONE, GL_ONE_MINUS_SRC_ALPHA}), 1u);

    GLuint tex[2];
    glGenTextures(2, tex);
    rec.Clear();
    gxGLBindTexture2D(tex[0]);
    gxGLBindTexture2D(tex[0]);
    EXPECT_EQ(rec.Count("BindTexture"), 1u);
    // The bind also selects texture unit 0, and that too happens just once for the repeated call.
    EXPECT_EQ(rec.Count("ActiveTexture", {GL_TEXTURE0}), 1u);
    // Needed whenever GL state may have changed without the cache: it forgets what it believes is
    // bound, so the next call goes through.
    gxGLInvalidateStateCache();
    gxGLBindTexture2D(tex[0]);
    EXPECT_EQ(rec.Count("BindTexture"), 2u) << "after invalidation the same bind reaches GL again";

    // Deleting a texture cached on unit 1 only leaves unit 1's entry alone.
    gxGLBindTexture2DN(1, tex[1]);
    rec.Clear();
    gxGLDeleteTexture(tex[1]);
    gxGLBindTexture2DN(1, tex[1]);
    EXPECT_EQ(rec.Count("BindTexture"), 0u);
    // Unit 0's texture is forgotten when deleted.
    gxGLDeleteTexture(tex[0]);
    // GL may give a deleted name to a new texture, and a stale entry would then swallow that
    // texture's first bind.
    gxGLBindTexture2D(tex[0]);
    EXPECT_EQ(rec.Count("BindTexture"), 1u);

    rec.Clear();
    // The cache compares bare numbers, so a made-up name will do; the recorder counts the call
    // even though GL rejects it.
    gxGLUseProgram(7);
    gxGLUseProgram(7);
    EXPECT_EQ(rec.Count("UseProgram"), 1u);
    gxGLDeleteProgram(7);
    // Deleting clears the remembered program, so the same number is sent again and the count goes
    // to 2.
    gxGLUseProgram(7);
    EXPECT_EQ(rec.Count("UseProgram"), 2u);
    gxGLUseProgram(0);
    glGetError();  // program 7 never existed

    rec.Clear();
    gxGLEnableVertexAttribs(kGxVertexAttribFlag_PosColorTex);
    EXPECT_EQ(rec.Count("EnableVertexAttribArray"), 3u);
    // Position and texture coordinates stay on; only colour, index 1, is dropped, so a single
    // array is switched.
    gxGLEnableVertexAttribs(kGxVertexAttribFlag_Position | kGxVertexAttribFlag_TexCoords);
    EXPECT_EQ(rec.Count("DisableVertexAttribArray", {1}), 1u);
    EXPECT_EQ(rec.Count("BindVertexArrayOES"), 0u) << "no vertex array object was bound";
    gxGLBindVAO(3);
    gxGLBindVAO(3);
    EXPECT_EQ(rec.Count("BindVertexArrayOES", {3}), 1u);
    rec.Clear();
    // The wanted arrays are already on, so unbinding the vertex array object is the only call
    // left.
    gxGLEnableVertexAttribs(kGxVertexAttribFlag_Position | kGxVertexAttribFlag_TexCoords);
    EXPECT_EQ(rec.Count("BindVertexArrayOES", {0}), 1u)
        << "a bound vertex array object is unbound first";
    EXPECT_EQ(rec.calls().size(), 1u) << rec.Dump();
    // Clears what the made-up vertex array name 3 may have raised, so that no later check trips
    // over it.
    glGetError();
}

TEST_F(GLProgram, ColourProgramDrawsWhatTheMatrixSays) {
    // Maps pixels 0 to 64 onto GL's -1 to 1. An x of 8 becomes 8 * 2 / 64 - 1 = -0.75.
    setPixelProjection();
    GxGLProgram* p = GxShaderCache::sharedShaderCache()->programForKey(kGxShader_PositionColor);
    p->use();
    p->setUniformsForBuiltins();
    // Blending is off, so the surface holds exactly the colour that was drawn.
    gxGLBlendFunc(GL_ONE, GL_ZERO);
    gxGLEnableVertexAttribs(kGxVertexAttribFlag_Position | kGxVertexAttribFlag_Color);
    // A square from (8, 8) to (24, 40) in pixels, one colour.
    const GLfloat pos[] = {8, 8, 24, 8, 8, 40, 24, 40};
    const GLubyte col[] = {255, 128, 0, 255, 255, 128, 0, 255, 255, 128, 0, 255, 255, 128, 0, 255};
    // The pointers refer to the arrays on the stack, which GL reads only at the draw call; they
    // must stay alive until then.
    glVertexAttribPointer(kGxVertexAttrib_Position, 2, GL_FLOAT, GL_FALSE, 0, pos);
    glVertexAttribPointer(kGxVertexAttrib_Color, 4, GL_UNSIGNED_BYTE, GL_TRUE, 0, col);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    const plat::gl::Frame f = present();
    // The bytes 255, 128, 0, 255 read back as 0xFF8000FF, with red highest. A pixel is covered
    // when its centre is inside: 23.5 lies left of the edge at 24 and 24.5 does not, so columns 8
    // to 23 and rows 8 to 39 are filled and their neighbours stay 0.
    EXPECT_EQ(gxtest::glPixel(f, 8, 8), 0xFF8000FFu);
    EXPECT_EQ(gxtest::glPixel(f, 23, 39), 0xFF8000FFu);
    EXPECT_EQ(gxtest::glPixel(f, 24, 20), 0u);
    EXPECT_EQ(gxtest::glPixel(f, 7, 20), 0u);
    EXPECT_EQ(gxtest::glPixel(f, 10, 40), 0u);
}
