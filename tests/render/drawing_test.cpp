// Drawing routines on a real GL driver: glow feedback and transfers, texture slots, the film
// scratches, tapered quads, path ribbons, billboards and the lazy entry points.
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "core/random.h"
#include "effects/spline_path.h"
#include "effects/strips.h"
#include "gl/gl_entry_points.h"
#include "gl_session.h"
#include "platform/platform.h"
#include "render/billboard.h"
#include "render/engine_state.h"
#include "render/glow.h"
#include "render/offscreen.h"
#include "render/texture_slots.h"

namespace {

// The glow tests share these two slots. The slot tests work from 84999 upwards, so they do not
// touch them.
constexpr int kBigSlot = 40, kGlowSlot = 41;

// Each axis is checked by itself, so the tolerance describes a box around the point and not a
// distance.
bool Near(const FeedbackVertex& v, double x, double y, double z, double tolerance = 2e-3) {
    return std::fabs(v.x - x) < tolerance && std::fabs(v.y - y) < tolerance &&
           std::fabs(v.z - z) < tolerance;
}

// Every expected corner is emitted with its texture coordinate, and nothing else is.
struct Corner {
    // Positions are compared after the modelview transform: a billboard translated by 5 is
    // expected around x = 5, not around the origin.
    double x, y, z, s, t;
};
// Matches in both directions without regard to order or repeats, since a driver may split a quad
// into triangles and report shared corners more than once. The ASSERT returns from this helper
// alone; the calling test carries on.
void ExpectCorners(const std::vector<FeedbackVertex>& got, const std::vector<Corner>& want,
                   const std::string& label) {
    ASSERT_FALSE(got.empty()) << label;
    for (const Corner& c : want) {
        const bool found = std::any_of(got.begin(), got.end(), [&](const FeedbackVertex& v) {
            return Near(v, c.x, c.y, c.z) && std::fabs(v.s - c.s) < 1e-5 &&
                   std::fabs(v.t - c.t) < 1e-5;
        });
        EXPECT_TRUE(found) << label << ": no vertex at (" << c.x << ", " << c.y << ", " << c.z
                           << ") with texture (" << c.s << ", " << c.t << ")";
    }
    for (const FeedbackVertex& v : got) {
        // This direction compares positions only; the texture coordinates were matched in the loop
        // above.
        const bool expected = std::any_of(want.begin(), want.end(),
                                          [&](const Corner& c) { return Near(v, c.x, c.y, c.z); });
        EXPECT_TRUE(expected) << label << ": stray vertex (" << v.x << ", " << v.y << ", " << v.z
                              << ")";
    }
}

// The rendered frame's slot and the glow slot, created on first use, each filled with one grey.
void FillGlowSlots(uint8_t frame, uint8_t glow) {
    // An unresolved slot yields zero, so the textures are created once and reused by later tests.
    // Both are refilled on each call, which keeps one test's picture out of the next.
    if (!engineState.ResolveSlot(kBigSlot)) CreateTexture(&engineState, kBigSlot, 1024, 1024);
    if (!engineState.ResolveSlot(kGlowSlot)) CreateTexture(&engineState, kGlowSlot, 128, 128);
    FillTexture(engineState.ResolveSlot(kBigSlot), 1024, frame, frame, frame);
    FillTexture(engineState.ResolveSlot(kGlowSlot), 128, glow, glow, glow);
}

TEST(GlowFeedback, NewFrameOverBlackGlowAtAlpha068) {
    REQUIRE_GL();
    FillGlowSlots(255, 0);
    qualityLevelCopy = 2;
    // The pass runs with a target width of 800 and the field is set to 512 straight afterwards,
    // because engineState is shared with the other tests.
    engineState.targetWidth = 800;
    GlowFeedbackPass(&engineState, &offscreenContext, kBigSlot, kGlowSlot, 128, 0.68);
    engineState.targetWidth = 512;
    // The pass leaves the offscreen context current, and the read-back further down relies on
    // that.
    EXPECT_EQ(platform::CurrentGLContext(), offscreenContext.pbufferContext);

    const auto glow = TextureRgb(engineState.ResolveSlot(kGlowSlot));
    // Must hold before the extremes are dereferenced, since an empty picture would give end
    // iterators.
    ASSERT_EQ(glow.size(), size_t(kGlowBufferBytes));
    const auto [low, high] = std::minmax_element(glow.begin(), glow.end());
    // White at alpha 0.68 over black gives 0.68 x 255 = 173.4, so a driver may round to 173 or
    // 174.
    EXPECT_GE(*low, 173);
    EXPECT_LE(*high, 174);

    // The read-back sees the offscreen target, which holds the same picture.
    std::vector<uint8_t> readBack(kGlowBufferBytes, 1);
    // The buffer starts filled with 1, a value the picture does not contain, so a read-back that
    // writes nothing cannot pass.
    ReadBackSlot(engineState.ResolveSlot(kGlowSlot), 128, 128, readBack.data());
    EXPECT_EQ(readBack, glow);

    // Blurred and uploaded, the texture holds the processor's picture.
    std::vector<uint8_t> blurred(kGlowBufferBytes, 0);
    // The first pass goes from one buffer to the other and the second works in place, where later
    // pixels read bytes the same pass has already written. Swapping the buffers or the two offsets
    // would change the result.
    BlurPass(readBack.data(), blurred.data(), 2);
    BlurPass(blurred.data(), blurred.data(), 3);
    UploadSlot(engineState.ResolveSlot(kGlowSlot), 128, 128, blurred.data());
    // Byte equality is required here: the upload and the texture read may not rescale or round
    // anything.
    EXPECT_EQ(TextureRgb(engineState.ResolveSlot(kGlowSlot)), blurred);
}

TEST(GlowFeedback, OldGlowShrinksTowardsTheCentre) {
    REQUIRE_GL();
    // A black frame over a white glow leaves the old glow as the only source of light, so its
    // remaining weight, 1 - 0.68 = 0.32, can be read directly: about 81.6 at the centre.
    FillGlowSlots(0, 255);
    GlowFeedbackPass(&engineState, &offscreenContext, kBigSlot, kGlowSlot, 128, 0.68);
    const auto glow = TextureRgb(engineState.ResolveSlot(kGlowSlot));
    // Gives the red byte of a pixel. Rows are 128 pixels of three bytes, so (127, 64) is at (64 x
    // 128 + 127) x 3 = 24957.
    const auto pixel = [&](int x, int y) { return glow[(size_t(y) * 128 + x) * 3]; };
    EXPECT_NEAR(pixel(64, 64), 0.32 * 255, 1.0);
    EXPECT_EQ(pixel(0, 0), 0) << "the corner lies outside the shrunken glow";
    // The middle of the right edge is dark as well, so the glow has drawn in from the side and not
    // just at the corners.
    EXPECT_EQ(pixel(127, 64), 0);
}

TEST(TextureSlots, SlotsResolveAroundTheAbsoluteStart) {
    REQUIRE_GL();
    struct Case {
        // The expected index into the texture table. Below 85000 the base is added, so slot 84999
        // with base 7 lands on 85006; from 85000 on the slot is the index itself and the base is
        // ignored.
        int slot, base, entry;
    } cases[] = {{84999, 0, 84999}, {84999, 7, 85006}, {85000, 7, 85000}, {90001, 3, 90001}};
    for (const Case& c : cases) {
        engineState.textureSlotBase = c.base;
        // Clearing the entry first means that a name found there afterwards was put there by
        // CreateTexture at exactly this index.
        engineState.textures[c.entry] = 0;
        CreateTexture(&engineState, c.slot, 16, 16);
        const GLuint name = engineState.textures[c.entry];
        EXPECT_TRUE(glIsTexture(name)) << "slot " << c.slot << " base " << c.base;
        const auto pixels = TextureRgb(name);
        // 16 x 16 x 3 = 768 bytes, all zero: a new texture starts out black.
        ASSERT_EQ(pixels.size(), 16u * 16 * 3);
        EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](uint8_t v) { return v == 0; }));
        // Unbinding first makes sure the name queried below was bound by BindTextureSlot and is
        // not left over from the creation.
        glBindTexture(GL_TEXTURE_2D, 0);
        BindTextureSlot(&engineState, c.slot);
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        EXPECT_EQ(GLuint(bound), name);
    }
    // The base shifts the low slots for all users of engineState, including the glow slots 40 and
    // 41, so it has to go back to zero.
    engineState.textureSlotBase = 0;
}

