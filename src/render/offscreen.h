// Offscreen rendering: a second GL context with its own 1024 x 1024 render target, sharing
// textures and display lists with the window's, and the render-to-texture pass.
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
};

extern OffscreenContext offscreenContext;  // the one instance

// A pass drawn by RenderToTexture; `data` is what the caller handed over with it (the scene
// passes itself).
using RenderCallback = void (*)(EngineState* engine, void* data);

bool CreateOffscreenContext(OffscreenContext* offscreen);  // once, window context current
void UseWindowContext(EngineState* engine,
                      OffscreenContext* offscreen);  // window context + its perspective
void RenderToTexture(EngineState* engine, OffscreenContext* offscreen, RenderCallback depthCallback,
                     RenderCallback colourCallback, void* callbackData, int32_t depthSlot,
                     int32_t depthSize, int32_t ignored, Camera* viewCamera,
                     Camera* projectorCamera, bool intoOffscreen, int32_t width,
                     int32_t colourSlot);
