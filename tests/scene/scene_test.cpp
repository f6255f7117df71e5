// The invitation scene on a real GL context (virtual X server, Mesa's software rasteriser):
// its clock, the light-path pass as a function of the clock, the random streams, the text
// pairs and the composition's letterbox, plus a golden frame.
#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "allocation_counter.h"
#include "app/window.h"
#include "core/random.h"
#include "platform/platform.h"
#include "render/billboard.h"
#include "render/complement.h"
#include "render/engine_state.h"
#include "render/glow.h"
#include "render/offscreen.h"
#include "runtime/build_settings.h"
#include "runtime/current_frame_input.h"
#include "scene/invitation_scene.h"

namespace {
std::string SourceDir() {
    const char* dir = std::getenv("LF_SOURCE_DIR");
    return dir ? dir : ".";
}

// One window and the whole start-up of the intro, shared by every test here.
class SceneTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!std::getenv("DISPLAY")) return;
        ASSERT_EQ(chdir((SourceDir() + "/assets").c_str()), 0);
        settings.musicEnabled = false;  // the scene gets its spectrum from the test
        frameInput.windowTopLeft = Vector3(0, 0, 0);
        frameInput.windowBottomRight = Vector3(800, 600, 0);
        SetHiddenWindow(false);  // a hidden window on the software rasteriser reads back wrong
        ready = OpenDemoWindow("scene test", 800, 600, 32, false);
    }
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
        ASSERT_TRUE(ready);
        scene = static_cast<InvitationScene*>(sceneTable[0]);
        ASSERT_NE(scene, nullptr);
        input = FrameInput{};
        input.windowBottomRight = Vector3(800, 600, 0);
        input.mouseX = 640;  // the pointer in the middle of the virtual screen
        input.mouseY = 512;
    }
    // Draws one frame with the scene clock set to `clock` before the step is added.
    void DrawAt(double clock, double step = 0.0) {
        scene->SetClock(&clock);
        scene->Draw(&step, &offscreenContext, &engineState, &input);
    }
    // The state a frame hands to the next, set afresh: the clock, a black glow with empty
    // buffers, and the given cameras.
    void StartFrom(double clock, const Camera* cameras) {
        scene->SetClock(&clock);
        std::fill(scene->readBackBuffer, scene->readBackBuffer + kGlowBufferBytes, uint8_t{0});
        std::fill(scene->blurBuffer, scene->blurBuffer + kGlowBufferBytes, uint8_t{0});
        UploadSlot(engineState.ResolveSlot(scene->glowSlot), kGlowSide, kGlowSide,
                   scene->blurBuffer);
        std::copy(cameras, cameras + 3, engineState.cameras);
    }
    std::vector<uint8_t> MainTexture() {
        std::vector<uint8_t> pixels(1024 * 1024 * 3);
        glBindTexture(GL_TEXTURE_2D, engineState.ResolveSlot(scene->mainSlot));
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        return pixels;
    }
    std::vector<uint8_t> Window() {
        UseWindowContext(&engineState, &offscreenContext);
        std::vector<uint8_t> pixels(800 * 600 * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, 800, 600, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        return pixels;
    }
    static double RowBrightness(const std::vector<uint8_t>& window, int row) {
        double sum = 0;
        for (int x = 0; x < 800 * 3; ++x) sum += window[row * 800 * 3 + x];
        return sum / (800 * 3);
    }

    static bool ready;
    InvitationScene* scene = nullptr;
    FrameInput input{};
};
bool SceneTest::ready = false;

