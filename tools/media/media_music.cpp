// The music track: a small synthesizer (drums, bass, supersaw chords, arpeggio, lead, effects)
// driven by a section plan that follows the show, mastered and encoded to Ogg Vorbis.
#include "media_music.h"

#include <ogg/ogg.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "media_audio.h"
#include "media_generators.h"
#include "media_image.h"

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr int kRate = kMusicRate;
// The kick's knock in the master (it bypasses the master gain): peak, time at full size, decay
constexpr double kKnockPeak = 0.45;
constexpr double kKnockHold = 0.018;
constexpr double kKnockDecay = 0.06;
// Release of the pass that makes room for the knock: the mix comes back as the knock fades
constexpr double kRoomRelease = 0.015;

// Beat 0 falls at kFirstBeatTime seconds, so negative beats address the lead-in before it;
// BuildChords relies on this to start its first chord at time 0.
double BeatTime(double beat) {
    return kFirstBeatTime + beat * kBeatSeconds;
}
// Rounds to the nearest sample and clamps at 0, because a negative time cast to size_t would wrap
// to a huge index and the event would be dropped by the bounds checks.
size_t BeatSample(double beat) {
    return static_cast<size_t>(std::max(0L, std::lround(BeatTime(beat) * kRate)));
}
// Equal temperament with note 69 at 440 Hz; 12 steps up doubles it, so 81 gives 880 Hz. Fractional
// notes are valid, and the supersaw detune, glide and vibrato depend on that.
double MidiHz(double note) {
    return 440.0 * std::pow(2.0, (note - 69.0) / 12.0);
}

// ---------------------------------------------------------------------------------------------
// Building blocks

struct Bus {
    std::vector<float> l, r;
    explicit Bus(size_t n) : l(n), r(n) {}
    // Mixes into what is already there. Writes past the end are dropped, so instruments can render
    // their full tails near the end of the track without checking the length.
    void Add(size_t i, double vl, double vr) {
        if (i >= l.size()) return;
        l[i] += static_cast<float>(vl);
        r[i] += static_cast<float>(vr);
    }
};

// Zero-delay state-variable filter: low, band and high pass from one structure.
struct Svf {
    // ic1 and ic2 are the filter's memory and survive a call to Set, so the cutoff can be swept
    // while sound runs through. The coefficients start at zero, so Set has to come before the
    // first Run.
    double ic1 = 0, ic2 = 0, a1 = 0, a2 = 0, a3 = 0, k = 1;
    double low = 0, band = 0, high = 0;
    void Set(double hz, double q) {
        // The upper clamp keeps tan() short of its pole at half the sample rate, where g would
        // blow up; sweeps with a large envelope factor can ask for such frequencies.
        hz = std::clamp(hz, 10.0, kRate * 0.45);
        double g = std::tan(kPi * hz / kRate);
        k = 1.0 / q;
        a1 = 1.0 / (1.0 + g * (g + k));
        a2 = g * a1;
        a3 = g * a2;
    }
    // Advances the filter by one sample and leaves all three outputs in low, band and high, from
    // which callers pick one. The outputs add up: low + k * band + high equals the input.
    void Run(double v0) {
        double v3 = v0 - ic2;
        double v1 = a1 * ic1 + a2 * v3;
        double v2 = ic2 + a2 * ic1 + a3 * v3;
        ic1 = 2 * v1 - ic1;
        ic2 = 2 * v2 - ic2;
        low = v2, band = v1, high = v0 - k * v1 - v2;
    }
};

