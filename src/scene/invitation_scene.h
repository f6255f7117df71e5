// The invitation scene: the show itself. Each frame renders the light-path pass offscreen,
// trails it with a blurred glow and composes the negative picture with the music spectrum.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "effects/spline_path.h"
#include "render/glow.h"
#include "scene/scene.h"

constexpr int kInvitationLineCount = 46;

class InvitationScene : public Scene {
public:
    // --- the Scene slots
    void SetClock(double* clock) override;  // stores the scene clock
    void Draw(double* timeStep, OffscreenContext* offscreen, EngineState* engine,
              FrameInput* input) override;    // one frame: offscreen passes, then composition
    void Init(EngineState* engine) override;  // font, lines, textures, pixel buffers, logo

    // --- the halves of a frame and the light-path pass
    void DrawOffscreenPasses(double step, OffscreenContext* offscreen, EngineState* engine,
                             FrameInput* input);  // light paths into the main texture, glow
    void ComposeScreen(OffscreenContext* offscreen, EngineState* engine,
                       FrameInput* input);       // the window's picture
    void RenderLightPaths(EngineState* engine);  // paths, flakes, beams, text and logo
    void DrawPaths(EngineState* engine, double t, double cutOffset);  // six paths and the camera
    void DrawFlakes(EngineState* engine, double t);                   // flakes, sprites, beams
    void DrawTextPair(EngineState* engine, double t);                 // two cross-fading lines
    void DrawLogoOverlay(EngineState* engine, double t);              // the receding logo

    double sceneClock = 0.0;             // 0.3 x the show time steps
    std::vector<std::string> textLines;  // the invitation, shown in pairs 2n / 2n + 1
    int32_t slotBase = 0;
    int32_t mainSlot = 0;               // 1024 x 1024 rendered image
    int32_t glowSlot = 0;               // 128 x 128 glow image
    int32_t spareSlot = 0;              // 512 x 512, created and never drawn
    uint8_t* readBackBuffer = nullptr;  // the unblurred glow composite, read back each frame
    uint8_t* blurBuffer = nullptr;      // the blurred glow, uploaded each frame
    SplinePath lightPath;               // the path being drawn; its storage outlives the frame
};

// --- the pass's pure arithmetic, shared with the tests
int CutCount(double T);                                // camera cuts so far at scene seconds T
double CutOffset(double t);                            // where on the first path the camera is
int TextPairLine(double t, bool lower, double* fade);  // line index shown (clamped) and its fade
double LetterboxOffset(double c);                      // the bars' translation at clock c
void LightPathsCallback(EngineState* engine, void* scene);  // the colour pass of the render
