/*
 * Decodes an Ogg track to stereo floats and reduces it to a few figures of loudness and spectrum.
 * The vector that DecodeOgg fills is the input to the rest: MeasureSpectrum steps through it 60
 * times a second and calls SpectrumAt for each step, while MeasureLoudness runs it through two
 * filters per channel. Both take a range in seconds.
 */
#include "media_audio.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>

#include "spectrum/spectrum.h"

bool DecodeOgg(const std::string& path, std::vector<float>* interleaved, int* rate) {
    OggVorbis_File vf;
    if (ov_fopen(path.c_str(), &vf) != 0) return false;
    vorbis_info* vi = ov_info(&vf, -1);
    if (!vi || vi->channels != 2) {
        ov_clear(&vf);
        return false;
    }
    *rate = static_cast<int>(vi->rate);
    interleaved->clear();
    int section = 0;
    for (;;) {
        float** pcm = nullptr;
        long got = ov_read_float(&vf, &pcm, 4096, &section);
        // A hole is a gap in the data, and decoding can go on after it. 0 is the end; other
        // negative codes stop the loop and the frames read so far are kept.
        if (got == OV_HOLE) continue;
        if (got <= 0) break;
        for (long i = 0; i < got; ++i) {
            interleaved->push_back(pcm[0][i]);
            interleaved->push_back(pcm[1][i]);
        }
    }
    ov_clear(&vf);
    return !interleaved->empty();
}

void SpectrumAt(const std::vector<float>& interleaved, size_t frame, float* bins) {
    // Static, so all calls share this buffer and must not run at the same time.
    static float window[2 * kSpectrumWindow];
    size_t frames = interleaved.size() / 2;
    for (int i = 0; i < kSpectrumWindow; ++i) {
        // Signed, because the window may start before the track: with 1024 frames, frame 1000
        // makes src run from -24 to 999, and the first 24 entries are zeros.
        long src = static_cast<long>(frame) - kSpectrumWindow + i;
        bool inside = src >= 0 && static_cast<size_t>(src) < frames;
        window[2 * i] = inside ? interleaved[2 * src] : 0.0f;
        window[2 * i + 1] = inside ? interleaved[2 * src + 1] : 0.0f;
    }
    ComputeSpectrum(window, bins);
}

