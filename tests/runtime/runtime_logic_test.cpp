// Runs in the Windows tests too (under Wine): it needs no display and nothing Linux-only.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "render/engine_state.h"
#include "runtime/current_frame_input.h"
#include "runtime/demo.h"
#include "runtime/end_fade.h"
#include "runtime/envelopes.h"
#include "runtime/frame_log.h"
#include "runtime/timeline.h"
#include "support/scratch_folder.h"

// Checks the runtime's small calculations against fixed numbers: the part at a given time, the
// envelopes that decay from a beat, the end fade, the hardware classification, the engine defaults
// and the frame log. Several tests go through global state: the timeline's current row, beatOrigin
// and engineState. The timeline has to be filled before a lookup, and beatOrigin set before an
// envelope is read. Tests that move beatOrigin or the texture slot base put them back to 0, so the
// order of the tests does not matter to them.
TEST(Timeline, FindsThePartAtBoundariesAndBetweenParts) {
    Timeline::Fill();
    // A part still owns its end time: 80.0 gives part 9 and 80.01 gives part 1. Part 0 is the
    // answer in a gap such as 100.0 as well as before 0 and at 200.
    struct Case {
        double t;
        int part;
    } cases[] = {{0.0, 9},   {80.0, 9},   {80.01, 1},  {85.14, 2},  {92.85, 3},
                 {98.0, 3},  {100.0, 0},  {104.94, 4}, {105.01, 5}, {105.134, 5},
                 {105.2, 0}, {-0.001, 0}, {200.0, 0}};
    for (const Case& c : cases) {
        bool flag = false;
        EXPECT_EQ(Timeline::FindPart(c.t, &flag), c.part) << c.t;
    }
}

TEST(Timeline, NewPartFlagFollowsRowChanges) {
    Timeline::Fill();
    bool flag = false;
    EXPECT_EQ(Timeline::FindPart(0.0, &flag), 9);
    EXPECT_TRUE(flag) << "first lookup differs from the start value";
    Timeline::FindPart(1.0, &flag);
    EXPECT_FALSE(flag);
    Timeline::FindPart(93.0, &flag);
    EXPECT_TRUE(flag);
    EXPECT_EQ(Timeline::currentEntry, 2);
    // Between parts the flag is no one-time edge: it comes back true on each repeated lookup,
    // while currentEntry stays on the old row. Code that reads the row in a gap therefore sees the
    // part that has ended.
    for (int frame = 0; frame < 3; ++frame) {
        EXPECT_EQ(Timeline::FindPart(100.0, &flag), 0);
        EXPECT_TRUE(flag) << "set on every frame between parts";
        EXPECT_EQ(Timeline::currentEntry, 2) << "keeps the last matched row";
    }
}

TEST(Envelopes, StartAtOneAndDecay) {
    beatOrigin = 10.0;
    EXPECT_EQ(EnvelopeDecay(10.0, 7.7, 1.0), 1.0);
    EXPECT_EQ(EnvelopeRing(10.0, 6.4, 2.0), 1.0);
    // The curve is 1 / (1 + 7.7 * x) with x = 90 - 10 = 80 seconds, and 7.7 * 80 is 616.
    EXPECT_NEAR(EnvelopeDecay(90.0, 7.7, 1.0), 1.0 / 617.0, 1e-12);
    EXPECT_GT(EnvelopeDecay(9.99, 7.7, 1.0), 1.0) << "slightly negative x gives slightly above 1";
    // At 1740 s the curve would be 1 / 13399, about 7.46e-5, and reads exactly 0; at 1720 s it is
    // about 7.55e-5 and still counts.
    EXPECT_EQ(EnvelopeDecay(10.0 + 1740.0, 7.7, 1.0), 0.0) << "cut-off after about 1731 s";
    EXPECT_GT(EnvelopeDecay(10.0 + 1720.0, 7.7, 1.0), 0.0);
    EXPECT_EQ(EnvelopeRing(10.0 + 7820.0, 6.4, 2.0), 0.0) << "cut-off after about 7812 s";
    const double x = 0.3;
    // The second rate scales both the cosine's phase and the damping, so 0.3 s at rate 2 puts 0.6
    // in both places.
    EXPECT_NEAR(EnvelopeRing(10.0 + x, 6.4, 2.0), std::cos(0.6) / (1 + 6.4 * 0.6), 1e-15);
    beatOrigin = 0.0;
}

TEST(Envelopes, PartEnvelopesOnlyForTheirParts) {
    beatOrigin = 5.0;
    FrameInput input{};
    input.part = 21;
    UpdateEnvelopes(5.0, &input);
    // At the part start the decay is 1, so this is (1 * 0.9 - 0.15) * 0.55. The tolerance leaves
    // room for 0.15 being a single-precision constant.
    EXPECT_NEAR(input.partEnvelopeB, 0.4125, 1e-8);
    input.part = 0;
    input.partEnvelope = 42.0;  // last frame's key code stays
    UpdateEnvelopes(6.0, &input);
    EXPECT_EQ(input.partEnvelope, 42.0);
    input.part = 9;
    UpdateEnvelopes(5.0, &input);
    EXPECT_EQ(input.partEnvelope, 1.0);
    beatOrigin = 0.0;
}

