/*
 * Collects frame rates in an array owned by the engine state, one slot per tenth of a second, then
 * smooths them and writes them as text. OpenFrameLog comes first: without its array the slot count
 * is 0, so samples are dropped and a write yields just that count. WriteFrameLog frees the array,
 * which stops logging until the next open.
 */
#include "runtime/frame_log.h"

#include <filesystem>

#include "render/engine_state.h"

static int SlotCount(const EngineState* engine) {
    return engine->frameLogSamples ? static_cast<int>(engine->frameLogDuration * 10.0) : 0;
}

void OpenFrameLog(EngineState* engine, const char* path, double length) {
    engine->frameLog.open(std::filesystem::u8path(path), std::ios::out | std::ios::trunc);
    engine->frameLogDuration = length;
    const int n = static_cast<int>(length * 10.0);
    delete[] engine->frameLogSamples;
    // A negative array size would throw, so a length of zero or less still allocates one element,
    // which no sample can reach.
    engine->frameLogSamples = new FrameLogSample[n > 0 ? n : 1];
    for (int i = 0; i < n; ++i) engine->frameLogSamples[i] = FrameLogSample{i * 0.1, 0.0, 0};
}

void AddFrameLogSample(EngineState* engine, double rate, double time, int tag) {
    const double scaled = time * 10.0;
    if (!(scaled > -1.0)) return;  // also rejects NaN
    const int n = SlotCount(engine);
    // Compared as a double before the cast, since converting an out-of-range value to int is
    // undefined.
    if (scaled >= n) return;
    const int i = static_cast<int>(scaled);
    if (i < 0 || i >= n) return;
    // A later sample in the same tenth replaces the earlier one: times 3.21 and 3.27 both land in
    // slot 32.
    engine->frameLogSamples[i] = FrameLogSample{time, rate, tag};
}

// Smoothing changes the stored samples, so a second call would smooth them again.
void WriteFrameLogTo(EngineState* engine, std::ostream& out) {
    const int n = SlotCount(engine);
    out << n << '\n' << std::flush;
    FrameLogSample* s = engine->frameLogSamples;
    // In place: the three left neighbours are already smoothed when a slot is reached.
    for (int i = 3; i <= n - 4; ++i) {
        // The weights 10 + 2 + 3 + 6 add up to 21 on each side, so a constant rate of 60 gives
        // (1260 + 1260) / 21 / 2 = 60. The three slots at either end stay raw because they lack
        // neighbours.
        const double right =
            10 * s[i].rate + 2 * s[i + 3].rate + 3 * s[i + 2].rate + 6 * s[i + 1].rate;
        const double left =
            10 * s[i].rate + 2 * s[i - 3].rate + 3 * s[i - 2].rate + 6 * s[i - 1].rate;
        s[i].rate = (right + left) * (1.0 / 21.0) * 0.5;
    }
    for (int i = 0; i < n; ++i) {
        out << s[i].time << '\n' << std::flush;
        out << s[i].rate << '\n' << std::flush;
        out << s[i].tag << '\n' << std::flush;
    }
}

void WriteFrameLog(EngineState* engine) {
    WriteFrameLogTo(engine, engine->frameLog);
    engine->frameLog.close();
    delete[] engine->frameLogSamples;
    engine->frameLogSamples = nullptr;
}
