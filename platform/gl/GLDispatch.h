#pragma once
// The GL entry points the engine calls, as plat::gl::Name(...) wrappers over
// the OpenGL ES 2.0 library. A test can install a CallRecorder to see which
// calls reach GL (the state cache exists to avoid redundant ones).
//
// Only ES 2 headers are included: Mesa hands out a newer context for an ES 2
// request, and code must not come to depend on that.

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace plat::gl {

// One recorded call: the entry point's name without the "gl" prefix and its
// scalar arguments (pointers are recorded as 0).
struct RecordedCall {
    const char* name;
    std::vector<double> args;
    std::string ToString() const;
};

class CallRecorder {
  public:
    void Clear() { calls_.clear(); }
    const std::vector<RecordedCall>& calls() const { return calls_; }
    // Calls named `name` (e.g. "BindTexture"), optionally whose leading
    // arguments equal `args`.
    std::size_t Count(std::string_view name) const;
    std::size_t Count(std::string_view name, std::initializer_list<double> args) const;
    // Every call, one per line, for failure messages.
    std::string Dump() const;

    void Add(RecordedCall call) { calls_.push_back(std::move(call)); }

  private:
    std::vector<RecordedCall> calls_;
};

// Installs `recorder` (null stops recording); returns the previous one.
// Main thread only, like every GL call.
CallRecorder* SetCallRecorder(CallRecorder* recorder);

// Records for its lifetime, restoring the previous recorder afterwards.
class ScopedCallRecorder : public CallRecorder {
  public:
    ScopedCallRecorder() : previous_(SetCallRecorder(this)) {}
    ~ScopedCallRecorder() { SetCallRecorder(previous_); }
    ScopedCallRecorder(const ScopedCallRecorder&) = delete;
    ScopedCallRecorder& operator=(const ScopedCallRecorder&) = delete;

  private:
    CallRecorder* previous_;
};

namespace detail {
extern CallRecorder* g_recorder;

template <typename T>
double RecordArg(T v) {
    if constexpr (std::is_pointer_v<T>) {
        return 0.0;
    } else {
        return static_cast<double>(v);
    }
}

template <typename... A>
void Record(const char* name, A... args) {
    g_recorder->Add(RecordedCall{name, {RecordArg(args)...}});
}

// Calls that write pixels are told to the surfaces, so a frame that wrote
// nothing new is known to show the picture before it (see GLSurface).
enum class Writes { None, Draw, Clear };
constexpr Writes WritesOf(std::string_view name) {
    if (name == "DrawArrays" || name == "DrawElements") return Writes::Draw;
    return name == "Clear" ? Writes::Clear : Writes::None;
}
extern std::uint64_t g_draws;
void NoteClear(GLbitfield mask);
template <typename... A>
void NoteWrite(Writes writes, A... args) {
    if (writes == Writes::Draw) {
        ++g_draws;
    } else if constexpr (sizeof...(A) == 1 && (std::is_integral_v<A> && ...)) {
        (NoteClear(static_cast<GLbitfield>(args)), ...);
    }
}
}  // namespace detail

#define SHOWROOM_GL_COMMA_ARGS(...) __VA_OPT__(, ) __VA_ARGS__
#define SHOWROOM_GL_FUNC(ret, name, params, args)                                   \
    inline ret name params {                                                        \
        if (detail::g_recorder) detail::Record(#name SHOWROOM_GL_COMMA_ARGS args);  \
        if constexpr (detail::WritesOf(#name) != detail::Writes::None)              \
            detail::NoteWrite(detail::WritesOf(#name) SHOWROOM_GL_COMMA_ARGS args); \
        return ::gl##name args;                                                     \
    }
#include "platform/gl/GLDispatchList.inc"
#undef SHOWROOM_GL_FUNC
#undef SHOWROOM_GL_COMMA_ARGS

// Extension entry points, resolved when the first context is made current.
// Each is a no-op (returning 0 / null) where the GL lacks the extension; ask
// HasExtension() first.
void BindVertexArrayOES(GLuint array);
void DeleteVertexArraysOES(GLsizei n, const GLuint* arrays);
void GenVertexArraysOES(GLsizei n, GLuint* arrays);
void* MapBufferOES(GLenum target, GLenum access);
GLboolean UnmapBufferOES(GLenum target);

// Whether the current context's extension string names `name` exactly.
bool HasExtension(std::string_view name);

// Logs a pending GL error as "OpenGL error 0x%04X in <where> <line>";
// returns it.
GLenum CheckError(const char* where, int line = 0);

}  // namespace plat::gl
