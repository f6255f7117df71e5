// The offscreen context and render-to-texture on a real GL driver: creation, the target staying
// bound, state kept apart from the window's, quality-level regions, second target, callbacks.
#include "render/offscreen.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "gl/gl_entry_points.h"
#include "gl_session.h"
#include "platform/platform.h"
#include "render/engine_state.h"
#include "render/glow.h"
#include "render/texture_slots.h"

namespace {

// Three separate slots, so a copy that lands in the wrong one shows up as a change in another.
constexpr int kMainSlot = 0;
constexpr int kSecondSlot = 20;
constexpr int kDepthSlot = 30;
int callerData;  // its address is the data both callbacks must receive

// What the colour callback saw when it ran.
struct Seen {
    // Tests check this for exactly one call, so a pass that skips or repeats its callback is
    // noticed.
    int calls = 0;
    void* context = nullptr;
    void* data = nullptr;  // what RenderToTexture handed the callback
    GLint viewport[4] = {};
    // The flags start at the opposite of what the colour pass must show: depth test and culling at
    // 0, the rest at 1. A record that was not filled in therefore fails the checks.
    GLboolean depthTest = 0, cull = 0, blend = 1, lighting = 1, texture = 1, offset = 1;
    GLint cullMode = 0;
    GLfloat projection[16] = {}, modelview[16] = {}, texture_matrix[16] = {};
    GLboolean colourMask[4] = {};
} seen, seenDepth;

// Queries whichever context is current when the callback runs and changes no GL state, so it can
// run first in a callback without disturbing what follows.
void Record(Seen* s, void* data) {
    ++s->calls;
    s->data = data;
    s->context = platform::CurrentGLContext();
    glGetIntegerv(GL_VIEWPORT, s->viewport);
    s->depthTest = glIsEnabled(GL_DEPTH_TEST);
    s->cull = glIsEnabled(GL_CULL_FACE);
    glGetIntegerv(GL_CULL_FACE_MODE, &s->cullMode);
    s->blend = glIsEnabled(GL_BLEND);
    s->lighting = glIsEnabled(GL_LIGHTING);
    s->texture = glIsEnabled(GL_TEXTURE_2D);
    s->offset = glIsEnabled(GL_POLYGON_OFFSET_FILL);
    // GL returns matrices column by column: element c * 4 + r is row r of column c, the layout the
    // expected matrices below use too.
    glGetFloatv(GL_PROJECTION_MATRIX, s->projection);
    glGetFloatv(GL_MODELVIEW_MATRIX, s->modelview);
    glGetFloatv(GL_TEXTURE_MATRIX, s->texture_matrix);
    glGetBooleanv(GL_COLOR_WRITEMASK, s->colourMask);
}

// Fills the whole viewport with red, whatever the matrices hold.
void RedViewport(EngineState*, void* data) {
    // Must come before the matrix calls below, or the record would hold this function's identity
    // matrices instead of those the caller set up.
    Record(&seen, data);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // With both matrices at identity the vertices are already clip coordinates, so -1 to 1 spans
    // the viewport whatever its size. The projection is popped afterwards; the modelview stays at
    // identity.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glColor3f(1, 0, 0);
    glBegin(GL_QUADS);  // counter-clockwise: survives back-face culling
    glVertex2f(-1, -1);
    glVertex2f(1, -1);
    glVertex2f(1, 1);
    glVertex2f(-1, 1);
    glEnd();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
}

void RecordDepth(EngineState*, void* data) {
    // Draws nothing, so the colour buffer keeps what an earlier pass left there. The depth test
    // relies on that to recognise what was copied.
    Record(&seenDepth, data);
}

// The perspective that UseWindowContext and RenderToTexture build, worked out by hand.
void ExpectedPerspective(double fov, double nearPlane, double farPlane, double m[16]) {
    // The angle is in degrees, and pi / 360 halves it while turning it into radians. A fov of 90
    // gives tan(45 degrees) = 1 and f = 1; the fixture's 76 gives about 1.28.
    const double f = 1.0 / std::tan(fov * M_PI / 360.0);
    for (int i = 0; i < 16; ++i) m[i] = 0;
    // The same factor in x and y means an aspect ratio of 1, even where the viewport is 640 by
    // 480.
    m[0] = f;
    m[5] = f;
    // With near 0.01 and far 50 this is 50.01 / -49.99, about -1.0004, and element 14 is 1 /
    // -49.99, about -0.02.
    m[10] = (farPlane + nearPlane) / (nearPlane - farPlane);
    m[11] = -1;
    m[14] = 2 * farPlane * nearPlane / (nearPlane - farPlane);
}

// Column-major product a * b, which applies b to a vector first. The result is written while the
// inputs are still being read, so out must not be the same array as a or b.
void Multiply(const double a[16], const double b[16], double out[16]) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            double sum = 0;
            for (int k = 0; k < 4; ++k) sum += a[k * 4 + r] * b[c * 4 + k];
            out[c * 4 + r] = sum;
        }
}

