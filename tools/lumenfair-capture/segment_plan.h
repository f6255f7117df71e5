// The plan of segments: a capture's span cut into pieces that separate processes (or machines)
// render side by side, each after a run-in of its own. Where the cuts fall depends only on the
// span and the frame rate, so every way of spreading the same plan gives the same files.
#pragma once
#include <cstdint>

#include "runtime/show_clock.h"  // FrameRate

// The frames of segment `index` (1-based) of a plan of `count` over `total` frames: [first, end).
struct SegmentFrames {
    int64_t first = 0;
    int64_t end = 0;
};

// --- the plan
// Segments of about kSegmentSeconds each (at least one): what --jobs renders.
constexpr double kSegmentSeconds = 8.0;
int PlannedSegments(int64_t totalFrames, FrameRate rate);
// Equal cuts; the last segment also takes whatever lies past `total` (the show's exact end).
SegmentFrames SegmentOfPlan(int64_t totalFrames, int count, int index);

// --- "K/N" on the command line
// False unless the text is K/N with 1 <= K <= N <= 10000.
bool ParseSegment(const char* text, int* index, int* count);
