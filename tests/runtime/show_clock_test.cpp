// The show's timing that only shows in real time or in sound: the clock's step and its pull
// towards the music, and the end fade's volume, fade value and exit moment, each driven through
// the entry the frame driver calls, with a stub clock, a set music position and a counting
// show-end action.
#include "runtime/show_clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "audio/music_player.h"
#include "platform/platform.h"
#include "runtime/build_settings.h"
#include "runtime/current_frame_input.h"
#include "runtime/demo.h"
#include "runtime/end_fade.h"
#include "runtime/music.h"
#include "scene/scene.h"

namespace {

uint64_t stubTicks = 0;  // the stub clock: microseconds that the test moves on by hand
uint64_t StubCounter() {
    return stubTicks;
}
uint64_t StubFrequency() {
    return 1000000;
}

int showEnds = 0;
void CountShowEnd() {
    ++showEnds;
}

std::string TrackPath() {
    const char* dir = std::getenv("LF_SOURCE_DIR");
    return std::string(dir ? dir : ".") + "/assets/" + kMusicFile;
}

// The volume the music plays at now: a loud span of the track rendered at it, against the same
// span at full volume (the player scales every sample by volume / 255).
int PlayedVolume() {
    const uint32_t span = 4096, from = 10 * kMusicRate;
    std::vector<float> now(2 * span), full(2 * span);
    MusicRenderPcm(from, span, now.data());
    MusicSetVolume(255);
    MusicRenderPcm(from, span, full.data());
    size_t loudest = 0;
    for (size_t i = 0; i < full.size(); ++i)
        if (std::fabs(full[i]) > std::fabs(full[loudest])) loudest = i;
    if (full[loudest] == 0.0f) return -1;  // no music to measure with
    return static_cast<int>(std::lround(255.0 * now[loudest] / full[loudest]));
}

TEST(ShowClock, StepsByTheMeasuredTimeAndPullsFivePercentTowardsTheMusic) {
    SetClockSource(ClockSource{StubCounter, StubFrequency});
    ResetClock();
    showClock.lastClockReading = ReadClock();
    const double pull = 0.05000000074505806;  // 5 %, as a single-precision constant
    struct Case {
        const char* what;
        bool music;
        int64_t ticks;   // how far the stub clock moves during the frame
        double musicAt;  // the music's play position in seconds; the show is at 10 s
        double step;
    } cases[] = {
        {"music ahead", true, 20000, 10.5, 0.02 + pull * 0.5},
        {"music behind", true, 20000, 9.5, 0.02 - pull * 0.5},
        {"music level", true, 20000, 10.0, 0.02},
        {"far behind: the step turns negative", true, 20000, 8.0, 0.02 - pull * 2.0},
        {"clock stepped back: no step, then the pull", true, -5000, 10.5, pull * 0.5},
        {"without music only the clock counts", false, 20000, 10.5, 0.02},
    };
    for (const Case& c : cases) {
        settings.musicEnabled = c.music;
        showClock.demoTime = 10.0;
        MusicSetPosition(static_cast<uint32_t>(c.musicAt * kMusicRate));
        stubTicks += static_cast<uint64_t>(c.ticks);
        AdvanceShowClock();
        EXPECT_NEAR(showClock.frameStep, c.step, 1e-15) << c.what;
        EXPECT_EQ(showClock.demoTime, 10.0 + showClock.frameStep) << c.what;
    }

    // Music that stops advancing: the show goes on and settles 20 frame steps ahead of it.
    settings.musicEnabled = true;
    showClock.demoTime = 10.0;
    MusicSetPosition(10 * kMusicRate);
    for (int frame = 0; frame < 1000; ++frame) {
        stubTicks += 20000;
        AdvanceShowClock();
    }
    EXPECT_NEAR(showClock.demoTime - 10.0, 20 * 0.02, 1e-6);

    // Music advancing with the clock: the show settles one step ahead of what it read, and as
    // far again as the frame's view lead asks; a lead before the track's start reads its start.
    for (const double lead : {0.0, 0.03, -0.05}) {
        SetFrameViewLead(lead);
        showClock.demoTime = 10.0;
        uint32_t at = 10 * kMusicRate;
        for (int frame = 0; frame < 1000; ++frame) {
            stubTicks += 20000;
            at += kMusicRate / 50;  // 0.02 s
            MusicSetPosition(at);
            AdvanceShowClock();
        }
        EXPECT_NEAR(showClock.demoTime - static_cast<double>(at) / kMusicRate, 0.02 + lead, 1e-6)
            << "lead " << lead;
    }
    SetFrameViewLead(-0.05);
    showClock.demoTime = 0.01;
    MusicSetPosition(0);
    stubTicks += 20000;
    AdvanceShowClock();
    EXPECT_NEAR(showClock.frameStep, 0.02 - pull * 0.01, 1e-12) << "lead before the start";
    SetFrameViewLead(0.0);

    SetClockSource(ClockSource{platform::PerformanceCounter, platform::PerformanceFrequency});
    settings.musicEnabled = kThisBuild.musicEnabled;
    MusicSetPosition(0);
    showClock.demoTime = 0.0;
}

// A scene that only keeps the clock it is given.
struct ClockOnlyScene : Scene {
    void SetClock(double* clock) override { sceneClock = *clock; }
    void Draw(double*, OffscreenContext*, EngineState*, FrameInput*) override {}
    void Init(EngineState*) override {}
    double sceneClock = -1.0;
};

// A frame the grid drives lands on its time exactly, with a step of one frame (none for the
// show's first), the music at the previous frame's sample and the scene clock at 0.3 x the
// previous frame's time, whatever the live clock and the music were doing.
TEST(ShowClock, TheGridSetsEachDrivenFrame) {
    ClockOnlyScene scene;
    sceneTable[0] = &scene;
    SetClockSource(ClockSource{StubCounter, StubFrequency});
    settings.musicEnabled = true;
    const struct Case {
        const char* what;
        double from;
        FrameRate rate;
        int64_t k;
    } cases[] = {
        {"the show's first frame", 0.0, {60, 1}, 0},
        {"the second", 0.0, {60, 1}, 1},
        {"a late start on the grid", 50.0, {60, 1}, 7},
        {"inside the run-in", 50.0, {60, 1}, -120},
        {"a late start off the grid", 33.3, {24, 1}, 5},
        {"a fractional rate", 20.0, {30000, 1001}, 11},
        {"a run-in reaching back to the start", 0.5, {60000, 1001}, -29},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const FrameGrid grid(c.from, c.rate);
        const bool first = grid.Time(c.k - 1) < 0;
        showClock.demoTime = 1234.5;  // far from the grid: the drive does not follow it
        stubTicks += 777777;
        MusicSetPosition(99 * kMusicRate);
        DriveShowClock(grid, c.k);
        AdvanceShowClock();
        EXPECT_EQ(showClock.demoTime, grid.Time(c.k));
        EXPECT_EQ(showClock.frameStep, first ? 0.0 : grid.Step());
        EXPECT_EQ(showClock.musicPull, 0.0);
        EXPECT_EQ(MusicPosition(), first ? grid.Sample(c.k) : grid.Sample(c.k - 1));
        EXPECT_EQ(scene.sceneClock, 0.3 * (first ? grid.Time(c.k) : grid.Time(c.k - 1)));
        // The next frame is the live clock's again.
        stubTicks += 20000;
        AdvanceShowClock();
        EXPECT_NE(showClock.demoTime, grid.Time(c.k));
    }
    sceneTable[0] = nullptr;
    SetClockSource(ClockSource{platform::PerformanceCounter, platform::PerformanceFrequency});
    settings.musicEnabled = kThisBuild.musicEnabled;
    MusicSetPosition(0);
    showClock.demoTime = 0.0;
}

// The frames drawn unseen before a late start: two seconds of them, more when the start lies in
// the fade (which must begin where a render from 0 begins it), never before the show's start.
// The short run-in of a capture's segments: the glow's frames at any rate, with the same fade and
// start rules.
TEST(ShowClock, RunInFrames) {
    const struct Case {
        double from;
        FrameRate rate;
        int64_t frames, shortFrames;
    } cases[] = {
        {0.0, {60, 1}, 0, 0},     {0.1, {60, 1}, 6, 6},           {0.5, {60, 1}, 30, 16},
        {50.0, {60, 1}, 120, 16}, {50.0, {30000, 1001}, 60, 16},  {50.0, {24, 1}, 48, 16},
        {50.0, {2, 1}, 4, 16},    {115.0, {60, 1}, 120, 61},      {116.5, {60, 1}, 151, 151},
        {116.5, {2, 1}, 6, 16},   {20.0, {60000, 1001}, 120, 16},
    };
    for (const Case& c : cases) {
        const FrameGrid grid(c.from, c.rate);
        EXPECT_EQ(grid.RunInFrames(), c.frames)
            << "from " << c.from << " at " << c.rate.num << "/" << c.rate.den;
        EXPECT_EQ(grid.ShortRunInFrames(), c.shortFrames)
            << "from " << c.from << " at " << c.rate.num << "/" << c.rate.den;
    }
}

// Frame k of a grid from 0 starts the music at sample k * den * 44100 / num, rounded to the
// nearest: at the NTSC rates a frame is not a whole number of samples.
TEST(ShowClock, EveryFrameOfTheGridHasItsNearestSample) {
    for (const FrameRate rate :
         {FrameRate{30000, 1001}, FrameRate{60000, 1001}, FrameRate{24, 1}, FrameRate{60, 1}}) {
        const FrameGrid grid(0.0, rate);
        for (int64_t k = 0; k < 2000; ++k) {
            const double exact = static_cast<double>(k) * rate.den * kMusicRate / rate.num;
            ASSERT_EQ(grid.Sample(k), static_cast<uint32_t>(std::llround(exact)))
                << "frame " << k << " at " << rate.num << "/" << rate.den;
        }
        EXPECT_EQ(grid.Sample(-3), 0u) << "before the show";
    }
}

TEST(EndFade, RealEntryLowersTheMusicAndEndsTheShowAtItsExitMoment) {
    settings.musicEnabled = true;
    MusicDriveManually(true);  // no sound device: the track is rendered on request
    ASSERT_TRUE(MusicInit(kMusicRate));
    ASSERT_TRUE(MusicLoad(TrackPath().c_str())) << TrackPath();
    SetShowEndAction(CountShowEnd);
    endFade.fadeStart = -1.0;
    showEnds = 0;

    const double start = 114.05;  // the first fading frame at 20 frames per second
    // The slow ramp passes 0.999 this long after the start, at 0.35 per second (both constants
    // in single precision: 0.9990000128746033 / 0.3499999940395355).
    const double exitAfter = 2.8542857996784927;
    struct Case {
        double after;  // seconds since the first fading frame
        double fadeLevel;
        int volume;
        int ends;  // show-end actions so far
    } cases[] = {
        {0.0, 1.0, 255, 0},             // the first fading frame changes nothing yet
        {-0.05, 1.0, 255, 0},           // the clock stepped back: nothing fades
        {0.1 / 0.35, 0.5, 229, 0},      // the quick ramp is halfway
        {0.5 / 0.35, 0.0, 127, 0},      // half brightness, half volume
        {exitAfter - 1e-9, 0.0, 0, 0},  // black but for a trace: the show goes on
        {exitAfter + 1e-9, 0.0, 0, 1},  // past 0.999: the show ends
        {exitAfter + 0.05, 0.0, 0, 2},  // (the real action never returns)
    };
    for (const Case& c : cases) {
        showClock.demoTime = start + c.after;
        RunEndFade();
        EXPECT_EQ(endFade.fadeStart, start) << "the fade starts once, at its first frame";
        EXPECT_NEAR(frameInput.fadeLevel, c.fadeLevel, 1e-7) << c.after;
        EXPECT_EQ(PlayedVolume(), c.volume) << c.after;
        EXPECT_EQ(showEnds, c.ends) << c.after;
    }

    SetShowEndAction(nullptr);
    MusicClose();
    MusicDriveManually(false);
    settings.musicEnabled = kThisBuild.musicEnabled;
    endFade.fadeStart = -1.0;
    showClock.demoTime = 0.0;
    frameInput.fadeLevel = 0.0;
}

}  // namespace
