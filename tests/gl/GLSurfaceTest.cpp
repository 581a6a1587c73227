/*
 * Exercises offscreen surfaces end to end: draw with GL, present, then compare the frame that
 * comes back with exact colours. Pixels read as 0xRRGGBBAA, and frames hold their top row first
 * while GL counts rows from the bottom, so several checks flip y. Creating a surface leaves its
 * context current, which the plain GL calls that follow depend on. The later tests tell presents
 * from pictures, where a present that changes nothing adds to the first count and not to the
 * second.
 */
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/foundation/Log.h"
#include "platform/gl/GLDispatch.h"
#include "platform/gl/GLDisplay.h"
#include "platform/gl/GLSurface.h"

namespace pgl = plat::gl;

namespace {

// Returns null when no surface could be created, so callers assert on the result before using it.
// A failed Resize is only recorded as a test failure and the surface is still returned, since a
// function with a return value can't use ASSERT.
std::unique_ptr<pgl::GLSurface> MakeSurface(int w, int h, pgl::SurfaceOptions options = {}) {
    auto surface = pgl::GLSurface::Create(options);
    if (surface) {
        EXPECT_TRUE(surface->Resize(w, h));
    }
    return surface;
}

// Needs a current context. Compile and link failures are recorded as test failures, yet the
// program is returned either way, so the caller's pixel checks still run.
GLuint CompileProgram(const char* vs, const char* fs) {
    auto shader = [](GLenum type, const char* src) {
        GLuint s = glCreateShader(type);
        glShaderSource(s, 1, &src, nullptr);
        glCompileShader(s);
        GLint ok = 0;
        glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
        EXPECT_EQ(ok, GL_TRUE);
        return s;
    };
    GLuint p = glCreateProgram();
    glAttachShader(p, shader(GL_VERTEX_SHADER, vs));
    glAttachShader(p, shader(GL_FRAGMENT_SHADER, fs));
    // Attribute bindings take effect at link time, so this has to come before glLinkProgram. It
    // lets the tests feed positions through index 0 without asking for the location.
    glBindAttribLocation(p, 0, "a_position");
    glLinkProgram(p);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    EXPECT_EQ(ok, GL_TRUE);
    return p;
}

}  // namespace

TEST(GLSurface, ClearReadsBackEveryPixel) {
    auto surface = MakeSurface(37, 21);
    ASSERT_TRUE(surface);
    EXPECT_EQ(surface->width(), 37);
    EXPECT_EQ(surface->height(), 21);
    EXPECT_TRUE(surface->LastPresentedFrame().empty()) << "nothing presented yet";

    glViewport(0, 0, 37, 21);
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    surface->Present();

    pgl::Frame frame = surface->LastPresentedFrame();
    ASSERT_EQ(frame.width, 37);
    ASSERT_EQ(frame.height, 21);
    // ASSERT stops at the first wrong pixel, where EXPECT could print up to 37 * 21 = 777
    // failures.
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x)
            ASSERT_EQ(frame.At(x, y), 0xFF0000FFu) << x << "," << y;
}

TEST(GLSurface, RowsComeBackTopFirst) {
    // A scissored clear of GL's bottom rows must show up at the bottom of the
    // frame, which is stored top row first.
    auto surface = MakeSurface(8, 8);
    ASSERT_TRUE(surface);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 8, 2);
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    surface->Present();
    pgl::Frame f = surface->LastPresentedFrame();
    // GL rows 0 and 1 were cleared to green. In a frame 8 rows high they are stored at 8 - 1 - 0 =
    // 7 and 8 - 1 - 1 = 6, so row 5 is the first one left untouched.
    EXPECT_EQ(f.At(3, 7), 0x00FF00FFu);
    EXPECT_EQ(f.At(3, 6), 0x00FF00FFu);
    EXPECT_EQ(f.At(3, 5), 0x00000000u);
    EXPECT_EQ(f.At(3, 0), 0x00000000u);
}

TEST(GLSurface, CapturedFrameIgnoresLaterDrawing) {
    auto surface = MakeSurface(4, 4);
    ASSERT_TRUE(surface);
    surface->SetCaptureOnPresent(true);
    int observed = 0;
    surface->SetPresentObserver([&](pgl::GLSurface& s) {
        ++observed;
        EXPECT_TRUE(s.context().IsCurrent());
    });
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    surface->Present();
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // With capture on, the frame is taken during Present and stays blue. ReadPixels looks at the
    // buffer as it is now, which the second clear has made white.
    EXPECT_EQ(surface->LastPresentedFrame().At(1, 1), 0x0000FFFFu);
    EXPECT_EQ(surface->ReadPixels().At(1, 1), 0xFFFFFFFFu);
    EXPECT_EQ(observed, 1);
    EXPECT_EQ(surface->presentCount(), 1u);
}

