#pragma once
// The one EGL display of the process, opened on Mesa's surfaceless platform so
// GL runs without a window system or a GPU (software rendering).

#include <EGL/egl.h>

#include <string>

namespace plat::gl {

// At the start of main, before any thread reads the environment: the
// software rasterizer draws on the calling thread (unless the environment
// already names a thread count). Our surfaces are small and drawn at most 30
// times a second; handing each frame to the rasterizer's own threads woke the
// main thread to wait for them at every frame. It is the only write of the
// environment on behalf of GL: a later one would race with threads reading it.
void ChooseRasterThreads();

class GLDisplay {
  public:
    // The process-wide display, initialised on first use; null when EGL cannot
    // be initialised (the failure is logged once).
    static GLDisplay* Shared();

    EGLDisplay handle() const { return display_; }
    // A config for ES 2 contexts, or EGL_NO_CONFIG_KHR where the display takes
    // contexts without one.
    EGLConfig config() const { return config_; }
    int majorVersion() const { return major_; }
    int minorVersion() const { return minor_; }
    bool HasExtension(const char* name) const;

  private:
    GLDisplay() = default;
    bool Open();

    EGLDisplay display_ = EGL_NO_DISPLAY;
    EGLConfig config_ = nullptr;
    int major_ = 0;
    int minor_ = 0;
    std::string extensions_;
};

}  // namespace plat::gl