// gluLookAt from (0, 2, 0) towards the origin with up (0, 0, 1).
void ExpectedDefaultLookAt(double m[16]) {
    // Forward (0,-1,0); side = forward x up = (-1,0,0); up' = side x forward = (0,0,1).
    const double v[16] = {-1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, -2, 1};
    // The last column is (0, 0, -2, 1). The eye (0, 2, 0) lands on the origin, and the world's
    // origin lands at z = -2, two units ahead of the camera.
    for (int i = 0; i < 16; ++i) m[i] = v[i];
}

// Gives each test blue textures, empty records and known engine settings. The engine state, the
// contexts and the textures outlive a single test, so whatever a test changes beyond what TearDown
// restores it must put back itself.
class RenderToTextureTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed assertion here ends SetUp, and gtest then skips the test body.
        REQUIRE_GL();
        engineState.textureSlotBase = 0;
        engineState.qualityLevel = 2;
        // Added to the base angle of 75 degrees, this gives the 76 that the colour callback test
        // expects.
        engineState.offscreenFovOffset = 1.0;
        engineState.offscreenNear = 0.01;
        engineState.offscreenFar = 50.0;
        engineState.copyToSecondTarget = false;
        for (int slot : {kMainSlot, kSecondSlot, kDepthSlot}) {
            // A texture is created when its slot is still empty; later tests reuse it and repaint
            // it.
            if (!engineState.ResolveSlot(slot)) CreateTexture(&engineState, slot, 1024, 1024);
            // Blue is neither the red that the callback draws nor the black clear colour, so
            // texels no copy reached can be told apart.
            FillTexture(engineState.ResolveSlot(slot), 1024, 0, 0, 255);
        }
        seen = Seen{};
        seenDepth = Seen{};
    }
    void TearDown() override {
        engineState.copyToSecondTarget = false;
        engineState.qualityLevel = 2;
        engineState.pictureWidth = 800;
        engineState.pictureHeight = 600;
        // A render into the offscreen target leaves that context current, so the window's has to
        // be brought back for the next test.
        UseWindowContext(&engineState, &offscreenContext);
    }
    void Render(bool intoOffscreen, int width, RenderCallback depth = nullptr) {
        RenderPass pass;
        pass.depthCallback = depth;
        pass.colourCallback = RedViewport;
        pass.callbackData = &callerData;
        pass.depthSlot = kDepthSlot;
        // One camera serves as both viewer and projector, so a single look-at matrix predicts both
        // the modelview and the texture matrix.
        pass.viewCamera = pass.projectorCamera = &engineState.viewCamera();
        pass.intoOffscreen = intoOffscreen;
        pass.width = width;
        pass.colourSlot = kMainSlot;
        RenderToTexture(&engineState, &offscreenContext, pass);
    }
};

// Checks a 1024 texture: red inside the viewport, the clear colour (black) elsewhere in the
// copied region, the earlier blue outside it.
void ExpectRegions(const std::vector<uint8_t>& pixels, int viewW, int viewH, int copyW, int copyH,
                   const std::string& label) {
    // Both loops stop after five wrong pixels; a wholly wrong texture would otherwise log over a
    // million failures.
    int wrong = 0;
    for (int y = 0; y < 1024 && wrong < 5; ++y)
        for (int x = 0; x < 1024 && wrong < 5; ++x) {
            // Three bytes per pixel, rows packed without padding: pixel (40, 40) starts at byte
            // (40 * 1024 + 40) * 3 = 123000.
            const uint8_t* p = &pixels[(size_t(y) * 1024 + x) * 3];
            uint8_t want[3] = {0, 0, 255};
            // Starting from blue, the copied region loses its blue and turns black, then the
            // viewport gains red. This gives pure red only while the viewport lies inside the
            // copied region, as it does in the callers' cases.
            if (x < copyW && y < copyH) want[2] = 0;
            if (x < viewW && y < viewH) want[0] = 255;
            if (p[0] != want[0] || p[1] != want[1] || p[2] != want[2]) {
                ++wrong;
                ADD_FAILURE() << label << ": pixel (" << x << ", " << y << ") is " << int(p[0])
                              << " " << int(p[1]) << " " << int(p[2]);
            }
        }
}