// High shelf (second order) that lifts everything above the corner by `db`.
struct Shelf {
    double b0, b1, b2, a1, a2, z1 = 0, z2 = 0;
    Shelf(double rate, double hz, double db) {
        // db is divided by 40, not 20, because the shelf's top gain works out as A squared: 4 dB
        // gives A = 1.259 and a gain of 1.585 far above the corner, while very low frequencies
        // pass at 1.
        double A = std::pow(10.0, db / 40.0), w0 = 2 * kPi * hz / rate;
        double c = std::cos(w0), alpha = std::sin(w0) / 2 * std::sqrt(2.0);
        // All coefficients are divided by a0 here, so Run can work as if a0 were 1.
        double sa = 2 * std::sqrt(A) * alpha, a0 = (A + 1) - (A - 1) * c + sa;
        b0 = A * ((A + 1) + (A - 1) * c + sa) / a0;
        b1 = -2 * A * ((A - 1) + (A + 1) * c) / a0;
        b2 = A * ((A + 1) + (A - 1) * c - sa) / a0;
        a1 = 2 * ((A - 1) - (A + 1) * c) / a0;
        a2 = ((A + 1) - (A - 1) * c - sa) / a0;
    }
    // Keeps two state values; z1 has to be updated before z2, since it needs the z2 of the
    // previous sample.
    double Run(double x) {
        double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

// Correction that rounds off a sawtooth's jump, with phase t in 0..1 and phase step dt. It is
// nonzero only within one step of the wrap: it reaches -1 at t = 0 and nears +1 just below 1. The
// raw saw is -1 and +1 there, so after subtraction both sides meet at 0 instead of jumping by 2.
double Blep(double t, double dt) {
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

// Band-limited sawtooth.
struct Saw {
    double phase = 0;
    double Next(double hz) {
        double dt = hz / kRate;
        double v = 2.0 * phase - 1.0 - Blep(phase, dt);
        phase += dt;
        // One subtraction is enough as long as the phase starts in 0..1 and the pitch stays below
        // the sample rate, so that a step is less than a full cycle.
        if (phase >= 1.0) phase -= 1.0;
        return v;
    }
};

// Band-limited square from two saws half a period apart.
struct Square {
    Saw a, b;
    bool started = false;
    double Next(double hz) {
        // The half-period offset is set on the first call. Both saws then run at the same pitch,
        // their ramps cancel in the difference, and what remains is a square at -0.5 and +0.5.
        if (!started) b.phase = 0.5, started = true;
        return 0.5 * (a.Next(hz) - b.Next(hz));
    }
};

struct Noise {
    MediaRandom rng;
    explicit Noise(uint64_t seed) : rng(seed) {}
    double Next() { return 2.0 * rng.Uniform() - 1.0; }
};

// Constant-power panning for pan in -1..1. The angle runs from 0 to a quarter circle, and the
// factor of root two makes the centre exactly unity on both sides; a hard-panned sound gets about
// 1.414 on one side and 0 on the other.
void PanGains(double pan, double* gl, double* gr) {
    double a = (pan + 1.0) * kPi * 0.25;
    *gl = std::cos(a) * 1.41421356;
    *gr = std::sin(a) * 1.41421356;
}

// ---------------------------------------------------------------------------------------------
// Song plan

struct Section {
    // Start and length are in beats, and the levels scale the instruments, with 0 leaving a part
    // out. arpCut0 and arpCut1 are the filter cutoffs in Hz at the section's start and end, and
    // duck is how far a kick pulls the sustained parts down.
    double start, length;
    float kick, clap, hats, openHat, shaker, sub, bassOff, bassRoll, pad, saws, arp, lead;
    float arpCut0, arpCut1, duck;
};

// Levels per section; the plan follows the show: quiet opening, a long build, the main part with
// its three changes, the break and the final part.
const Section kSections[] = {
    //  start len  kick clap hats open shak sub  off  roll pad  saws arp  lead  cut0  cut1 duck
    {-4, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0.8f, 0, 0, 0, 300, 300, 0},     // pre-roll swell
    {0, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0.9f, 0, 0.5f, 0, 300, 600, 0},  // opening
    {16, 32, 0.7f, 0, 0.4f, 0, 0, 0.8f, 0, 0, 0.8f, 0, 0.6f, 0, 600, 1200, 0.35f},
    {48, 32, 0.85f, 0.7f, 0.6f, 0, 0.3f, 0.3f, 0.8f, 0, 0.7f, 0, 0.7f, 0, 1200, 2000, 0.45f},
    {80, 32, 0.9f, 0.8f, 0.7f, 0.5f, 0.4f, 0, 0.9f, 0, 0.6f, 0.35f, 0.7f, 0.5f, 2000, 2600, 0.5f},
    {112, 32, 0.95f, 0.85f, 0.8f, 0.6f, 0.5f, 0, 0.9f, 0, 0.5f, 0.5f, 0.75f, 0.7f, 2600, 3400,
     0.55f},
    {144, 32, 1, 0.9f, 0.85f, 0.7f, 0.6f, 0, 0, 0.9f, 0.5f, 0.6f, 0.8f, 0.8f, 3400, 4500, 0.6f},
    {176, 8, 0, 0, 0.5f, 0, 0.6f, 0, 0, 0, 0.9f, 0.4f, 0.8f, 0, 2000, 7000, 0},   // riser
    {184, 12, 1, 1, 1, 0.8f, 0.7f, 0, 0, 1, 0.4f, 1, 0.8f, 1, 5000, 5000, 0.7f},  // main
    {196, 18, 1, 1, 1, 0.8f, 0.7f, 0, 0, 1, 0.4f, 1, 0.8f, 1, 5000, 5500, 0.7f},  // change 1
    {214, 12, 1, 1, 1, 0.9f, 0.8f, 0, 0, 1, 0.4f, 1, 0.9f, 1, 5500, 6000, 0.7f},  // change 2
    {226, 16, 0, 0, 0.3f, 0, 0.4f, 0, 0, 0, 1, 0.3f, 0.8f, 0.6f, 1200, 6000, 0},  // break
    {242, 32, 1, 1, 1, 0.9f, 0.8f, 0, 0, 1, 0.4f, 1, 0.9f, 1, 6000, 6000, 0.7f},  // final
    {274, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0.7f, 0, 0, 0, 3000, 800, 0},               // ring-out
};

// Sections are half-open, so beat 48 belongs to the one starting there. The table has no gaps from
// -4 to 286; a beat outside that range falls through to the last entry, the ring-out.
const Section& SectionAt(double beat) {
    for (const Section& s : kSections)
        if (beat >= s.start && beat < s.start + s.length) return s;
    return kSections[std::size(kSections) - 1];
}

// Sweeps the cutoff geometrically, so equal times cover equal musical intervals: at beat 32,
// halfway through the 600 to 1200 section, it gives about 849 Hz, not 900. The pads read it too,
// so sections without an arpeggio also need nonzero cutoffs.
double ArpCutoff(double beat) {
    const Section& s = SectionAt(beat);
    // The clamp matters for beats outside the plan, where SectionAt hands back the ring-out and
    // the ratio can leave 0..1.
    double u = std::clamp((beat - s.start) / s.length, 0.0, 1.0);
    return s.arpCut0 * std::pow(s.arpCut1 / s.arpCut0, u);
}

// Chords: C minor; three notes and the root for the bass.
struct Chord {
    // Start and length are in beats; notes and bass are MIDI note numbers, with the bass root in a
    // low octave that PlayGrid raises where needed.
    double start, length;
    int notes[3];
    int bass;
};

// Lays the chords end to end from the start of the track to beat 286. Starts and lengths have to
// stay gapless and agree with kSections, since levels are looked up by beat while harmony comes
// from here.
std::vector<Chord> BuildChords() {
    // Templates only; their zero start and length are filled in by add, which works on a copy.
    const Chord cm{0, 0, {60, 63, 67}, 36}, ab{0, 0, {60, 63, 68}, 32}, eb{0, 0, {63, 67, 70}, 39},
        bb{0, 0, {62, 65, 70}, 34}, fm{0, 0, {60, 65, 68}, 41}, g{0, 0, {62, 67, 71}, 43};
    std::vector<Chord> out;
    auto add = [&](Chord c, double start, double length) {
        c.start = start, c.length = length;
        out.push_back(c);
    };
    const Chord loopA[4] = {cm, ab, eb, bb};
    // The first chord swells in from the very start, before the first beat
    const double preRoll = -kFirstBeatTime / kBeatSeconds;
    // This chord stands in for the loop's first entry: it runs from time 0 through the first beat
    // to beat 4, so the loop below begins at i = 1.
    add(cm, preRoll, 4 - preRoll);
    // The last round, i = 45, starts at beat 180 and ends at 184, where the main part starts again
    // from C minor whatever the loop's position.
    for (int i = 1; i < 46; ++i) add(loopA[i % 4], 4 * i, 4);
    add(cm, 184, 4), add(ab, 188, 4), add(bb, 192, 4);
    // These four chords last 18 beats, the length of kThemeB; the last one holds for 6 beats to
    // carry the theme's two extra beats.
    add(fm, 196, 4), add(ab, 200, 4), add(eb, 204, 4), add(g, 208, 6);
    add(cm, 214, 4), add(ab, 218, 4), add(bb, 222, 4);
    add(ab, 226, 8), add(bb, 234, 8);
    for (int i = 0; i < 8; ++i) add(loopA[i % 4], 242 + 4 * i, 4);
    add(cm, 274, 12);
    return out;
}

// Returns a reference into the given vector, so the vector has to outlive it and stay unchanged. A
// beat that no chord covers gets the last chord.
const Chord& ChordAt(const std::vector<Chord>& chords, double beat) {
    for (const Chord& c : chords)
        if (beat >= c.start && beat < c.start + c.length) return c;
    return chords.back();
}

// In the themes, beat counts from the start of the theme; in the list LeadNotes returns, it counts
// from beat 0 of the track.
struct Note {
    double beat, length;
    int pitch;
};

// Fills 16 beats without rests, so each note ends where the next begins. PlayLead depends on such
// joins for its glides.
const std::vector<Note> kThemeA = {
    {0, 1.5, 79},     {1.5, 0.5, 75}, {2, 1, 74},   {3, 1, 72},     {4, 0.75, 72},
    {4.75, 0.75, 75}, {5.5, 0.5, 79}, {6, 1.5, 80}, {7.5, 0.5, 79}, {8, 1.5, 79},
    {9.5, 0.5, 82},   {10, 1, 79},    {11, 1, 75},  {12, 0.75, 77}, {12.75, 0.75, 74},
    {13.5, 0.5, 70},  {14, 1, 74},    {15, 1, 77},
};
const std::vector<Note> kThemeB = {
    {0, 1, 84},     {1, 0.5, 80}, {1.5, 0.5, 77}, {2, 1, 80},   {3, 1, 84},     {4, 1.5, 87},
    {5.5, 0.5, 84}, {6, 1, 80},   {7, 1, 84},     {8, 1.5, 82}, {9.5, 0.5, 79}, {10, 1, 75},
    {11, 1, 79},    {12, 2, 83},  {14, 1, 86},    {15, 1, 83},  {16, 2, 79},
};

// Lead phrases placed in the plan: theme, where, how many beats of it, transposition, level.
struct Phrase {
    // Notes starting at or after `beats`, or within skipFrom to skipTo, are left out. A skip range
    // of 99 to 99 is empty and drops nothing.
    const std::vector<Note>* theme;
    double start, beats;
    int transpose;
    float level;
    double skipFrom, skipTo;  // beats of the theme replaced by the next phrase
};

// Expands the phrases into one list in track time and appends a level for each note to levelOut,
// which has to come in empty so that both lists share the same index. Example: theme A placed at
// 192 - 12 with beats 0 to 12 skipped plays just its last 4 beats, at 192 to 196. Together with
// the 8 beats from 184, that makes a 12-beat version with the original ending.
std::vector<Note> LeadNotes(std::vector<float>* levelOut) {
    const Phrase phrases[] = {
        {&kThemeA, 112, 16, -12, 0.6f, 99, 99},    {&kThemeA, 128, 16, -12, 0.7f, 99, 99},
        {&kThemeA, 144, 16, 0, 0.7f, 99, 99},      {&kThemeA, 160, 16, 0, 0.8f, 99, 99},
        {&kThemeA, 184, 8, 0, 1, 99, 99},          {&kThemeA, 192 - 12, 16, 0, 1, 0, 12},
        {&kThemeB, 196, 18, 0, 1, 99, 99},         {&kThemeA, 214, 8, 12, 0.9f, 99, 99},
        {&kThemeA, 222 - 12, 16, 12, 0.9f, 0, 12}, {&kThemeB, 226, 12, -12, 0.55f, 99, 99},
        {&kThemeA, 242, 16, 12, 0.9f, 99, 99},     {&kThemeA, 258, 16, 0, 1, 99, 99},
    };
    std::vector<Note> out;
    for (const Phrase& p : phrases)
        for (const Note& n : *p.theme) {
            // The test looks at a note's start alone; a note that begins inside the phrase keeps
            // its full length.
            if (n.beat >= p.beats) continue;
            if (n.beat >= p.skipFrom && n.beat < p.skipTo) continue;
            out.push_back({p.start + n.beat, n.length, n.pitch + p.transpose});
            levelOut->push_back(p.level);
        }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Instruments; each renders one event into a bus.

// The knock: a short tuned sine at 129 Hz that the picture's low band follows. It is kept apart
// from the mix; the master makes room under its envelope and it is added after the limiter.
struct Knock {
    // Both have one value per sample: the wave is the sine already shaped, and the envelope is its
    // amplitude, which Master subtracts from the limiter's ceiling.
    std::vector<float> wave, envelope;
    explicit Knock(size_t n) : wave(n), envelope(n) {}
};

// Writes two sounds at once: the mixed kick goes to the bus and the separate knock to its own
// buffers. The pitch falls from 250 Hz towards 50 Hz, and its phase is summed sample by sample,
// because putting a changing frequency straight into sin(2 pi f t) would bend the pitch wrongly.
void Kick(Bus& bus, Knock& knock, double beat, double level) {
    size_t s0 = BeatSample(beat);
    double phase = 0;
    Noise click(0xC11C + static_cast<uint64_t>(beat * 4));
    // Softer kicks keep most of their knock so the early build still lights the low band
    const double knockLevel = kKnockPeak * (0.55 + 0.45 * level);
    for (int i = 0; i < kRate * 0.42; ++i) {
        double t = static_cast<double>(i) / kRate;
        double hz = 50 + 160 * std::exp(-t / 0.03) + 40 * std::exp(-t / 0.1);
        phase += hz / kRate;
        double body = std::sin(2 * kPi * phase) * std::exp(-t / 0.34) * std::min(1.0, t / 0.0015);
        // A saturated knock of its own: its overtones give the kick its bite in the upper mids
        body = 0.5 * body +
               0.8 * std::sin(2 * kPi * 129.2 * t) * std::exp(-t / 0.09) * std::min(1.0, t / 0.003);
        double tap = click.Next() * std::exp(-t / 0.0025) * 0.25;
        double v = std::tanh(0.9 * body) * 1.05 + tap;
        // Fades linearly over the last 40 ms, because the body is still ringing at 0.42 s and a
        // hard stop would click.
        v *= level * (t > 0.38 ? (0.42 - t) / 0.04 : 1.0);
        bus.Add(s0 + i, v, v);
        size_t at = s0 + i;
        // Skips just the knock, which is shorter than the kick; the bus already has its sample.
        // The buffers are written directly, so they need the bounds check that Bus::Add makes for
        // itself.
        if (at >= knock.wave.size() || t > 0.4) continue;
        // A 3 ms attack, full size until kKnockHold, then an exponential fall, with the last 20 ms
        // forced to zero so that neither the sine nor the limiter's ceiling jumps.
        double env = knockLevel * std::exp(-std::max(0.0, t - kKnockHold) / kKnockDecay) *
                     std::min(1.0, t / 0.003) * std::min(1.0, (0.4 - t) / 0.02);
        knock.wave[at] += static_cast<float>(env * std::sin(2 * kPi * 129.2 * t));
        knock.envelope[at] += static_cast<float>(env);
    }
}

void Clap(Bus& bus, double beat, double level, uint64_t seed) {
    size_t s0 = BeatSample(beat);
    Noise n(seed);
    Svf bp;
    bp.Set(1300, 1.1);
    for (int i = 0; i < kRate * 0.35; ++i) {
        double t = static_cast<double>(i) / kRate;
        // A long tail plus three short bursts, as if several hands met slightly apart. The level
        // returns to a similar height each time: 1.8 at the start and about 1.83 at 11 ms, where
        // the first burst has nearly died away.
        double env = std::exp(-t / 0.11);
        for (double burst : {0.0, 0.011, 0.021})
            if (t >= burst) env += 0.8 * std::exp(-(t - burst) / 0.006);
        bp.Run(n.Next());
        double v = bp.band * env * level * 0.55;
        bus.Add(s0 + i, v * 0.95, v * 1.05);
    }
}

// Band-passed noise for the rattle over a sine that drops quickly from 245 to 185 Hz; the sine
// dies sooner, so the end of the hit is noise.
void Snare(Bus& bus, double beat, double level, uint64_t seed) {
    size_t s0 = BeatSample(beat);
    Noise n(seed);
    Svf bp;
    bp.Set(2300, 0.8);
    double phase = 0;
    for (int i = 0; i < kRate * 0.2; ++i) {
        double t = static_cast<double>(i) / kRate;
        bp.Run(n.Next());
        phase += (185 + 60 * std::exp(-t / 0.01)) / kRate;
        double v = (bp.band * 0.8 * std::exp(-t / 0.07) +
                    0.3 * std::sin(2 * kPi * phase) * std::exp(-t / 0.04)) *
                   level;
        bus.Add(s0 + i, v, v);
    }
}

// Serves closed hats, open hats and the shaker, which differ in decay, pan and level. Decay is a
// time constant in seconds, not the length of the sound.
void Hat(Bus& bus, double beat, double level, double decay, double pan, uint64_t seed) {
    size_t s0 = BeatSample(beat);
    Noise n(seed);
    Svf hp, peak;
    hp.Set(7200, 0.7);
    peak.Set(10500, 1.5);
    double gl, gr;
    PanGains(pan, &gl, &gr);
    // Six time constants bring the level down to about 0.25 percent, so the end needs no fade.
    int len = static_cast<int>(kRate * decay * 6);
    for (int i = 0; i < len; ++i) {
        double t = static_cast<double>(i) / kRate;
        double x = n.Next();
        hp.Run(x);
        peak.Run(hp.high);
        double v = (hp.high * 0.6 + peak.band * 0.8) * std::exp(-t / decay) * level;
        bus.Add(s0 + i, v * gl, v * gr);
    }
}

void Crash(Bus& bus, double beat, double level, uint64_t seed) {
    size_t s0 = BeatSample(beat);
    // Each side gets its own noise sequence; the same noise on both would sit in the middle
    // instead of sounding wide.
    Noise nl(seed), nr(seed + 1);
    Svf hl, hr;
    hl.Set(4500, 0.6);
    hr.Set(4500, 0.6);
    for (int i = 0; i < kRate * 3.0; ++i) {
        double t = static_cast<double>(i) / kRate;
        double env = std::exp(-t / 0.9) * std::min(1.0, t / 0.002) * level * 0.5;
        hl.Run(nl.Next());
        hr.Run(nr.Next());
        bus.Add(s0 + i, hl.high * env, hr.high * env);
    }
}

// Noise sweep rising into a drop.
void Riser(Bus& bus, double beatFrom, double beatTo, double level, uint64_t seed) {
    size_t s0 = BeatSample(beatFrom), s1 = BeatSample(beatTo);
    Noise nl(seed), nr(seed + 7);
    Svf fl, fr;
    for (size_t i = s0; i < s1; ++i) {
        double u = static_cast<double>(i - s0) / (s1 - s0);
        // Retuning needs pow and tan, so it runs once every 32 samples. The count starts at s0,
        // which means the filters are set before their first Run. The left one climbs from 300 to
        // 9000 Hz, by equal musical steps in equal times.
        if ((i - s0) % 32 == 0) {
            fl.Set(300 * std::pow(30.0, u), 2.5);
            fr.Set(320 * std::pow(30.0, u), 2.5);
        }
        fl.Run(nl.Next());
        fr.Run(nr.Next());
        // The squared ramp keeps the first half quiet: halfway through, the gain is a quarter of
        // its final value. The sound stops at beatTo, where the hit takes over.
        double env = level * u * u * 0.5;
        bus.Add(i, fl.band * env, fr.band * env);
    }
}

// Air: a breathy band of noise over the upper mids that follows the section's hat level.
void Air(Bus& bus, size_t n, double level) {
    Noise nl(0xA1A), nr(0xA1B);
    Svf fl, fr, ll, lr;
    fl.Set(1400, 0.7);
    fr.Set(1500, 0.7);
    ll.Set(9000, 0.7);
    lr.Set(9500, 0.7);
    double smooth = 0;
    for (size_t i = 0; i < n; ++i) {
        double beat = (static_cast<double>(i) / kRate - kFirstBeatTime) / kBeatSeconds;
        // Moves a 0.0002 share of the way to the section's level each sample, a time constant of
        // 5000 samples, so a change of section swells or fades instead of switching.
        smooth += (SectionAt(beat).hats - smooth) * 0.0002;
        fl.Run(nl.Next());
        fr.Run(nr.Next());
        // A high pass followed by a low pass forms the band, roughly 1.4 to 9 kHz; the right
        // side's corners differ slightly for width.
        ll.Run(fl.high);
        lr.Run(fr.high);
        double g = level * smooth;
        bus.Add(i, ll.low * g, lr.low * g);
    }
}

// Impact: a deep falling boom under a crash.
void Impact(Bus& bus, double beat, double level) {
    size_t s0 = BeatSample(beat);
    double phase = 0;
    for (int i = 0; i < kRate * 1.6; ++i) {
        double t = static_cast<double>(i) / kRate;
        phase += (40 + 120 * std::exp(-t / 0.05)) / kRate;
        double v = std::sin(2 * kPi * phase) * std::exp(-t / 0.5) * level * 0.8;
        bus.Add(s0 + i, v, v);
    }
}

// Two saws about 5 cents either side of the pitch beat against each other, while a plain sine at
// the exact pitch holds the bottom steady. Length is in beats. The offset start phase of the
// second saw keeps both jumps from landing together at the note's start.
void Bass(Bus& bus, double beat, double length, int pitch, double level, double cutoff,
          double envAmount) {
    size_t s0 = BeatSample(beat);
    int len = static_cast<int>(length * kBeatSeconds * kRate);
    Saw a, b;
    b.phase = 0.37;
    Svf f;
    double hz = MidiHz(pitch);
    double sub = 0;
    for (int i = 0; i < len + kRate / 50; ++i) {
        double t = static_cast<double>(i) / kRate;
        // Cutoff envelope, refreshed every 16 samples and set at i = 0 before the first Run: with
        // cutoff 400 and envAmount 4 it opens at 2000 Hz and closes towards 400.
        if (i % 16 == 0) f.Set(cutoff * (1 + envAmount * std::exp(-t / 0.07)), 1.4);
        f.Run(0.5 * (a.Next(hz * 0.997) + b.Next(hz * 1.003)));
        sub += hz / kRate;
        // Opens in 3 ms and, after the note's length, closes linearly over 20 ms, the extra kRate
        // / 50 samples in the loop; without these ramps each note would click.
        double gate =
            i < len ? std::min(1.0, t / 0.003) : std::max(0.0, 1.0 - (i - len) / (kRate / 50.0));
        double v = (f.low * 0.7 + 0.35 * std::sin(2 * kPi * sub)) * gate * level;
        bus.Add(s0 + i, v, v);
    }
}

// Supersaw chord: seven detuned saws per note spread over the stereo field.
void Supersaw(Bus& bus, double beat, double length, const int* notes, int count, double level,
              double attack, double release, double cutoffStart, double cutoffEnd, uint64_t seed) {
    size_t s0 = BeatSample(beat);
    int len = static_cast<int>(length * kBeatSeconds * kRate);
    // The tail runs for five release constants, where the level is under 1 percent.
    int total = len + static_cast<int>(release * kRate * 5);
    // In semitones, since the values are added to the note number before MidiHz; 0.2 is 20 cents.
    const double detune[7] = {-0.19, -0.11, -0.04, 0, 0.05, 0.12, 0.2};
    const double pans[7] = {-0.9, -0.6, -0.3, 0, 0.3, 0.6, 0.9};
    MediaRandom rng(seed);
    std::vector<Saw> saws(static_cast<size_t>(count) * 7);
    // Random start phases keep the saws from jumping together, which would make a loud spike at
    // the start of the chord.
    for (Saw& s : saws) s.phase = rng.Uniform();
    Svf fl, fr;
    for (int i = 0; i < total; ++i) {
        double t = static_cast<double>(i) / kRate;
        if (i % 32 == 0) {
            // u stops at 1 once the chord's length is over, so the release tail keeps the final
            // cutoff.
            double u = std::min(1.0, t / (length * kBeatSeconds));
            double cut = cutoffStart * std::pow(cutoffEnd / cutoffStart, u);
            fl.Set(cut, 0.9);
            fr.Set(cut * 1.03, 0.9);
        }
        double l = 0, r = 0;
        for (int n = 0; n < count; ++n)
            for (int v = 0; v < 7; ++v) {
                // Saws are stored note by note, seven each. Every one keeps its own phase, so this
                // index has to match for the whole render.
                double x = saws[static_cast<size_t>(n) * 7 + v].Next(MidiHz(notes[n] + detune[v]));
                l += x * (1 - pans[v]) * 0.5;
                r += x * (1 + pans[v]) * 0.5;
            }
        double env = std::min(1.0, t / attack);
        if (i >= len) env *= std::exp(-(i - len) / (release * kRate));
        fl.Run(l);
        fr.Run(r);
        // Divides by the number of notes, so a four-note chord comes out about as loud as a
        // three-note one.
        double g = env * level / (count * 3.0);
        bus.Add(s0 + i, fl.low * g, fr.low * g);
    }
}

// The sound dies away by its own 160 ms decay; length does not cut it off but sets how long it is
// rendered, with 0.25 s added for the tail. The cutoff starts at four times its given value and
// falls back quickly, which makes the picked attack.
void Pluck(Bus& bus, double beat, double length, int pitch, double level, double cutoff,
           double pan) {
    size_t s0 = BeatSample(beat);
    int total = static_cast<int>((length * kBeatSeconds + 0.25) * kRate);
    Saw a;
    Square q;
    Svf f;
    double hz = MidiHz(pitch);
    double gl, gr;
    PanGains(pan, &gl, &gr);
    for (int i = 0; i < total; ++i) {
        double t = static_cast<double>(i) / kRate;
        if (i % 16 == 0) f.Set(cutoff * (1 + 3 * std::exp(-t / 0.05)), 1.8);
        f.Run(0.6 * a.Next(hz) + 0.4 * q.Next(hz * 1.002));
        double v = f.low * std::exp(-t / 0.16) * std::min(1.0, t / 0.002) * level;
        bus.Add(s0 + i, v * gl, v * gr);
    }
}

// Plays one note of the melody, starting at pitch glideFrom and closing in on its own; after 18 ms
// about 37 percent of the distance is left. With glideFrom equal to the note's pitch there is no
// glide.
void Lead(Bus& bus, const Note& note, double glideFrom, double level, double cutoff) {
    size_t s0 = BeatSample(note.beat);
    // Sounds for 92 percent of the written length, then fades linearly over an eighth of a second.
    // Between joined notes that tail usually runs into the next one, which covers the seam.
    int len = static_cast<int>(note.length * kBeatSeconds * kRate * 0.92);
    int total = len + kRate / 8;
    Saw a, b;
    b.phase = 0.5;
    Square sub;
    Svf f;
    for (int i = 0; i < total; ++i) {
        double t = static_cast<double>(i) / kRate;
        double pitch = note.pitch + (glideFrom - note.pitch) * std::exp(-t / 0.018);
        // Vibrato of 0.12 semitones at 5.5 Hz that waits 0.18 s and then grows over 0.2 s, so
        // short notes stay straight.
        double vib =
            t > 0.18 ? 0.12 * std::sin(2 * kPi * 5.5 * t) * std::min(1.0, (t - 0.18) / 0.2) : 0;
        double hz = MidiHz(pitch + vib);
        if (i % 16 == 0) f.Set(cutoff * (1 + 1.5 * std::exp(-t / 0.12)), 1.3);
        f.Run(0.45 * a.Next(hz * 0.996) + 0.45 * b.Next(hz * 1.004) + 0.35 * sub.Next(hz * 0.5));
        double env = std::min(1.0, t / 0.006) * (0.75 + 0.25 * std::exp(-t / 0.2));
        if (i >= len) env *= std::max(0.0, 1.0 - static_cast<double>(i - len) / (total - len));
        double v = f.low * env * level;
        bus.Add(s0 + i, v, v);
    }
}

// ---------------------------------------------------------------------------------------------
// Effects

// Ping-pong echo with a darkening feedback path.
void PingPong(const Bus& in, Bus& out, double delaySeconds, double feedback, double mix) {
    size_t d = static_cast<size_t>(delaySeconds * kRate);
    std::vector<float> bl(d, 0), br(d, 0);
    size_t pos = 0;
    double lpL = 0, lpR = 0;
    for (size_t i = 0; i < in.l.size(); ++i) {
        // Both lines are read before either is written; the slot at pos holds what went in exactly
        // d samples ago.
        double el = bl[pos], er = br[pos];
        lpL += 0.35 * (er - lpL);
        lpR += 0.35 * (el - lpR);
        double mono = 0.5 * (in.l[i] + in.r[i]);
        bl[pos] = static_cast<float>(mono + lpL * feedback);
        br[pos] = static_cast<float>(lpR * feedback);
        out.Add(i, el * mix, er * mix);
        pos = (pos + 1) % d;
    }
}

// Schroeder-Moorer reverb: eight damped combs and four allpasses per side.
void Reverb(const Bus& in, Bus& out, double room, double damp, double mix) {
    const int combs[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
    const int allpasses[4] = {556, 441, 341, 225};
    for (int side = 0; side < 2; ++side) {
        // Both sides hear the same mono input; the right side's lines are 23 samples longer, so
        // its echoes fall at other times and the tail sounds wide.
        int spread = side ? 23 : 0;
        std::vector<std::vector<float>> cb(8), ab(4);
        std::vector<size_t> cp(8, 0), ap(4, 0);
        std::vector<double> store(8, 0);
        for (int c = 0; c < 8; ++c) cb[c].assign(combs[c] + spread, 0);
        for (int a = 0; a < 4; ++a) ab[a].assign(allpasses[a] + spread, 0);
        for (size_t i = 0; i < in.l.size(); ++i) {
            // Scaled down because the combs build up: at a room of 0.86 each can reach about 7
            // times a steady input, and eight of them are summed.
            double x = (in.l[i] + in.r[i]) * 0.015;
            double acc = 0;
            for (int c = 0; c < 8; ++c) {
                double y = cb[c][cp[c]];
                // A low pass inside the loop, so every trip round a comb loses more of its highs
                // and the tail darkens as it fades.
                store[c] = y * (1 - damp) + store[c] * damp;
                cb[c][cp[c]] = static_cast<float>(x + store[c] * room);
                cp[c] = (cp[c] + 1) % cb[c].size();
                acc += y;
            }
            for (int a = 0; a < 4; ++a) {
                double b = ab[a][ap[a]];
                // The line has to be written before acc is replaced, because it stores the allpass
                // stage's input.
                ab[a][ap[a]] = static_cast<float>(acc + b * 0.5);
                acc = b - acc;
                ap[a] = (ap[a] + 1) % ab[a].size();
            }
            if (side == 0)
                out.l[i] += static_cast<float>(acc * mix);
            else
                out.r[i] += static_cast<float>(acc * mix);
        }
    }
}

// Pumping gain that dips under every kick.
std::vector<float> Ducking(const std::vector<double>& kickBeats, size_t n) {
    std::vector<float> g(n, 1.0f);
    for (double kb : kickBeats) {
        double depth = SectionAt(kb).duck;
        size_t s0 = BeatSample(kb);
        for (size_t i = s0; i < std::min(n, s0 + static_cast<size_t>(kRate * 0.4)); ++i) {
            double t = static_cast<double>(i - s0) / kRate;
            double d = depth * std::exp(-t / 0.13) * std::min(1.0, t / 0.004 + 0.3);
            // Where two dips overlap, the deeper one wins; multiplying them would duck too far.
            g[i] = std::min(g[i], static_cast<float>(1.0 - d));
        }
    }
    return g;
}

// Brick-wall limiter with a short look-ahead, so the master never clips; the ceiling may move
// from sample to sample.
void Limit(std::vector<float>& l, std::vector<float>& r, const std::vector<float>& ceiling,
           double releaseSeconds) {
    // The look-ahead is 2 ms. Each sample's window covers itself and the samples after it, so the
    // gain can begin to fall before a peak arrives.
    const size_t n = l.size(), look = kRate / 500;
    std::vector<float> need(n), smooth(n);
    for (size_t i = 0; i < n; ++i) {
        double p = std::max(std::fabs(l[i]), std::fabs(r[i]));
        // One gain for both sides, taken from the louder, so limiting does not shift the stereo
        // image. With a ceiling above 0, silence takes the 1.0 branch and is not divided by.
        need[i] = static_cast<float>(p > ceiling[i] ? ceiling[i] / p : 1.0);
    }
    // Minimum over the look-ahead window, then a release that recovers slowly
    std::vector<float> windowMin(n);
    for (size_t i = 0; i < n; ++i) {
        float m = 1.0f;
        for (size_t j = i; j < std::min(n, i + look); ++j) m = std::min(m, need[j]);
        windowMin[i] = m;
    }
    double g = 1.0;
    const double release = 1.0 - std::exp(-1.0 / (releaseSeconds * kRate));
    for (size_t i = 0; i < n; ++i) {
        // Drops at once to what the window demands, but climbs back by a fixed share of the
        // missing gain per sample, closing about 63 percent of it in releaseSeconds.
        g = std::min<double>(windowMin[i], g + (1.0 - g) * release);
        smooth[i] = static_cast<float>(g);
    }
    // Average over the look-ahead so the gain glides down instead of stepping
    double sum = 0;
    for (size_t i = 0; i < n; ++i) {
        sum += smooth[i];
        // Keeps the sum to the latest `look` values; before that many exist, the division below
        // uses the count so far.
        if (i >= look) sum -= smooth[i - look];
        double avg = sum / std::min(look, i + 1);
        // The window that starts look - 1 samples back ends at sample i, so its minimum includes
        // this sample's own need and the averaged gain cannot exceed it. The clamp that follows
        // catches what rounding leaves over.
        double gain = std::min<double>(avg, windowMin[i >= look ? i - look + 1 : 0]);
        l[i] = static_cast<float>(std::clamp<double>(l[i] * gain, -ceiling[i], ceiling[i]));
        r[i] = static_cast<float>(std::clamp<double>(r[i] * gain, -ceiling[i], ceiling[i]));
    }
}

// Expects two channels of equal length and returns false if the file cannot be opened, the encoder
// refuses the settings, or a write or the close fails. Samples pass from the encoder's buffer to
// blocks, then packets, then Ogg pages, and each stage is drained before more input goes in.
bool EncodeVorbis(const std::string& path, const std::vector<float>& l,
                  const std::vector<float>& r) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    vorbis_info vi;
    vorbis_info_init(&vi);
    // Bitrate mode with a nominal 128 kbit/s; the -1 values leave the maximum and minimum unset.
    if (vorbis_encode_init(&vi, 2, kRate, -1, 128000, -1) != 0) {
        std::fclose(f);
        return false;
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_comment_add_tag(&vc, "TITLE", "Lumenfair05");
    vorbis_comment_add_tag(&vc, "ARTIST", "Lumenfair media tools");
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, 0x4C756D65);  // fixed serial number: the same file on every run
    ogg_packet header, comments, codebooks;
    vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
    // A Vorbis stream has to open with these three headers in this order. Flushing them afterwards
    // forces out an unfilled page, so the audio starts on a fresh one as the format requires.
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comments);
    ogg_stream_packetin(&os, &codebooks);
    ogg_page page;
    bool ok = true;
    auto writePage = [&]() {
        // A failed write is remembered and encoding goes on, so the cleanup at the end still runs.
        ok &=
            std::fwrite(page.header, 1, page.header_len, f) == static_cast<size_t>(page.header_len);
        ok &= std::fwrite(page.body, 1, page.body_len, f) == static_cast<size_t>(page.body_len);
    };
    while (ogg_stream_flush(&os, &page) != 0) writePage();
    size_t pos = 0;
    bool done = false;
    while (!done) {
        size_t chunk = std::min<size_t>(1024, l.size() - pos);
        if (chunk == 0) {
            // Announcing zero samples marks the end of the input; the encoder then releases its
            // last blocks and flags the final packet.
            vorbis_analysis_wrote(&vd, 0);
        } else {
            float** buf = vorbis_analysis_buffer(&vd, static_cast<int>(chunk));
            for (size_t i = 0; i < chunk; ++i) buf[0][i] = l[pos + i], buf[1][i] = r[pos + i];
            vorbis_analysis_wrote(&vd, static_cast<int>(chunk));
            pos += chunk;
        }
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&vd, &packet) == 1) {
                ogg_stream_packetin(&os, &packet);
                // Hands over pages as they fill up; what is left in an unfilled page goes out with
                // the flush after the loop.
                while (ogg_stream_pageout(&os, &page) != 0) {
                    writePage();
                    if (ogg_page_eos(&page)) done = true;
                }
            }
        }
        if (chunk == 0) done = true;
    }
    while (ogg_stream_flush(&os, &page) != 0) writePage();
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    // fclose stands first so that the file is closed even when an earlier write failed; it can
    // also report an error from data still buffered.
    return std::fclose(f) == 0 && ok;
}