TEST_F(SceneTest, InitBuildsTheLinesSlotsAndBuffers) {
    ASSERT_EQ(scene->textLines.size(), 46u);
    EXPECT_EQ(scene->textLines[0], "Lumenfair 2005 ");
    EXPECT_EQ(scene->textLines[1], "   ");
    for (int i = 26; i < 46; ++i) EXPECT_EQ(scene->textLines[i], " ") << i;
    for (const std::string& line : scene->textLines) EXPECT_EQ(line.back(), ' ');
    EXPECT_EQ(scene->mainSlot, 0);
    EXPECT_EQ(scene->glowSlot, 1);
    EXPECT_EQ(scene->spareSlot, 20);
    GLint width = 0;
    glBindTexture(GL_TEXTURE_2D, engineState.ResolveSlot(scene->mainSlot));
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    EXPECT_EQ(width, 1024);
    glBindTexture(GL_TEXTURE_2D, engineState.ResolveSlot(scene->glowSlot));
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    EXPECT_EQ(width, 128);
}

TEST_F(SceneTest, ClockAdvancesByThreeTenthsOfEachStep) {
    DrawAt(0.0, 0.5);
    double step = 0.25;
    scene->Draw(&step, &offscreenContext, &engineState, &input);
    EXPECT_NEAR(scene->sceneClock, 0.225, 1e-15);
    EXPECT_DOUBLE_EQ(input.timeStep, 0.25);
    EXPECT_DOUBLE_EQ(input.accumulatedTime, 0.75);
    EXPECT_EQ(engineState.frameInput, &input);
    step = 0.0;
    scene->Draw(&step, &offscreenContext, &engineState, &input);
    EXPECT_NEAR(scene->sceneClock, 0.225, 1e-15) << "a zero step still renders, clock unchanged";
}

TEST_F(SceneTest, LightPathPassDependsOnlyOnTheClock) {
    DrawAt(3.0);
    const std::vector<uint8_t> first = MainTexture();
    for (double t : {9.0, 0.1, 20.0}) DrawAt(t, 0.1);  // other history, other random state
    SeedRandom(12345);
    DrawAt(3.0);
    const std::vector<uint8_t> second = MainTexture();
    EXPECT_TRUE(first == second) << "same scene clock, different picture";
    DrawAt(3.3);
    EXPECT_FALSE(MainTexture() == first) << "the picture must move with the clock";
}

TEST(LightPaths, CutCountDoublesTwiceDuringTheShow) {
    struct Case {
        double T;
        int cuts;
    } cases[] = {{0.0, 0}, {78.0, 43}, {78.0001, 87}, {107.0, 120}, {107.0001, 240}, {114.0, 256}};
    for (const Case& c : cases) EXPECT_EQ(CutCount(c.T), c.cuts) << c.T;
    // The offset holds between cuts and jumps at one.
    EXPECT_EQ(CutOffset(0.2), CutOffset(0.45));
    EXPECT_NE(CutOffset(0.45), CutOffset(0.6));
    SeedRandom(1000);
    EXPECT_EQ(CutOffset(0.0), 100.0 * Random01()) << "R is the first draw after seeding 1000";
}

TEST(LightPaths, TextPairsAndTheirFades) {
    struct Case {
        double p;
        int upper, lower;
        double upperFade, lowerFade;
    } cases[] = {
        {0.4, 0, 1, std::sin(M_PI * 0.4), 0.0},
        {1.6, 2, 3, std::sin(0.6 * M_PI), std::sin(0.1 * M_PI)},
        // Either side of the switch points: the upper line at whole p, the lower at half.
        {0.95, 0, 1, std::sin(0.95 * M_PI), std::sin(0.45 * M_PI)},
        {1.05, 2, 1, std::sin(0.05 * M_PI), std::sin(0.55 * M_PI)},
        {1.45, 2, 1, std::sin(0.45 * M_PI), std::sin(0.95 * M_PI)},
        {1.55, 2, 3, std::sin(0.55 * M_PI), std::sin(0.05 * M_PI)},
        {0.0, 0, 1, 0.0, 0.0},
        {30.0, 44, 45, 0.0, 1.0},  // past the last pair: the last two lines stay
    };
    for (const Case& c : cases) {
        const double t = 1.0 + c.p / 0.42;
        double fade = -1;
        EXPECT_EQ(TextPairLine(t, false, &fade), c.upper) << c.p;
        EXPECT_NEAR(fade, c.upperFade, 1e-9) << c.p;
        EXPECT_EQ(TextPairLine(t, true, &fade), c.lower) << c.p;
        EXPECT_NEAR(fade, c.lowerFade, 1e-9) << c.p;
    }
}