TEST(OffscreenContext, TargetStaysBoundToItsOwnContext) {
    REQUIRE_GL();
    ASSERT_NE(offscreenContext.pbufferContext, nullptr);
    EXPECT_EQ(offscreenContext.windowContext, Gl().windowContext);
    EXPECT_NE(offscreenContext.framebuffer, 0u);
    // Several rounds, because a binding could survive the first switch between contexts and be
    // lost on a later one.
    for (int round = 0; round < 3; ++round) {
        GLint bound = -1;
        ASSERT_TRUE(platform::MakeCurrent(offscreenContext.pbufferContext));
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
        EXPECT_EQ(GLuint(bound), offscreenContext.framebuffer);
        // Holds bit depths in the order red, alpha, depth, stencil, as reported for the
        // framebuffer bound at that moment.
        GLint samples[4] = {};
        glGetIntegerv(GL_RED_BITS, &samples[0]);
        glGetIntegerv(GL_ALPHA_BITS, &samples[1]);
        glGetIntegerv(GL_DEPTH_BITS, &samples[2]);
        glGetIntegerv(GL_STENCIL_BITS, &samples[3]);
        EXPECT_EQ(samples[0], 8);
        EXPECT_EQ(samples[1], 8);
        EXPECT_EQ(samples[2], 24);
        EXPECT_EQ(samples[3], 8);
        ASSERT_TRUE(platform::MakeCurrent(Gl().windowContext));
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
        // Name 0 is the window's own framebuffer, so the offscreen binding has not carried over.
        EXPECT_EQ(bound, 0);
    }
}

TEST(OffscreenContext, WindowContextStartsFromTheResetState) {
    REQUIRE_GL();
    // These values were captured when the session opened, so earlier tests cannot have altered
    // them. The fields start at the opposite values, so a capture that did not happen fails here.
    EXPECT_FALSE(Gl().windowDepthTest);
    EXPECT_FALSE(Gl().windowFog);
    EXPECT_FALSE(Gl().windowDither);
    EXPECT_FALSE(Gl().windowTexture2D);
    EXPECT_FALSE(Gl().windowBlend);
    EXPECT_FALSE(Gl().windowStencil);
    EXPECT_EQ(Gl().windowPackAlignment, 4);
    EXPECT_EQ(Gl().windowRedScale, 1.0f);
}

TEST(OffscreenContext, ContextsKeepTheirOwnState) {
    REQUIRE_GL();
    const GLenum kCapabilities[] = {GL_FOG, GL_CULL_FACE, GL_LIGHTING};
    for (GLenum capability : kCapabilities) {
        // Tested in both directions: off in the window while on offscreen, then on in the window
        // while off offscreen. One direction alone would pass if the window's value happened to be
        // the default.
        glDisable(capability);
        platform::MakeCurrent(offscreenContext.pbufferContext);
        glEnable(capability);
        platform::MakeCurrent(Gl().windowContext);
        EXPECT_FALSE(glIsEnabled(capability)) << "offscreen leaked " << capability;
        glEnable(capability);
        platform::MakeCurrent(offscreenContext.pbufferContext);
        glDisable(capability);
        platform::MakeCurrent(Gl().windowContext);
        EXPECT_TRUE(glIsEnabled(capability)) << "window lost " << capability;
        // Leaves the capability off in the shared window context for the tests that follow.
        glDisable(capability);
    }
}

