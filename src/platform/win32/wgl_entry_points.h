// WGL extension entry points, resolved lazily like the GL ones: each starts at a resolver that
// asks wglGetProcAddress on first use; a missing function answers 0 and is asked for again.
#pragma once
#include <windows.h>
#include <GL/gl.h>
#include <GL/wglext.h>

namespace wglx {

// --- pixel formats and pbuffers (WGL_ARB_pixel_format, WGL_ARB_pbuffer)
extern PFNWGLCHOOSEPIXELFORMATARBPROC wglChoosePixelFormatARB;
extern PFNWGLGETPIXELFORMATATTRIBIVARBPROC wglGetPixelFormatAttribivARB;
extern PFNWGLCREATEPBUFFERARBPROC wglCreatePbufferARB;
extern PFNWGLGETPBUFFERDCARBPROC wglGetPbufferDCARB;
extern PFNWGLRELEASEPBUFFERDCARBPROC wglReleasePbufferDCARB;
extern PFNWGLDESTROYPBUFFERARBPROC wglDestroyPbufferARB;

// --- swap interval (WGL_EXT_swap_control)
extern PFNWGLSWAPINTERVALEXTPROC wglSwapIntervalEXT;

}  // namespace wglx