// The track's parts, each on its own bus until the mix.
struct Stems {
    // Allocates every part at the full track length n, so one sample index means the same moment
    // in each of them.
    explicit Stems(size_t n)
        : knock(n), drums(n), bass(n), pads(n), arp(n), lead(n), fx(n), air(n) {}
    Knock knock;  // the low knock, mixed in by the player, and the room the limiter makes for it
    Bus drums, bass, pads, arp, lead, fx;
    Bus air;  // the bed of filtered noise under everything, ducked with the pads
    std::vector<double> kickBeats;  // where the kick falls, for the ducking
};

// Drums, bass and arpeggio on the sixteenth grid.
void PlayGrid(Stems& st, const std::vector<Chord>& chords) {
    uint64_t seed = 1;
    for (int step = 0; step < 274 * 4; ++step) {
        double beat = step / 4.0;
        const Section& s = SectionAt(beat);
        double rel = beat - s.start;
        int sub = step % 4;
        bool onBeat = sub == 0;
        const Chord& ch = ChordAt(chords, beat);
        // Advances on every step, even a silent one, and each noise instrument multiplies it by
        // its own number, so hits vary in their noise while depending on nothing but their place
        // in the track.
        ++seed;
        if (onBeat && s.kick > 0) {
            Kick(st.drums, st.knock, beat, s.kick);
            st.kickBeats.push_back(beat);
        }
        // Odd beats counted from the section's start, the second and fourth of each group of four;
        // the cast loses nothing because onBeat leaves whole beats.
        if (onBeat && s.clap > 0 && static_cast<int>(rel) % 2 == 1) {
            Clap(st.drums, beat, s.clap, seed * 31);
        }
        if (s.hats > 0) {
            const float accent[4] = {0.35f, 0.25f, 0.8f, 0.3f};
            // Of the sections with hats, this holds for the one at beat 16 alone; there the level
            // is 0.4 * 0.8 * 0.8 = 0.256.
            bool sparse = s.start < 48;  // the early build hears offbeat hats only
            if (!sparse || sub == 2)
                Hat(st.drums, beat, s.hats * accent[sub] * 0.8, 0.035, 0.3, seed * 17);
        }
        if (s.openHat > 0 && sub == 2) Hat(st.drums, beat, s.openHat * 0.3, 0.12, -0.2, seed * 13);
        if (s.shaker > 0 && sub % 2 == 1)
            Hat(st.drums, beat, s.shaker * 0.35, 0.045, -0.6, seed * 7);
        // One long note per four beats, counted from the section's start. It meets the chord
        // changes because the sections that use it begin on multiples of 4.
        if (s.sub > 0 && onBeat && static_cast<int>(rel) % 4 == 0)
            Bass(st.bass, beat, 4, ch.bass, s.sub * 0.55, 180, 0.5);
        if (s.bassOff > 0 && sub == 2)
            Bass(st.bass, beat, 0.4, ch.bass + 12, s.bassOff * 0.5, 400, 4);
        // Plays the three sixteenths between kicks and leaves the beat itself free for the kick;
        // the last of them jumps up another octave.
        if (s.bassRoll > 0 && !onBeat)
            Bass(st.bass, beat, 0.22, ch.bass + (sub == 3 ? 24 : 12), s.bassRoll * 0.45, 500, 5);
        if (s.arp > 0) {
            const int order[8] = {0, 1, 2, 3, 2, 1, 3, 2};
            int tones[4] = {ch.notes[0], ch.notes[1], ch.notes[2], ch.notes[0] + 12};
            // Every second group of 16 steps plays an octave higher; the +12 and the final -12
            // cancel out. Step 19, at beat 4.75, picks tone 3 of the A flat chord, 72, and the
            // raised group makes it 84.
            int pitch = tones[order[step % 8]] + 12 + ((step / 16) % 2 ? 12 : 0) - 12;
            double pan = (step % 2) ? 0.45 : -0.45;
            Pluck(st.arp, beat, 0.25, pitch, s.arp * 0.22, ArpCutoff(beat), pan);
        }
    }
}