TEST(GLSurface, DrawsTriangleWithShaders) {
    auto surface = MakeSurface(16, 16);
    ASSERT_TRUE(surface);
    GLuint p = CompileProgram(
        "attribute vec4 a_position; void main() { gl_Position = a_position; }",
        "precision mediump float; void main() { gl_FragColor = vec4(0.0, 0.0, 1.0, 1.0); }");
    glUseProgram(p);
    glViewport(0, 0, 16, 16);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Covers the left half of the surface exactly.
    const GLfloat quad[] = {-1, -1, 0, -1, -1, 1, 0, 1};
    // The vertices are read from client memory when glDrawArrays runs, so the array has to stay
    // alive until then. Clip x from -1 to 0 maps to (0 + 1) / 2 * 16 = 8 pixels: the centre of
    // column 7 is inside and that of column 8 is not.
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, quad);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    surface->Present();
    pgl::Frame f = surface->LastPresentedFrame();
    EXPECT_EQ(f.At(0, 0), 0x0000FFFFu);
    EXPECT_EQ(f.At(7, 15), 0x0000FFFFu);
    EXPECT_EQ(f.At(8, 0), 0x000000FFu);
    EXPECT_EQ(f.At(15, 15), 0x000000FFu);
    glDeleteProgram(p);
}

TEST(GLSurface, SurfacesKeepTheirOwnContentsAndShareObjects) {
    auto a = MakeSurface(4, 4);
    ASSERT_TRUE(a);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    a->Present();
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);

    pgl::SurfaceOptions shared;
    shared.share = &a->context();
    // Full green and full red are exact in 5-6-5 bits, and a format without alpha reads back as
    // opaque, so the comparison below can stay exact.
    shared.colorFormat = GL_RGB565;
    auto b = MakeSurface(4, 4, shared);
    ASSERT_TRUE(b);
    // Making the second surface moved the current context to it, so the green clear lands in b and
    // must leave a's red alone.
    EXPECT_TRUE(b->context().IsCurrent());
    EXPECT_TRUE(glIsTexture(tex)) << "textures are shared with the first context";
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    b->Present();

    // Here b's context is the current one, and a must still return its own picture.
    EXPECT_EQ(a->LastPresentedFrame().At(2, 2), 0xFF0000FFu);
    EXPECT_EQ(b->LastPresentedFrame().At(2, 2), 0x00FF00FFu);
    b.reset();
    // Deleting the texture needs a current context that shares it, and b's is gone by now.
    a->MakeCurrent();
    glDeleteTextures(1, &tex);
}

TEST(GLSurface, DepthBufferMakesACompleteFramebuffer) {
    pgl::SurfaceOptions options;
    options.depthFormat = GL_DEPTH24_STENCIL8_OES;
    auto surface = pgl::GLSurface::Create(options);
    ASSERT_TRUE(surface);
    EXPECT_TRUE(surface->Resize(10, 6));
    EXPECT_NE(surface->depthRenderbuffer(), 0u);
    // The second Resize has to replace colour and depth storage together, because attachments of
    // unequal size make a framebuffer incomplete in OpenGL ES 2.
    EXPECT_TRUE(surface->Resize(20, 12)) << "resizing keeps the framebuffer complete";
    EXPECT_EQ(surface->width(), 20);
}

TEST(GLSurface, StorageTheContextRefusesIsLoggedAndLeavesTheSurfaceIncomplete) {
    std::vector<std::string> errors;
    // Collects only messages of level Error. The sink in use before is kept so that it can be put
    // back.
    auto previous =
        plat::SetLogSink([&](plat::LogLevel level, std::string_view, std::string_view m) {
            if (level == plat::LogLevel::Error) errors.emplace_back(m);
        });
    auto surface = pgl::GLSurface::Create({});
    ASSERT_TRUE(surface);
    GLint largest = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &largest);
    ASSERT_GT(largest, 0);
    // One more than the reported maximum is a width GL must reject, whatever the driver's limit
    // is. The assertion above makes sure the limit was really read, as a zero would turn this into
    // a request for width 1.
    EXPECT_FALSE(surface->Resize(largest + 1, 4));
    EXPECT_TRUE(surface->Resize(10, 6)) << "a size the context takes makes it whole again";
    plat::SetLogSink(previous);
    // Calling front() on an empty vector is undefined, so this check has to stop the test first.
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.front(), "failed to call context");
}

