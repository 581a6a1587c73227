/*
 * Checks the GL call layer against a real context: what a recorder sees of calls made through it,
 * and how extension calls behave. The surface comes first, because GL calls need a current
 * context. Recorders nest by scope, so the order in which they begin and end decides which one
 * gets a call.
 */
#include <gtest/gtest.h>

#include "platform/gl/GLDispatch.h"
#include "platform/gl/GLSurface.h"

namespace pgl = plat::gl;

TEST(GLDispatch, RecorderSeesCallsThroughTheDispatchOnly) {
    auto surface = pgl::GLSurface::Create();
    ASSERT_TRUE(surface);
    ASSERT_TRUE(surface->Resize(2, 2));
    {
        pgl::ScopedCallRecorder rec;
        pgl::ClearColor(0.5f, 0.0f, 0.0f, 1.0f);
        pgl::BindTexture(GL_TEXTURE_2D, 0);
        pgl::BindTexture(GL_TEXTURE_2D, 0);
        pgl::ActiveTexture(GL_TEXTURE1);
        glActiveTexture(GL_TEXTURE0);  // straight to GL: not recorded
        EXPECT_EQ(rec.Count("BindTexture"), 2u);
        EXPECT_EQ(rec.Count("BindTexture", {GL_TEXTURE_2D, 0}), 2u);
        EXPECT_EQ(rec.Count("ActiveTexture", {GL_TEXTURE1}), 1u);
        EXPECT_EQ(rec.Count("ActiveTexture", {GL_TEXTURE0}), 0u);
        // ClearColor, two BindTexture calls and one ActiveTexture make four; repeats are kept as
        // separate entries.
        ASSERT_EQ(rec.calls().size(), 4u) << rec.Dump();
        EXPECT_EQ(rec.calls()[0].ToString(), "ClearColor(0.5, 0, 0, 1)");
        {
            pgl::ScopedCallRecorder inner;
            pgl::Flush();
            EXPECT_EQ(inner.calls().size(), 1u);
        }
        pgl::Flush();
        // The inner recorder took the first Flush, so only the second one counts here.
        EXPECT_EQ(rec.Count("Flush"), 1u) << "the outer recorder is back after the inner one ends";
    }
    pgl::Flush();  // no recorder: must not crash
}

TEST(GLDispatch, VertexArrayObjectsWhereTheExtensionExists) {
    auto surface = pgl::GLSurface::Create();
    ASSERT_TRUE(surface);
    if (!pgl::HasExtension("GL_OES_vertex_array_object"))
        GTEST_SKIP() << "no vertex array objects here";
    GLuint vao = 0;
    pgl::GenVertexArraysOES(1, &vao);
    EXPECT_NE(vao, 0u);
    pgl::BindVertexArrayOES(vao);
    pgl::BindVertexArrayOES(0);
    pgl::DeleteVertexArraysOES(1, &vao);
    EXPECT_EQ(pgl::CheckError("vao test", __LINE__), static_cast<GLenum>(GL_NO_ERROR));
    // Names must match whole: this one is merely the start of the extension found above.
    EXPECT_FALSE(pgl::HasExtension("GL_OES_vertex_array"));  // a prefix is not a name
}