TEST(OffscreenContext, SharesTexturesWithTheWindow) {
    REQUIRE_GL();
    GLuint name = 0;
    glGenTextures(1, &name);
    FillTexture(name, 4, 10, 20, 30);
    platform::MakeCurrent(offscreenContext.pbufferContext);
    EXPECT_TRUE(glIsTexture(name));
    const auto pixels = TextureRgb(name);
    // 4 x 4 pixels of 3 bytes make 48. It is an assertion because the next line indexes the data;
    // byte 1 is the first pixel's green, 20.
    ASSERT_EQ(pixels.size(), 48u);
    EXPECT_EQ(pixels[1], 20);
    platform::MakeCurrent(Gl().windowContext);
    glDeleteTextures(1, &name);
}

TEST(OffscreenContext, UseWindowContextSetsTheWindowPerspective) {
    REQUIRE_GL();
    struct Case {
        // The offsets give total angles of 75, 76 and 60 degrees.
        double fovOffset, nearPlane, farPlane;
    } cases[] = {{0.0, 1.5, 100.0}, {1.0, 0.01, 50.0}, {-15.0, 2.0, 7.0}};
    for (const Case& c : cases) {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-3, 5, -1, 9, 2, 40);  // whatever was there before must not matter
        // Leaves another matrix mode selected, so finding GL_MODELVIEW afterwards shows that the
        // call set it.
        glMatrixMode(GL_TEXTURE);
        platform::MakeCurrent(offscreenContext.pbufferContext);
        engineState.offscreenFovOffset = c.fovOffset;
        engineState.offscreenNear = c.nearPlane;
        engineState.offscreenFar = c.farPlane;
        UseWindowContext(&engineState, &offscreenContext);
        EXPECT_EQ(platform::CurrentGLContext(), Gl().windowContext);
        GLint mode = 0;
        glGetIntegerv(GL_MATRIX_MODE, &mode);
        EXPECT_EQ(mode, GL_MODELVIEW);
        GLfloat projection[16], modelview[16];
        glGetFloatv(GL_PROJECTION_MATRIX, projection);
        glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
        double expected[16];
        ExpectedPerspective(75.0 + c.fovOffset, c.nearPlane, c.farPlane, expected);
        for (int i = 0; i < 16; ++i) {
            // The tolerance grows with the expected value, since the matrix is read back in single
            // precision.
            EXPECT_NEAR(projection[i], expected[i], 1e-4 * (1 + std::fabs(expected[i])))
                << "element " << i << " fov offset " << c.fovOffset;
            // Indices 0, 5, 10 and 15 are the diagonal, so this checks for the identity matrix.
            EXPECT_EQ(modelview[i], (i % 5 == 0) ? 1.0f : 0.0f);
        }
    }
    // This test does not use the fixture, so no TearDown puts these values back.
    engineState.offscreenFovOffset = 0.0;
    engineState.offscreenNear = 1.5;
    engineState.offscreenFar = 100.0;
}

TEST(OffscreenContext, MissingFramebufferObjectsFailWithAMessage) {
    REQUIRE_GL();
    // Static because the hook below captures nothing and so cannot reach ordinary local variables.
    static std::string boxText, boxTitle;
    platform::SetMessageBoxHook([](const char* text, const char* title, platform::MessageButtons,
                                   platform::MessageIcon, platform::MessageAnswer* answer) {
        boxText = text;
        boxTitle = title;
        *answer = platform::MessageAnswer::Ok;
        return true;
    });
    gl::ResetEntryPoints();
    // Answers null for each name it is asked for, like a driver that lacks framebuffer objects.
    gl::SetProcLookup([](const char*) -> void* { return nullptr; });
    OffscreenContext failed{};
    EXPECT_FALSE(CreateOffscreenContext(&failed));
    // The lookup and the hook are shared by the whole program, so both are removed before the
    // checks.
    gl::SetProcLookup(nullptr);
    platform::SetMessageBoxHook(nullptr);
    EXPECT_EQ(boxTitle, "ERROR");
    EXPECT_NE(boxText.find("Framebuffer"), std::string::npos) << boxText;
    // A failed creation must leave no half-built context in the struct and must hand back the
    // window's context as current.
    EXPECT_EQ(failed.pbufferContext, nullptr);
    EXPECT_EQ(failed.framebuffer, 0u);
    EXPECT_EQ(platform::CurrentGLContext(), Gl().windowContext);
}

