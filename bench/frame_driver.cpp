// Frame-driver figures: the time from the answered dialog to the first swapped frame, and the
// driver's own processor time per frame with the scene taken out (run under xvfb-run; the
// media are found as the intro finds them).
//   bench_frame_driver [QUESTION_MS] [after]
// QUESTION_MS (default 1000) is how long a person takes to answer the fullscreen question; as in
// the intro, the images decode and the hidden window, its context and the scene are made, and a
// first frame rehearsed, meanwhile. With `after` the window is opened only once the question is
// answered, as where the platform cannot ask in the background (the figure to compare with). 0
// starts it all with the answer.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "app/window.h"
#include "bench_clock.h"
#include "platform/media_folder.h"
#include "platform/platform.h"
#include "runtime/build_settings.h"
#include "runtime/current_frame_input.h"
#include "runtime/demo.h"
#include "scene/scene.h"

int main(int argc, char** argv) {
    using Clock = std::chrono::steady_clock;
    const int questionMs = argc > 1 ? std::atoi(argv[1]) : 1000;
    const bool windowAfterAnswer = questionMs <= 0 || (argc > 2 && std::string(argv[2]) == "after");
    EnterMediaFolder();
    frameInput.windowTopLeft = Vector3(0, 0, 0);
    frameInput.windowBottomRight = Vector3(800, 600, 0);

    const auto asked = Clock::now();
    const auto questionEnds = asked + std::chrono::milliseconds(questionMs);
    double preparedMs = 0;
    if (questionMs > 0) {
        PrepareDemo();
        if (!windowAfterAnswer) PrepareHiddenWindow(kWindowTitle, 800, 600);
        preparedMs = std::chrono::duration<double, std::milli>(Clock::now() - asked).count();
        std::this_thread::sleep_until(questionEnds);  // the person
    }
    // The person answered when the question time ran out, even if the preparation ran longer:
    // that overrun is theirs to wait too.
    const auto answered = questionMs > 0 ? questionEnds : Clock::now();
    if (questionMs <= 0) PrepareDemo();
    const bool opened = windowAfterAnswer ? OpenDemoWindow(kWindowTitle, 800, 600, 32, false)
                                          : RevealPreparedWindow(800, 600, 32, false);
    if (!opened) {
        std::fprintf(stderr, "could not open the window\n");
        return 1;
    }
    const auto windowReady = Clock::now();
    RenderFrame();
    platform::SwapWindowBuffers();
    const auto firstFrame = Clock::now();
    auto ms = [](auto a, auto b) {
        return std::chrono::duration<double, std::milli>(b - a).count();
    };
    std::printf(
        "start-up (question open %d ms, window made %s): work during the question %.1f ms; "
        "opening after the answer %.1f ms; first swapped frame %.1f ms after the answer\n",
        questionMs, windowAfterAnswer ? "after the answer" : "during the question", preparedMs,
        ms(answered, windowReady), ms(answered, firstFrame));

    // Whole frames of the show, for scale.
    std::vector<double> showFrames;
    for (int i = 0; i < 60; ++i) {
        const auto before = Clock::now();
        RenderFrame();
        platform::SwapWindowBuffers();
        showFrames.push_back(ms(before, Clock::now()));
    }
    std::sort(showFrames.begin(), showFrames.end());
    std::printf("whole show frames: median %.1f ms, fastest %.1f ms, slowest %.1f ms\n",
                showFrames[showFrames.size() / 2], showFrames.front(), showFrames.back());

    // The runtime alone: the scene's draw is taken out so only the driver's own work remains.
    sceneTable[0] = nullptr;
    const int frames = 1000;
    std::vector<double> perFrame;
    perFrame.reserve(frames);
    for (int i = 0; i < frames; ++i) {
        const double before = ThreadSeconds();
        RenderFrame();
        perFrame.push_back(ThreadSeconds() - before);
        platform::SwapWindowBuffers();
    }
    std::sort(perFrame.begin(), perFrame.end());
    double sum = 0;
    for (double s : perFrame) sum += s;
    std::printf(
        "frame driver, %d frames (music on, window 800x600 cleared by llvmpipe): mean %.1f us, "
        "median %.1f us, p95 %.1f us of thread CPU time per frame\n",
        frames, sum / frames * 1e6, perFrame[frames / 2] * 1e6, perFrame[frames * 95 / 100] * 1e6);
    CloseDemoWindow();
    return 0;
}