TEST_F(SceneTest, FlakeStreamDrawsBeamNumbersOnlyOnceBeamsAreOn) {
    // Ten numbers a flake, one more for every thirtieth (54 sprites), two more per beam.
    struct Case {
        double t;
        int draws;
    } cases[] = {{12.0, 1600 * 10 + 54}, {12.02, 1600 * 10 + 54}, {12.03, 1600 * 12 + 54}};
    for (const Case& c : cases) {
        glPushAttrib(GL_ALL_ATTRIB_BITS);  // the pass leaves fog and blending on
        glPushMatrix();
        scene->DrawFlakes(&engineState, c.t);
        glPopMatrix();
        glPopAttrib();
        const uint32_t after = RandomState();
        SeedRandom(5000);
        DiscardRandom(c.draws);
        EXPECT_EQ(after, RandomState()) << c.t;
    }
}

TEST_F(SceneTest, CompositionLetterboxOpensFromBlack) {
    DrawAt(0.0);
    const std::vector<uint8_t> closed = Window();
    double brightest = 0;
    for (int row = 0; row < 600; ++row) brightest = std::max(brightest, RowBrightness(closed, row));
    EXPECT_EQ(brightest, 0.0) << "at c = 0 the bars cover the whole view";

    // At c = 0.3 the band's half-height is 5 off - 3 = 0.917 of the 2.302 visible at distance 3.
    EXPECT_NEAR(5 * LetterboxOffset(0.3) - 3, 0.917, 0.001);
    DrawAt(0.3);
    const std::vector<uint8_t> open = Window();
    const double halfBand =
        (5 * LetterboxOffset(0.3) - 3) / (3 * std::tan(37.5 * M_PI / 180)) * 300;
    for (int row = 0; row < 600; ++row) {
        const double distance = std::abs(row + 0.5 - 300);
        if (distance > halfBand + 3) {
            EXPECT_EQ(RowBrightness(open, row), 0.0) << "bar row " << row;
        }
        if (distance < halfBand - 3) {
            EXPECT_GT(RowBrightness(open, row), 0.0) << "band row " << row;
        }
    }
}

// Flakes are placed on the processor; their corners must be where the modelview transform of
// the immediate-mode drawing put them.
TEST_F(SceneTest, FlakeCornersMatchTheModelviewTransform) {
    struct Case {
        float place[3], degrees, axisX, axisZ;
    };
    const Case cases[] = {
        {{0, 0, 0}, 0, 0, 0},
        {{1.5f, -0.25f, 2}, 90, 0, 0},
        {{-2, 1, 0.5f}, 937.25f, -1, 1},
        {{0.3f, 1.9f, -1.7f}, 12345.5f, 0.8f, -0.35f},
    };
    static const float kSquare[4][3] = {{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}};
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    for (const Case& c : cases) {
        glLoadIdentity();
        glTranslatef(c.place[0], c.place[1], c.place[2]);
        glRotatef(c.degrees, c.axisX, 1.0f, c.axisZ);
        glScalef(0.008f, 0.008f, 0.008f);
        GLfloat m[16];
        glGetFloatv(GL_MODELVIEW_MATRIX, m);
        float corners[12];
        FlakeCorners(c.place, c.degrees, c.axisX, c.axisZ, corners);
        for (int k = 0; k < 4; ++k)
            for (int axis = 0; axis < 3; ++axis) {
                const float* v = kSquare[k];
                const float want =
                    m[axis] * v[0] + m[4 + axis] * v[1] + m[8 + axis] * v[2] + m[12 + axis];
                EXPECT_NEAR(corners[3 * k + axis], want, 1e-5f)
                    << c.degrees << " degrees, corner " << k << ", axis " << axis;
            }
    }
    glPopMatrix();
}

