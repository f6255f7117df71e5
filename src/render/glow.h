// Glow feedback: the new frame blended over a slightly shrunken copy of the previous glow in the
// offscreen context, read back, blurred on the processor (each pass drifts the picture three
// rows down) and uploaded again.
#pragma once
#include <cstdint>

struct EngineState;
struct OffscreenContext;

constexpr int32_t kGlowSide = 128;                               // glow image side, pixels
constexpr int32_t kGlowRowBytes = kGlowSide * 3;                 // packed RGB rows
constexpr int32_t kGlowBufferBytes = kGlowRowBytes * kGlowSide;  // 49,152
constexpr int32_t kBlurredPixels = 15350;                        // pixels one blur pass writes

// --- on the graphics card
void GlowFeedbackPass(EngineState* engine, OffscreenContext* offscreen, int32_t bigSlot,
                      int32_t smallSlot, int32_t size,
                      double alpha);  // alpha x new frame + (1 - alpha) x shrunken old glow

// --- transfers (packed RGB rows, bottom row first)
void ReadBackSlot(uint32_t texture, int32_t width, int32_t height,
                  uint8_t* pixels);  // lower-left pixels of the current framebuffer
void UploadSlot(uint32_t texture, int32_t width, int32_t height,
                const uint8_t* pixels);  // re-specifies level 0 from the buffer

// --- on the processor
// 12-tap grey blur of byte plane `offset` of a 128 x 128 glow image (both buffers
// kGlowBufferBytes long; they may be the same buffer). Writes the first 15,350 pixels only.
void BlurPass(const uint8_t* source, uint8_t* destination, uint8_t offset);
// Byte shuffles (SSSE3) speed up the blur's copies where the processor has them; false forces
// the plain byte loops. Returns the previous setting; true is refused without the instructions.
bool UseBlurShuffles(bool enabled);
