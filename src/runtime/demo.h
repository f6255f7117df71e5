// Frame driver: demo initialisation, the show clock slaved to the music, and one frame.
#pragma once
#include <cstdint>

constexpr double kShowEndSeconds = 114.0;  // the end fade starts once demoTime passes this

// --- show clock state
extern double lastClockReading;  // ReadClock value kept from the previous frame
extern double frameStep;         // this frame's step after the music correction
extern double demoTime;          // the show time in seconds
extern int frameCount;           // frames run so far (1 during the first)
extern bool ending;              // the end fade runs; never cleared

// --- the clock and its source
struct ClockSource {
    uint64_t (*counter)();    // a monotonic tick count
    uint64_t (*frequency)();  // ticks per second
};
void SetClockSource(
    ClockSource source);  // the capture program drives the clock from its frame counter
void ResetClock();        // accumulated seconds := 0
double ReadClock();       // seconds accumulated since ResetClock
// A frame's step of the show clock: the measured step, never negative, plus 5 % of the distance
// to the music position when the music plays; frameStep and demoTime hold the result.
void AdvanceShowClock();

// --- start-up and frames
// Work that needs no window, started while the show waits for a person (the setup dialog, the
// fullscreen question): the show's images are decoded on a worker thread.
void PrepareDemo();
void InitDemo();  // everything frames need, window context current
// InitDemo in two steps, for a window made while the fullscreen question is still open:
void InitDemoGraphics();  // offscreen target, textures and scene, window context current
void StartDemo();         // cursor hidden, music started, clock and timeline from zero
// A first frame drawn unseen and undone, while a person still reads the fullscreen question, so
// the first frame of the show does not wait for the driver to build its programs.
void RehearseFirstFrame();
bool RenderFrame();                 // one frame of the show; always true
int32_t QualityLevelForSettings();  // 1, 2 or 3 from the build settings
void ApplyStartPreset(int preset);  // sets the show time and the music position for a preset
