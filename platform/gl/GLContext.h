#pragma once
// An OpenGL ES 2 context on the shared surfaceless display. It draws only into
// framebuffer objects (see GLSurface); there is no window surface.

#include <EGL/egl.h>

#include <memory>

namespace plat::gl {

class GLContext {
  public:
    // Creates an ES 2 context, sharing textures and programs with `share` when
    // given, and makes it current on the calling thread. Null on failure.
    static std::unique_ptr<GLContext> Create(const GLContext* share = nullptr);
    ~GLContext();

    GLContext(const GLContext&) = delete;
    GLContext& operator=(const GLContext&) = delete;

    bool MakeCurrent();
    bool IsCurrent() const;
    EGLContext handle() const { return context_; }

    // Leaves no context current on the calling thread.
    static void ClearCurrent();

  private:
    explicit GLContext(EGLContext context) : context_(context) {}
    EGLContext context_;
};

}  // namespace plat::gl
