/*
 * Defines the WGL extension functions as global pointers that fetch the driver's entry when first
 * called. The first call through a pointer lands in its generated resolver, which looks the name
 * up, stores the address and forwards the same arguments; later calls go straight to the driver.
 * No lookup runs at start-up, and since no resolver stores a null address, testing a pointer for
 * null does not tell whether the extension exists.
 */
#include "platform/win32/wgl_entry_points.h"

#include "platform/platform.h"

namespace wglx {

// Each entry point starts at its resolver; a successful lookup replaces it for good, a failed
// one answers 0 and leaves the resolver in place so the next call asks again.
#define LF_WGL_ENTRY(Type, name, Ret, Params, Args)                           \
    static Ret WINAPI Resolve_##name Params {                                 \
        void* address = platform::GetGLProcAddress(#name);                    \
        if (!address) return Ret(0);                                          \
        name = reinterpret_cast<Type>(reinterpret_cast<void (*)()>(address)); \
        return name Args;                                                     \
    }                                                                         \
    Type name = Resolve_##name;

// The macro's second argument is also the string looked up, so it must match the driver's spelling
// exactly. Params and Args must list the same values in the same order. The 0 for a missing
// function reads as FALSE, a null handle or a zero int, depending on Ret.
LF_WGL_ENTRY(PFNWGLCHOOSEPIXELFORMATARBPROC, wglChoosePixelFormatARB, BOOL,
             (HDC dc, const int* intAttributes, const FLOAT* floatAttributes, UINT maxFormats,
              int* formats, UINT* count),
             (dc, intAttributes, floatAttributes, maxFormats, formats, count))
LF_WGL_ENTRY(PFNWGLGETPIXELFORMATATTRIBIVARBPROC, wglGetPixelFormatAttribivARB, BOOL,
             (HDC dc, int format, int layer, UINT count, const int* attributes, int* values),
             (dc, format, layer, count, attributes, values))
LF_WGL_ENTRY(PFNWGLCREATEPBUFFERARBPROC, wglCreatePbufferARB, HPBUFFERARB,
             (HDC dc, int format, int width, int height, const int* attributes),
             (dc, format, width, height, attributes))
LF_WGL_ENTRY(PFNWGLGETPBUFFERDCARBPROC, wglGetPbufferDCARB, HDC, (HPBUFFERARB pbuffer), (pbuffer))
LF_WGL_ENTRY(PFNWGLRELEASEPBUFFERDCARBPROC, wglReleasePbufferDCARB, int,
             (HPBUFFERARB pbuffer, HDC dc), (pbuffer, dc))
LF_WGL_ENTRY(PFNWGLDESTROYPBUFFERARBPROC, wglDestroyPbufferARB, BOOL, (HPBUFFERARB pbuffer),
             (pbuffer))
LF_WGL_ENTRY(PFNWGLSWAPINTERVALEXTPROC, wglSwapIntervalEXT, BOOL, (int interval), (interval))

}  // namespace wglx
