// The GL contexts on the SDL layer: SDL's own on the window, or, in the build that draws through
// the fixed-function layer (LF_DESKTOP_FIXED_FUNCTION), one real context under the layer's
// virtual ones (handed out by virtual_contexts/), as the web page draws, so that the layer's cost
// and pictures are measured beside the native pipeline on the same driver. Also the swap and the GL
// entry points.
#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "platform/platform.h"
#include "platform/sdl/sdl_layer.h"

#ifdef LF_DESKTOP_FIXED_FUNCTION
#include "fixed_function/context_handles.h"
#include "fixed_function/gl_fixed_function.h"
#include "platform/real_gl_context_internal.h"
#endif

namespace platform {

#ifdef LF_DESKTOP_FIXED_FUNCTION
namespace {
SDL_GLContext realContext = nullptr;  // the one context the virtual ones share; null while none

// What the layer asked of the driver, per frame of the show: every frame reads the glow back
// once, so its read-backs count the frames.
void PrintLayerCounts() {
    const ffgl::Counts& n = ffgl::CurrentCounts();
    const double frames = n.readBacks > 0 ? static_cast<double>(n.readBacks) : 1.0;
    std::fprintf(stderr,
                 "fixed-function layer, per frame over %lld frames: %.1f draws, %.0f vertices, "
                 "%.1f buffer uploads (%.0f bytes), %.1f uniform calls, %.1f program switches, "
                 "%.1f state calls, %.1f texture binds, %.1f framebuffer binds, %.1f clears, "
                 "%.1f texture uploads, %.0f fragments (%.2f views of 800 x 600)\n",
                 n.readBacks, n.draws / frames, n.vertices / frames, n.bufferUploads / frames,
                 n.uploadBytes / frames, n.uniformCalls / frames, n.programSwitches / frames,
                 n.stateCalls / frames, n.textureBinds / frames, n.framebufferBinds / frames,
                 n.clears / frames, n.textureUploads / frames, n.fragments / frames,
                 n.fragments / frames / (800.0 * 600.0));
}
}  // namespace

void* CreateGLContext() {
    if (!AppWindow() || realContext) return nullptr;
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
    realContext = SDL_GL_CreateContext(AppWindow());
    if (!realContext) return nullptr;
    void* first =
        ffgl::StartFirstContext(reinterpret_cast<ffgl::ProcLookup>(SDL_GL_GetProcAddress));
    if (!first) {
        SDL_GL_DeleteContext(realContext);
        realContext = nullptr;
        return nullptr;
    }
    const char* count = std::getenv("LF_COUNT_FRAGMENTS");
    if (count && *count == '1' && !ffgl::CountFragments())
        std::fprintf(stderr, "fixed-function layer: the driver cannot count fragments\n");
    return first;
}

bool EndRealGLContext() {
    if (!realContext) return false;
    PrintLayerCounts();
    ffgl::EndContexts();
    SDL_GL_DeleteContext(realContext);
    realContext = nullptr;
    return true;
}
#else
void* CreateGLContext() {
    if (!AppWindow()) return nullptr;
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
    return SDL_GL_CreateContext(AppWindow());
}

void* CreateSharedGLContext() {
    if (!AppWindow()) return nullptr;
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
    void* context = SDL_GL_CreateContext(AppWindow());
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
    return context;
}

bool MakeCurrent(void* context) {
    return SDL_GL_MakeCurrent(AppWindow(), context) == 0;
}

bool DeleteGLContext(void* context) {
    if (!context) return false;
    SDL_GL_DeleteContext(context);
    return true;
}

void* CurrentGLContext() {
    return SDL_GL_GetCurrentContext();
}
#endif

void SwapWindowBuffers() {
#ifdef LF_DESKTOP_FIXED_FUNCTION
    if (realContext) ffgl::DrawPending();
#endif
    if (AppWindow()) SDL_GL_SwapWindow(AppWindow());
}

void RequestVsync() {
    if (SDL_GL_SetSwapInterval(-1) != 0) SDL_GL_SetSwapInterval(1);
}

void* GetGLProcAddress(const char* name) {
#ifdef LF_DESKTOP_FIXED_FUNCTION
    if (void* own = ffgl::ProcAddress(name)) return own;
    // What the page's WebGL 2 lacks is lacking here too, so the engine takes the page's paths;
    // and the layer owns the real context's buffer bindings, so no buffer objects are offered.
    for (const char* missing : {"glMultiTexCoord2fv", "glGenBuffers", "glDeleteBuffers",
                                "glBindBuffer", "glBufferData", "glMapBuffer", "glUnmapBuffer"})
        if (std::strcmp(name, missing) == 0) return nullptr;
#endif
    return SDL_GL_GetProcAddress(name);
}

bool CreatePbufferContext(int, OffscreenDrawable*) {
    return false;  // SDL has no pixel buffers: the offscreen target is a framebuffer object
}

}  // namespace platform
