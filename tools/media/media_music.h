// The music track's timing and renderer, shared by the generator, the checks and the contact sheet.
#pragma once

#include <vector>

constexpr int kMusicRate = 44100;
// 139.7 BPM: the main part's changes (80.0, 85.14, 92.85, 98.0 and the hit at 104.94 s) all fall
// within 0.035 s of a beat of this grid.
constexpr double kBeatSeconds = 0.4294;
constexpr double kFirstBeatTime = 80.0 - 184 * kBeatSeconds;  // beat 184 is the main part
constexpr double kMusicSeconds = 121.0;
constexpr double kMainRms = 0.25;  // main-part RMS before the limiter (about -12 dBFS)

// Show times the track marks (seconds), for checks and the contact sheet
constexpr double kSectionTimes[] = {80.0, 85.14, 92.85, 98.0, 104.94, 114.0};

// Renders the whole track as two channels at kMusicRate.
bool RenderMusic(std::vector<float>* left, std::vector<float>* right);
