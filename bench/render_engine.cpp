// Per-frame costs of the render engine: the three glow blur passes, the glow read-back and
// upload, resampling a 14-point light path to 40 points, and an empty render-to-texture at
// 800 x 600. GL figures need a display (run under xvfb-run for Mesa's llvmpipe).
// Usage: bench_render_engine [ROUNDS]; prints the median and fastest time of each.
#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <vector>

#include "bench_clock.h"
#include "effects/spline_path.h"
#include "platform/platform.h"
#include "render/engine_state.h"
#include "render/glow.h"
#include "render/offscreen.h"
#include "render/texture_slots.h"
#include "support/gl_window.h"

namespace {

// Times `work` (repeated `inner` times per sample) and prints microseconds per call: wall clock,
// and for processor work also this thread's CPU time, which a busy shared machine disturbs less.
void Measure(const char* name, int rounds, int inner, const std::function<void()>& work,
             bool processorOnly, double target = 0.0) {
    // One entry per round, already divided by the calls in it: 200 calls taking 8,000 us count as
    // 40 us each. Batching keeps short work well above the cost of reading the clocks.
    std::vector<double> wall, cpu;
    for (int r = 0; r < rounds; ++r) {
        // The CPU clock is read outside the wall-clock pair, so its own cost does not enter the
        // wall figure.
        const double cpuStart = ThreadSeconds();
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < inner; ++i) work();
        const auto stop = std::chrono::steady_clock::now();
        cpu.push_back((ThreadSeconds() - cpuStart) * 1e6 / inner);
        wall.push_back(std::chrono::duration<double, std::micro>(stop - start).count() / inner);
    }
    std::sort(wall.begin(), wall.end());
    std::sort(cpu.begin(), cpu.end());
    // The middle of the sorted samples: index 15 of 31, or the upper of the two middle ones for an
    // even count. At least one round is needed, which main ensures.
    std::printf("%-48s wall median %8.2f us, fastest %8.2f us", name, wall[wall.size() / 2],
                wall.front());
    // ThreadSeconds sees this thread alone, so work a GL driver hands to other threads would be
    // missing from it; the GL measurements leave the figure out.
    if (processorOnly)
        std::printf("; cpu median %7.2f us, fastest %7.2f us", cpu[cpu.size() / 2], cpu.front());
    // The target is printed for the reader to compare with; nothing fails when it is missed.
    if (target > 0) std::printf("  (target < %.0f us)", target);
    std::printf("\n");
}

// Draws nothing, so the time measured for RenderToTexture is that of the pass around the scene.
void EmptyScene(EngineState*, void*) {}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 31;

    std::vector<uint8_t> readBack(kGlowBufferBytes), blurred(kGlowBufferBytes);
    // Scattered but repeatable bytes: the cast keeps bits 24 to 31 of the product, so index 1
    // gives 158 and index 2 gives 60.
    for (size_t i = 0; i < readBack.size(); ++i) readBack[i] = uint8_t(i * 2654435761u >> 24);
    Measure(
        "three blur passes (offset 2, then 3 in place x2)", rounds, 200,
        [&] {
            // Only this pass reads readBack, and none writes it, so every call starts from the
            // same input.
            BlurPass(readBack.data(), blurred.data(), 2);
            BlurPass(blurred.data(), blurred.data(), 3);
            BlurPass(blurred.data(), blurred.data(), 3);
        },
        60.0);

    SplinePath path;
    Measure(
        "light path: 14 points, resampled to 40 (s = 2)", rounds, 2000,
        [&] {
            // Without the reset, each of the 2,000 calls in a round would add its 14 points to
            // those already there.
            path.Reset();
            for (int k = 0; k < 14; ++k)
                path.AddPoint(Vector3(std::cos(k * 0.45) * 5, std::sin(k * 0.7) * 3, k * 0.2));
            path.ResampleByArcLength(40, 2);
        },
        20.0);

    // The processor figures come first so that they are printed even without a display. A skipped
    // GL part still exits with 0.
    if (!testgl::OpenHiddenGlWindow("bench_render_engine", 800, 600)) {
        std::printf("no GL window: GL figures skipped (run under xvfb-run)\n");
        return 0;
    }
    if (!CreateOffscreenContext(&offscreenContext)) {
        std::printf("no offscreen context: GL figures skipped\n");
        return 0;
    }
    std::printf("GL renderer: %s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    // The slots must exist before the measurements below use them. Slot 1 is the 128 x 128 texture
    // that is read back, uploaded and given to the feedback pass.
    CreateTexture(&engineState, 0, 1024, 1024);
    CreateTexture(&engineState, 1, 128, 128);
    engineState.qualityLevel = qualityLevelCopy = 2;
    engineState.offscreenFovOffset = 1.0;
    engineState.offscreenNear = 0.01;
    engineState.offscreenFar = 50.0;

    Measure(
        "RenderToTexture, empty scene, 800 x 600", rounds, 5,
        [&] {
            RenderPass pass;
            pass.colourCallback = EmptyScene;
            pass.viewCamera = pass.projectorCamera = &engineState.viewCamera();
            RenderToTexture(&engineState, &offscreenContext, pass);
            // GL may only queue commands; waiting for them puts the actual rendering inside the
            // measured time.
            glFinish();
            // Returns to the window's context before the next call, so the switch back is included
            // in the figure.
            UseWindowContext(&engineState, &offscreenContext);
        },
        false);

    // The two remaining measurements run in the pbuffer's context. It is made current once, and
    // the slot resolved once, so neither step is timed.
    platform::MakeCurrent(offscreenContext.pbufferContext);
    const uint32_t glow = engineState.ResolveSlot(1);
    Measure(
        "glow read-back + upload, 128 x 128", rounds, 20,
        [&] {
            // The two directions use separate buffers: the upload sends what the last blur round
            // left in blurred, whatever was just read back.
            ReadBackSlot(glow, 128, 128, readBack.data());
            UploadSlot(glow, 128, 128, blurred.data());
            glFinish();
        },
        false);
    engineState.targetWidth = 800;
    Measure(
        "glow feedback pass, 128 x 128", rounds, 20,
        [&] {
            GlowFeedbackPass(&engineState, &offscreenContext, 0, 1, 128, 0.68);
            glFinish();
        },
        false);
    return 0;
}
