#pragma once
// An OpenGL ES 2 context on the shared surfaceless display. It draws only into
// framebuffer objects (see GLSurface); there is no window surface.
//
// GL names (textures, programs, buffers) belong to the share group of the
// context that made them and die with its last context. Each context has a
// serial no other context of the run reuses, and the group a serial, so code
// that keeps names can tell whose they are and whether they still exist.

#include <EGL/egl.h>

#include <cstdint>
#include <functional>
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
    std::uint64_t serial() const { return serial_; }
    // The serial of the group's first context.
    std::uint64_t shareGroup() const { return group_; }

    // Leaves no context current on the calling thread.
    static void ClearCurrent();
    // The context current on the calling thread, or null.
    static GLContext* Current();
    // The share group of the current context; 0 when none is current.
    static std::uint64_t CurrentShareGroup();
    // Whether some context of the group still lives.
    static bool ShareGroupAlive(std::uint64_t group);
    // Runs `fn` with a living context of `group` current, then makes the
    // previous context current again; false (and `fn` not run) when the group
    // is gone.
    static bool WithShareGroupCurrent(std::uint64_t group, const std::function<void()>& fn);

  private:
    GLContext(EGLContext context, std::uint64_t serial, std::uint64_t group)
        : context_(context), serial_(serial), group_(group) {}
    EGLContext context_;
    std::uint64_t serial_;
    std::uint64_t group_;
};

}  // namespace plat::gl