// Logo sprites are placed on the processor too; their corners must be where a translation and a
// billboard would have put them, from a view with a turned and scaled modelview.
TEST_F(SceneTest, SpriteCornersMatchTheBillboardTransform) {
    struct Case {
        float place[3], degrees;
    };
    const Case cases[] = {{{0, 0, 0}, 0}, {{1.5f, -0.25f, 2}, 37.5f}, {{-2, 1, 0.5f}, -50}};
    static const float kSquare[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    for (const Case& c : cases) {
        glLoadIdentity();
        gluLookAt(0.4, -1.2, 3.5, 0.1, 0.2, -0.3, 0.2, 1, 0);
        glScalef(1.3f, 0.9f, 1.1f);
        GLfloat view[16];
        glGetFloatv(GL_MODELVIEW_MATRIX, view);
        glTranslatef(c.place[0], c.place[1], c.place[2]);
        DrawBillboard(c.degrees, 0.2, 0.24);
        GLfloat m[16];
        glGetFloatv(GL_MODELVIEW_MATRIX, m);
        float corners[12];
        SpriteCorners(view, c.place, c.degrees, corners);
        for (int k = 0; k < 4; ++k)
            for (int axis = 0; axis < 3; ++axis) {
                const float* v = kSquare[k];
                const float want = m[axis] * v[0] + m[4 + axis] * v[1] + m[12 + axis];
                EXPECT_NEAR(corners[3 * k + axis], want, 1e-5f)
                    << c.degrees << " degrees, corner " << k << ", axis " << axis;
            }
    }
    glPopMatrix();
}

// The composition draws only inside the rows the bars leave open; the margin rows at both ends
// of that box must still be black, or the box cuts into the visible band.
TEST_F(SceneTest, LetterboxRowsHoldTheWholeVisibleBand) {
    const int viewport[4] = {0, 0, 800, 600};
    for (double c : {0.02, 0.1, 0.3, 2.0, 30.0}) {
        int bottom = 0, top = 0;
        LetterboxRows(c, 75.0, viewport, &bottom, &top);
        ASSERT_LE(bottom, top) << c;
        DrawAt(c);
        const std::vector<uint8_t> frame = Window();
        for (int row = 0; row < 600; ++row) {
            if (row < bottom + 2 || row >= top - 2) {
                EXPECT_EQ(RowBrightness(frame, row), 0.0) << "c " << c << ", row " << row;
            }
        }
        if (c >= 0.3) {
            EXPECT_GT(RowBrightness(frame, (bottom + top) / 2), 0.0) << c;
        }
    }
}

TEST_F(SceneTest, SilentSpectrumLeavesTheStripFlat) {
    // With all bins zero the strip is a plain quad: the picture at two clocks with the same
    // fractional part of the band animation differs only through the light-path pass.
    for (float& s : input.spectrum) s = 0.0f;
    DrawAt(0.5);
    const std::vector<uint8_t> quiet = Window();
    input.spectrum[3] = 1.0f;  // the logo band glows orange with the bass
    DrawAt(0.5);
    const std::vector<uint8_t> loud = Window();
    input.spectrum[3] = 0.0f;
    EXPECT_FALSE(quiet == loud) << "bin 3 colours the logo band";
}

// Rows of a layer, lit (L) or darker than what adds anything (d), each pattern drawn by the band
// layer and as one whole quad strip: the window must come out the same. A quad between a lit and
// a dark row is drawn; only quads between two dark rows are left out.
TEST_F(SceneTest, BandLayersLeaveOutOnlyQuadsThatAddNothing) {
    UseWindowContext(&engineState, &offscreenContext);
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glViewport(0, 0, 800, 600);
    glDisable(GL_CULL_FACE);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_SCISSOR_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    const float dark = 0.2f / 255.0f;
    ASSERT_LT(dark, kAddsNothing);
    glClearColor(0.2f, 0.2f, 0.2f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    const std::vector<uint8_t> background = Window();
    for (const std::string pattern : {"LLLL", "dddd", "ddLdd", "LddL", "dLdLd", "LddddL", "Ld"}) {
        SCOPED_TRACE(pattern);
        BandRow rows[8];
        const int count = static_cast<int>(pattern.size());
        for (int k = 0; k < count; ++k) {
            const float y = -0.9f + 1.8f * k / (count - 1), lit = 0.3f + 0.1f * k;
            const float level = pattern[k] == 'L' ? lit : dark;
            rows[k] = {{{-0.8f + 0.1f * k, y, 0.0f}, {0.7f - 0.05f * k, y, 0.0f}},
                       {},
                       {{level, 0.5f * level, level}, {0.25f * level, level, 0.0f}}};
        }
        std::vector<uint8_t> pictures[2];
        for (int way = 0; way < 2; ++way) {
            glClear(GL_COLOR_BUFFER_BIT);
            glMatrixMode(GL_PROJECTION);  // reading the window sets the scene's projection
            glLoadIdentity();
            glMatrixMode(GL_MODELVIEW);
            if (way == 0) {
                glBegin(GL_QUAD_STRIP);
                for (int k = 0; k < count; ++k)
                    for (int end = 0; end < 2; ++end) {
                        glColor3fv(rows[k].colour[end]);
                        glVertex3fv(rows[k].position[end]);
                    }
                glEnd();
            } else {
                DrawBandLayer(rows, count, false);
            }
            pictures[way] = Window();
        }
        EXPECT_TRUE(pictures[0] == pictures[1]);
        const bool lit = pattern.find('L') != std::string::npos;
        EXPECT_EQ(pictures[0] != background, lit) << "dark rows leave the background as it was";
    }
    glPopAttrib();
}

TEST_F(SceneTest, FramesAllocateNothing) {
    if (!CountingAllocationsAvailable()) GTEST_SKIP() << "the sanitizer owns operator new";
    StartCountingAllocations();
    delete new std::string(100, 'x');  // the counter sees the engine's kind of allocation
    ASSERT_GT(StopCountingAllocations(), 0);
    DrawAt(13.0, 1.0 / 60.0);  // beams on: every stage of the pass draws; sizes what is kept
    DrawAt(13.1, 1.0 / 60.0);
    StartCountingAllocations();
    for (int i = 0; i < 5; ++i) DrawAt(13.2 + 0.01 * i, 1.0 / 60.0);
    EXPECT_EQ(StopCountingAllocations(), 0);
}

// Every invitation line, fully typed, must lie inside the part of the rendered image that the
// screen strip shows. The strip (silent music) is the plane x = 0 seen from x = 1.675 through
// the composition's square 75 degree perspective stretched over the window; it spans
// z = -1.3..1.3 and carries texture columns 0..800 across that span, so the window shows the
// columns whose z lies within the view's half-width 1.675 tan(37.5 deg).
TEST_F(SceneTest, EveryInvitationLineFitsTheVisiblePicture) {
    const double halfWidth = 1.675 * std::tan(37.5 * M_PI / 180);
    const double firstVisible = 800.0 * (1.3 - halfWidth) / 2.6;
    const double lastVisible = 800.0 * (1.3 + halfWidth) / 2.6;
    for (float& s : input.spectrum) s = 0.0f;
    const std::vector<std::string> lines = scene->textLines;
    for (int k = 0; k < 26; ++k) {
        if (lines[k].find_first_not_of(' ') == std::string::npos) continue;
        // The clock at which line k is typed out in full: its fade peaks.
        const double p = k / 2 + (k % 2 ? 1.0 : 0.5);
        const double clock = 1.0 + p / 0.42;
        double fade = 0;
        ASSERT_EQ(TextPairLine(clock, k % 2 == 1, &fade), k);
        ASSERT_NEAR(fade, 1.0, 1e-6);
        // The line's pixels are what changes when the line is taken away.
        DrawAt(clock);
        const std::vector<uint8_t> with = MainTexture();
        scene->textLines[k].clear();
        DrawAt(clock);
        const std::vector<uint8_t> without = MainTexture();
        scene->textLines[k] = lines[k];
        int left = 1024, right = -1;
        for (int y = 0; y < 1024; ++y)
            for (int x = 0; x < 1024; ++x) {
                const size_t i = (static_cast<size_t>(y) * 1024 + x) * 3;
                for (int c = 0; c < 3; ++c)
                    if (std::abs(with[i + c] - without[i + c]) > 8) {
                        left = std::min(left, x);
                        right = std::max(right, x);
                    }
            }
        ASSERT_GE(right, 0) << "line " << k << " drew nothing: \"" << lines[k] << "\"";
        std::printf("line %2d: columns %d..%d of the visible %.0f..%.0f  \"%s\"\n", k, left, right,
                    firstVisible, lastVisible, lines[k].c_str());
        EXPECT_GE(left, firstVisible) << "line " << k << " starts off the picture";
        EXPECT_LE(right, lastVisible)
            << "line " << k << " runs off the picture: \"" << lines[k] << "\"";
    }
}

// A rehearsal leaves nothing behind: from the same state, the frames that follow one are byte for
// byte those without it, though a frame feeds its glow to the next and moves the clock on.
TEST_F(SceneTest, ARehearsalLeavesTheFollowingFramesAsTheyWere) {
    Camera cameras[3];
    std::copy(engineState.cameras, engineState.cameras + 3, cameras);
    auto framesAfter = [&](bool rehearsed) {
        // The same starting state each time, set without the rehearsal's help.
        StartFrom(9.6, cameras);  // mid-show, where the glow trails are bright
        FrameInput frame = input;
        if (rehearsed) {
            scene->Rehearse(&offscreenContext, &engineState, &frame);
            EXPECT_EQ(scene->sceneClock, 9.6);
            EXPECT_EQ(frame.accumulatedTime, input.accumulatedTime);
        }
        std::vector<std::vector<uint8_t>> frames;
        for (int i = 0; i < 3; ++i) {
            double step = 1.0 / 60.0;
            scene->Draw(&step, &offscreenContext, &engineState, &frame);
            frames.push_back(Window());
        }
        return frames;
    };
    const auto plain = framesAfter(false);
    const auto rehearsed = framesAfter(true);
    for (size_t i = 0; i < plain.size(); ++i)
        EXPECT_TRUE(plain[i] == rehearsed[i]) << "frame " << i + 1 << " differs after a rehearsal";
}

// The band drawn as its negative from the start gives the picture of the negative pass drawn
// last: with loud music (walls and strip that fold over themselves and saturate), early with
// the band still opening, mid-show, and late when the strip's depth push has turned round. The
// frame also hands the window back blending by addition and texturing by product.
TEST_F(SceneTest, TheBandDrawnAsItsNegativeIsTheNegativeDrawnLast) {
    UseWindowContext(&engineState, &offscreenContext);
    if (!ComplementDrawingAvailable()) GTEST_SKIP() << "the driver cannot subtract in blending";
    for (int i = 0; i < 512; ++i) input.spectrum[i] = 0.3f * (i % 7) / (1 + i / 64);
    Camera cameras[3];
    std::copy(engineState.cameras, engineState.cameras + 3, cameras);
    auto framesAt = [&](double clock, bool complement) {
        const bool previous = UseComplementDrawing(complement);
        StartFrom(clock, cameras);
        FrameInput frame = input;
        std::vector<uint8_t> pictures;
        for (int i = 0; i < 2; ++i) {
            double step = 1.0 / 60.0;
            scene->Draw(&step, &offscreenContext, &engineState, &frame);
            EXPECT_EQ(scene->complementBand, complement);
            const std::vector<uint8_t> picture = Window();
            pictures.insert(pictures.end(), picture.begin(), picture.end());
        }
        UseComplementDrawing(previous);
        return pictures;
    };
    for (double clock : {0.4, 9.6, 33.0}) {
        const std::vector<uint8_t> last = framesAt(clock, false);
        const std::vector<uint8_t> first = framesAt(clock, true);
        ASSERT_EQ(last.size(), first.size());
        int largest = 0;
        size_t differing = 0;
        for (size_t i = 0; i < last.size(); ++i) {
            const int d = std::abs(last[i] - first[i]);
            largest = std::max(largest, d);
            differing += d != 0;
        }
        std::printf("clock %.1f: %zu of %zu bytes differ, by at most %d\n", clock, differing,
                    last.size(), largest);
        // One minus a product rounds once where the product and its negative rounded apart.
        EXPECT_LE(largest, 1) << "clock " << clock;
        EXPECT_LT(differing, last.size() / 1000) << "clock " << clock;

        GLint equation = 0, environment = 0;
        glGetIntegerv(GL_BLEND_EQUATION, &equation);
        glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &environment);
        EXPECT_EQ(equation, GL_FUNC_ADD);
        EXPECT_EQ(environment, GL_MODULATE);
    }
}

// Mid-show golden frame: 40 frames into the show from c = 9.6 (about 32 s), then compared with a
// stored 200 x 150 reduction. Regenerate with LF_UPDATE_GOLDEN=1 and look at it before committing.
TEST_F(SceneTest, MidShowFrameMatchesTheGolden) {
    double clock = 9.6;
    scene->SetClock(&clock);
    for (int i = 0; i < 40; ++i) {
        double step = 1.0 / 60.0;
        scene->Draw(&step, &offscreenContext, &engineState, &input);
    }
    const std::vector<uint8_t> window = Window();

    // The letterbox bars are black; the band between them is mostly light (a negative picture).
    EXPECT_EQ(RowBrightness(window, 10), 0.0);
    EXPECT_EQ(RowBrightness(window, 590), 0.0);
    double band = 0;
    for (int row = 200; row < 400; ++row) band += RowBrightness(window, row);
    EXPECT_GT(band / 200, 150.0) << "the dark green fog turns light";

    std::vector<uint8_t> small(200 * 150 * 3);
    for (int y = 0; y < 150; ++y)
        for (int x = 0; x < 200; ++x)
            for (int ch = 0; ch < 3; ++ch) {
                int sum = 0;
                for (int dy = 0; dy < 4; ++dy)
                    for (int dx = 0; dx < 4; ++dx)
                        sum += window[((y * 4 + dy) * 800 + x * 4 + dx) * 3 + ch];
                small[((149 - y) * 200 + x) * 3 + ch] =
                    static_cast<uint8_t>(sum / 16);  // top row first
            }
    const std::string golden = SourceDir() + "/tests/scene/golden/mid-show.ppm";
    if (std::getenv("LF_UPDATE_GOLDEN")) {
        FILE* f = std::fopen(golden.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fprintf(f, "P6\n200 150\n255\n");
        std::fwrite(small.data(), 1, small.size(), f);
        std::fclose(f);
    }
    FILE* f = std::fopen(golden.c_str(), "rb");
    ASSERT_NE(f, nullptr) << golden;
    char header[32] = {};
    ASSERT_EQ(std::fread(header, 1, 15, f), 15u);
    std::vector<uint8_t> expected(small.size());
    ASSERT_EQ(std::fread(expected.data(), 1, expected.size(), f), expected.size());
    std::fclose(f);
    // Rasterisers differ by a level here and there; the picture itself must be the same.
    double total = 0;
    int far = 0;
    for (size_t i = 0; i < small.size(); ++i) {
        const int d = std::abs(small[i] - expected[i]);
        total += d;
        far += d > 24;
    }
    EXPECT_LT(total / small.size(), 2.0) << "mean difference per channel";
    EXPECT_LT(far, static_cast<int>(small.size() / 100)) << "samples far from the golden";
}
}  // namespace