// Drum fills, transitions and the hits that mark the sections.
void PlayFills(Stems& st) {
    for (int i = 0; i < 32; ++i) {
        double b = 176 + i * 0.25;
        // Eighths for the first 4 beats, then sixteenths for the last 4, while the level climbs
        // from 0.15 to about 0.63.
        if (i < 16 && i % 2) continue;
        Snare(st.drums, b, 0.15 + 0.5 * i / 32.0, 900 + i);
    }
    for (int i = 0; i < 16; ++i) Snare(st.drums, 238 + i * 0.25, 0.2 + 0.5 * i / 16.0, 700 + i);
    Riser(st.fx, 176, 184, 0.9, 11);
    Riser(st.fx, 232, 242, 0.9, 12);
    for (double b : {16.0, 48.0, 80.0, 112.0, 144.0, 184.0, 196.0, 214.0, 242.0, 258.0, 274.0})
        Crash(st.fx, b, b >= 184 ? 0.8 : 0.5, static_cast<uint64_t>(b * 10));
    Air(st.air, st.air.l.size(), 0.8);
    Impact(st.fx, 184, 0.8);
    Impact(st.fx, 242, 1.0);
    // The grid ends just before this beat, so the closing kick is added by hand. It is not entered
    // in kickBeats and therefore ducks nothing.
    Kick(st.drums, st.knock, 274, 1.0);
    Impact(st.fx, 274, 0.8);
}

