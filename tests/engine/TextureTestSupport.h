#pragma once
// Helpers for the texture tests: files written on the fly and a textured quad
// drawn in surface pixels.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/GxGLProgram.h"
#include "engine/GxShaderCache.h"
#include "engine/GxTexture2D.h"
#include "engine/GxTextureCache.h"
#include "engine/gxGLStateCache.h"
#include "platform/graphics/Image.h"
#include "tests/engine/GLTestSupport.h"

namespace gxtest {

inline std::string TempDir(const char* name) {
    std::filesystem::path dir = std::filesystem::path(SHOWROOM_BUILD_DIR) / "test_tmp" /
                                (std::string(name) + "_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return dir.string();
}

inline bool WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// A 32 x 32 straight-alpha image of four 16 x 16 blocks: red, green, blue
// (top row, left to right... then bottom left) and white at alpha 128.
inline std::vector<std::uint8_t> FourBlocks() {
    std::vector<std::uint8_t> px(32 * 32 * 4);
    const std::uint8_t colours[4][4] = {
        {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 128}};
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const int block = (y / 16) * 2 + (x / 16);
            for (int c = 0; c < 4; ++c) px[(y * 32 + x) * 4 + c] = colours[block][c];
        }
    }
    return px;
}

inline std::string WriteFourBlocksPng(const std::string& dir, const char* name = "blocks.png") {
    auto image = gfx::Image::Create(32, 32, FourBlocks());
    const std::string path = dir + "/" + name;
    EXPECT_TRUE(image && image->WritePNG(path));
    return path;
}

class TextureTest : public GLTest {
  protected:
    void purgeCaches() override {
        gx::GxTextureCache::purgeSharedTextureCache();
        GLTest::purgeCaches();
    }

    // Draws the whole texture over the pixel rectangle (x, y, w, h), y from
    // the bottom, with a white vertex colour and the texture's blend rule.
    void drawTexture(gx::GxTexture2D* texture, float x, float y, float w, float h,
                     std::uint8_t opacity = 255, bool blend = true) {
        setPixelProjection();
        gx::GxGLProgram* p = gx::GxShaderCache::sharedShaderCache()->programForKey(
            gx::kGxShader_PositionTextureColor);
        p->use();
        p->setUniformsForBuiltins();
        if (!blend) {
            gx::gxGLBlendFunc(GL_ONE, GL_ZERO);
        } else if (texture->hasPremultipliedAlpha()) {
            gx::gxGLBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        } else {
            gx::gxGLBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        }
        gx::gxGLBindTexture2D(texture->getName());
        gx::gxGLEnableVertexAttribs(gx::kGxVertexAttribFlag_PosColorTex);
        const float s = texture->getMaxS();
        const float t = texture->getMaxT();
        // Image rows run top to bottom: v = 0 is the top edge.
        const GLfloat pos[] = {x, y + h, x, y, x + w, y + h, x + w, y};
        const GLfloat uv[] = {0, 0, 0, t, s, 0, s, t};
        std::uint8_t c = texture->hasPremultipliedAlpha() ? opacity : 255;
        const GLubyte col[] = {c, c, c, opacity, c, c, c, opacity,
                               c, c, c, opacity, c, c, c, opacity};
        glVertexAttribPointer(gx::kGxVertexAttrib_Position, 2, GL_FLOAT, GL_FALSE, 0, pos);
        glVertexAttribPointer(gx::kGxVertexAttrib_Color, 4, GL_UNSIGNED_BYTE, GL_TRUE, 0, col);
        glVertexAttribPointer(gx::kGxVertexAttrib_TexCoords, 2, GL_FLOAT, GL_FALSE, 0, uv);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
};

inline bool Near(std::uint32_t a, std::uint32_t b, int tolerance) {
    for (int shift = 0; shift < 32; shift += 8) {
        const int ca = (a >> shift) & 0xFF;
        const int cb = (b >> shift) & 0xFF;
        if (ca - cb > tolerance || cb - ca > tolerance) return false;
    }
    return true;
}

}  // namespace gxtest
