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
// Segments of kSegmentSeconds each on average (at least one): what --jobs renders.
constexpr double kSegmentSeconds = 5.0;
// The lengths fall evenly from the first segment to the last: whichever job is free takes the
// next one, and the short ones at the end fill the gaps, so that the jobs end close together
// however many there are. A plan of kSteepestFrom segments or more has its first this many times
// as long as its last; fewer fall less steeply, down to nearly even cuts for two, which their
// jobs render all at once.
constexpr int64_t kFirstToLastSegment = 6;
constexpr int64_t kSteepestFrom = 24;
int PlannedSegments(int64_t totalFrames, FrameRate rate);
// Segment `index` of `count` over `total` frames (its cuts depend on nothing else); the last
// segment also takes whatever lies past `total` (the show's exact end).
SegmentFrames SegmentOfPlan(int64_t totalFrames, int count, int index);

// --- the jobs that fit in memory
// What a job takes, about: its process (the targets grow with the frame) and, when it writes
// pictures, their buffers and its ffmpeg. Measured peaks: 180 MB dry at 800 x 600, 415 MB at
// 2880 x 2160; with a video 610 MB (process and ffmpeg) at 1440 x 1080, 1.33 GB at 2880 x 2160.
int64_t JobMemoryBytes(int frameWidth, int frameHeight, bool writesPictures);
// `jobs`, or as many fewer as fit into `availableBytes` (at least 1; 0 bytes: not known, no cap).
int JobsInMemory(int jobs, int64_t jobBytes, int64_t availableBytes);

// --- "K/N" on the command line
// False unless the text is K/N with 1 <= K <= N <= 10000.
bool ParseSegment(const char* text, int* index, int* count);