// Chords: slow pads in the build and the break, pumping supersaws in the main parts.
void PlayChords(Stems& st, const std::vector<Chord>& chords) {
    for (const Chord& c : chords) {
        // Looked up once, at the chord's start; a chord that lasts into the next section keeps the
        // levels it began with.
        const Section& s = SectionAt(c.start);
        // The pads open along with the arpeggio: a chord at beat 16 gets 600 * 0.8 = 480 Hz and
        // rises to it from 288 Hz.
        double cut = ArpCutoff(c.start) * 0.8;
        if (s.pad > 0)
            Supersaw(st.pads, c.start, c.length, c.notes, 3, s.pad * 0.5, c.start < 0 ? 2.5 : 0.6,
                     0.5, cut * 0.6, cut, static_cast<uint64_t>(c.start * 8 + 100));
        if (s.saws > 0) {
            // An octave above the pad, with the lowest note doubled at the top as a fourth voice.
            int high[4] = {c.notes[0] + 12, c.notes[1] + 12, c.notes[2] + 12, c.notes[0] + 24};
            Supersaw(st.pads, c.start, c.length, high, 4, s.saws * 0.55, 0.01, 0.2, 4000, 9000,
                     static_cast<uint64_t>(c.start * 8 + 200));
        }
    }
}

