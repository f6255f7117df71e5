// Frame driver: demo initialisation, the show clock slaved to the music, and one frame.
#pragma once
#include <cstdint>

#include "runtime/show_clock.h"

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
