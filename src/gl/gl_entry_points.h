// GL entry points beyond OpenGL 1.1, resolved lazily: each is a function pointer that starts at
// a resolver, which asks the driver on first use and then steps aside. A missing function
// answers 0 and is asked for again on the next call.
#pragma once
#include <GL/gl.h>
#include <GL/glext.h>

namespace gl {

// --- lookups
using ProcLookup = void* (*)(const char* name);
void SetProcLookup(ProcLookup lookup);  // null restores the platform's lookup (tests count calls)
void ResetEntryPoints();                // every entry point back to its resolver
bool HasExtension(const char* name);    // exact match in the current context's extension list
int ContextMajorVersion();              // major GL version of the current context, 0 if unknown
// Looks up the framebuffer-object entries of one flavour now (EXT names or the core ones);
// true when all nine resolve. Entries already resolved are not asked for again.
bool ResolveFramebufferObjects(bool extNames);

// --- framebuffer objects (ARB_framebuffer_object / GL 3.0 names)
extern PFNGLGENFRAMEBUFFERSPROC glGenFramebuffers;
extern PFNGLDELETEFRAMEBUFFERSPROC glDeleteFramebuffers;
extern PFNGLBINDFRAMEBUFFERPROC glBindFramebuffer;
extern PFNGLCHECKFRAMEBUFFERSTATUSPROC glCheckFramebufferStatus;
extern PFNGLFRAMEBUFFERRENDERBUFFERPROC glFramebufferRenderbuffer;
extern PFNGLGENRENDERBUFFERSPROC glGenRenderbuffers;
extern PFNGLDELETERENDERBUFFERSPROC glDeleteRenderbuffers;
extern PFNGLBINDRENDERBUFFERPROC glBindRenderbuffer;
extern PFNGLRENDERBUFFERSTORAGEPROC glRenderbufferStorage;

// --- framebuffer objects (EXT_framebuffer_object names, for older drivers)
extern PFNGLGENFRAMEBUFFERSEXTPROC glGenFramebuffersEXT;
extern PFNGLDELETEFRAMEBUFFERSEXTPROC glDeleteFramebuffersEXT;
extern PFNGLBINDFRAMEBUFFEREXTPROC glBindFramebufferEXT;
extern PFNGLCHECKFRAMEBUFFERSTATUSEXTPROC glCheckFramebufferStatusEXT;
extern PFNGLFRAMEBUFFERRENDERBUFFEREXTPROC glFramebufferRenderbufferEXT;
extern PFNGLGENRENDERBUFFERSEXTPROC glGenRenderbuffersEXT;
extern PFNGLDELETERENDERBUFFERSEXTPROC glDeleteRenderbuffersEXT;
extern PFNGLBINDRENDERBUFFEREXTPROC glBindRenderbufferEXT;
extern PFNGLRENDERBUFFERSTORAGEEXTPROC glRenderbufferStorageEXT;

// --- multitexture (GL 1.3): several textures combined in one pass
// Looks both entries up now, outside any glBegin (Windows' lookup fails inside one); true when
// both resolve. The coordinates go by pointer: Wine's float-argument form loses them.
bool ResolveMultitexture();
extern PFNGLACTIVETEXTUREPROC glActiveTexture;
// (declared here: not every gl.h names this pointer type)
typedef void(APIENTRYP MultiTexCoord2fvProc)(GLenum unit, const GLfloat* st);
extern MultiTexCoord2fvProc glMultiTexCoord2fv;

// --- blend equation (GL 1.4, EXT_blend_subtract): blending that subtracts
// Looks the entry up now (the core name, else the EXT one); true when it resolves.
bool ResolveBlendEquation();
extern PFNGLBLENDEQUATIONPROC glBlendEquation;

// --- buffer objects (GL 1.5): pixel buffers for read-back that does not wait on the frame
extern PFNGLGENBUFFERSPROC glGenBuffers;
extern PFNGLDELETEBUFFERSPROC glDeleteBuffers;
extern PFNGLBINDBUFFERPROC glBindBuffer;
extern PFNGLBUFFERDATAPROC glBufferData;
extern PFNGLMAPBUFFERPROC glMapBuffer;
extern PFNGLUNMAPBUFFERPROC glUnmapBuffer;

}  // namespace gl