TEST_F(RenderToTextureTest, CopiesTheQualityRegionAndKeepsTheRest) {
    struct Case {
        int quality, width, viewW, viewH, copyW, copyH;
        // Rows with six values take this 800 by 600 picture; the last three rows set their own.
        int pictureWidth = 800, pictureHeight = 600;  // the window's picture
    } cases[] = {
        {1, 800, 640, 480, 640, 480},
        {2, 800, 800, 600, 800, 600},
        {3, 800, 320, 240, 320, 240},
        {3, 640, 320, 240, 640, 640},
        {1, 640, 640, 480, 640, 480},
        {2, 512, 512, 512, 512, 512},
        // Level 2 draws and copies the picture at its own size; the other levels keep theirs.
        {2, 800, 1000, 750, 1000, 750, 1000, 750},
        {2, 640, 400, 300, 400, 300, 400, 300},
        {1, 800, 640, 480, 640, 480, 1000, 750},
    };
    for (const Case& c : cases) {
        // Repainted for each case: otherwise the 800 by 600 red of the second row would remain
        // around the 320 by 240 of the third.
        FillTexture(engineState.ResolveSlot(kMainSlot), 1024, 0, 0, 255);
        engineState.qualityLevel = c.quality;
        engineState.pictureWidth = c.pictureWidth;
        engineState.pictureHeight = c.pictureHeight;
        seen = Seen{};
        Render(true, c.width);
        EXPECT_EQ(platform::CurrentGLContext(), offscreenContext.pbufferContext);
        EXPECT_EQ(seen.calls, 1);
        EXPECT_EQ(seen.viewport[2], c.viewW);
        EXPECT_EQ(seen.viewport[3], c.viewH);
        const std::string label =
            "quality " + std::to_string(c.quality) + " width " + std::to_string(c.width);
        // For quality 3 at width 640 the drawing is 320 by 240 but the copy 640 by 640: pixel
        // (100, 100) is red, (400, 100) black and (700, 100) still blue.
        ExpectRegions(TextureRgb(engineState.ResolveSlot(kMainSlot)), c.viewW, c.viewH, c.copyW,
                      c.copyH, label);
        // The second target is left alone unless asked for.
        const auto second = TextureRgb(engineState.ResolveSlot(kSecondSlot));
        // Pixel (0, 0) lies inside the copied region of each case, so one blue pixel is enough to
        // show that no copy was made.
        EXPECT_EQ(second[0], 0);
        EXPECT_EQ(second[2], 255);
    }
}

TEST_F(RenderToTextureTest, SecondTargetGetsTheSameRegion) {
    engineState.qualityLevel = 3;
    engineState.copyToSecondTarget = true;
    engineState.secondTargetSlot = kSecondSlot;
    Render(true, 800);
    ExpectRegions(TextureRgb(engineState.ResolveSlot(kMainSlot)), 320, 240, 320, 240, "main");
    ExpectRegions(TextureRgb(engineState.ResolveSlot(kSecondSlot)), 320, 240, 320, 240, "second");
}