// The picture written is the one shown, upright: read back by a PNG reader,
// the red corner drawn at GL's origin (bottom left) is the file's bottom-left
// pixel, the green one its top right, and the rest stays opaque black.
TEST(GLSurface, WritesThePictureShownToAPng) {
    auto surface = MakeSurface(3, 2);
    ASSERT_TRUE(surface);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 1, 1);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // GL's (2, 1) is the right column of the upper row, which the file holds at x 2, y 0.
    glScissor(2, 1, 1, 1);
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    surface->Present();
    const std::string path = std::string(SHOWROOM_BUILD_DIR) + "/gl_tests_frame.png";
    ASSERT_TRUE(pgl::WritePng(surface->LastPresentedFrame(), path));

    png_image image{};
    // libpng's simplified reader refuses an image whose version field is not set before the first
    // call.
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str())) << image.message;
    image.format = PNG_FORMAT_RGBA;
    // The size is asserted because the lookup below has a row length of 3 built in.
    ASSERT_EQ(image.width, 3u);
    ASSERT_EQ(image.height, 2u);
    // The macro works from the format chosen above, so the order matters: 3 * 2 pixels of 4 bytes
    // give 24.
    std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) << image.message;
    // The pixels are in memory now, so the file can go before the checks and a wrong colour leaves
    // nothing behind.
    std::remove(path.c_str());
    auto at = [&](int x, int y) {
        const uint8_t* p = &rgba[(static_cast<size_t>(y) * 3 + x) * 4];
        // Packs the bytes in the same order as Frame::At. The first is widened to 32 bits unsigned
        // because shifting a promoted int by 24 could run into the sign bit.
        return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
    };
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            const uint32_t want = x == 0 && y == 1   ? 0xff0000ffu
                                  : x == 2 && y == 0 ? 0x00ff00ffu
                                                     : 0x000000ffu;
            EXPECT_EQ(at(x, y), want) << x << "," << y;
        }
    // An empty frame has no picture to write, and the writer must report that as failure.
    EXPECT_FALSE(pgl::WritePng(pgl::Frame{}, path));
}