TEST(TextureSlots, CreateTextureFiltersAndMipmaps) {
    REQUIRE_GL();
    for (bool mipmaps : {false, true}) {
        engineState.mipmapTextures = mipmaps;
        // Nothing is bound explicitly before the queries: they depend on CreateTexture leaving its
        // new texture bound.
        CreateTexture(&engineState, 85100, 32, 32);
        // The mipmap flag starts at -1 so that a query which writes nothing is not mistaken for
        // "off".
        GLint minFilter = 0, magFilter = 0, generate = -1;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
        glGetTexParameteriv(GL_TEXTURE_2D, 0x8191 /* generate mipmap */, &generate);
        EXPECT_EQ(minFilter, mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
        EXPECT_EQ(magFilter, GL_LINEAR);
        EXPECT_EQ(generate, mipmaps ? 1 : 0);
    }
    engineState.mipmapTextures = false;
}

TEST(TextureSlots, OversizedCopyLeavesTheTextureAlone) {
    REQUIRE_GL();
    platform::MakeCurrent(offscreenContext.pbufferContext);
    GLuint name = 0;
    glGenTextures(1, &name);
    FillTexture(name, 16, 9, 8, 7);
    // GL keeps an error until it is fetched, so an old one left here would satisfy the check after
    // the copy. The loop fetches until none remain.
    while (glGetError() != GL_NO_ERROR) {
    }
    // The texture is 16 texels wide and the copy asks for 32, so GL rejects it with an error and
    // changes no texel. The function takes the texture's name, not its slot number.
    CopyFramebufferToSlot(name, 32, 32);
    EXPECT_NE(glGetError(), GLenum(GL_NO_ERROR));
    const auto pixels = TextureRgb(name);
    // The first byte is the first texel's red and the last byte is the last texel's blue, so the
    // two checks cover both ends of the picture.
    EXPECT_EQ(pixels[0], 9);
    EXPECT_EQ(pixels[pixels.size() - 1], 7);
    glDeleteTextures(1, &name);
}

// The scratch quad as it should come out: look-at from (jx, jy, 3.2), billboard turned by the
// angle and scaled to size + 3.5, texture repeated twice.
std::vector<Corner> GrainCorners(double jx, double jy, double angle, double half) {
    // Each unit corner is turned, scaled by half and then shifted against the eye's offset. With
    // angle 0, half 5.1 and jx 0.05, the first corner's x is -5.1 - 0.05 = -5.15. The depth is
    // -3.2 because the eye stands 3.2 in front of the quad.
    const double c = std::cos(angle * M_PI / 180.0), s = std::sin(angle * M_PI / 180.0);
    const double corners[4][4] = {{-1, -1, 0, 0}, {1, -1, 2, 0}, {1, 1, 2, 2}, {-1, 1, 0, 2}};
    std::vector<Corner> out;
    for (const auto& k : corners)
        out.push_back({half * (c * k[0] - s * k[1]) - jx, half * (s * k[0] + c * k[1]) - jy, -3.2,
                       k[2], k[3]});
    return out;
}

TEST(GrainOverlay, DrawsInRandomOrderWithClampedAlpha) {
    REQUIRE_GL();
    struct Case {
        double alpha, expectedAlpha;
    } cases[] = {{1.7, 1.0}, {-0.2, 0.0}, {0.4, 0.4}};
    const double size = 1.6;
    // Without vertex-colour clamping the feedback shows the alpha exactly as the overlay set it.
    using ClampColor = void(APIENTRY*)(GLenum, GLenum);
    const auto clampColor =
        reinterpret_cast<ClampColor>(platform::GetGLProcAddress("glClampColor"));
    // A missing entry point must end the test here, since the next line calls through the pointer.
    ASSERT_NE(clampColor, nullptr);
    clampColor(GL_CLAMP_VERTEX_COLOR, GL_FALSE);
    for (const Case& c : cases) {
        // The test draws the overlay's three numbers itself, in the same order: x offset, y
        // offset, angle. It then reseeds and lets the overlay draw them again. Equal generator
        // states afterwards show that the overlay used three numbers, no more and no fewer.
        SeedRandom(4711);
        const double jx = (Random01() - 0.5) * 0.1, jy = (Random01() - 0.5) * 0.1;
        const double angle = Random01() * 360.0;
        const uint32_t after = RandomState();

        SeedRandom(4711);
        glEnable(GL_CULL_FACE);  // must survive the overlay's attribute push
        const auto vertices =
            CaptureVertices([&] { GrainOverlay(nullptr, &c.alpha, &size, &engineState); });
        EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
        glDisable(GL_CULL_FACE);
        EXPECT_EQ(RandomState(), after) << "exactly three draws";
        const std::string label = "alpha " + std::to_string(c.alpha);
        ExpectCorners(vertices, GrainCorners(jx, jy, angle, size + 3.5), label);
        for (const FeedbackVertex& v : vertices) EXPECT_NEAR(v.a, c.expectedAlpha, 1e-3) << label;
    }
    // Clamping is context state that would otherwise carry over into later tests; on is GL's
    // initial setting for vertex colours.
    clampColor(GL_CLAMP_VERTEX_COLOR, GL_TRUE);
}

TEST(GrainOverlay, SecondCallUsesTheNextDraws) {
    REQUIRE_GL();
    const double alpha = 0.5, size = 1.6;
    SeedRandom(99);
    const auto first = CaptureVertices([&] { GrainOverlay(nullptr, &alpha, &size, &engineState); });
    const auto second =
        CaptureVertices([&] { GrainOverlay(nullptr, &alpha, &size, &engineState); });
    SeedRandom(99);
    // Skips the x offset, y offset and angle used by the first call, so the next three numbers
    // belong to the second.
    DiscardRandom(3);
    const double jx = (Random01() - 0.5) * 0.1, jy = (Random01() - 0.5) * 0.1;
    const double angle = Random01() * 360.0;
    ExpectCorners(second, GrainCorners(jx, jy, angle, size + 3.5), "second call");
    ASSERT_FALSE(first.empty());
    EXPECT_FALSE(Near(first[0], second[0].x, second[0].y, second[0].z));
}

TEST(TaperedQuad, BaseAtFromAndTipAtTo) {
    REQUIRE_GL();
    struct Case {
        const char* label;
        Vector3 eye, from, to;
        // In the first case the eye looks along z and the quad runs along x, so its width lies
        // along y. The last argument, 0.5, is a half-width: the base spans -0.5 to 0.5, while both
        // tip corners meet at (1, 0, 0) and differ only in texture coordinate.
        std::vector<Corner> corners;
    } cases[] = {
        {"across the view",
         Vector3(0, 0, 10),
         Vector3(0, 0, 0),
         Vector3(1, 0, 0),
         {{0, -0.5, 0, 0, 0}, {0, 0.5, 0, 1, 0}, {1, 0, 0, 1, 1}, {1, 0, 0, 0, 1}}},
        // Eye, from and to on one line: no side direction, the quad collapses onto its ends.
        {"collinear",
         Vector3(0, 0, 10),
         Vector3(0, 0, 2),
         Vector3(0, 0, -3),
         {{0, 0, 2, 0, 0}, {0, 0, 2, 1, 0}, {0, 0, -3, 1, 1}, {0, 0, -3, 0, 1}}},
    };
    for (const Case& c : cases) {
        // Twice: once opening its own block, once inside the caller's.
        const auto own = CaptureVertices([&] { DrawTaperedQuad(true, c.eye, c.from, c.to, 0.5); });
        const auto shared = CaptureVertices([&] {
            glBegin(GL_QUADS);
            DrawTaperedQuad(false, c.eye, c.from, c.to, 0.5);
            glEnd();
        });
        if (std::string(c.label) == "collinear") {
            // Drivers may drop a polygon of no area; whatever is emitted lies on the two ends.
            for (const auto* list : {&own, &shared})
                for (const FeedbackVertex& v : *list)
                    EXPECT_TRUE(Near(v, 0, 0, 2) || Near(v, 0, 0, -3))
                        << "stray vertex (" << v.x << ", " << v.y << ", " << v.z << ")";
        } else {
            ExpectCorners(own, c.corners, c.label);
            ExpectCorners(shared, c.corners, c.label);
        }
    }
}

TEST(PathRibbon, SamplesFromPointOneWithSidesFacingTheEye) {
    REQUIRE_GL();
    SplinePath path;
    // Ten points on a circle of radius 20 with a wave in z, so the ribbon's direction and its
    // sides change from sample to sample.
    for (int k = 0; k < 10; ++k) {
        const double a = 2 * M_PI * k / 10;
        path.AddPoint(Vector3(20 * std::cos(a), 20 * std::sin(a), 3 * std::sin(2 * a)));
    }
    const Vector3 eye(1, 2, 30);
    const int samples = 7;
    const double halfWidth = 0.75;
    GLuint texture = 0;
    glGenTextures(1, &texture);
    const auto vertices = CaptureVertices([&] {
        glBindTexture(GL_TEXTURE_2D, 0);
        DrawPathRibbon(eye, path, samples, halfWidth, texture);
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        EXPECT_EQ(GLuint(bound), texture);
    });
    EXPECT_EQ(path.channelCount, 1);

    std::vector<Corner> want;
    // The first sample has no predecessor, so its direction is measured from the origin. This
    // starting value decides where the first two corners lie.
    Vector3 previous(0, 0, 0);
    for (int i = 0; i < samples; ++i) {
        // Ten points and seven samples give a step of (10 - 3) / 7 = 1, so u runs through 1, 2 and
        // so on up to 7.
        const double u = (10.0 - 3.0) / samples * i + 1.0;
        Vector3 p;
        path.Evaluate(u, p);
        if (i == 0) {
            EXPECT_EQ(p.x, path.points[1].x);  // the ribbon starts on control point 1
        }
        // The side is the cross product of the direction to the eye and the direction of travel,
        // which is perpendicular to both and so turns the ribbon's face to the eye. Swapping the
        // factors would exchange the edges with s = 0 and s = 1.
        const Vector3 toEye = eye - p, along = p - previous;
        Vector3 side(toEye.y * along.z - toEye.z * along.y, toEye.z * along.x - toEye.x * along.z,
                     toEye.x * along.y - toEye.y * along.x);
        const double length = std::sqrt(side.x * side.x + side.y * side.y + side.z * side.z);
        // Brings the side to the half-width, so the two edges lie 2 x 0.75 = 1.5 apart.
        const double k = halfWidth / length;
        // The texture runs along the ribbon from 0 to 6/7; the last sample does not reach 1.
        const double v = double(i) / samples;
        want.push_back({p.x + side.x * k, p.y + side.y * k, p.z + side.z * k, 0, v});
        want.push_back({p.x - side.x * k, p.y - side.y * k, p.z - side.z * k, 1, v});
        previous = p;
    }
    ExpectCorners(vertices, want, "ribbon");

    // No samples: the texture is still bound and the block is empty.
    const auto none = CaptureVertices([&] { DrawPathRibbon(eye, path, 0, halfWidth, texture); });
    EXPECT_TRUE(none.empty());
    glDeleteTextures(1, &texture);
}

TEST(Billboard, KeepsItsScaleAndDropsEarlierRotation) {
    REQUIRE_GL();
    struct Case {
        const char* label;
        double rotate, scale;
    } cases[] = {{"plain", 0.0, 1.0}, {"turned and shrunk", 30.0, 0.008}};
    for (const Case& c : cases) {
        GLfloat after[16];
        const auto vertices = CaptureVertices([&] {
            glTranslatef(0, 1, 0);
            glRotatef(float(c.rotate), 1, 1, 0);
            glScalef(float(c.scale), float(c.scale), float(c.scale));
            // Only the translation (0, 1, 0) survives from the transforms above. With half-sizes 2
            // and 3 the quad spans x from -2 to 2 and y from 1 - 3 = -2 to 1 + 3 = 4.
            DrawBillboard(0.0, 2.0, 3.0);
            glGetFloatv(GL_MODELVIEW_MATRIX, after);
        });
        ExpectCorners(vertices,
                      {{-2, -2, 0, 0, 0}, {2, -2, 0, 1, 0}, {2, 4, 0, 1, 1}, {-2, 4, 0, 0, 1}},
                      c.label);
        // The billboard's own scale stays in the matrix; the translation carries over.
        const float expected[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1};
        // GL matrices are stored by column: entries 0 and 5 are the half-sizes, entry 10 is 0
        // because depth is flattened, and 12 to 14 hold the translation (0, 1, 0).
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(after[i], expected[i], 1e-6) << c.label << " " << i;
    }
}

TEST(Billboard, SecondBillboardReplacesTheFirstOnesScale) {
    REQUIRE_GL();
    const auto vertices = CaptureVertices([&] {
        glTranslatef(5, 0, 0);
        DrawBillboard(45.0, 10.0, 10.0);
        // Had the first call's scale stayed in effect, this quad would have a half-size of 10 and
        // not 1.
        DrawBillboard(0.0, 1.0, 1.0);
    });
    // The second quad sits at (5, 0) with half-size 1, ignoring the first one's turn and scale.
    // Both quads emit the same number of vertices; the second one's are the latter half.
    ASSERT_EQ(vertices.size() % 2, 0u);
    const std::vector<FeedbackVertex> second(vertices.begin() + vertices.size() / 2,
                                             vertices.end());
    ExpectCorners(second, {{4, -1, 0, 0, 0}, {6, -1, 0, 1, 0}, {6, 1, 0, 1, 1}, {4, 1, 0, 0, 1}},
                  "second");
}

// The window's pixels in the square of +-2 that the concentric layers fill, RGB.
std::vector<uint8_t> LayersDrawn(GLuint texture, bool onePass) {
    // The attribute push does not save the matrices, so projection and modelview are pushed
    // separately. Both drawings then start from the same state and leave the caller's as it was.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glViewport(0, 0, 256, 256);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(-2, 2, -2, 2, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glClearColor(0.3f, 0.1f, 0.0f, 0.0f);  // a lit background, so that the sum saturates
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glColor3f(0.93f, 0.93f, 0.88f);
    glTranslatef(0.0f, 0.21f, 0.0f);
    // The largest layer reaches 1.42 + 0.21 = 1.63 upwards, which still lies inside the view of
    // +-2.
    const double halves[3] = {1.3, 1.36, 1.42};
    if (onePass) {
        EXPECT_TRUE(DrawConcentricBillboards(halves, 3));
    } else {
        for (double half : halves) {
            // A billboard leaves its scale in the matrix, so each layer is wrapped to start from
            // the same translation.
            glPushMatrix();
            DrawBillboard(0.0, half, half);
            glPopMatrix();
        }
    }
    glFinish();
    std::vector<uint8_t> pixels(256 * 256 * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, 256, 256, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    // The modelview mode is still selected here, so this pops the modelview matrix; the projection
    // needs its mode selected first.
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopAttrib();
    return pixels;
}

TEST(Billboard, ConcentricLayersInOnePassAddUpLikeSeparatePasses) {
    REQUIRE_GL();
    // A glow-like texture: bright in the middle (three layers saturate there), dark at the rim
    // as the blurred glow is.
    constexpr int kSide = 64;
    std::vector<uint8_t> glow(kSide * kSide * 3);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const double dx = (x + 0.5) / kSide - 0.5, dy = (y + 0.5) / kSide - 0.5;
            // The brightness reaches zero at a radius of 1 / 2.2 = 0.4545, short of the texture's
            // edge at 0.5, so the rim texels are black.
            const double v = std::max(0.0, 1.0 - 2.2 * std::sqrt(dx * dx + dy * dy));
            uint8_t* p = &glow[(size_t(y) * kSide + x) * 3];
            p[0] = uint8_t(255 * v), p[1] = uint8_t(180 * v * v), p[2] = uint8_t(90 * v);
        }
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, kSide, kSide, 0, GL_RGB, GL_UNSIGNED_BYTE, glow.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);

    const std::vector<uint8_t> passes = LayersDrawn(texture, false);
    const std::vector<uint8_t> onePass = LayersDrawn(texture, true);
    int largest = 0, saturated = 0;
    // Compares single colour bytes, not pixels, so one white pixel adds three to the saturated
    // count.
    for (size_t i = 0; i < passes.size(); ++i) {
        largest = std::max(largest, std::abs(passes[i] - onePass[i]));
        saturated += passes[i] == 255;
    }
    // Three passes round three products to 8 bits where one pass rounds their sum once.
    EXPECT_LE(largest, 3) << "one pass must add up like three, but for rounding";
    EXPECT_GT(saturated, 100) << "the fixture must reach the saturation it is about";

    // The texture's wrap and the texture units are as they were.
    GLint wrap = 0, unit = 0;
    // The fixture sets no wrap mode, so GL_REPEAT is the default of a new texture and must still
    // be in place after the one-pass drawing.
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
    EXPECT_EQ(wrap, GL_REPEAT);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
    EXPECT_EQ(unit, GL_TEXTURE0);
    // Enabling a texture target is state of each unit, so the second unit has to be selected to
    // query it. Unit 0 is selected again for whatever runs next.
    gl::glActiveTexture(GL_TEXTURE1);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    gl::glActiveTexture(GL_TEXTURE0);
    glDeleteTextures(1, &texture);
}