// Lead with glides between neighbouring notes.
void PlayLead(Stems& st) {
    std::vector<float> leadLevels;
    std::vector<Note> notes = LeadNotes(&leadLevels);
    for (size_t i = 0; i < notes.size(); ++i) {
        const Section& s = SectionAt(notes[i].beat);
        // A note is joined if the one before it ends no earlier than 0.01 beats ahead of its
        // start; the margin absorbs rounding. After a gap it starts on its own pitch, without a
        // glide.
        bool legato = i > 0 && notes[i - 1].beat + notes[i - 1].length >= notes[i].beat - 0.01;
        double from = legato ? notes[i - 1].pitch : notes[i].pitch;
        // Brightens section by section, 1200 Hz at 112 and 2100 Hz at 144, then 4200 Hz from 184
        // on. The break starts after 184 and would be bright too, hence its own value on the next
        // line.
        double cut = s.start < 184 ? 1200 + 1800 * (s.start - 112) / 64.0 : 4200;
        if (s.start == 226) cut = 1500;
        Lead(st.lead, notes[i], from, std::max(0.3f, s.lead) * leadLevels[i] * 0.32, cut);
    }
}

// Mix: duck the sustained parts under the kick, then send to echo and room, into `l` and `r`.
void MixDown(Stems& st, size_t n, std::vector<float>& l, std::vector<float>& r) {
    Bus reverbSend(n), echoSend(n);
    std::vector<float> duck = Ducking(st.kickBeats, n);
    for (size_t i = 0; i < n; ++i) {
        float d = duck[i];
        st.bass.l[i] *= d, st.bass.r[i] *= d;
        st.pads.l[i] *= d, st.pads.r[i] *= d;
        // Ducked by half: at a gain of 0.3 the arpeggio keeps 0.65. The air below keeps 0.58.
        st.arp.l[i] *= 0.5f + 0.5f * d, st.arp.r[i] *= 0.5f + 0.5f * d;
        st.fx.l[i] += st.air.l[i] * (0.4f + 0.6f * d);
        st.fx.r[i] += st.air.r[i] * (0.4f + 0.6f * d);
        // The sends are taken after ducking, so echo and reverb pump along with the parts that
        // feed them.
        echoSend.Add(i, st.lead.l[i] * 0.6 + st.arp.l[i] * 0.5,
                     st.lead.r[i] * 0.6 + st.arp.r[i] * 0.5);
        reverbSend.Add(
            i, st.pads.l[i] * 0.4 + st.lead.l[i] * 0.5 + st.drums.l[i] * 0.08 + st.fx.l[i] * 0.3,
            st.pads.r[i] * 0.4 + st.lead.r[i] * 0.5 + st.drums.r[i] * 0.08 + st.fx.r[i] * 0.3);
    }
    Bus wet(n);
    PingPong(echoSend, wet, kBeatSeconds * 0.75, 0.45, 0.5);
    // At this point wet holds the echoes alone, and half of them go on into the reverb. This has
    // to happen before Reverb, which adds its tail to the same bus.
    for (size_t i = 0; i < n; ++i) reverbSend.Add(i, wet.l[i] * 0.5, wet.r[i] * 0.5);
    Reverb(reverbSend, wet, 0.86, 0.3, 1.0);

    l.assign(n, 0);
    r.assign(n, 0);
    Shelf presenceL(kRate, 3000, 4.0), presenceR(kRate, 3000, 4.0);
    Svf dcL, dcR;
    // Cuts rumble and any constant offset below 28 Hz, which would use up headroom without being
    // heard.
    dcL.Set(28, 0.7);
    dcR.Set(28, 0.7);
    for (size_t i = 0; i < n; ++i) {
        double ml = st.drums.l[i] * 0.9 + st.bass.l[i] * 0.85 + st.pads.l[i] * 0.7 + st.arp.l[i] +
                    st.lead.l[i] + st.fx.l[i] * 0.7 + wet.l[i];
        double mr = st.drums.r[i] * 0.9 + st.bass.r[i] * 0.85 + st.pads.r[i] * 0.7 + st.arp.r[i] +
                    st.lead.r[i] + st.fx.r[i] * 0.7 + wet.r[i];
        dcL.Run(ml);
        dcR.Run(mr);
        l[i] = static_cast<float>(presenceL.Run(dcL.high));
        r[i] = static_cast<float>(presenceR.Run(dcR.high));
    }
}