// A frame that draws nothing and clears to the solid colour it showed is the
// same picture: it is not counted (so a viewer does not read it back) nor
// captured again. Anything that may change a pixel makes a new picture.
TEST(GLSurface, AFrameThatWritesNothingNewIsTheSamePicture) {
    auto surface = MakeSurface(16, 16);
    ASSERT_TRUE(surface);
    surface->SetCaptureOnPresent(true);
    GLuint p = CompileProgram(
        "attribute vec4 a_position; void main() { gl_Position = a_position; }",
        "precision mediump float; void main() { gl_FragColor = vec4(0.0, 0.0, 1.0, 1.0); }");
    pgl::UseProgram(p);
    pgl::Viewport(0, 0, 16, 16);
    const GLfloat quad[] = {-1, -1, 0, -1, -1, 1, 0, 1};  // the left half
    pgl::EnableVertexAttribArray(0);
    pgl::VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, quad);
    GLuint target = 0, texture = 0;  // a render target of its own
    pgl::GenTextures(1, &texture);
    pgl::BindTexture(GL_TEXTURE_2D, texture);
    // Null data only reserves the 16 x 16 storage, which is enough for a render target.
    pgl::TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    pgl::GenFramebuffers(1, &target);
    pgl::BindFramebuffer(GL_FRAMEBUFFER, target);
    pgl::FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    pgl::BindFramebuffer(GL_FRAMEBUFFER, surface->framebuffer());

    enum Step { Black, Red, RedAndQuad, ScissoredRed, OtherTargetGreen, Resize, Marked };
    struct Case {
        Step step;
        bool newPicture;
        std::uint32_t left, right;  // the captured picture's pixels (0,0) and (15,15)
    };
    // The rows build on one another, so their order matters. A scissored red clear over red counts
    // as new although no pixel differs, and the full clear after it counts again; only the next
    // one repeats a known solid colour. Resizing to the same size and MarkWritten each force a new
    // picture too, even with a full clear following.
    const Case cases[] = {
        {Black, true, 0x000000FF, 0x000000FF},
        {Black, false, 0x000000FF, 0x000000FF},
        {Red, true, 0xFF0000FF, 0xFF0000FF},
        {Red, false, 0xFF0000FF, 0xFF0000FF},
        {RedAndQuad, true, 0x0000FFFF, 0xFF0000FF},
        {Red, true, 0xFF0000FF, 0xFF0000FF},  // the quad's pixels go again
        {Red, false, 0xFF0000FF, 0xFF0000FF},
        {ScissoredRed, true, 0xFF0000FF, 0xFF0000FF},
        {Red, true, 0xFF0000FF, 0xFF0000FF},
        {Red, false, 0xFF0000FF, 0xFF0000FF},
        {OtherTargetGreen, false, 0xFF0000FF, 0xFF0000FF},
        {Resize, true, 0xFF0000FF, 0xFF0000FF},
        {Marked, true, 0xFF0000FF, 0xFF0000FF},
        {Red, false, 0xFF0000FF, 0xFF0000FF},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE("row " + std::to_string(row++));
        // Taken before the step, so each row checks only its own effect on the count.
        const auto pictures = surface->pictureCount();
        switch (c.step) {
            case Black:
                pgl::ClearColor(0, 0, 0, 1);
                pgl::Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
                break;
            case Red:
            case RedAndQuad:
                pgl::ClearColor(1, 0, 0, 1);
                pgl::Clear(GL_COLOR_BUFFER_BIT);
                if (c.step == RedAndQuad) pgl::DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
                break;
            case ScissoredRed:
                pgl::Enable(GL_SCISSOR_TEST);
                pgl::Scissor(0, 0, 4, 4);
                // Uses the red left as clear colour by the row before.
                pgl::Clear(GL_COLOR_BUFFER_BIT);
                pgl::Disable(GL_SCISSOR_TEST);
                break;
            case OtherTargetGreen:
                pgl::BindFramebuffer(GL_FRAMEBUFFER, target);
                pgl::ClearColor(0, 1, 0, 1);
                pgl::Clear(GL_COLOR_BUFFER_BIT);
                pgl::BindFramebuffer(GL_FRAMEBUFFER, surface->framebuffer());
                pgl::ClearColor(1, 0, 0, 1);
                // The green went to the other framebuffer. The surface itself gets just another
                // red clear, so this must not count as a new picture.
                pgl::Clear(GL_COLOR_BUFFER_BIT);
                break;
            case Resize:
                // The same size as before, yet the row expects a new picture, since fresh storage
                // can't be taken to hold the old one.
                ASSERT_TRUE(surface->Resize(16, 16));
                pgl::Viewport(0, 0, 16, 16);
                pgl::Clear(GL_COLOR_BUFFER_BIT);
                break;
            case Marked:
                surface->MarkWritten();  // as a blit from a multisampled buffer
                pgl::Clear(GL_COLOR_BUFFER_BIT);
                break;
        }
        surface->Present();
        EXPECT_EQ(surface->pictureCount(), pictures + (c.newPicture ? 1 : 0));
        const pgl::Frame f = surface->LastPresentedFrame();
        ASSERT_FALSE(f.empty());
        // The table names GL's corners. GL's (0, 0) is (0, 15) in a frame stored top row first.
        EXPECT_EQ(f.At(0, 15), c.left) << "bottom left";
        EXPECT_EQ(f.At(15, 0), c.right) << "top right";
        // Compares whole buffers, so a capture that was skipped must still equal what is really in
        // the framebuffer.
        EXPECT_EQ(surface->ReadPixels().rgba, f.rgba) << "the buffer shows what was presented";
    }
    // All 14 presents count here, although only 8 rows expect a new picture.
    EXPECT_EQ(surface->presentCount(), std::size(cases));
    pgl::DeleteFramebuffers(1, &target);
    pgl::DeleteTextures(1, &texture);
    pgl::DeleteProgram(p);
}

// Draws made before a surface exists (into another one) are no news to it: its
// clears to one colour after its first picture stay the same picture.
TEST(GLSurface, DrawsBeforeItWasMadeMakeNoNewPicture) {
    auto earlier = MakeSurface(8, 8);
    ASSERT_TRUE(earlier);
    // A count of 0 draws no pixels and needs no program, but it is still a draw call made through
    // the dispatch.
    pgl::DrawArrays(GL_TRIANGLES, 0, 0);
    auto surface = MakeSurface(8, 8);
    ASSERT_TRUE(surface);
    pgl::BindFramebuffer(GL_FRAMEBUFFER, surface->framebuffer());
    for (int i = 0; i < 3; ++i) {
        pgl::ClearColor(0, 0, 0, 1);
        pgl::Clear(GL_COLOR_BUFFER_BIT);
        surface->Present();
        // The first pass makes picture 1, and the other two repeat its colour and add none.
        EXPECT_EQ(surface->pictureCount(), 1u) << "frame " << i;
    }
}
