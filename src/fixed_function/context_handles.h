// The layer's virtual contexts as a platform layer hands them out for its GL contexts (the web
// page's, and the desktop build's that draws through this layer): opaque handles, never null, the
// first standing for the real context the layer was started on. The platform layer makes and
// ends the real context; these keep which virtual context each handle is and which is current.
#pragma once
#include "fixed_function/gl_fixed_function.h"

namespace ffgl {

// --- the first context: the layer started on the real context current now
void* StartFirstContext(ProcLookup lookup);  // Init; the first handle, null when Init fails
// --- further contexts, and which one draws
void* StartSharedContext();            // a new virtual context's handle; null when none is left
bool MakeHandleCurrent(void* handle);  // null releases; false when the handle names no context
void* CurrentHandle();                 // null while released or not started
// --- the end: a context other than the first ends with the real one
bool IsFirstHandle(void* handle);
void EndContexts();  // Shutdown; the caller then ends the real context
}  // namespace ffgl