// Master: set the level from the main part's peaks, so the limiter only shaves the loudest
// transients, then limit and fade the last seconds.
void Master(Stems& st, size_t n, std::vector<float>& l, std::vector<float>& r) {
    // transients, then limit and fade the last seconds
    std::vector<float> peaks;
    // Reads every third sample between the start of the main part and the break; that is enough to
    // judge the level. The track has to reach past beat 226.
    for (size_t i = BeatSample(184); i < BeatSample(226); i += 3)
        peaks.push_back(std::max(std::fabs(l[i]), std::fabs(r[i])));
    // Picks the level that 99.9 percent of the readings stay under: of 10000 readings, 9 rank
    // above it. A single spike thus cannot pull the whole track down. nth_element finds it without
    // a full sort.
    size_t k = peaks.size() * 999 / 1000;
    std::nth_element(peaks.begin(), peaks.begin() + k, peaks.end());
    // The lower bound keeps a silent track from dividing by zero.
    double gain = kMainPeak / std::max(1e-9, static_cast<double>(peaks[k]));
    for (size_t i = 0; i < n; ++i)
        l[i] *= static_cast<float>(gain), r[i] *= static_cast<float>(gain);
    // -1.5 dBFS leaves room for the encoder's overshoot
    std::vector<float> ceiling(n, 0.84f);
    Limit(l, r, ceiling, 0.08);
    // Then make room for the knock: a fast second pass under a ceiling lowered by the knock's
    // envelope, so the knock reaches the low band at full size and the sum still fits
    for (size_t i = 0; i < n; ++i) ceiling[i] = std::max(0.05f, 0.84f - st.knock.envelope[i]);
    Limit(l, r, ceiling, kRoomRelease);
    size_t fade = static_cast<size_t>(1.5 * kRate);
    // The track has to be at least 1.5 s long, or n - fade would wrap. The knock is faded here as
    // well, because it is not part of l and r.
    for (size_t i = n - fade; i < n; ++i) {
        float g = static_cast<float>(n - i) / fade;
        l[i] *= g, r[i] *= g, st.knock.wave[i] *= g;
    }
}

}  // namespace

