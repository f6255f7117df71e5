// The music track's timing and renderer, shared by the generator, the checks and the contact sheet.
#pragma once

#include <vector>

constexpr int kMusicRate = 44100;
// 139.7 BPM: the main part's changes (80.0, 85.14, 92.85, 98.0 and the hit at 104.94 s) all fall
// within 0.035 s of a beat of this grid.
constexpr double kBeatSeconds = 0.4294;
constexpr double kFirstBeatTime = 80.0 - 184 * kBeatSeconds;  // beat 184 is the main part
constexpr double kMusicSeconds = 121.0;
constexpr float kDecodedPeak = 0.93f;  // largest decoded sample (-0.6 dBFS)
constexpr double kMainPeak = 1.2;      // level of the main part's loudest 0.1 % before the limiter

// Show times the track marks (seconds), for checks and the contact sheet
constexpr double kSectionTimes[] = {80.0, 85.14, 92.85, 98.0, 104.94, 114.0};

// Renders the whole track at kMusicRate: the limited mix as two channels, with room left for the
// kick's knock (mono), which is added to both channels after any trim of the mix.
bool RenderMusic(std::vector<float>* left, std::vector<float>* right, std::vector<float>* knock);
