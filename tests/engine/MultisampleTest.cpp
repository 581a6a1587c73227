/*
 * Renders one slanted triangle into a view with and without multisampling and counts the pixels
 * that are neither black nor white. A view is created, laid out, drawn into and presented, and the
 * presented frame is read back. Layout has to come before drawing and before asking the renderer
 * about its multisample buffers.
 */
#include <GLES2/gl2.h>

#include <memory>

#include "EngineTestSupport.h"
#include "engine/platform/EAGLView.h"
#include "platform/gl/GLDispatch.h"

using namespace gx;

namespace {

constexpr int kSize = 64;

// Draws a white triangle whose long edge runs diagonally across the view,
// presents it and counts the pixels between black and white.
int PartlyCoveredPixels(EAGLView* view) {
    // The GL calls below act on the current context, so this view's surface must be made current
    // first.
    view->renderer()->surface().MakeCurrent();
    const char* vs = "attribute vec2 p; void main() { gl_Position = vec4(p, 0.0, 1.0); }";
    const char* fs = "precision mediump float; void main() { gl_FragColor = vec4(1.0); }";
    GLuint program = glCreateProgram();
    for (auto [type, src] : {std::pair{GL_VERTEX_SHADER, vs}, std::pair{GL_FRAGMENT_SHADER, fs}}) {
        GLuint s = glCreateShader(type);
        glShaderSource(s, 1, &src, nullptr);
        glCompileShader(s);
        glAttachShader(program, s);
        // A shader still attached to a program is only marked for deletion and goes away with the
        // program.
        glDeleteShader(s);
    }
    // An attribute binding takes effect at the next link, so it must come before glLinkProgram.
    glBindAttribLocation(program, 0, "p");
    glLinkProgram(program);
    glUseProgram(program);
    // The long edge runs from (1, -0.6) to (-1, 1). Its slope of -0.8 makes it cut pixels at
    // varying offsets.
    const GLfloat tri[] = {-1, -1, 1, -0.6f, -1, 1};
    // With no buffer bound, the pointer below refers to client memory, so tri has to stay alive
    // until the draw call.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, tri);
    glEnableVertexAttribArray(0);
    glViewport(0, 0, kSize, kSize);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glDisableVertexAttribArray(0);
    glDeleteProgram(program);
    view->swapBuffers();
    plat::gl::Frame f = view->renderer()->surface().LastPresentedFrame();
    int partial = 0, white = 0;
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x) {
            const uint8_t r = f.Pixel(x, y)[0];
            partial += r > 0 && r < 255;
            white += r == 255;
        }
    // The triangle covers half of the view, about 2048 of 4096 pixels; asking for more than 1365
    // shows that it was drawn while leaving room for the edges.
    EXPECT_GT(white, kSize * kSize / 3);
    return partial;
}

class MultisampleTest : public gxtest::EngineTest {};

// Without multisampling a pixel is either inside or outside, so no shades are expected. With four
// samples, the long edge crosses all 64 columns, so more than 32 shaded pixels is a modest demand.
TEST_F(MultisampleTest, EdgesAreSmoothedOnlyWithMultisampling) {
    auto plain = EAGLView::viewWithFrame(GxRect(0, 0, kSize, kSize), kEAGLColorFormatRGBA8, 0,
                                         false, nullptr, false, 0);
    ASSERT_NE(plain, nullptr);
    plain->layoutIfNeeded();
    EXPECT_EQ(plain->renderer()->msaaFrameBuffer(), 0u);
    EXPECT_EQ(PartlyCoveredPixels(plain.get()), 0);
    plain.reset();

    auto smooth = EAGLView::viewWithFrame(GxRect(0, 0, kSize, kSize), kEAGLColorFormatRGBA8,
                                          GL_DEPTH_COMPONENT16, false, nullptr, true, 4);
    ASSERT_NE(smooth, nullptr);
    smooth->layoutIfNeeded();
    // Support is known once the layout has run; a GL without it skips the rest instead of failing.
    if (!smooth->renderer()->multiSampling()) GTEST_SKIP() << "this GL offers no multisampling";
    EXPECT_NE(smooth->renderer()->msaaFrameBuffer(), 0u);
    EXPECT_NE(smooth->renderer()->msaaColorBuffer(), 0u);
    EXPECT_EQ(smooth->renderer()->samplesToUse(), 4u);
    // Pixels the long edge crosses take shades between the two colours.
    EXPECT_GT(PartlyCoveredPixels(smooth.get()), kSize / 2);
    // The view's size in pixels stays the same after a relayout.
    smooth->setFrame(ui::Rect(0, 0, kSize, kSize));
    smooth->layoutIfNeeded();
    EXPECT_EQ(smooth->surfaceSize().width, kSize);
}

}  // namespace