// Fills the three outputs with equally long tracks. Left and right do not contain the knock, just
// the room made for it, so the caller has to add it. The order is fixed: PlayGrid collects the
// kicks MixDown ducks under, and Master needs the finished mix and the knock's envelope.
bool RenderMusic(std::vector<float>* left, std::vector<float>* right,
                 std::vector<float>* knockOut) {
    const size_t n = static_cast<size_t>(kMusicSeconds * kRate);
    Stems st(n);
    const std::vector<Chord> chords = BuildChords();
    PlayGrid(st, chords);
    PlayFills(st);
    PlayChords(st, chords);
    PlayLead(st);
    MixDown(st, n, *left, *right);
    Master(st, n, *left, *right);
    *knockOut = std::move(st.knock.wave);
    return true;
}

bool MakeMusic(const std::string& root) {
    std::vector<float> l, r, knock;
    if (!RenderMusic(&l, &r, &knock)) return false;
    const std::string dir = root + "/music";
    const std::string path = dir + "/Lumenfair05.ogg";
    if (!MakeDirs(dir)) return false;
    // The encoder's ringing lifts some peaks above the limiter's ceiling, mostly on dense
    // offbeats; trim the mix under the knock until the decoded track fits, and the knock itself
    // only if that is not enough
    double mixTrim = 1.0, knockTrim = 1.0;
    // Each pass mixes afresh from the untouched l, r and knock, overwrites the same file and
    // measures it after decoding, so the trims add up but the encoding losses do not.
    for (int pass = 0; pass < 6; ++pass) {
        std::vector<float> ml(l.size()), mr(r.size());
        for (size_t i = 0; i < l.size(); ++i) {
            ml[i] = static_cast<float>(l[i] * mixTrim + knock[i] * knockTrim);
            mr[i] = static_cast<float>(r[i] * mixTrim + knock[i] * knockTrim);
        }
        if (!EncodeVorbis(path, ml, mr)) return false;
        std::vector<float> decoded;
        int rate = 0;
        if (!DecodeOgg(path, &decoded, &rate)) return false;
        float peak = 0;
        for (float v : decoded) peak = std::max(peak, std::fabs(v));
        if (peak <= kDecodedPeak) return true;
        // Below 1 here, since the peak was too high: 5 percent over the limit scales the mix by 1
        // / 1.05. The knock shares the cut from the fourth pass on.
        double step = kDecodedPeak / peak;
        mixTrim *= step;
        if (pass >= 3) knockTrim *= step;
    }
    // Six passes were not enough; the last attempt stays on disk, so the return value has to be
    // checked.
    return false;
}
