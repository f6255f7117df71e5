// The platform's GL contexts, past the first, for the layers that draw through the fixed-function
// layer: its virtual contexts over the one real context the layer's own code made (CreateGLContext
// there), handed out as the contexts' handles.
#include "fixed_function/context_handles.h"
#include "platform/platform.h"
#include "platform/real_gl_context_internal.h"

namespace platform {

void* CreateSharedGLContext() {
    return ffgl::StartSharedContext();
}

bool MakeCurrent(void* context) {
    return ffgl::MakeHandleCurrent(context);
}

bool DeleteGLContext(void* context) {
    if (!context) return false;
    if (!ffgl::IsFirstHandle(context)) return true;  // its state goes with the real context
    return EndRealGLContext();
}

void* CurrentGLContext() {
    return ffgl::CurrentHandle();
}

}  // namespace platform
