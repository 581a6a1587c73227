#pragma once
// Fixture for engine tests that draw: a software GL surface made current, the
// engine's GL caches fresh for each case, and helpers to draw and read back.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/GxAutoreleasePool.h"
#include "engine/GxConfiguration.h"
#include "engine/GxDirector.h"
#include "engine/GxObject.h"
#include "engine/GxShaderCache.h"
#include "engine/gxGLStateCache.h"
#include "engine/math/GLMatrix.h"
#include "platform/gl/GLDispatch.h"
#include "platform/gl/GLSurface.h"
#include "tests/engine/EngineTestSupport.h"

namespace gxtest {

class GLTest : public ::testing::Test {
  protected:
    static constexpr int kSize = 64;

    void SetUp() override {
        surface_ = plat::gl::GLSurface::Create();
        ASSERT_TRUE(surface_) << "no software GL (EGL_PLATFORM=surfaceless)";
        ASSERT_TRUE(surface_->Resize(kSize, kSize));
        gx::gxGLInvalidateStateCache();
        glViewport(0, 0, kSize, kSize);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        liveAtStart_ = gx::GxObject::liveObjectCount();
    }

    void TearDown() override {
        // Nodes bring a director with them: end it the way a gift ends.
        if (gx::GxDirector::hasSharedDirector()) shutdownEngine();
        purgeCaches();
        gx::GxPoolManager::purgePoolManager();
        gx::gxGLInvalidateStateCache();
        surface_.reset();
        EXPECT_EQ(gx::GxObject::liveObjectCount(), liveAtStart_) << "engine objects leaked";
    }

    // Drops every shared engine cache that holds GL objects.
    virtual void purgeCaches() {
        gx::GxShaderCache::purgeSharedShaderCache();
        gx::GxConfiguration::purgeConfiguration();
    }

    // Orthographic projection of the surface in pixels, identity model-view,
    // as the director sets them for a 2D scene.
    void setPixelProjection() {
        gx::mxGLMatrixMode(gx::MX_GL_PROJECTION);
        gx::mxGLLoadIdentity();
        gx::mxMat4 ortho = {};
        ortho.mat[0] = 2.0f / kSize;
        ortho.mat[5] = 2.0f / kSize;
        ortho.mat[10] = -1.0f;
        ortho.mat[12] = -1.0f;
        ortho.mat[13] = -1.0f;
        ortho.mat[15] = 1.0f;
        gx::mxGLMultMatrix(&ortho);
        gx::mxGLMatrixMode(gx::MX_GL_MODELVIEW);
        gx::mxGLLoadIdentity();
    }

    plat::gl::Frame present() {
        surface_->Present();
        return surface_->LastPresentedFrame();
    }

    std::unique_ptr<plat::gl::GLSurface> surface_;
    unsigned long liveAtStart_ = 0;
};

// Frames are stored top row first; GL's y runs upwards from the bottom.
inline std::uint32_t glPixel(const plat::gl::Frame& f, int x, int yFromBottom) {
    return f.At(x, f.height - 1 - yFromBottom);
}

}  // namespace gxtest
