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
constexpr int kRibbonSamples = 450;  // quad-strip pairs of one path's ribbon
constexpr int kStreaksPerPath = 30;
constexpr int kFlakeCount = 1600;
constexpr int kSpriteEvery = 30;  // every thirtieth flake carries a logo sprite

// Vertex storage of the light-path pass (x, y, z floats), rewritten every frame and never
// resized, so that thousands of small shapes go to GL in a few calls without allocating.
struct LightPathVertices {
    float ribbon[2 * kRibbonSamples * 3];     // one path's ribbon, a quad strip
    float streaks[kStreaksPerPath * 4 * 3];   // one path's streaks, quads
    float flakes[kFlakeCount * 4 * 3];        // each flake's square, turned and placed
    float flakeColours[kFlakeCount * 4 * 3];  // the flake's twinkle, on its four corners
    float beams[kFlakeCount * 4 * 3];         // one beam per flake once they are on
    static constexpr int kMaxSprites = (kFlakeCount + kSpriteEvery - 1) / kSpriteEvery;
    float spriteCorners[kMaxSprites * 4 * 3];    // logo sprites facing the viewer, in eye space
    float spriteColours[kMaxSprites * 4 * 3];    // each sprite's colour on its four corners
    float spriteTexCoords[kMaxSprites * 4 * 2];  // the whole logo on every sprite
};

// One row of a quad strip in the band's layers: its two ends' positions, texture coordinates
// (for textured layers) and colours.
struct BandRow {
    float position[2][3];
    float texCoord[2][2];
    float colour[2][3];
};
constexpr int kBandRowsMax = 120;  // the longest layer: a wall's rows

// --- the composition's fixed figures
constexpr int kLogoSlot = 10;  // the logo's texture slot, after the scene's slot base
// The screen strip's rows (bottom, top) in an 800 x 600 picture, scaled with the picture's height
// and counted from its bottom: the band's layers draw only there, across the picture's width.
constexpr int kStripBottomRow = 100, kStripTopRow = 493;
constexpr float kBandScale = 1.3f;  // the band's layers are scaled by this, and mirrored in depth
constexpr double kGrainAlpha = 0.3, kGrainSize = 1.6;  // the film scratches' strength and size
// A fragment darker than this adds (or, drawn as the negative, takes away) nothing in the window's
// 8-bit, undithered framebuffer: it rounds to 0. Colours interpolate between a quad's corners, so a
// quad whose corners are all this dark changes no pixel.
constexpr float kAddsNothing = 0.25f / 255.0f;

class InvitationScene : public Scene {
public:
    // --- the Scene slots
    void SetClock(double* clock) override;  // stores the scene clock
    void Draw(double* timeStep, OffscreenContext* offscreen, EngineState* engine,
              FrameInput* input) override;    // one frame: offscreen passes, then composition
    void Init(EngineState* engine) override;  // font, lines, textures, pixel buffers, logo
    void Rehearse(OffscreenContext* offscreen, EngineState* engine,
                  FrameInput* input) override;  // a frame at the current clock, undone

    // --- the halves of a frame and the light-path pass
    void DrawOffscreenPasses(double step, OffscreenContext* offscreen, EngineState* engine,
                             FrameInput* input);  // light paths into the main texture, glow
    // The offscreen target and the main texture made large enough for the picture, when it grew.
    void FitTargetsToPicture(OffscreenContext* offscreen, EngineState* engine);
    void ComposeScreen(OffscreenContext* offscreen, EngineState* engine,
                       FrameInput* input);       // the window's picture, layer by layer below
    void RenderLightPaths(EngineState* engine);  // paths, flakes, beams, text and logo
    void DrawPaths(EngineState* engine, double t, double cutOffset);  // six paths and the camera
    void DrawFlakes(EngineState* engine, double t);                   // flakes, sprites, beams
    void DrawTextPair(EngineState* engine, double t);                 // two cross-fading lines
    void DrawLogoOverlay(EngineState* engine, double t);              // the receding logo

