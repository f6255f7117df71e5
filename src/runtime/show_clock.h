// The show clock: the show time slaved to the music, and its two drivers. The intro's live clock
// measures each frame's step and pulls 5 % of the way towards the music; a frame grid sets each
// frame's time directly, with the music where that time has it (the capture program, and any
// front end that renders frame by frame).
#pragma once
#include <cstdint>

constexpr double kShowEndSeconds = 114.0;  // the end fade starts once demoTime passes this

// --- the clock's state
struct ShowClock {
    double lastClockReading = 0.0;  // ReadClock value kept from the previous frame
    double frameStep = 0.0;         // this frame's step after the music correction
    double demoTime = 0.0;          // the show time in seconds
    int frameCount = 0;             // frames run so far (1 during the first)
    bool ending = false;            // the end fade runs; never cleared
    double musicPull = 0.0;         // the part of frameStep that pulled towards the music
};
extern ShowClock showClock;

// --- the measured clock
struct ClockSource {
    uint64_t (*counter)();    // a monotonic tick count
    uint64_t (*frequency)();  // ticks per second
};
void SetClockSource(ClockSource source);  // tests move the clock by hand
void ResetClock();                        // accumulated seconds := 0
double ReadClock();                       // seconds accumulated since ResetClock

// --- one frame's step
// The music's play position as the clock reads it; `playing` false: no music to follow.
struct MusicReading {
    bool playing;
    uint32_t position;  // samples
    double frequency;   // samples per second
};
// The step from show time `before`, operation for operation: the measured step `raw`, never
// negative, plus 5 % of the distance to the music when it plays. `pull` receives that 5 %.
double ShowClockStep(double before, double raw, const MusicReading& music, double* pull);
// The live clock's step for this frame: frameStep and demoTime hold the result. A frame the grid
// drives (below) takes the grid's time instead.
void AdvanceShowClock();
// How much later than the live clock's reading this frame will be on screen, beyond the one step
// by which the clock's pull already puts the show ahead of the music: the clock then follows the
// music as it will be heard while the frame is seen. 0 (the desktop's) leaves the reading as the
// player gives it; the page sets it from how long its frames take to draw.
void SetFrameViewLead(double seconds);

// --- the frame grid
struct FrameRate {
    int64_t num = 60;  // frames per `den` seconds
    int64_t den = 1;
};
// Each frame keeps 32 % of the glow before it: after 8 frames one picture in about a hundred
// still differed from a render from the start by a level, after 12 none did (every 2 s of the
// show at 60 frames/s). Twice the last count that showed a difference.
constexpr int64_t kGlowSettleFrames = 16;
// The latest show time a capture can start at: the end fade is black by then at any rate.
constexpr double kLatestCaptureStart = 117.0;
// Frame k shows from + k / fps. When `from` lies on the grid of a capture that starts at 0,
// times are computed from the absolute frame number, so renders that start at different places
// on that grid agree bit for bit on every shared frame.
class FrameGrid {
public:
    FrameGrid(double from, FrameRate rate);
    double Time(int64_t k) const;          // show time of frame k (k may be negative: the run-in)
    uint32_t Sample(int64_t k) const;      // music sample at frame k, 44100 per second, 0 before 0
    double Step() const { return step_; }  // one frame in seconds
    int64_t FramesBefore(double t) const;  // frames k >= 0 with Time(k) < t
    int64_t FirstFrameAtZero() const;      // the most negative k with Time(k) >= 0
    // Frames drawn unseen before frame 0 so that the glow trail (and, past the show's end, the
    // fade) stands where a render from the start of the show has it: 2 s of frames, more when
    // frame 0 lies in the fade, never before the show's start.
    int64_t RunInFrames() const;
    // The same with the glow's part cut to the frames its feedback needs to forget the picture
    // before (kGlowSettleFrames, at any rate): what a capture's segments start with, since each
    // pays for its own run-in.
    int64_t ShortRunInFrames() const;
    FrameRate Rate() const { return rate_; }

private:
    int64_t RunInWithGlowFrames(int64_t glowFrames) const;  // glowFrames, fade and start applied

    double from_;
    FrameRate rate_;
    double step_;
    bool aligned_;    // from is a whole number of frames after 0
    int64_t origin_;  // that number when aligned
};

// --- driving the clock on the grid
// The next RenderFrame shows frame k of `grid`: demoTime is the frame's time, the step one frame
// (none for the show's first frame), the music at the previous frame's sample (the show runs one
// step ahead of the music it has played) and the scene clock at 0.3 x the previous frame's time.
void DriveShowClock(const FrameGrid& grid, int64_t k);
