// Show clock for the capture: a grid of show times from the frame counter, and the drive that
// makes the intro's frame driver land on them (clock source, music position, scene clock).
#pragma once
#include <cstdint>

#include "capture_options.h"

// The frame grid: frame k shows from + k / fps. When `from` lies on the grid of a capture that
// starts at 0, times are computed from the absolute frame number, so captures that start at
// different places on that grid agree bit for bit on every shared frame.
class FrameGrid {
public:
    FrameGrid(double from, FrameRate rate);
    double Time(int64_t k) const;          // show time of frame k (k may be negative: the run-in)
    uint32_t Sample(int64_t k) const;      // music sample at frame k, 44100 per second, 0 before 0
    double Step() const { return step_; }  // one frame in seconds
    int64_t FramesBefore(double t) const;  // frames k >= 0 with Time(k) < t
    int64_t FirstFrameAtZero() const;      // the most negative k with Time(k) >= 0
    FrameRate Rate() const { return rate_; }

private:
    double from_;
    FrameRate rate_;
    double step_;
    bool aligned_;    // from is a whole number of frames after 0
    int64_t origin_;  // that number when aligned
};

// What one driven frame did, for the summary line.
struct DriveReport {
    double timeError;  // |demoTime after the frame - Time(k)|, 0 when it landed exactly
    double musicPull;  // the frame driver's music correction this frame (seconds)
};

// --- driving the frame driver
void InstallCaptureClock(FrameRate rate);  // the show clock counts frames instead of time
// Sets the show clock, the music position and the scene clock so that the next RenderFrame
// lands demoTime on grid.Time(k) with a step of one frame.
void PrepareFrame(const FrameGrid& grid, int64_t k);
DriveReport CheckFrame(const FrameGrid& grid, int64_t k);  // after RenderFrame
