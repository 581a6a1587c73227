// Textures belong to the GL context that made them: the engine's state cache
// follows whichever context is current, and a texture released while another
// context is current is deleted in its own context (or not at all once that
// context is gone), never taking the other context's texture of the same name.
#include <gtest/gtest.h>

#include "engine/GxShaderCache.h"
#include "engine/GxTexture2D.h"
#include "platform/gl/GLContext.h"
#include "tests/engine/TextureTestSupport.h"

using namespace gx;
using gxtest::glPixel;

namespace {

class TextureContexts : public gxtest::TextureTest {
  protected:
    // A 4x4 texture of one opaque colour, made in the current context.
    static GxTexture2D* Solid(std::uint32_t rgb) {
        std::vector<std::uint8_t> px(4 * 4 * 4);
        for (size_t i = 0; i < px.size(); i += 4) {
            px[i] = rgb >> 16, px[i + 1] = (rgb >> 8) & 0xFF, px[i + 2] = rgb & 0xFF;
            px[i + 3] = 255;
        }
        auto* t = new GxTexture2D();
        EXPECT_TRUE(
            t->initWithData(px.data(), kGxTexture2DPixelFormat_RGBA8888, 4, 4, GxSize(4, 4)));
        return t;
    }
    // A second surface whose context becomes current; the programs compiled
    // in the first one are of no use there.
    static std::unique_ptr<plat::gl::GLSurface> Second() {
        GxShaderCache::purgeSharedShaderCache();
        auto s = plat::gl::GLSurface::Create();
        EXPECT_TRUE(s && s->Resize(kSize, kSize));
        glViewport(0, 0, kSize, kSize);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        return s;
    }
    // The colour the texture draws with in the current context.
    std::uint32_t Drawn(plat::gl::GLSurface& s, GxTexture2D* t) {
        glClear(GL_COLOR_BUFFER_BIT);
        drawTexture(t, 0, 0, kSize, kSize, 255, false);
        s.Present();
        return glPixel(s.LastPresentedFrame(), kSize / 2, kSize / 2);
    }
};

TEST_F(TextureContexts, TexturesOfANewContextKeepTheirPixelsWhateverTheCacheSawBefore) {
    GxTexture2D* red = Solid(0xFF0000);
    EXPECT_EQ(Drawn(*surface_, red), 0xFF0000FFu);
    auto second = Second();
    GxTexture2D* green = Solid(0x00FF00);
    GxTexture2D* blue = Solid(0x0000FF);
    // A fresh context hands out the same names again.
    EXPECT_EQ(green->getName(), red->getName());
    EXPECT_EQ(Drawn(*second, green), 0x00FF00FFu);
    EXPECT_EQ(Drawn(*second, blue), 0x0000FFFFu);
    green->release();
    blue->release();
    GxShaderCache::purgeSharedShaderCache();
    ASSERT_TRUE(surface_->MakeCurrent());
    EXPECT_EQ(Drawn(*surface_, red), 0xFF0000FFu);
    red->release();
}

TEST_F(TextureContexts, AReleasedTextureLeavesTheCurrentContextsTexturesAlone) {
    GxTexture2D* red = Solid(0xFF0000);
    GxTexture2D* pink = Solid(0xFF00FF);
    const GLuint redName = red->getName();
    auto second = Second();
    GxTexture2D* green = Solid(0x00FF00);
    GxTexture2D* blue = Solid(0x0000FF);
    ASSERT_EQ(green->getName(), redName);

    // Its context still lives: the name goes there.
    red->release();
    EXPECT_EQ(Drawn(*second, green), 0x00FF00FFu);
    ASSERT_TRUE(surface_->MakeCurrent());
    EXPECT_FALSE(glIsTexture(redName)) << "deleted in the context that made it";
    ASSERT_TRUE(second->MakeCurrent());

    // Its context is gone: so is the name, and nothing is deleted here.
    surface_.reset();
    ASSERT_TRUE(second->MakeCurrent());
    pink->release();
    EXPECT_EQ(Drawn(*second, green), 0x00FF00FFu);
    EXPECT_EQ(Drawn(*second, blue), 0x0000FFFFu);
    green->release();
    blue->release();
    surface_ = std::move(second);
}

}  // namespace