// At the part start every curve is 1 whatever its rates, so the rates only show later on.
TEST(Envelopes, FollowTheirClosedFormsAfterThePartStart) {
    const double x = 0.7;
    auto ring = [x](double p, double q) { return std::cos(q * x) / (1 + p * q * x); };
    auto decay = [x](double p, double q) { return 1 / (1 + p * q * x); };
    // No curve here can reach -7, so finding it afterwards proves that the field was not written.
    const double kept = -7.0;  // what the previous frame left in a part-specific field
    struct Case {
        int part;
        double envelope, envelopeB;
    } cases[] = {
        {9, decay(7.7, 1.0), kept},
        {10, ring(7.05, 2.0), kept},
        {11, ring(1.4, 44.0), kept},
        {20, decay(6.7, 1.0), kept},
        {21, kept, (decay(6.7, 1.0) * 0.9 - 0.15000000596046448) * 0.55},
        {1, kept, kept},
        {0, kept, kept},
    };
    beatOrigin = 20.0;
    for (const Case& c : cases) {
        FrameInput input{};
        input.part = c.part;
        input.partEnvelope = input.partEnvelopeB = kept;
        UpdateEnvelopes(20.0 + x, &input);
        // The three beat envelopes are expected for each part, 0 included; they share the damping
        // factor 6.4 and differ only in their second rate.
        EXPECT_NEAR(input.beatEnvelopeFast, ring(6.4, 2.0), 1e-13) << c.part;
        EXPECT_NEAR(input.beatEnvelopeMid, ring(6.4, 1.55), 1e-13) << c.part;
        EXPECT_NEAR(input.beatEnvelopeSlow, ring(6.4, 0.9), 1e-13) << c.part;
        EXPECT_NEAR(input.partEnvelope, c.envelope, 1e-13) << c.part;
        EXPECT_NEAR(input.partEnvelopeB, c.envelopeB, 1e-13) << c.part;
    }
    beatOrigin = 0.0;
}

TEST(EndFade, RampsAndVolume) {
    struct Case {
        double x;  // slow-ramp argument
        double fade, quick;
        int volume;
    } cases[] = {{0.0, 0.0, 0.0, 255},
                 {0.5, 0.5, 1.0, 127},
                 {-0.1, 0.0, 0.0, 255},
                 {0.1, 0.1, 0.5, 229},
                 {1.2, 1.0, 1.0, 0}};
    const double rate = static_cast<double>(0.35f);
    for (const Case& c : cases) {
        // Dividing by the rate turns the ramp argument into seconds. The slow ramp is that
        // argument held to 0..1 and the quick one runs five times as fast: 0.1 gives 0.1 and 0.5.
        const FadeLevels levels = ComputeFade(kShowEndSeconds + c.x / rate, kShowEndSeconds, rate);
        EXPECT_NEAR(levels.fade, c.fade, 1e-12) << c.x;
        EXPECT_NEAR(levels.quick, c.quick, 1e-12) << c.x;
        // The volume is cut down to a whole number, not rounded: 255 * (1 - 0.1) = 229.5 gives
        // 229.
        EXPECT_EQ(FadeVolume(levels.fade), c.volume) << c.x;
    }
    EXPECT_NEAR(endFade.fadeRate, 0.3499999940395355, 1e-16);
    // The process ends on the first frame more than about 2.854 s into the fade.
    EXPECT_LE(ComputeFade(kShowEndSeconds + 2.853, kShowEndSeconds, rate).fade,
              static_cast<double>(0.999f));
    EXPECT_GT(ComputeFade(kShowEndSeconds + 2.855, kShowEndSeconds, rate).fade,
              static_cast<double>(0.999f));
}

TEST(HardwareProbe, ClassifiesVendorAndRenderer) {
    struct Case {
        const char* vendor;
        const char* renderer;
        double factor;
        bool ati;
        int number;
    } cases[] = {
        {"Mesa", "llvmpipe (LLVM 15.0.6, 256 bits)", 1.0, false, 0},
        {"ATI Technologies Inc.", "RADEON 9800 PRO", 2.75, true, 0},
        {"NVIDIA Corporation", "GeForce FX 5200", 1.0, false, 5200},
        {"ATI Technologies Inc.", "Something 5200", 1.5, true, 5200},
        {"NVIDIA Corporation", "GeForce FX 5900 / 6800", 2.95, false, 0},
        {"Vendor", "Driver 3.58", 1.2, false, 0},
        {"Vendor", "RADEON X600", 1.8, false, 0},
    };
    // One object serves all rows, so each call must overwrite what the last one left: the number
    // has to fall from 5200 back to 0 and the ATI flag from true to false.
    static EngineState* engine = new EngineState;  // heap: the record is large
    for (const Case& c : cases) {
        engine->ClassifyHardware(c.vendor, c.renderer);
        EXPECT_EQ(engine->gpuFactor, c.factor) << c.renderer;
        EXPECT_EQ(engine->vendorIsAti, c.ati) << c.renderer;
        EXPECT_EQ(engine->rendererNumber, c.number) << c.renderer;
    }
}

