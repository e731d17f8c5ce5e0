/*
 * Opens one OpenGL ES 3.0 context without a window and makes it current for whoever is about to
 * issue GL calls. The first MakeCurrent runs Open and stores its outcome in a process-wide state;
 * later calls reuse that outcome, good or bad, and only bind the context again.
 */
#include "render/gl_context.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>


namespace cove::render {

namespace {

struct State {
    // Set before the attempt and never reset, so a failed Open is not repeated and its message is
    // returned each time.
    bool tried = false;
    bool ok = false;
    std::string error;
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
};

State& Global() {
    static State state;
    return state;
}

// Each step needs the one before it; the first that fails leaves its reason in `s.error`.
bool Open(State& s) {
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay) {
        s.error = "EGL has no platform displays (eglGetPlatformDisplayEXT)";
        return false;
    }
    s.display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (s.display == EGL_NO_DISPLAY || !eglInitialize(s.display, &major, &minor)) {
        s.error = "EGL's surfaceless platform is not available";
        return false;
    }
    eglBindAPI(EGL_OPENGL_ES_API);
    // The surfaceless platform has no window surfaces: any surface type will do.
    const EGLint configAttribs[] = {EGL_SURFACE_TYPE, EGL_DONT_CARE, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT,
                                    EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (!eglChooseConfig(s.display, configAttribs, &config, 1, &count) || count < 1) {
        s.error = "EGL offers no OpenGL ES 3 configuration";
        return false;
    }
    const EGLint contextAttribs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0, EGL_NONE};
    s.context = eglCreateContext(s.display, config, EGL_NO_CONTEXT, contextAttribs);
    if (s.context == EGL_NO_CONTEXT) {
        s.error = "cannot create an OpenGL ES 3.0 context";
        return false;
    }
    return true;
}

}  // namespace

bool GlContext::MakeCurrent(std::string* error) {
    State& s = Global();
    if (!s.tried) {
        s.tried = true;
        s.ok = Open(s);
    }
    // Bound with no surface, the context has no default framebuffer: drawing and reading need a
    // framebuffer object.
    if (s.ok && !eglMakeCurrent(s.display, EGL_NO_SURFACE, EGL_NO_SURFACE, s.context)) {
        if (error) *error = "eglMakeCurrent failed";
        return false;
    }
    if (!s.ok && error) *error = s.error;
    return s.ok;
}

bool GlContext::Opened() {
    return Global().ok;
}

std::string GlContext::RendererName() {
    if (!Global().ok) return {};
    // glGetString returns null when no context is current on the calling thread; that becomes an
    // empty string.
    const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    return name ? name : "";
}

}  // namespace cove::render
