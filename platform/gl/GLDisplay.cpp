/*
 * Opens the process's EGL display once and keeps its handle, version, extension list and config
 * for the contexts created on it. It prefers Mesa's surfaceless platform, reached through EGL
 * client extensions, and otherwise takes the default display. After initialising, it binds OpenGL
 * ES and settles the config; if any of these steps fails, Shared() returns null from then on.
 */
#include "platform/gl/GLDisplay.h"

#include <EGL/eglext.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/foundation/Log.h"

namespace plat::gl {

namespace {

// The software rasterizer's thread count.
constexpr const char* kRasterThreads = "LP_NUM_THREADS";

// Finds name as a whole word in a space-separated list. A null list, as EGL gives when a query
// fails, counts as empty.
bool ListHas(const char* list, const char* name) {
    if (!list) return false;
    const std::size_t n = std::strlen(name);
    for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += n) {
        const bool startOk = p == list || p[-1] == ' ';
        const bool endOk = p[n] == '\0' || p[n] == ' ';
        if (startOk && endOk) return true;
    }
    return false;
}

}  // namespace

void ChooseRasterThreads() {
    // The last argument, 0, means a value already in the environment is not overwritten.
    setenv(kRasterThreads, "0", 0);
}

GLDisplay* GLDisplay::Shared() {
    static GLDisplay* shared = nullptr;
    static std::once_flag once;
    // A failed attempt uses up the flag too: later calls return null without retrying or logging
    // again. A display that did open is not deleted here, so contexts destroyed late in the run
    // can still use its handle.
    std::call_once(once, [] {
        auto* d = new GLDisplay();
        if (d->Open()) {
            shared = d;
        } else {
            delete d;
        }
    });
    return shared;
}

bool GLDisplay::Open() {
    // Client extensions are queried without a display because they decide how one is obtained.
    const char* clientExts = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (ListHas(clientExts, "EGL_MESA_platform_surfaceless") &&
        ListHas(clientExts, "EGL_EXT_platform_base")) {
        auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
            eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (getPlatformDisplay) {
            display_ =
                getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        }
    }
    if (display_ == EGL_NO_DISPLAY) {
        // EGL_PLATFORM=surfaceless in the environment steers this one.
        display_ = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    }
    EGLint major = 0;
    EGLint minor = 0;
    const bool opened = display_ != EGL_NO_DISPLAY && eglInitialize(display_, &major, &minor);
    if (!opened) {
        plat::Logf(plat::LogLevel::Error, "gl", "no EGL display (error 0x%04X)", eglGetError());
        display_ = EGL_NO_DISPLAY;
        return false;
    }
    major_ = major;
    minor_ = minor;
    const char* exts = eglQueryString(display_, EGL_EXTENSIONS);
    extensions_ = exts ? exts : "";
    if (!eglBindAPI(EGL_OPENGL_ES_API)) {
        plat::Log(plat::LogLevel::Error, "gl", "EGL display cannot bind OpenGL ES");
        return false;
    }
    // With this extension a context can be created without a config, so none has to be chosen.
    if (HasExtension("EGL_KHR_no_config_context")) {
        config_ = EGL_NO_CONFIG_KHR;
    } else {
        const EGLint attribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT, EGL_NONE};
        EGLint count = 0;
        // eglChooseConfig can succeed and still match nothing, hence the check of count.
        if (!eglChooseConfig(display_, attribs, &config_, 1, &count) || count < 1) {
            plat::Log(plat::LogLevel::Error, "gl", "no EGL config for OpenGL ES 2");
            return false;
        }
    }
    return true;
}

bool GLDisplay::HasExtension(const char* name) const {
    return ListHas(extensions_.c_str(), name);
}

}  // namespace plat::gl