TEST(EngineState, DefaultsSlotsAndCameras) {
    // The defaults can be checked on the global because the hardware test classifies an object of
    // its own.
    EngineState& engine = engineState;  // the global lives in zeroed static storage
    EXPECT_EQ(engine.qualityLevel, 2);
    EXPECT_EQ(engine.offscreenNear, 1.5);
    EXPECT_EQ(engine.offscreenFar, 100.0);
    EXPECT_EQ(engine.targetWidth, 512);
    EXPECT_EQ(engine.gpuFactor, 1.0);
    EXPECT_EQ(engine.viewCamera().eye.y, 2.0);
    EXPECT_EQ(engine.viewCamera().up.z, 1.0);
    EXPECT_EQ(engine.viewCamera().eye.state, kVectorPlain);
    EXPECT_EQ(engine.cameras[2].eye.x, 0.0);
    EXPECT_EQ(engine.textures[kTextureSlotCount - 1], 0u);

    engine.textureSlotBase = 7;
    // Slot 85000 ignores the base, while 84999 is moved by it, to 85006.
    EXPECT_EQ(&engine.ResolveSlot(85000), &engine.textures[85000]);
    EXPECT_EQ(&engine.ResolveSlot(84999), &engine.textures[7 + 84999]);
    engine.textureSlotBase = 0;

    engine.SetViewCamera(1, 2, 3, 0, 0, 0, 0, 1, 0);
    engine.SetViewCamera(4, 5, 6, 0, 0, 0, 0, 1, 0);
    EXPECT_EQ(engine.cameras[1].eye.x, 1.0) << "the first call's camera moved to the second";
    EXPECT_EQ(engine.viewCamera().eye.z, 6.0);
}

TEST(FrameLog, LayoutSlotsAndSmoothing) {
    EngineState& engine = engineState;
    const std::string path = testsupport::ScratchFile("frame.log");
    // Two seconds in 20 slots makes a slot a tenth of a second, so 0.05 and 0.09 both fall in slot
    // 0 and 1.0 falls in slot 10.
    OpenFrameLog(&engine, path.c_str(), 2.0);  // 20 slots
    AddFrameLogSample(&engine, 60.0, 0.05, 0);
    AddFrameLogSample(&engine, 50.0, 0.09, 0);  // same slot, the last stays
    AddFrameLogSample(&engine, 1.0 / static_cast<double>(0.00001f), 1.0, 0);
    AddFrameLogSample(&engine, 99.0, -0.5, 0);  // a tenth or more below zero: nothing
    AddFrameLogSample(&engine, 99.0, 2.0, 0);   // past the end: nothing
    for (int i = 0; i < 20; ++i)
        if (i != 0 && i != 10) AddFrameLogSample(&engine, 30.0, i * 0.1 + 0.01, 0);

    std::vector<double> raw(20);
    // The rates are copied before the log is written, so the expected values start from unsmoothed
    // input.
    for (int i = 0; i < 20; ++i) raw[i] = engine.frameLogSamples[i].rate;
    EXPECT_EQ(raw[0], 50.0);
    EXPECT_NEAR(raw[10], 100000.0, 1.0);

    std::ostringstream out;
    WriteFrameLogTo(&engine, out);
    std::istringstream in(out.str());
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // The first line is the slot count; each slot then takes three lines, with its time first and
    // its rate second.
    ASSERT_EQ(lines.size(), 1u + 3u * 20u);
    EXPECT_EQ(lines[0], "20");
    EXPECT_EQ(lines[1], "0.09");
    EXPECT_EQ(lines[3], "0");
    // Slot 3 smoothed from raw neighbours on the right and smoothed ones on the left.
    std::vector<double> s = raw;
    // The weights add up to 42, which the two factors divide out, so a level stretch keeps its
    // value. Slot 3 has 50 in slot 0 and 30 elsewhere: (41 * 30 - 30 + 2 * 50) / 42 = 1300 / 42,
    // about 30.95. The loop must run upwards in place, and its bounds keep i - 3 and i + 3 inside
    // the 20 slots.
    for (int i = 3; i <= 16; ++i)
        s[i] = ((10 * s[i] + 2 * s[i + 3] + 3 * s[i + 2] + 6 * s[i + 1]) +
                (10 * s[i] + 2 * s[i - 3] + 3 * s[i - 2] + 6 * s[i - 1])) *
               (1.0 / 21.0) * 0.5;
    for (int i = 0; i < 20; ++i) {
        std::ostringstream expected;
        // The expected rate goes through a stream with default precision too, since the log holds
        // rounded text.
        expected << s[i];
        EXPECT_EQ(lines[2 + 3 * i], expected.str()) << "slot " << i;
    }
    EXPECT_EQ(lines[2 + 3 * 1], "30") << "the first three slots are not smoothed";
    // This call leaves the sample pointer null, so anything needed from the samples must be read
    // before it.
    WriteFrameLog(&engine);
    EXPECT_EQ(engine.frameLogSamples, nullptr);
}
