/*
 * Creates EGL contexts that have no window surface and tracks them in two places: a thread-local
 * pointer to the one made current through this class, and a mutex-guarded registry of living
 * contexts keyed by share group. Creation registers a context, makes it current and then resolves
 * the extension entry points, which need a current context. Code that keeps GL names can ask the
 * registry whether their group still lives, or borrow one of its contexts for the length of a
 * call.
 */
#include "platform/gl/GLContext.h"

#include <map>
#include <mutex>

#include "platform/foundation/Log.h"
#include "platform/gl/GLDisplay.h"

namespace plat::gl {

void ResolveExtensions();  // GLDispatch.cpp

namespace {

// EGL holds the truth about what is current; Current() checks this pointer against it before
// handing it out.
thread_local GLContext* t_current = nullptr;

// Living contexts by share group.
std::mutex& RegistryMutex() {
    static std::mutex m;
    return m;
}
std::multimap<std::uint64_t, GLContext*>& Registry() {
    static std::multimap<std::uint64_t, GLContext*> r;
    return r;
}
// Guarded by RegistryMutex(). It is incremented before use, so the first context gets 1 and 0
// stays free to mean no group.
std::uint64_t s_lastSerial = 0;

}  // namespace

std::unique_ptr<GLContext> GLContext::Create(const GLContext* share) {
    GLDisplay* display = GLDisplay::Shared();
    if (!display) return nullptr;
    eglBindAPI(EGL_OPENGL_ES_API);  // the bound API is per thread
    const EGLint attribs[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    EGLContext ctx = eglCreateContext(display->handle(), display->config(),
                                      share ? share->handle() : EGL_NO_CONTEXT, attribs);
    if (ctx == EGL_NO_CONTEXT) {
        plat::Logf(plat::LogLevel::Error, "gl",
                   "cannot create an OpenGL ES 2 context (error 0x%04X)", eglGetError());
        return nullptr;
    }
    std::unique_ptr<GLContext> context;
    {
        std::lock_guard<std::mutex> l(RegistryMutex());
        const std::uint64_t serial = ++s_lastSerial;
        // A context without a share partner founds a group named by its own serial. If 1 and 2 are
        // created alone and 3 shares with 2, their groups are 1, 2 and 2.
        context.reset(new GLContext(ctx, serial, share ? share->group_ : serial));
        Registry().emplace(context->group_, context.get());
    }
    // The registry lock is released by now, and must be: on failure the destructor runs and takes
    // the same non-recursive mutex to unregister the context.
    if (!context->MakeCurrent()) {
        plat::Logf(plat::LogLevel::Error, "gl",
                   "cannot make the OpenGL ES 2 context current (error 0x%04X)", eglGetError());
        return nullptr;
    }
    ResolveExtensions();
    return context;
}

GLContext::~GLContext() {
    GLDisplay* display = GLDisplay::Shared();
    // EGL puts off destroying a context that is still current, so it is released first.
    if (IsCurrent()) ClearCurrent();
    if (t_current == this) t_current = nullptr;
    {
        std::lock_guard<std::mutex> l(RegistryMutex());
        auto range = Registry().equal_range(group_);
        for (auto it = range.first; it != range.second; ++it)
            if (it->second == this) {
                // Erasing invalidates the iterator, so the loop has to stop here.
                Registry().erase(it);
                break;
            }
    }
    eglDestroyContext(display->handle(), context_);
}

bool GLContext::MakeCurrent() {
    const bool ok = eglMakeCurrent(GLDisplay::Shared()->handle(), EGL_NO_SURFACE, EGL_NO_SURFACE,
                                   context_) == EGL_TRUE;
    if (ok) t_current = this;
    return ok;
}

bool GLContext::IsCurrent() const {
    return eglGetCurrentContext() == context_;
}

void GLContext::ClearCurrent() {
    if (GLDisplay* display = GLDisplay::Shared()) {
        eglMakeCurrent(display->handle(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
    t_current = nullptr;
}

GLContext* GLContext::Current() {
    // Someone else may have switched contexts behind this class's back.
    if (t_current && !t_current->IsCurrent()) t_current = nullptr;
    return t_current;
}

std::uint64_t GLContext::CurrentShareGroup() {
    GLContext* c = Current();
    return c ? c->group_ : 0;
}

bool GLContext::ShareGroupAlive(std::uint64_t group) {
    std::lock_guard<std::mutex> l(RegistryMutex());
    return group != 0 && Registry().count(group) > 0;
}

bool GLContext::WithShareGroupCurrent(std::uint64_t group, const std::function<void()>& fn) {
    GLContext* previous = Current();
    // A context of the group is already current, so there is no switch and nothing to restore.
    if (previous && previous->group_ == group) {
        fn();
        return true;
    }
    GLContext* member = nullptr;
    {
        // The lock covers the lookup only. fn runs without it, so fn may call functions that take
        // the mutex themselves.
        std::lock_guard<std::mutex> l(RegistryMutex());
        auto it = Registry().find(group);
        if (it != Registry().end()) member = it->second;
    }
    if (!member || !member->MakeCurrent()) return false;
    fn();
    if (previous) {
        previous->MakeCurrent();
    } else {
        ClearCurrent();
    }
    return true;
}

}  // namespace plat::gl
