// Frames of the real scene at fixed scene clocks, 800 x 600 on whatever GL the display offers
// (llvmpipe under xvfb-run here), with the media found as the intro finds them. For the share of
// time spent in our own code, run it under `perf record` and sort by shared object.
#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "app/window.h"
#include "bench_clock.h"
#include "platform/media_folder.h"
#include "platform/platform.h"
#include "render/engine_state.h"
#include "render/offscreen.h"
#include "runtime/build_settings.h"
#include "runtime/current_frame_input.h"
#include "scene/invitation_scene.h"

int main(int argc, char** argv) {
    const int framesPerClock = argc > 1 ? std::atoi(argv[1]) : 60;
    settings.musicEnabled = false;
    EnterMediaFolder();
    frameInput.windowTopLeft = Vector3(0, 0, 0);
    frameInput.windowBottomRight = Vector3(800, 600, 0);
    if (!OpenDemoWindow("scene frames", 800, 600, 32, false)) return 1;
    auto* scene = static_cast<InvitationScene*>(sceneTable[0]);
    FrameInput input{};
    input.mouseX = 640;
    input.mouseY = 512;
    for (int i = 0; i < 512; ++i) input.spectrum[i] = 0.02f * (i % 7) / (1 + i / 64);

    std::printf("%-8s %10s %10s %12s\n", "clock", "median ms", "fastest", "thread CPU");
    std::vector<double> all;
    for (double clock : {1.0, 5.0, 12.5, 20.0, 30.0}) {
        std::vector<double> wall;
        double cpu = 0;
        for (int i = 0; i < framesPerClock + 5; ++i) {
            double c = clock + i / 200.0, step = 0.0;
            const auto start = std::chrono::steady_clock::now();
            const double cpuStart = ThreadSeconds();
            scene->SetClock(&c);
            scene->Draw(&step, &offscreenContext, &engineState, &input);
            platform::SwapWindowBuffers();
            glFinish();
            if (i < 5) continue;  // first frames compile the rasteriser's shaders
            cpu += ThreadSeconds() - cpuStart;
            wall.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count());
        }
        std::sort(wall.begin(), wall.end());
        all.insert(all.end(), wall.begin(), wall.end());
        std::printf("%-8.1f %10.2f %10.2f %9.2f ms\n", clock, wall[wall.size() / 2], wall.front(),
                    cpu / framesPerClock * 1000.0);
    }
    std::sort(all.begin(), all.end());
    std::printf("all clocks: median %.2f ms (%.1f frames per second)\n", all[all.size() / 2],
                1000.0 / all[all.size() / 2]);
    CloseDemoWindow();
    return 0;
}
