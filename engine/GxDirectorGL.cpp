// The GL half of the director's frame and of its end: installed once by the
// first GL view, so the GL-free core never links GL.

#include <GLES2/gl2.h>

#include "engine/GxAnimation.h"
#include "engine/GxConfiguration.h"
#include "engine/GxDirector.h"
#include "engine/GxInputGlue.h"
#include "engine/GxLabelTTF.h"
#include "engine/GxShaderCache.h"
#include "engine/GxSpriteFrameCache.h"
#include "engine/gxGLStateCache.h"
#include "engine/platform/GxDirectorGL.h"
#include "platform/gl/GLDispatch.h"

namespace gx {

void gxInstallDirectorGLHooks() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    GxDirectorGLHooks& hooks = GxDirector::glHooks();
    hooks.clearBuffers = [] { plat::gl::Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT); };
    hooks.setGLDefaultValues = [](GxDirector*) {
        gxGLBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        plat::gl::Disable(GL_DEPTH_TEST);
        // Transparent black: what the scene leaves empty shows what lies under the view.
        plat::gl::ClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    };
    hooks.makeLabel = [](const char* text, const char* fontName, float fontSize) -> GxNode* {
        return GxLabelTTF::create(text, fontName, fontSize);
    };
    hooks.setLabelText = [](GxNode* label, const char* text) {
        static_cast<GxLabelTTF*>(label)->setString(text);
    };
    // Hooks that other code installed before stay in the chain.
    auto before = hooks.purgeCachesBeforeFileUtils;
    hooks.purgeCachesBeforeFileUtils = [before] {
        if (before) before();
        GxAnimationCache::purgeSharedAnimationCache();
        GxSpriteFrameCache::purgeSharedSpriteFrameCache();
        GxShaderCache::purgeSharedShaderCache();
    };
    hooks.purgeCachesAfterFileUtils = [] {
        GxConfiguration::purgeConfiguration();
        gxGLInvalidateStateCache();  // frees the matrix stacks too
    };
    gxInstallEngineInputHooks();
}

}  // namespace gx
