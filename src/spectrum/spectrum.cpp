/*
 * Turns a block of stereo samples into magnitudes. The window table and the FFT plan are built on
 * the first call and shared by later ones; each call then mixes, windows, transforms and scales.
 */
#include "spectrum/spectrum.h"

#include <kissfft/kiss_fftr.h>

#include <cmath>

namespace {
struct SpectrumTables {
    kiss_fftr_cfg plan = nullptr;
    float window[kSpectrumWindow];
    SpectrumTables() {
        plan = kiss_fftr_alloc(kSpectrumWindow, 0, nullptr, nullptr);
        for (int i = 0; i < kSpectrumWindow; ++i)
            window[i] = 0.5f - 0.5f * std::cos(2.0f * 3.14159265358979f * i / kSpectrumWindow);
    }
};
}  // namespace

void ComputeSpectrum(const float* interleaved, float* bins) {
    static SpectrumTables tables;  // built once; the per-frame call allocates nothing
    float mono[kSpectrumWindow];
    kiss_fft_cpx out[kSpectrumWindow / 2 + 1];
    for (int i = 0; i < kSpectrumWindow; ++i)
        mono[i] = 0.5f * (interleaved[2 * i] + interleaved[2 * i + 1]) * tables.window[i];
    kiss_fftr(tables.plan, mono, out);
    // A Hann window averages 0.5 and a real sine splits between two mirrored bins, so a full-scale
    // sine peaks at N / 4 = 256, which 4 / N brings to 1.
    const float scale = 4.0f / kSpectrumWindow;
    for (int k = 0; k < kSpectrumBins; ++k)
        bins[k] = std::sqrt(out[k].r * out[k].r + out[k].i * out[k].i) * scale;
}
