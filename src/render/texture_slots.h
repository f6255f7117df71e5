// Texture slots: creating and binding the textures of the engine's slot table, copying the
// framebuffer into a slot's texture, and the film-scratch overlay laid over the picture.
// They work on whichever GL context is current; both contexts share the textures.
#pragma once
#include <cstdint>

struct EngineState;

// --- slots
void CreateTexture(EngineState* engine, int32_t slot, int32_t width,
                   int32_t height);                       // zero-filled RGB texture in the slot
void BindTextureSlot(EngineState* engine, int32_t slot);  // binds the slot's 2D texture

// --- framebuffer copies
void CopyFramebufferToSlot(uint32_t texture, int32_t width,
                           int32_t height);  // lower-left width x height into level 0 at (0, 0)

// --- drawing state
void ResetGlState();  // blending, lighting, colour material, light 0, texturing off; white

// --- overlays
// Film scratches over the view at alpha (clamped to 0..1), jittered and turned by three draws
// of the random source in the order x jitter, y jitter, angle.
void GrainOverlay(void* unused, const double* alpha, const double* size, EngineState* engine);
