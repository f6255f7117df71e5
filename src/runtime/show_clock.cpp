#include "runtime/show_clock.h"

#include <algorithm>
#include <cmath>

#include "audio/music_player.h"
#include "platform/platform.h"
#include "runtime/build_settings.h"
#include "scene/scene.h"

ShowClock showClock;

namespace {
ClockSource clockSource = {platform::PerformanceCounter, platform::PerformanceFrequency};
double accumulatedSeconds = 0.0;
uint64_t previousCounter = 0;

const double kMusicPull = static_cast<double>(0.05f);  // a single-precision constant, widened
double frameViewLead = 0.0;                            // seconds; see SetFrameViewLead
constexpr double kRunInSeconds = 2.0;  // the glow trail forgets earlier frames well within this

// The frame the grid set for the next RenderFrame.
struct DrivenFrame {
    bool pending = false;
    double time = 0.0;  // its show time
    double step = 0.0;  // its step: one frame, or none for the show's first
} drivenFrame;
}  // namespace

void SetClockSource(ClockSource source) {
    clockSource = source;
}

void ResetClock() {
    accumulatedSeconds = 0.0;
    previousCounter = clockSource.counter();
}

double ReadClock() {
    const uint64_t now = clockSource.counter();
    const int64_t ticks = static_cast<int64_t>(now - previousCounter);
    accumulatedSeconds += static_cast<double>(ticks) / static_cast<double>(clockSource.frequency());
    previousCounter = now;
    return accumulatedSeconds;
}

double ShowClockStep(double before, double raw, const MusicReading& music, double* pull) {
    double step = raw;
    if (step < 0) step = 0;
    *pull = 0.0;
    if (music.playing) {
        // A proportional pull towards the music: no jumps, and the show follows the track.
        *pull = kMusicPull * (music.position / music.frequency - before);
        step += *pull;
    }
    return step;
}

void AdvanceShowClock() {
    if (drivenFrame.pending) {
        drivenFrame.pending = false;
        showClock.frameStep = drivenFrame.step;
        showClock.musicPull = 0.0;
        showClock.demoTime = drivenFrame.time;
        return;
    }
    const double raw = ReadClock() - showClock.lastClockReading;
    showClock.lastClockReading = ReadClock();
    MusicReading music{settings.musicEnabled, 0, 0.0};
    if (music.playing) {
        music.position = MusicPosition();
        music.frequency = MusicFrequency();
        if (frameViewLead != 0.0) {
            const double ahead = std::llround(frameViewLead * music.frequency);
            music.position = static_cast<uint32_t>(
                std::clamp(static_cast<double>(music.position) + ahead, 0.0, double{UINT32_MAX}));
        }
    }
    showClock.frameStep = ShowClockStep(showClock.demoTime, raw, music, &showClock.musicPull);
    showClock.demoTime += showClock.frameStep;
}

void SetFrameViewLead(double seconds) {
    frameViewLead = std::isfinite(seconds) ? seconds : 0.0;
}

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

int64_t FrameGrid::RunInFrames() const {
    const double perSecond = static_cast<double>(rate_.num) / rate_.den;
    return RunInWithGlowFrames(static_cast<int64_t>(std::ceil(kRunInSeconds * perSecond)));
}

int64_t FrameGrid::ShortRunInFrames() const {
    return RunInWithGlowFrames(kGlowSettleFrames);
}

int64_t FrameGrid::RunInWithGlowFrames(int64_t glowFrames) const {
    const double perSecond = static_cast<double>(rate_.num) / rate_.den;
    int64_t frames = glowFrames;
    // The fade must start where a render from 0 starts it.
    if (from_ > kShowEndSeconds)
        frames = std::max<int64_t>(
            frames, static_cast<int64_t>(std::ceil((from_ - kShowEndSeconds) * perSecond)) + 1);
    return std::min<int64_t>(frames, -FirstFrameAtZero());
}

void DriveShowClock(const FrameGrid& grid, int64_t k) {
    // The show's very first frame has nothing before it: it is drawn with a step of 0.
    const bool first = grid.Time(k - 1) < 0;
    const double before = first ? grid.Time(k) : grid.Time(k - 1);
    drivenFrame = {true, grid.Time(k), first ? 0.0 : grid.Step()};
    // The show runs one step ahead of the music it has played: when the live clock reads the
    // position, the show still holds the previous frame's time and the two agree.
    MusicSetPosition(first ? grid.Sample(k) : grid.Sample(k - 1));
    // The scene clock runs at 0.3 x the show time's steps; it follows the grid instead of summing.
    double sceneClock = 0.3 * before;
    if (sceneTable[0]) sceneTable[0]->SetClock(&sceneClock);
}
