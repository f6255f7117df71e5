// The show's timing that only shows in real time or in sound: the clock's step and its pull
// towards the music, and the end fade's volume, fade value and exit moment, each driven through
// the entry the frame driver calls, with a stub clock, a set music position and a counting
// show-end action.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/music_player.h"
#include "platform/platform.h"
#include "runtime/build_settings.h"
#include "runtime/demo.h"
#include "runtime/end_fade.h"
#include "runtime/frame_input.h"
#include "runtime/music.h"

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
    lastClockReading = ReadClock();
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
        demoTime = 10.0;
        MusicSetPosition(static_cast<uint32_t>(c.musicAt * kMusicRate));
        stubTicks += static_cast<uint64_t>(c.ticks);
        AdvanceShowClock();
        EXPECT_NEAR(frameStep, c.step, 1e-15) << c.what;
        EXPECT_EQ(demoTime, 10.0 + frameStep) << c.what;
    }

    // Music that stops advancing: the show goes on and settles 20 frame steps ahead of it.
    settings.musicEnabled = true;
    demoTime = 10.0;
    MusicSetPosition(10 * kMusicRate);
    for (int frame = 0; frame < 1000; ++frame) {
        stubTicks += 20000;
        AdvanceShowClock();
    }
    EXPECT_NEAR(demoTime - 10.0, 20 * 0.02, 1e-6);

    SetClockSource(ClockSource{platform::PerformanceCounter, platform::PerformanceFrequency});
    settings.musicEnabled = kThisBuild.musicEnabled;
    MusicSetPosition(0);
    demoTime = 0.0;
}

TEST(EndFade, RealEntryLowersTheMusicAndEndsTheShowAtItsExitMoment) {
    settings.musicEnabled = true;
    MusicDriveManually(true);  // no sound device: the track is rendered on request
    ASSERT_TRUE(MusicInit(kMusicRate));
    ASSERT_TRUE(MusicLoad(TrackPath().c_str())) << TrackPath();
    SetShowEndAction(CountShowEnd);
    fadeStart = -1.0;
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
        demoTime = start + c.after;
        RunEndFade();
        EXPECT_EQ(fadeStart, start) << "the fade starts once, at its first frame";
        EXPECT_NEAR(frameInput.fadeLevel, c.fadeLevel, 1e-7) << c.after;
        EXPECT_EQ(PlayedVolume(), c.volume) << c.after;
        EXPECT_EQ(showEnds, c.ends) << c.after;
    }

    SetShowEndAction(nullptr);
    MusicClose();
    MusicDriveManually(false);
    settings.musicEnabled = kThisBuild.musicEnabled;
    fadeStart = -1.0;
    demoTime = 0.0;
    frameInput.fadeLevel = 0.0;
}

}  // namespace
