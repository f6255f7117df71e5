// lumenfair-spectrum-check: prints the track's spectrum figures and loudness as the show sees them.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "media_audio.h"
#include "media_music.h"
#include "platform/media_folder.h"

// Takes a copy because nth_element reorders it. v must not be empty. An even count gives the upper
// of the two middle values: 3 for {1, 2, 3, 4}.
static double Median(std::vector<float> v) {
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

// Arguments are an optional file, then the start and end of a trace in seconds. The exit code is 1
// if the track can't be decoded.
int main(int argc, char** argv) {
    // Without a file, the show's own track, found as the intro finds it.
    if (argc <= 1) EnterMediaFolder();
    // The default path is relative, so the folder change has to come first. A path given by the
    // user still resolves against the folder they started in.
    const char* path = argc > 1 ? argv[1] : "music/Lumenfair05.ogg";
    std::vector<float> pcm;
    int rate = 0;
    if (!DecodeOgg(path, &pcm, &rate)) {
        std::fprintf(stderr, "cannot decode %s\n", path);
        return 1;
    }
    // An end far past any track asks for the whole of it; the seconds that come back are printed
    // as the length.
    Loudness all = MeasureLoudness(pcm, rate, 0, 1e9);
    Loudness main = MeasureLoudness(pcm, rate, 80, 114);
    std::printf("length %.2f s at %d Hz; peak %.2f dBFS\n", all.seconds, rate,
                20 * std::log10(all.peak));
    std::printf(
        "loudness whole %.1f LUFS, RMS %.1f dBFS; main part (80-114 s) %.1f LUFS, RMS %.1f dBFS\n",
        all.integratedLufs, all.rmsDb, main.integratedLufs, main.rmsDb);
    struct Range {
        const char* name;
        double from, to;
    };
    // The split at 104.9 s puts the hit at 104.94 s in the final range. The last range overlaps
    // the three before it.
    const Range ranges[] = {{"opening 0-8", 0, 8},
                            {"build 8-80", 8, 80},
                            {"main 80-104.9", 80, 104.9},
                            {"final 104.9-114", 104.9, 114},
                            {"show 8-114", 8, 114}};
    std::printf("%-16s %8s %8s %8s %8s | %8s %8s %8s %8s %8s %8s | %8s\n", "range", "b3 hit",
                "b3 p90", "b3 max", "b3 low", "mid in", "mid <", "mid >", "median", "p95", "moves",
                "4-60 off");
    for (const Range& r : ranges) {
        // The beat grid comes from media_music.h whatever file is given, so the figures tied to
        // hits suit only a track on that grid.
        SpectrumFigures f = MeasureSpectrum(pcm, rate, r.from, r.to, kBeatSeconds, kFirstBeatTime);
        std::printf(
            "%-16s %8.3f %8.3f %8.3f %8.3f | %7.1f%% %7.1f%% %7.1f%% %8.4f %8.4f %8.2f | %8.4f\n",
            r.name, f.bin3HitMedian, f.bin3HitP90, f.bin3HitMax, f.bin3BetweenMedian,
            100 * f.midInRange, 100 * f.midBelow, 100 * f.midAbove, f.midMedian, f.midP95,
            f.midMovement, f.lowMaxOffHits);
    }
    {
        // Medians of four sub-bands of the middle range over the main part
        float bins[512];
        std::vector<std::vector<float>> bands(4);
        // One spectrum per 1/60 s, about 2040 over the 34 s, each adding 24 to 51 values to every
        // band.
        for (double t = 80; t < 114; t += 1.0 / 60) {
            SpectrumAt(pcm, static_cast<size_t>(t * rate), bins);
            for (int k = 26; k <= 200; ++k)
                bands[k < 50 ? 0 : k < 100 ? 1 : k < 150 ? 2 : 3].push_back(bins[k]);
        }
        std::printf("main-part medians: bins 26-49 %.4f, 50-99 %.4f, 100-149 %.4f, 150-200 %.4f\n",
                    Median(bands[0]), Median(bands[1]), Median(bands[2]), Median(bands[3]));
    }
    // A trace needs the file named as well, since its times are the second and third arguments.
    if (argc > 3) {
        // Trace: bins 1-3, 26 and 150 every 0.1 s over a time range
        float bins[512];
        // The end is exclusive. atof turns text that isn't a number into 0, so such an end prints
        // no lines for a start of 0 or later.
        for (double t = std::atof(argv[2]); t < std::atof(argv[3]); t += 0.1) {
            SpectrumAt(pcm, static_cast<size_t>(t * rate), bins);
            std::printf("%7.2f  b1 %.3f b2 %.3f b3 %.3f b26 %.4f b150 %.4f\n", t, bins[1], bins[2],
                        bins[3], bins[26], bins[150]);
        }
    }
    return 0;
}
