// Offscreen rendering: a second GL context with its own square render target (1024 x 1024 for the
// 800 x 600 picture, larger for larger pictures), sharing textures and display lists with the
// window's, and the render-to-texture pass.
#pragma once
#include <cstdint>

struct EngineState;
struct Camera;

struct OffscreenContext {
    void* pbufferDC;        // the pixel buffer's device context; null for a framebuffer object
    void* pbufferContext;   // the offscreen GL context
    void* windowDC;         // the window's drawable
    void* windowContext;    // the window's GL context
    void* pbuffer;          // the pixel buffer; null for a framebuffer object
    uint32_t framebuffer;   // framebuffer object bound in pbufferContext (0 with a pixel buffer)
    uint32_t colourBuffer;  // its colour renderbuffer
    uint32_t depthStencilBuffer;
    int32_t targetSide;  // the target's side in pixels
};

extern OffscreenContext offscreenContext;  // the one instance

// A pass drawn by RenderToTexture; `data` is what the caller handed over with it (the scene
// passes itself).
using RenderCallback = void (*)(EngineState* engine, void* data);

// Once, window context current, with a target of side x side.
bool CreateOffscreenContext(OffscreenContext* offscreen, int32_t side = 1024);
// The target made at least side x side (its contents are lost); false where it cannot grow (a
// pixel buffer keeps the side it was made at) or the driver refused, and the target is as it was.
bool GrowOffscreenTarget(OffscreenContext* offscreen, int32_t side);
void UseWindowContext(EngineState* engine,
                      OffscreenContext* offscreen);  // window context + its perspective
// What RenderToTexture draws and where: an optional depth pass from the projector camera, then the
// colour pass from the view camera with the projector's image mapped by the texture matrix.
struct RenderPass {
    RenderCallback depthCallback = nullptr;   // the depth pass's geometry; null: no depth pass
    RenderCallback colourCallback = nullptr;  // the colour pass's geometry; may be null
    void* callbackData = nullptr;             // handed to both callbacks
    int32_t depthSlot = 0;                    // where the depth pass is copied
    int32_t depthSize = 32;                   // the depth pass's square, in pixels
    int32_t ignored = 0;                      // kept in the record; nothing reads it
    Camera* viewCamera = nullptr;             // the colour pass's eye
    Camera* projectorCamera = nullptr;        // the depth pass's eye and the texture projection
    bool intoOffscreen = true;  // the colour pass in the offscreen target (else in the window)
    int32_t width = 800;     // above 600: the quality level's viewport (the picture's size at level
                             // 2); else a width² square
    int32_t colourSlot = 0;  // where the colour pass is copied (into the offscreen target only)
};
void RenderToTexture(EngineState* engine, OffscreenContext* offscreen, const RenderPass& pass);
