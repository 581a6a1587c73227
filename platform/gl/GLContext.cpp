#include "platform/gl/GLContext.h"

#include "platform/foundation/Log.h"
#include "platform/gl/GLDisplay.h"

namespace plat::gl {

void ResolveExtensions();  // GLDispatch.cpp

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
    std::unique_ptr<GLContext> context(new GLContext(ctx));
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
    if (IsCurrent()) ClearCurrent();
    eglDestroyContext(display->handle(), context_);
}

bool GLContext::MakeCurrent() {
    return eglMakeCurrent(GLDisplay::Shared()->handle(), EGL_NO_SURFACE, EGL_NO_SURFACE,
                          context_) == EGL_TRUE;
}

bool GLContext::IsCurrent() const {
    return eglGetCurrentContext() == context_;
}

void GLContext::ClearCurrent() {
    if (GLDisplay* display = GLDisplay::Shared()) {
        eglMakeCurrent(display->handle(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
}

}  // namespace plat::gl
