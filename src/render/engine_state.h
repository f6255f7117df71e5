// EngineState: the one record of shared rendering state (probe results, cameras, texture slot
// table, perspective fields, font tables, frame-log state), built before the program entry.
// Fields marked "kept" are part of the engine's interface to scenes; nothing in this show
// reads them, but they stay with the record and its layout.
#pragma once
#include <cstdint>
#include <fstream>
#include <vector>

#include "core/vector3.h"

struct FrameInput;

struct Camera {
    Vector3 eye;
    Vector3 target;
    Vector3 up;
};

// Glyph widths of one texture font, in atlas pixels, and the atlas side.
struct TextureFontTable {
    int32_t glyphWidth[256];
    int32_t atlasSize;
};

// Metrics of one outline glyph, in the units its display list draws in.
struct OutlineGlyphMetrics {
    float blackBoxX;  // width of the glyph's ink
    float blackBoxY;  // height of the glyph's ink
    float originX;    // left edge of the ink relative to the pen
    float originY;    // top edge of the ink relative to the baseline
    float cellIncX;   // pen advance
    float cellIncY;
};

struct FrameLogSample {
    double time;  // show time of the slot, seconds
    double rate;  // frames per second measured there
    int32_t tag;
};

// A reserved pool record for later scenes; nothing in the show reads it.
struct EntitySlot {
    double values[8] = {};
    std::vector<Vector3> points;
    std::vector<int32_t> links;
};

constexpr int kTextureSlotCount = 3000000;
constexpr int kAbsoluteSlotStart = 85000;  // slots from here on ignore textureSlotBase
constexpr int kFilmScratchSlot = 90000;
constexpr int kFontAtlasSlot = 89000;  // + 2n and + 2n + 1 for font n
constexpr int kExtraFontImageSlot = 89999;

struct EngineState {
    EngineState();
    ~EngineState();
    EngineState(const EngineState&) = delete;
    EngineState& operator=(const EngineState&) = delete;

    // --- hardware probe and window
    void (*textureLoadHook)(
        double progress);    // called with 0.1 as each texture file starts loading
    bool vendorIsAti;        // kept: GL_VENDOR contains "ATI"
    double gpuFactor;        // kept: relative speed of the graphics hardware
    int32_t rendererNumber;  // kept: 5200 when GL_RENDERER contains "5200"
    FrameInput* frameInput;  // kept: the frame being drawn, stored by the scene
    // The window, stored by window creation. It holds the window's GL context on every layer
    // (a device context exists only on Windows, and nothing reads this field to draw).
    void* windowDC;

    // --- outline font
    OutlineGlyphMetrics outlineGlyphMetrics[256];  // filled for codes 0..122
    uint32_t outlineFontListBase;                  // first of 256 display lists

    // --- cameras: [0] viewCamera, [1] the previous viewCamera, [2] reserved
    Camera cameras[3];
    Camera& viewCamera() { return cameras[0]; }

    // --- render targets and texture creation
    bool copyToSecondTarget;   // RenderToTexture also copies into secondTargetSlot
    int32_t secondTargetSlot;  // slot of that second copy
    bool mipmapTextures;       // textures get generated mipmaps

    // --- frame-time log
    std::ofstream frameLog;
    FrameLogSample* frameLogSamples;  // one per 0.1 s of show time
    double frameLogDuration;          // seconds covered

    // --- texture slots
    uint32_t
        textures[kTextureSlotCount];  // GL texture names by slot; lives in zeroed static storage
    int32_t textureSlotBase;          // added to slots below 85000 (always 0 in the show)

    // --- reserved pools for later scenes
    EntitySlot entitySlots[10000];  // kept: constructed empty, never used by the show

    // --- offscreen perspective and quality
    int32_t qualityLevel;       // 1 = 640x480, 2 = 800x600, 3 = 320x240
    double offscreenFovOffset;  // degrees added to 75
    double offscreenNear;
    double offscreenFar;
    int32_t targetWidth;  // selects the framed billboard's texture extent

    // --- the picture: its size in the window (800 x 600 is the size the show was made at, and
    // every pixel constant of the frame scales with pictureWidth / 800) and the side of the square
    // offscreen target and main texture that hold it
    int32_t pictureWidth;
    int32_t pictureHeight;
    int32_t targetSide;  // TargetSideFor the picture: 1024 at 800 x 600

    // --- texture fonts
    TextureFontTable fonts[16];

    // --- operations on the record
    void SetViewCamera(double ex, double ey, double ez, double tx, double ty, double tz, double ux,
                       double uy, double uz);  // keeps the old view in cameras[1]
    uint32_t& ResolveSlot(int32_t slot);       // the textures entry for a slot number
    void ProbeGraphicsHardware();              // classifies the GL vendor and renderer
    void ClassifyHardware(const char* vendor,
                          const char* renderer);  // the probe's rules on given strings
};

extern EngineState engineState;   // the one instance
extern int32_t qualityLevelCopy;  // the frame driver's global copy of the quality level