    // --- the layers of the window's picture, in the order they are drawn
    struct LetterboxBand {
        int viewport[4];  // the window's viewport: x, y, width, height
        int bottom, top;  // window rows [bottom, top) the bars leave open, with a margin
    };
    LetterboxBand ScissorToLetterboxBand(EngineState* engine);  // the strip's rows, in the band
    void DrawScreenStrip(EngineState* engine, const FrameInput* input);  // the rendered image
    void DrawLogoBand(EngineState* engine, const FrameInput* input);     // scrolling, bass-lit
    void DrawMagentaWall(const FrameInput* input);                       // spectrum-driven rows
    void DrawCyanWall(const FrameInput* input);                          // spectrum-driven rows
    void DrawGlowLayers(EngineState* engine);                            // the blurred glow, 3x
    void DrawMosaic();                             // the unblurred glow, every fourth pixel
    void DrawScratches(EngineState* engine);       // film scratches, seeded by the clock
    void DrawNegative(const LetterboxBand& band);  // the whole view turned negative
    void DrawScratchesAgain(EngineState* engine);  // scratches over the negative
    void DrawLetterboxBars();                      // black above and below the band

    double sceneClock = 0.0;             // 0.3 x the show time steps
    std::vector<std::string> textLines;  // the invitation, shown in pairs 2n / 2n + 1
    int32_t slotBase = 0;
    int32_t mainSlot = 0;               // the rendered image, 1024 x 1024 at 800 x 600
    int32_t mainSide = 0;               // the main texture's side, the engine's targetSide
    int32_t glowSlot = 0;               // 128 x 128 glow image
    int32_t spareSlot = 0;              // 512 x 512, created and never drawn
    uint8_t* readBackBuffer = nullptr;  // the unblurred glow composite, read back each frame
    uint8_t* blurBuffer = nullptr;      // the blurred glow, uploaded each frame
    bool complementBand = false;        // this frame's band is drawn as its negative from the start
    SplinePath lightPath;               // the path being drawn; its storage outlives the frame
    LightPathVertices pathVertices;     // the pass's shapes on their way to GL
    BandRow bandRows[kBandRowsMax];     // the band layer being drawn
};

// --- the pass's pure arithmetic, shared with the tests
int CutCount(double T);                                // camera cuts so far at scene seconds T
double CutOffset(double t);                            // where on the first path the camera is
int TextPairLine(double t, bool lower, double* fade);  // line index shown (clamped) and its fade
double LetterboxOffset(double c);                      // the bars' translation at clock c
// A flake's square (+-1, 0, +-1) scaled by 0.008, turned `degrees` about (axisX, 1, axisZ) and
// moved to `place`, as translate, rotate and scale in the modelview would: 4 corners, 12 floats
void FlakeCorners(const float place[3], float degrees, float axisX, float axisZ, float* corners);
// A logo sprite's square in eye space: the modelview `view` moved to `place`, its rotation and
// scale dropped, scaled 0.2 x 0.24 and turned `degrees` about the view axis, as a translation and
// a billboard would leave the matrix: 4 corners (-1 -1, 1 -1, 1 1, -1 1), 12 floats
void SpriteCorners(const float view[16], const float place[3], float degrees, float* corners);
// The strip's window rows [bottom, top) for a picture in the viewport (x, y, width, height)
void StripRows(const int viewport[4], int* bottom, int* top);
// Window rows [bottom, top) that the bars leave open at clock c (with a margin), for a view of
// fovDegrees in the viewport (x, y, width, height)
void LetterboxRows(double c, double fovDegrees, const int viewport[4], int* bottom, int* top);
void LightPathsCallback(EngineState* engine, void* scene);  // the colour pass of the render
bool RowAddsNothing(const BandRow& row);                    // both ends darker than kAddsNothing
// One additive (or subtracting) layer of the band: the quad strip through `rows`, with its runs
// of quads between rows that add nothing left out; texture coordinates only when `textured`
void DrawBandLayer(const BandRow* rows, int count, bool textured);

// --- a probe between the passes of a frame: the pass-cost benchmark installs one that finishes
// the GL work and takes the time; the program leaves it null (one test per pass)
using PassProbe = void (*)(const char* passEnded);
extern PassProbe passProbe;
inline void PassEnded(const char* pass) {
    if (passProbe) passProbe(pass);
}
