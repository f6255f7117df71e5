// Music spectrum: 512 magnitudes from the last 1024 output samples, as the show reads them.
#pragma once

constexpr int kSpectrumWindow = 1024;  // samples analysed per frame (about 23 ms at 44.1 kHz)
constexpr int kSpectrumBins = 512;     // bin k is centred on k * 44100 / 1024 Hz

// Mixes stereo to mono, applies a Hann window and takes the FFT magnitudes, scaled by 4 / N
// so that a full-scale sine centred on a bin reads 1.0 in that bin.
// `interleaved` holds kSpectrumWindow stereo frames (L, R, L, R, ...), oldest first.
void ComputeSpectrum(const float* interleaved, float* bins);
