#include "show_clock.h"

#include <cmath>

#include "platform/music_player.h"
#include "runtime/demo.h"
#include "scene/scene.h"

namespace {

// The frame driver's pull towards the music, as it computes it.
const double kMusicPull = static_cast<double>(0.05f);

uint64_t ticks = 0;  // the capture clock's counter: one frame is rate.den ticks
uint64_t ticksPerSecond = 60;
uint64_t CaptureCounter() {
    return ticks;
}
uint64_t CaptureFrequency() {
    return ticksPerSecond;
}

// What steps 2-4 of RenderFrame make of a show time `before`, a raw clock step `raw` and the
// music at `position`, operation for operation.
double LandingTime(double before, double raw, uint32_t position) {
    const double frequency = MusicFrequency();
    double step = raw;
    step += kMusicPull * (position / frequency - before);
    return before + step;
}

}  // namespace

FrameGrid::FrameGrid(double from, FrameRate rate)
    : from_(from), rate_(rate), step_(static_cast<double>(rate.den) / rate.num) {
    const double frames = from * rate.num / rate.den;
    origin_ = std::llround(frames);
    aligned_ = std::fabs(frames - static_cast<double>(origin_)) < 1e-9;
}

double FrameGrid::Time(int64_t k) const {
    if (aligned_) return static_cast<double>((origin_ + k) * rate_.den) / rate_.num;
    return from_ + static_cast<double>(k * rate_.den) / rate_.num;
}

uint32_t FrameGrid::Sample(int64_t k) const {
    if (aligned_) {
        const int64_t frame = origin_ + k;
        if (frame <= 0) return 0;
        return static_cast<uint32_t>((frame * rate_.den * kMusicRate + rate_.num / 2) / rate_.num);
    }
    const double t = Time(k);
    return t <= 0 ? 0u : static_cast<uint32_t>(std::llround(t * kMusicRate));
}

int64_t FrameGrid::FramesBefore(double t) const {
    int64_t n = static_cast<int64_t>(std::ceil((t - from_) * rate_.num / rate_.den)) + 1;
    while (n > 0 && Time(n - 1) >= t) --n;
    return n;
}

int64_t FrameGrid::FirstFrameAtZero() const {
    int64_t k = -static_cast<int64_t>(std::floor(from_ * rate_.num / rate_.den)) - 1;
    while (Time(k) < 0) ++k;
    return k;
}

void InstallCaptureClock(FrameRate rate) {
    ticks = 0;
    ticksPerSecond = static_cast<uint64_t>(rate.num);
    SetClockSource(ClockSource{CaptureCounter, CaptureFrequency});
}

void PrepareFrame(const FrameGrid& grid, int64_t k) {
    const double target = grid.Time(k);
    // The very first frame of the show has nothing before it: it is drawn with a step of 0.
    const bool first = grid.Time(k - 1) < 0;
    const uint64_t rawTicks = first ? 0 : static_cast<uint64_t>(grid.Rate().den);
    const double raw = static_cast<double>(rawTicks) / static_cast<double>(ticksPerSecond);

    // The intro's show runs one step ahead of the music it has played: when the driver reads
    // the position, the show clock still holds the previous frame's time and the two agree.
    const uint32_t position = first ? grid.Sample(k) : grid.Sample(k - 1);
    MusicSetPosition(position);

    // Start from the previous frame's time, solved so the driver's own arithmetic lands on the
    // target exactly; a few neighbouring doubles absorb the rounding.
    const double pull = kMusicPull * (static_cast<double>(position) / MusicFrequency());
    double before = (target - raw - pull) / (1.0 - kMusicPull);
    double best = before, bestError = std::fabs(LandingTime(before, raw, position) - target);
    double down = before, up = before;
    for (int i = 0; i < 64 && bestError > 0; ++i) {
        down = std::nextafter(down, -INFINITY);
        up = std::nextafter(up, INFINITY);
        for (double candidate : {down, up}) {
            const double error = std::fabs(LandingTime(candidate, raw, position) - target);
            if (error < bestError) best = candidate, bestError = error;
        }
    }
    demoTime = best;

    // A fresh clock each frame: the step is rawTicks / rate exactly, with no accumulated sum.
    ResetClock();
    lastClockReading = 0.0;
    ticks += rawTicks;

    // The scene clock runs at 0.3 x the show time; it follows the grid instead of summing.
    double sceneClock = 0.3 * best;
    if (sceneTable[0]) sceneTable[0]->SetClock(&sceneClock);
}

DriveReport CheckFrame(const FrameGrid& grid, int64_t k) {
    DriveReport report;
    report.timeError = std::fabs(demoTime - grid.Time(k));
    const bool first = grid.Time(k - 1) < 0;
    const double raw = first ? 0.0 : static_cast<double>(grid.Rate().den) / grid.Rate().num;
    report.musicPull = frameStep - raw;
    return report;
}
