#include "fixed_function/context_handles.h"

#include <cstdint>

namespace ffgl {
namespace {

struct HandedOut {
    bool started = false;  // Init succeeded on the real context, which is virtual context 0
    int current = -1;      // the virtual context made current through a handle; -1 for none
};
HandedOut handedOut;

// Handles count from 1, so that the first context is not the null that releases.
void* HandleOf(int virtualContext) {
    return reinterpret_cast<void*>(static_cast<intptr_t>(virtualContext + 1));
}
int VirtualOf(void* handle) {
    return static_cast<int>(reinterpret_cast<intptr_t>(handle)) - 1;
}

}  // namespace

void* StartFirstContext(ProcLookup lookup) {
    if (!Init(lookup)) return nullptr;
    handedOut.started = true;
    handedOut.current = 0;
    return HandleOf(0);
}

void* StartSharedContext() {
    if (!handedOut.started) return nullptr;
    const int context = CreateVirtualContext();
    return context < 0 ? nullptr : HandleOf(context);
}

bool MakeHandleCurrent(void* handle) {
    if (!handle) {
        handedOut.current = -1;
        return true;
    }
    if (!handedOut.started) return false;
    const int index = VirtualOf(handle);
    MakeVirtualCurrent(index);
    if (CurrentVirtualContext() != index) return false;
    handedOut.current = index;
    return true;
}

void* CurrentHandle() {
    return handedOut.current < 0 ? nullptr : HandleOf(handedOut.current);
}

bool IsFirstHandle(void* handle) {
    return handle && VirtualOf(handle) == 0;
}

void EndContexts() {
    Shutdown();
    handedOut = HandedOut{};
}

}  // namespace ffgl