namespace {
// Second-order filter in transposed direct form II. z1 and z2 carry the history between samples,
// so each channel needs its own instance and must be fed in order.
struct Biquad {
    double b0, b1, b2, a1, a2, z1 = 0, z2 = 0;
    double Run(double x) {
        double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

// The two K-weighting stages of programme-loudness metering, for any sample rate.
void KWeighting(int rate, Biquad* shelf, Biquad* highPass) {
    const double pi = 3.14159265358979323846;
    double A = std::pow(10.0, 3.999843853973347 / 40.0);
    double w0 = 2 * pi * 1681.974450955533 / rate;
    double alpha = std::sin(w0) / (2 * 0.7071752369554196);
    double c = std::cos(w0), sa = 2 * std::sqrt(A) * alpha;
    // Every coefficient is divided by a0 because Run assumes a leading feedback coefficient of 1.
    double a0 = (A + 1) - (A - 1) * c + sa;
    *shelf = {A * ((A + 1) + (A - 1) * c + sa) / a0, -2 * A * ((A - 1) + (A + 1) * c) / a0,
              A * ((A + 1) + (A - 1) * c - sa) / a0, 2 * ((A - 1) - (A + 1) * c) / a0,
              ((A + 1) - (A - 1) * c - sa) / a0};
    w0 = 2 * pi * 38.13547087602444 / rate;
    alpha = std::sin(w0) / (2 * 0.5003270373238773);
    c = std::cos(w0);
    a0 = 1 + alpha;
    *highPass = {(1 + c) / 2 / a0, -(1 + c) / a0, (1 + c) / 2 / a0, -2 * c / a0, (1 - alpha) / a0};
}

// Takes a copy because nth_element reorders it. The rank is truncated, not interpolated: 10 values
// with p 0.9 give index 8, the ninth smallest.
double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    size_t k = static_cast<size_t>(p * (v.size() - 1));
    std::nth_element(v.begin(), v.begin() + k, v.end());
    return v[k];
}
}  // namespace

Loudness MeasureLoudness(const std::vector<float>& interleaved, int rate, double from, double to) {
    Loudness out;
    size_t frames = interleaved.size() / 2;
    out.seconds = static_cast<double>(frames) / rate;
    // The range limits RMS and loudness only; peak and length cover the whole track.
    size_t a = std::min(frames, static_cast<size_t>(from * rate));
    size_t b = std::min(frames, static_cast<size_t>(to * rate));
    double sum = 0;
    Biquad shelf[2], hp[2];
    KWeighting(rate, &shelf[0], &hp[0]);
    KWeighting(rate, &shelf[1], &hp[1]);
    std::vector<double> weighted(b > a ? b - a : 0);
    for (size_t i = 0; i < frames; ++i) {
        double l = interleaved[2 * i], r = interleaved[2 * i + 1];
        out.peak = std::max(out.peak, std::max(std::fabs(l), std::fabs(r)));
        if (i < a || i >= b) continue;
        sum += 0.5 * (l * l + r * r);
        double kl = hp[0].Run(shelf[0].Run(l)), kr = hp[1].Run(shelf[1].Run(r));
        weighted[i - a] = kl * kl + kr * kr;
    }
    // The small term keeps the logarithm finite: silence reads -240 dB, and a constant 0.5 in both
    // channels about -6.
    out.rmsDb = 20 * std::log10(std::sqrt(sum / std::max<size_t>(1, b - a)) + 1e-12);
    // 400 ms blocks every 100 ms; absolute gate at -70, relative gate 10 below the mean
    size_t block = static_cast<size_t>(0.4 * rate), hop = static_cast<size_t>(0.1 * rate);
    std::vector<double> blocks;
    // Only whole blocks count: one second at 48 kHz gives blocks of 19200 samples every 4800,
    // seven in all.
    for (size_t s = 0; s + block <= weighted.size(); s += hop) {
        double e = 0;
        for (size_t i = s; i < s + block; ++i) e += weighted[i];
        e /= block;
        if (-0.691 + 10 * std::log10(e + 1e-30) > -70) blocks.push_back(e);
    }
    double mean = 0;
    for (double e : blocks) mean += e;
    mean /= std::max<size_t>(1, blocks.size());
    // The blocks hold energy, so 10 dB down is a factor of 0.1.
    double gate = mean * std::pow(10.0, -1.0);
    double kept = 0;
    size_t count = 0;
    for (double e : blocks)
        if (e > gate) kept += e, ++count;
    out.integratedLufs = -0.691 + 10 * std::log10(kept / std::max<size_t>(1, count) + 1e-30);
    return out;
}

SpectrumFigures MeasureSpectrum(const std::vector<float>& interleaved, int rate, double from,
                                double to, double beatSeconds, double firstBeat) {
    SpectrumFigures f;
    float bins[kSpectrumBins], previous[kSpectrumBins] = {};
    std::vector<double> beatMax, beatMin, mid, lowOff;
    double movement = 0;
    size_t movementCount = 0, inRange = 0, below = 0, above = 0;
    long currentBeat = -1;
    double bmax = 0, bmin = 1e9;
    bool first = true;
    for (double t = from; t < to; t += 1.0 / 60.0) {
        SpectrumAt(interleaved, static_cast<size_t>(t * rate), bins);
        long beat = static_cast<long>(std::floor((t - firstBeat) / beatSeconds));
        // With firstBeat 0 and beats of 0.5 s, t = 1.2 falls in beat 2 at phase 0.4.
        double phase = (t - firstBeat) / beatSeconds - beat;
        if (beat != currentBeat) {
            // A beat is stored when the next one starts, so the last beat of the range is left
            // out, as are beats before firstBeat and those whose bin 3 stayed at 0.
            if (currentBeat >= 0 && bmax > 0) beatMax.push_back(bmax), beatMin.push_back(bmin);
            currentBeat = beat, bmax = 0, bmin = 1e9;
        }
        bmax = std::max(bmax, static_cast<double>(bins[3]));
        bmin = std::min(bmin, static_cast<double>(bins[3]));
        for (int k = 26; k <= 200; ++k) {
            double v = bins[k];
            mid.push_back(v);
            if (v < 0.005)
                ++below;
            else if (v > 0.1)
                ++above;
            else
                ++inRange;
            // Skips the first frame, which has no real predecessor, and near-silent pairs. A step
            // from 0.01 to 0.03 adds 0.02 / 0.02 = 1.
            if (!first && previous[k] + v > 1e-4) {
                movement += std::fabs(v - previous[k]) / (0.5 * (v + previous[k]));
                ++movementCount;
            }
        }
        if (phase > 0.35 && phase < 0.9)
            for (int k = 4; k <= 60; ++k) lowOff.push_back(bins[k]);
        std::copy(bins, bins + kSpectrumBins, previous);
        first = false;
    }
    double total = static_cast<double>(std::max<size_t>(1, inRange + below + above));
    f.bin3HitMedian = Percentile(beatMax, 0.5);
    f.bin3HitP90 = Percentile(beatMax, 0.9);
    f.bin3HitMax = Percentile(beatMax, 1.0);
    f.bin3BetweenMedian = Percentile(beatMin, 0.5);
    f.midInRange = inRange / total;
    f.midBelow = below / total;
    f.midAbove = above / total;
    f.midMedian = Percentile(mid, 0.5);
    f.midP95 = Percentile(mid, 0.95);
    f.midMovement = movement / std::max<size_t>(1, movementCount);
    f.lowMaxOffHits = Percentile(lowOff, 0.99);
    return f;
}