TEST_F(RenderToTextureTest, ColourCallbackSeesTheDocumentedState) {
    Camera view = engineState.viewCamera();
    Render(true, 800);
    ASSERT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.data, &callerData);
    EXPECT_EQ(seen.context, offscreenContext.pbufferContext);
    EXPECT_TRUE(seen.depthTest);
    EXPECT_TRUE(seen.cull);
    EXPECT_EQ(seen.cullMode, GL_BACK);
    EXPECT_FALSE(seen.blend);
    EXPECT_FALSE(seen.lighting);
    EXPECT_FALSE(seen.texture);
    EXPECT_FALSE(seen.offset);
    double perspective[16], lookAt[16],
        bias[16] = {0.5, 0, 0, 0, 0, 0.5, 0, 0, 0, 0, 0.5, 0, 0.5, 0.5, 0.5, 1};
    ExpectedPerspective(76.0, 0.01, 50.0, perspective);
    ExpectedDefaultLookAt(lookAt);
    // Asserted, since with another eye position the hand-written look-at matrix would no longer
    // apply and the comparisons below would mislead.
    ASSERT_EQ(view.eye.y, 2.0);  // the default camera the look-at above assumes
    double biasPerspective[16], projective[16];
    // The bias maps clip coordinates from -1..1 to texture coordinates 0..1: -1 gives -0.5 + 0.5 =
    // 0, and 1 gives 1. It is applied last, after the look-at and the perspective.
    Multiply(bias, perspective, biasPerspective);
    Multiply(biasPerspective, lookAt, projective);
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(seen.projection[i], perspective[i], 1e-4 * (1 + std::fabs(perspective[i])));
        EXPECT_NEAR(seen.modelview[i], lookAt[i], 1e-6) << i;
        EXPECT_NEAR(seen.texture_matrix[i], projective[i], 1e-4 * (1 + std::fabs(projective[i])))
            << i;
    }
    // Afterwards: culling off in the offscreen context, on in the caller's; texture matrix reset.
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    GLfloat textureMatrix[16];
    glGetFloatv(GL_TEXTURE_MATRIX, textureMatrix);
    // These two elements tell identity from the projector matrix, where element 0 would be about
    // -0.64 and element 12 would be 1.
    EXPECT_EQ(textureMatrix[0], 1.0f);
    EXPECT_EQ(textureMatrix[12], 0.0f);
    GLint depth = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    // A depth of 1 is an unnested stack, so pushes and pops on the modelview matched.
    EXPECT_EQ(depth, 1);
    platform::MakeCurrent(Gl().windowContext);
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    glDisable(GL_CULL_FACE);
}

TEST_F(RenderToTextureTest, DepthPassOnlyCopiesWithACallback) {
    // Green differs from the blue of SetUp and from the red and black a copy could bring, so any
    // write to this slot is visible.
    FillTexture(engineState.ResolveSlot(kDepthSlot), 1024, 0, 255, 0);
    Render(true, 800);
    auto depthTexture = TextureRgb(engineState.ResolveSlot(kDepthSlot));
    EXPECT_EQ(depthTexture[1], 255) << "no depth callback, yet the depth slot changed";

    // With a callback: square viewport, colour writes off, polygon offset on; then 32 x 32 of
    // the framebuffer (still red from the last colour pass) lands in the depth slot.
    platform::MakeCurrent(Gl().windowContext);
    // The earlier render left red in the framebuffer. RecordDepth draws nothing, so red in the
    // depth slot must come from that pass.
    Render(true, 800, RecordDepth);
    ASSERT_EQ(seenDepth.calls, 1);
    EXPECT_EQ(seenDepth.data, &callerData);
    EXPECT_EQ(seenDepth.viewport[2], 32);
    EXPECT_EQ(seenDepth.viewport[3], 32);
    EXPECT_FALSE(seenDepth.colourMask[0] || seenDepth.colourMask[1] || seenDepth.colourMask[2] ||
                 seenDepth.colourMask[3]);
    EXPECT_TRUE(seenDepth.offset);
    EXPECT_FALSE(seenDepth.lighting);
    EXPECT_FALSE(seenDepth.texture);
    depthTexture = TextureRgb(engineState.ResolveSlot(kDepthSlot));
    EXPECT_EQ(depthTexture[0], 255);
    EXPECT_EQ(depthTexture[1], 0);
    // Pixel (40, 40) lies just beyond the 32 by 32 copy and must still be green.
    const size_t outside = (size_t(40) * 1024 + 40) * 3;
    EXPECT_EQ(depthTexture[outside + 1], 255);
}

TEST_F(RenderToTextureTest, IntoTheWindowCopiesNothing) {
    // An unusual size, so finding 100 by 50 in the callback shows that the pass kept the caller's
    // viewport instead of choosing one from the quality level.
    glViewport(0, 0, 100, 50);
    Render(false, 800);
    EXPECT_EQ(platform::CurrentGLContext(), Gl().windowContext);
    ASSERT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.context, Gl().windowContext);
    EXPECT_EQ(seen.viewport[2], 100);
    EXPECT_EQ(seen.viewport[3], 50);
    const auto pixels = TextureRgb(engineState.ResolveSlot(kMainSlot));
    // Still the blue from SetUp: the red went to the window and was not copied into the slot.
    EXPECT_EQ(pixels[0], 0);
    EXPECT_EQ(pixels[2], 255);
    glDisable(GL_DEPTH_TEST);  // the show never renders into the window this way
    glViewport(0, 0, 800, 600);
}

}  // namespace