TEST(EntryPoints, ResolveOnceAndRetryAfterAFailedLookup) {
    REQUIRE_GL();
    // The lookup hook is a lambda without captures, so the counter and the switch are static to be
    // reachable from inside it.
    static int lookups = 0;
    static bool driverAnswers = false;
    gl::SetProcLookup([](const char* name) -> void* {
        ++lookups;
        return driverAnswers ? platform::GetGLProcAddress(name) : nullptr;
    });
    // Earlier tests may already have resolved these entries, and a resolved one would not reach
    // the counting hook.
    gl::ResetEntryPoints();
    lookups = 0;
    // While the driver gives no address the call returns 0, which is not the complete status, and
    // does not jump through a null pointer.
    EXPECT_EQ(gl::glCheckFramebufferStatus(GL_FRAMEBUFFER), 0u);
    EXPECT_EQ(gl::glCheckFramebufferStatus(GL_FRAMEBUFFER), 0u);
    EXPECT_EQ(lookups, 2) << "a failed lookup is tried again on the next call";
    driverAnswers = true;
    EXPECT_EQ(gl::glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    EXPECT_EQ(gl::glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    // Two failed lookups and one successful one; the fourth call adds none.
    EXPECT_EQ(lookups, 3) << "a resolved entry goes straight to the driver";
    // Resolving a flavour up front asks only for what is still unresolved.
    lookups = 0;
    EXPECT_TRUE(gl::ResolveFramebufferObjects(false));
    EXPECT_EQ(lookups, 8);
    // Repeating the request finds the entries resolved, so the count stays at 8.
    EXPECT_TRUE(gl::ResolveFramebufferObjects(false));
    EXPECT_EQ(lookups, 8);
    // Takes the counting hook out again so that later lookups do not depend on this test's switch.
    gl::SetProcLookup(nullptr);
}

}  // namespace
