// Cost of each pass of a show frame, 800 x 600 on whatever GL the display offers (llvmpipe under
// xvfb-run here); run with the working directory at assets/. Every pass is bounded by glFinish,
// so the figures are the pass's own work, not the driver's overlap of one pass with the next;
// their sum is therefore a little above the frame time of bench_scene_frames.
#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/window.h"
#include "platform/platform.h"
#include "render/engine_state.h"
#include "render/offscreen.h"
#include "runtime/build_settings.h"
#include "runtime/current_frame_input.h"
#include "scene/invitation_scene.h"

namespace {
struct PassTimes {
    const char* name;
    std::vector<double> ms;
};

std::vector<PassTimes> passes;
std::chrono::steady_clock::time_point passStart;
bool recording = false;

void Probe(const char* pass) {
    glFinish();
    const auto now = std::chrono::steady_clock::now();
    if (recording) {
        auto it = std::find_if(passes.begin(), passes.end(),
                               [&](const PassTimes& p) { return std::strcmp(p.name, pass) == 0; });
        if (it == passes.end()) it = passes.insert(passes.end(), PassTimes{pass, {}});
        it->ms.push_back(std::chrono::duration<double, std::milli>(now - passStart).count());
    }
    passStart = std::chrono::steady_clock::now();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}
}  // namespace

int main(int argc, char** argv) {
    const int framesPerClock = argc > 1 ? std::atoi(argv[1]) : 20;
    settings.musicEnabled = false;
    frameInput.windowTopLeft = Vector3(0, 0, 0);
    frameInput.windowBottomRight = Vector3(800, 600, 0);
    if (!OpenDemoWindow("scene passes", 800, 600, 32, false)) return 1;
    auto* scene = static_cast<InvitationScene*>(sceneTable[0]);
    FrameInput input{};
    input.mouseX = 640;
    input.mouseY = 512;
    for (int i = 0; i < 512; ++i) input.spectrum[i] = 0.02f * (i % 7) / (1 + i / 64);

    passProbe = Probe;
    for (double clock : {1.0, 5.0, 12.5, 20.0, 30.0}) {
        for (int i = 0; i < framesPerClock + 5; ++i) {
            double c = clock + i / 200.0, step = 0.0;
            recording = i >= 5;  // first frames compile the rasteriser's shaders
            glFinish();
            passStart = std::chrono::steady_clock::now();
            scene->SetClock(&c);
            scene->Draw(&step, &offscreenContext, &engineState, &input);
            platform::SwapWindowBuffers();
            Probe("swap");
        }
    }
    passProbe = nullptr;

    double total = 0;
    for (const PassTimes& p : passes) total += Median(p.ms);
    std::printf("%-26s %10s %8s\n", "pass (in frame order)", "median ms", "share");
    for (const PassTimes& p : passes)
        std::printf("%-26s %10.2f %7.1f%%\n", p.name, Median(p.ms), 100.0 * Median(p.ms) / total);
    std::printf("%-26s %10.2f\n", "sum of medians", total);
    CloseDemoWindow();
    return 0;
}
