/*
 * Holds the state behind the GL wrappers: the installed recorder, the running count of draw calls,
 * and the extension functions looked up at run time. ResolveExtensions() fills the function
 * pointers; where an extension is absent they stay null and the wrappers around them do nothing.
 * The recorder's methods search and print the calls that the wrappers added to it. Nothing here is
 * locked, since GL is used from one thread.
 */
#include "platform/gl/GLDispatch.h"

#include <EGL/egl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/foundation/Log.h"

namespace plat::gl {

namespace detail {
// Null means no recording. Callers test it before detail::Record(), which dereferences it
// unchecked.
CallRecorder* g_recorder = nullptr;
// Counts wrapped draw calls into whatever framebuffer is bound. A surface compares it with the
// value it saw at its last Present() to learn whether anything was drawn since.
std::uint64_t g_draws = 0;
}

namespace {

PFNGLBINDVERTEXARRAYOESPROC s_bindVertexArray = nullptr;
PFNGLDELETEVERTEXARRAYSOESPROC s_deleteVertexArrays = nullptr;
PFNGLGENVERTEXARRAYSOESPROC s_genVertexArrays = nullptr;
PFNGLMAPBUFFEROESPROC s_mapBuffer = nullptr;
PFNGLUNMAPBUFFEROESPROC s_unmapBuffer = nullptr;

template <typename F>
void Resolve(F& fn, const char* name) {
    // eglGetProcAddress returns a generic function pointer; F, deduced from the variable, supplies
    // the real signature.
    fn = reinterpret_cast<F>(eglGetProcAddress(name));
}

}  // namespace

// Called with a freshly created context current. Mesa resolves the same
// entry points for every context, so doing it once would do; repeating it is
// cheap and keeps the order of creation irrelevant.
void ResolveExtensions() {
    // The extension string is asked first because eglGetProcAddress may return a non-null pointer
    // even for a function the GL does not support.
    if (HasExtension("GL_OES_vertex_array_object")) {
        Resolve(s_bindVertexArray, "glBindVertexArrayOES");
        Resolve(s_deleteVertexArrays, "glDeleteVertexArraysOES");
        Resolve(s_genVertexArrays, "glGenVertexArraysOES");
    }
    if (HasExtension("GL_OES_mapbuffer")) {
        Resolve(s_mapBuffer, "glMapBufferOES");
        Resolve(s_unmapBuffer, "glUnmapBufferOES");
    }
}

void BindVertexArrayOES(GLuint array) {
    // Recorded before the pointer is tested, so a recorder lists the call even where the extension
    // is missing and nothing reaches GL.
    if (detail::g_recorder) detail::Record("BindVertexArrayOES", array);
    if (s_bindVertexArray) s_bindVertexArray(array);
}

void DeleteVertexArraysOES(GLsizei n, const GLuint* arrays) {
    if (detail::g_recorder) detail::Record("DeleteVertexArraysOES", n, arrays);
    if (s_deleteVertexArrays) s_deleteVertexArrays(n, arrays);
}

void GenVertexArraysOES(GLsizei n, GLuint* arrays) {
    if (detail::g_recorder) detail::Record("GenVertexArraysOES", n, arrays);
    if (s_genVertexArrays) {
        s_genVertexArrays(n, arrays);
    } else {
        // Gives the caller defined names instead of uninitialised memory; 0 stands for the default
        // vertex array object.
        for (GLsizei i = 0; i < n; ++i) arrays[i] = 0;
    }
}

void* MapBufferOES(GLenum target, GLenum access) {
    if (detail::g_recorder) detail::Record("MapBufferOES", target, access);
    return s_mapBuffer ? s_mapBuffer(target, access) : nullptr;
}

GLboolean UnmapBufferOES(GLenum target) {
    if (detail::g_recorder) detail::Record("UnmapBufferOES", target);
    return s_unmapBuffer ? s_unmapBuffer(target) : GL_FALSE;
}

bool HasExtension(std::string_view name) {
    // Calls the library directly, so the query is not recorded. The result is null when no context
    // is current.
    const auto* exts = reinterpret_cast<const char*>(::glGetString(GL_EXTENSIONS));
    if (!exts || name.empty()) return false;
    std::string_view list(exts);
    std::size_t pos = 0;
    while ((pos = list.find(name, pos)) != std::string_view::npos) {
        // A hit counts only as a whole word. GL_OES_texture_float also begins
        // GL_OES_texture_float_linear; there the character after the hit is '_', so endOk is false
        // and the search goes on behind it.
        const bool startOk = pos == 0 || list[pos - 1] == ' ';
        const std::size_t end = pos + name.size();
        const bool endOk = end == list.size() || list[end] == ' ';
        if (startOk && endOk) return true;
        pos = end;
    }
    return false;
}

GLenum CheckError(const char* where, int line) {
    // glGetError returns one flag and clears it, so asking here uses the error up for later
    // callers.
    const GLenum err = ::glGetError();
    if (err != GL_NO_ERROR) {
        plat::Logf(plat::LogLevel::Error, "gl", "OpenGL error 0x%04X in %s %d", err,
                   where ? where : "", line);
    }
    return err;
}

CallRecorder* SetCallRecorder(CallRecorder* recorder) {
    // Handing back the old recorder is what lets scopes nest: ScopedCallRecorder reinstalls it on
    // destruction, so nested recorders must end in reverse order.
    CallRecorder* previous = detail::g_recorder;
    detail::g_recorder = recorder;
    return previous;
}

std::string RecordedCall::ToString() const {
    std::string s = name;
    s += '(';
    for (std::size_t i = 0; i < args.size(); ++i) {
        char buf[32];
        // %g keeps six significant digits: 3553 prints in full, while 1234567 prints as
        // 1.23457e+06.
        std::snprintf(buf, sizeof buf, "%s%g", i ? ", " : "", args[i]);
        s += buf;
    }
    s += ')';
    return s;
}

std::size_t CallRecorder::Count(std::string_view name) const {
    std::size_t n = 0;
    // The string_view compares text, not pointers, and the bool adds 0 or 1.
    for (const auto& c : calls_) n += name == c.name;
    return n;
}

std::size_t CallRecorder::Count(std::string_view name, std::initializer_list<double> args) const {
    std::size_t n = 0;
    for (const auto& c : calls_) {
        // Skipping calls with fewer arguments than asked also keeps std::equal inside c.args. A
        // call recorded with (3553, 7) matches {3553} and {3553, 7}, but not {7}.
        if (name != c.name || c.args.size() < args.size()) continue;
        n += std::equal(args.begin(), args.end(), c.args.begin());
    }
    return n;
}

std::string CallRecorder::Dump() const {
    std::string s;
    for (const auto& c : calls_) {
        s += c.ToString();
        s += '\n';
    }
    return s;
}

}  // namespace plat::gl
