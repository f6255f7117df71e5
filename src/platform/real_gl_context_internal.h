// What a layer that draws through the fixed-function layer's virtual contexts (the page, and the
// desktop build that draws as the page does) gives the contexts' shared code: the end of the one
// real context the virtual ones stand on.
#pragma once

namespace platform {

// The fixed-function layer ended (ffgl::EndContexts) and the real context after it; false when
// there is none.
bool EndRealGLContext();

}  // namespace platform
