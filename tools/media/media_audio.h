// Analysis of the encoded track: decoding, the player's spectrum over the show, loudness.
#pragma once

#include <string>
#include <vector>

// Decodes an Ogg Vorbis file to interleaved stereo floats; false when unreadable or not stereo.
bool DecodeOgg(const std::string& path, std::vector<float>* interleaved, int* rate);

// The 512-bin player spectrum of the 1024 frames that end at `frame` (zeros before the start).
void SpectrumAt(const std::vector<float>& interleaved, size_t frame, float* bins);

struct Loudness {
    double seconds = 0;
    double peak = 0;            // largest sample magnitude
    double rmsDb = 0;           // RMS of both channels, dBFS
    double integratedLufs = 0;  // gated, K-weighted programme loudness
};
Loudness MeasureLoudness(const std::vector<float>& interleaved, int rate, double from, double to);

// Figures of the spectrum that the picture reacts to, sampled at 60 frames per second.
struct SpectrumFigures {
    double bin3HitMedian = 0;  // median over beats of the largest bin-3 value in the beat
    double bin3HitP90 = 0;
    double bin3HitMax = 0;
    double bin3BetweenMedian = 0;  // median over beats of the smallest bin-3 value in the beat
    double midInRange = 0;         // share of bins 26-200 values within [0.005, 0.1]
    double midBelow = 0, midAbove = 0;
    double midMedian = 0, midP95 = 0;
    double midMovement = 0;    // mean frame-to-frame change of a bin relative to its level
    double lowMaxOffHits = 0;  // 99th percentile of bins 4-60 away from hits
};
SpectrumFigures MeasureSpectrum(const std::vector<float>& interleaved, int rate, double from,
                                double to, double beatSeconds, double firstBeat);
