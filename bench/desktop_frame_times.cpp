// The desktop intro's frames in time, for the recorded sound to be set against them
// (scripts/sound-sync.sh --desktop): the intro's own loop in an 800 x 600 window with its music,
// and for every frame the wall-clock moment its pass began, the music position read then, the
// moment it was swapped to the screen and its show time, written as JSON once the show reaches
// SECONDS.
//   bench_desktop_frame_times SECONDS OUT.json    (under a display; the media found as the
//                                                   intro finds them)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/entry.h"
#include "app/window.h"
#include "audio/music_player.h"
#include "platform/media_folder.h"
#include "platform/platform.h"
#include "runtime/demo.h"
#include "runtime/end_fade.h"
#include "runtime/show_clock.h"

namespace {
struct FrameTime {
    double beganMs;  // wall clock, ms since the epoch
    double musicSeconds;
    double swappedMs;
    double showSeconds;
};

double WallMs() {
    return std::chrono::duration<double, std::milli>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

double MusicSeconds() {
    const int rate = MusicFrequency();
    return rate > 0 ? MusicPosition() / static_cast<double>(rate) : 0.0;
}
}  // namespace

int main(int argc, char** argv) {
    const double until = argc > 2 ? std::atof(argv[1]) : 0;
    if (until <= 0 || until > kShowEndSeconds) {
        std::fprintf(stderr, "usage: bench_desktop_frame_times SECONDS (0..%g) OUT.json\n",
                     kShowEndSeconds);
        return 2;
    }
    std::FILE* out = std::fopen(argv[2], "w");
    if (!out) {
        std::perror(argv[2]);
        return 1;
    }
    EnterMediaFolder();
    SetShowEndAction(EndShowAndExit);
    PrepareDemo();
    SetWindowRectangleFromSettings();
    if (!OpenDemoWindow(kWindowTitle, 800, 600, 32, false)) {
        std::fputs("bench_desktop_frame_times: the window did not open\n", stderr);
        return 1;
    }
    std::vector<FrameTime> frames;
    frames.reserve(static_cast<size_t>(until * 1000));
    int exitCode = 0;
    for (;;) {
        FrameTime frame{WallMs(), MusicSeconds(), 0, 0};
        if (!RunLoopPass(&exitCode)) break;
        frame.swappedMs = WallMs();
        frame.showSeconds = showClock.demoTime;
        frames.push_back(frame);
        if (frame.showSeconds >= until) break;
    }
    std::fputc('[', out);
    for (size_t i = 0; i < frames.size(); ++i)
        std::fprintf(out, "%s[%.3f,%.6f,%.3f,%.6f]", i ? "," : "", frames[i].swappedMs,
                     frames[i].showSeconds, frames[i].beganMs, frames[i].musicSeconds);
    std::fputs("]\n", out);
    std::fclose(out);
    CloseDemoWindow();
    return exitCode;
}
