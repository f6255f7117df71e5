// The light-path pass: six breathing spline paths with ribbons and streaks, the camera riding
// the first, 1600 tumbling flakes with logo sprites and beams, the typed invitation and the
// receding logo. Every value comes from the scene clock and re-seeded random streams, so the
// same clock always gives the same picture.
#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>

#include "core/random.h"
#include "effects/spline_path.h"
#include "effects/strips.h"
#include "render/billboard.h"
#include "render/engine_state.h"
#include "render/texture_slots.h"
#include "scene/invitation_scene.h"
#include "text/texture_font.h"

namespace {
constexpr double kSceneToSeconds = 3.3333332008785725;  // 1 / 0.3 in single precision
constexpr int kPathCount = 6;
constexpr int kControlPoints = 14;
constexpr double kPi = 3.14159265358979323846;

// Takes one number from the stream and maps 0..1 onto -1..1. Each call moves the stream on by one,
// so adding or dropping a call shifts every later value until the next SeedRandom.
double Signed01() {
    return 2.0 * Random01() - 1.0;
}

Vector3 PathPoint(const SplinePath& path, double u) {
    Vector3 p;  // plain; Evaluate writes only the coordinates
    path.Evaluate(u, p);
    return p;
}
}  // namespace

// Cuts passed by scaled time T, truncated to a whole number. The rate doubles after 78 and again
// after 107: T = 40 gives 2.25 * 40 * 0.25 = 22.5, so 22. Because k multiplies the whole of T, the
// count leaps at a boundary, from 43 at T = 78 to 87 just after it.
int CutCount(double T) {
    const double k = T <= 78.0 ? 0.25 : (T <= 107.0 ? 0.5 : 1.0);
    return static_cast<int>(2.25 * T * k);
}

// The count only decides how far into the stream to read, so the offset holds still between cuts
// and jumps to an unrelated value in 0..100 at each one. At t = 12 the count is 22 and 2200
// numbers are skipped.
double CutOffset(double t) {
    SeedRandom(1000);
    const int n = CutCount(t * kSceneToSeconds);
    DiscardRandom(100 * n);
    return 100.0 * Random01();
}

int TextPairLine(double t, bool lower, double* fade) {
    const double p = 0.42 * std::max(t - 1.0, 0.0);
    int line;
    if (!lower) {
        const int s1 = static_cast<int>(p);
        *fade = std::clamp(std::sin(kPi * (p - s1)), 0.0, 1.0);
        line = 2 * s1;
    } else {
        const int s2 = static_cast<int>(p - 0.5);
        *fade = std::clamp(std::sin(kPi * (p - s2 - 0.5)), 0.0, 1.0);
        line = 2 * s2 + 1;
    }
    // Past the last pair the final two lines stay (the show ends long before).
    if (line > kInvitationLineCount - 1) line = kInvitationLineCount - (lower ? 1 : 2);
    return line;
}

// DrawPaths has to come before DrawFlakes: it sets cameras[0] and multiplies the view into the
// modelview matrix, and DrawFlakes reads both. The text and the logo load views of their own.
void InvitationScene::RenderLightPaths(EngineState* engine) {
    const double t = sceneClock;

    glClearColor(0.0f, 0.12f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    const GLfloat fogColour[4] = {0.0f, 0.12f, 0.0f, 1.0f};
    glFogi(GL_FOG_MODE, GL_EXP2);
    glFogfv(GL_FOG_COLOR, fogColour);
    // With GL_EXP2 a fragment keeps exp(-(0.6 * d)^2) of its own colour at distance d: about 0.70
    // at 1 and 0.04 at 3.
    glFogf(GL_FOG_DENSITY, 0.6f);
    glHint(GL_FOG_HINT, GL_DONT_CARE);
    glFogf(GL_FOG_START, 1.0f);
    glFogf(GL_FOG_END, 5.0f);
    glEnable(GL_FOG);
    glPushMatrix();
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    ResetGlState();
    glShadeModel(GL_SMOOTH);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    // Colours add to what is already there, so black draws nothing and the fades below work by
    // scaling the colour, without alpha.
    glBlendFunc(GL_ONE, GL_ONE);

    const double cutOffset = CutOffset(t);
    glPushMatrix();
    glPushMatrix();
    // gluLookAt in DrawPaths multiplies the current matrix, so it must start from identity. The
    // view then stays in place for the flakes until the first glPopMatrix below removes it.
    glLoadIdentity();
    PassEnded("light-path setup");
    DrawPaths(engine, t, cutOffset);
    PassEnded("paths, ribbons, streaks");
    DrawFlakes(engine, t);
    PassEnded("flakes, sprites, beams");
    glPopMatrix();
    DrawTextPair(engine, t);
    DrawLogoOverlay(engine, t);
    PassEnded("text and logo");
    glPopMatrix();
    glPopMatrix();
}

void InvitationScene::DrawPaths(EngineState* engine, double t, double cutOffset) {
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    glEnableClientState(GL_VERTEX_ARRAY);
    for (int i = 0; i < kPathCount; ++i) {
        // The same seed for each path gives all six the same random control points. They differ
        // only by the phase i in the breathing term below.
        SeedRandom(41000);
        DiscardRandom(100);
        SplinePath& path = lightPath;  // rebuilt every frame in storage kept from the last
        path.Init(1);
        for (int k = 0; k < kControlPoints; ++k) {
            // All six numbers are drawn even for the points left at the origin, so a point's
            // values depend only on its index. Naming them also fixes the order of the draws,
            // which constructor arguments would not.
            const double d1 = Signed01(), d2 = Signed01(), d3 = Signed01();
            const double d4 = Signed01(), d5 = Signed01(), d6 = Signed01();
            Vector3 p;  // three loops meet at the origin: points 0, 5 and 10
            if (k % 5 != 0) {
                Vector3 a(d3, d2, d1), b(d6, d5, d4);
                Vector3Scale(a, 1.1, a);
                Vector3Add(a, b, p);
                // The factor swings between 0.5 and 1.5 over about 21 clock units (2 pi / 0.3).
                // Coordinates reach at most 2.1 before it, so they stay within 3.15 of the origin
                // on each axis.
                Vector3Scale(p, 1.0 + 0.5 * std::sin(7.6 * k + 0.3 * t + i), p);
            }
            path.AddPoint(p);
        }
        path.ResampleByArcLength(40, 2);

        // Only the first path sets the camera, before anything is drawn, and the other five reuse
        // it. The eye sits 0.055 above the path; the target lies 2.6 further along, drawn in to a
        // fifth of its distance from the origin. With t = 10 and an offset of 40 they are read at
        // 71.6 and 74.2. A new cutOffset moves both at once, which makes the cut.
        if (i == 0) {
            const Vector3 P = PathPoint(path, 0.26 * t + cutOffset + 29.0);
            const Vector3 Q = PathPoint(path, 0.26 * t + cutOffset + 31.6) * 0.2;
            engine->SetViewCamera(P.x, P.y + 0.055, P.z, Q.x, Q.y, Q.z, 0, 1, 0);
            const Camera& view = engine->cameras[0];
            gluLookAt(view.eye.x, view.eye.y, view.eye.z, view.target.x, view.target.y,
                      view.target.z, view.up.x, view.up.y, view.up.z);
        }

        const Vector3 eye = engine->cameras[0].eye;
        // Ribbons are black until t = 2 and reach full colour at t = 3; the streaks do not use
        // this fade.
        const double g = std::clamp(t - 2.0, 0.0, 1.0);
        glColor3f(static_cast<float>(0.23 * g), static_cast<float>(0.21 * g),
                  static_cast<float>(0.18 * g));
        glBindTexture(GL_TEXTURE_2D, 0);
        // The ribbon and streak buffers are shared by all paths, so each path must be drawn before
        // the next overwrites them. The strip takes two vertices per sample.
        PathRibbonVertices(eye, path, kRibbonSamples, 0.001, pathVertices.ribbon);
        glVertexPointer(3, GL_FLOAT, 0, pathVertices.ribbon);
        glDrawArrays(GL_QUAD_STRIP, 0, 2 * kRibbonSamples);

        for (int j = 0; j < kStreaksPerPath; ++j) {
            SeedRandom(11000 + i);
            // Each streak seeks its own place in the stream, so its speed does not depend on how
            // many streaks come before it.
            DiscardRandom(100 + 80 * j);
            // Multiplying by 4 before clamping sends most streaks at full speed one way or the
            // other: 0.6 becomes 2.4 and clamps to 1, while 0.1 gives 0.4.
            const double v = std::clamp(4.0 * Signed01(), -1.0, 1.0);
            const double u = v * t + 253.0 + j;
            const Vector3 p1 = PathPoint(path, u), p2 = PathPoint(path, u + 0.05);
            // A streak fills 12 floats, four corners of three coordinates, so that one draw call
            // below covers them all.
            TaperedQuadCorners(eye, p1, p2, 0.006, pathVertices.streaks + 12 * j);
        }
        glColor3f(0.6f, 0.6f, 0.6f);
        glVertexPointer(3, GL_FLOAT, 0, pathVertices.streaks);
        glDrawArrays(GL_QUADS, 0, 4 * kStreaksPerPath);
        path.Reset();  // keeps the lists' storage for the next path
    }
    glPopClientAttrib();
}

namespace {
// A 3 x 3 rotation as glRotatef builds it: `degrees` about the axis (x, y, z), normalised first.
void RotationMatrix(float degrees, float x, float y, float z, double m[3][3]) {
    const double radians = degrees * kPi / 180.0;
    const double s = std::sin(radians), c = std::cos(radians);
    // The axis must not have zero length, since it is divided by. FlakeCorners passes y = 1, which
    // keeps the length at 1 or more.
    const double length = std::sqrt(double(x) * x + double(y) * y + double(z) * z);
    const double ax = x / length, ay = y / length, az = z / length, oneC = 1.0 - c;
    m[0][0] = oneC * ax * ax + c, m[0][1] = oneC * ax * ay - az * s,
    m[0][2] = oneC * az * ax + ay * s;
    m[1][0] = oneC * ax * ay + az * s, m[1][1] = oneC * ay * ay + c,
    m[1][2] = oneC * ay * az - ax * s;
    m[2][0] = oneC * az * ax - ay * s, m[2][1] = oneC * ay * az + ax * s,
    m[2][2] = oneC * az * az + c;
}
}  // namespace

// The square lies in the XZ plane, so only columns 0 and 2 of the rotation count. At 0 degrees the
// first corner is place + (-0.008, 0, -0.008).
void FlakeCorners(const float place[3], float degrees, float axisX, float axisZ, float* corners) {
    double turn[3][3];
    RotationMatrix(degrees, axisX, 1.0f, axisZ, turn);
    const double scale = 0.008f;
    static const int kCorners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int k = 0; k < 4; ++k)
        for (int axis = 0; axis < 3; ++axis)
            corners[3 * k + axis] =
                static_cast<float>(place[axis] + scale * (kCorners[k][0] * turn[axis][0] +
                                                          kCorners[k][1] * turn[axis][2]));
}

// Only the centre goes through the view matrix, stored column by column as OpenGL returns it. The
// corners are offset in eye space at the centre's depth, so a sprite faces the camera whatever the
// view.
void SpriteCorners(const float view[16], const float place[3], float degrees, float* corners) {
    float centre[3];
    for (int axis = 0; axis < 3; ++axis)
        centre[axis] = view[axis] * place[0] + view[4 + axis] * place[1] +
                       view[8 + axis] * place[2] + view[12 + axis];
    const double radians = degrees * kPi / 180.0;
    const float s = static_cast<float>(std::sin(radians)),
                c = static_cast<float>(std::cos(radians));
    static const float kCorners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int k = 0; k < 4; ++k) {
        const float x = kCorners[k][0], y = kCorners[k][1];
        // The turn comes before the unequal scaling, so the stretch stays upright on screen as the
        // sprite tilts. At 90 degrees corner (1, -1) lands at (+0.2, +0.24) from the centre.
        corners[3 * k] = centre[0] + 0.2f * (c * x - s * y);
        corners[3 * k + 1] = centre[1] + 0.24f * (s * x + c * y);
        corners[3 * k + 2] = centre[2];
    }
}

namespace {
// The flakes, their beams (at `beam` of their full light) and their sprites, as placed.
void DrawFlakeBatches(const LightPathVertices& out, int sprites, int beams, double beam) {
    // Additive blending into a saturating framebuffer does not depend on the order of drawing,
    // so the flakes, their beams and their sprites can each go in one batch.
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, out.flakes);
    glColorPointer(3, GL_FLOAT, 0, out.flakeColours);
    glDrawArrays(GL_QUADS, 0, 4 * kFlakeCount);
    glDisableClientState(GL_COLOR_ARRAY);
    if (beams > 0) {
        // The beams share one colour, so the colour array is off by now. It must be set after the
        // flakes are drawn, because drawing with a colour array leaves the current colour
        // undefined.
        glColor3f(static_cast<float>(0.5 * beam), static_cast<float>(0.3 * beam),
                  static_cast<float>(0.3 * beam));
        glVertexPointer(3, GL_FLOAT, 0, out.beams);
        glDrawArrays(GL_QUADS, 0, 4 * beams);
    }

    // The sprites' corners are already in eye space.
    glEnable(GL_TEXTURE_2D);
    // Fog is off for the sprites only and comes back on below, so distance does not tint them.
    glDisable(GL_FOG);
    glPushMatrix();
    glLoadIdentity();
    glEnableClientState(GL_COLOR_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, out.spriteCorners);
    glColorPointer(3, GL_FLOAT, 0, out.spriteColours);
    glTexCoordPointer(2, GL_FLOAT, 0, out.spriteTexCoords);
    glDrawArrays(GL_QUADS, 0, 4 * sprites);
    glPopMatrix();
    glPopClientAttrib();
    glEnable(GL_FOG);
    glDisable(GL_TEXTURE_2D);
}
}  // namespace

// One stream serves all flakes in order. Each takes ten numbers, plus one for a sprite and two for
// a beam, so changing a draw or either condition changes every flake after it.
void InvitationScene::DrawFlakes(EngineState* engine, double t) {
    SeedRandom(5000);
    glDisable(GL_CULL_FACE);
    BindTextureSlot(engine, slotBase + kLogoSlot);
    GLfloat view[16];  // where the sprites are placed from
    // Must be read while the view from DrawPaths is still the current matrix.
    glGetFloatv(GL_MODELVIEW_MATRIX, view);
    // Negative before t = 12 and full from t = 14. Beams are built once it passes 0.01, just after
    // t = 12.02.
    const double beam = std::min((t - 12.0) / 2.0, 1.0);
    LightPathVertices& out = pathVertices;
    int sprites = 0, beams = 0;
    for (int f = 0; f < kFlakeCount; ++f) {
        const double u1 = Random01(), u2 = Random01(), u3 = Random01(), u4 = Random01();
        const double a1 = 4.0 * u1 - 2.0, a2 = 4.0 * u2 - 2.0;
        const double I = (0.2 * u4 + 0.13) * t + u3;
        const double q = I - std::trunc(I);
        const double e = std::clamp(3.0 * std::sin(kPi * q), 0.0, 1.0);
        const Vector3 F(4.0 * q - 2.0, a2, a1);
        const float place[3] = {static_cast<float>(F.x), static_cast<float>(F.y),
                                static_cast<float>(F.z)};

        const double u5 = Random01(), u6 = Random01();
        const double s = std::sin(20.0 * u6 + (8.0 * u5 + 13.0) * t);
        // Cubing the sine keeps the light near 0.99 for much of the cycle with short peaks and
        // dips, between 0.49 and 1.49 times e.
        const double K = (0.5 * s * s * s + 0.99) * e;
        const float grey = static_cast<float>(0.7 * K);
        for (int k = 0; k < 12; ++k) out.flakeColours[12 * f + k] = grey;

        // The square (+-1, 0, +-1), scaled by 0.008, turned about the tumble axis and placed.
        const double u7 = Random01(), u8 = Random01(), u9 = Random01(), u10 = Random01();
        // A random starting angle plus 400 to 800 degrees per clock unit.
        FlakeCorners(place, static_cast<float>(1000.0 * u10 + 400.0 * (u9 + 1.0) * t),
                     static_cast<float>(2.0 * u8 - 1.0), static_cast<float>(2.0 * u7 - 1.0),
                     out.flakes + 12 * f);

        if (f % kSpriteEvery == 0) {
            const double u11 = Random01();
            // Sprites are packed by their own count, not by f, so the batch has no gaps.
            SpriteCorners(view, place, static_cast<float>(100.0 * u11 - 50.0),
                          out.spriteCorners + 12 * sprites);
            const float colour[3] = {static_cast<float>(0.05 * K), static_cast<float>(0.13 * K),
                                     static_cast<float>(0.13 * K)};
            static const float kLogo[8] = {0, 0, 1, 0, 1, 1, 0, 1};
            for (int k = 0; k < 4; ++k)
                std::copy(colour, colour + 3, out.spriteColours + 12 * sprites + 3 * k);
            std::copy(kLogo, kLogo + 8, out.spriteTexCoords + 8 * sprites);
            ++sprites;
        }

        if (beam > 0.01) {
            const Vector3 top = F + Vector3(0, 8, 0);
            const double u12 = Random01(), u13 = Random01();
            const Vector3 foot = F + Vector3(10.0 * u13, -8.0, 10.0 * u12);
            // The beam runs from 8 above the flake to 8 below it, with the foot shifted by 0 to 10
            // in x and z. The increment leaves beams as the number of quads to draw.
            TaperedQuadCorners(engine->cameras[0].eye, foot, top, 0.0018, out.beams + 12 * beams++);
        }
    }

    DrawFlakeBatches(out, sprites, beams, beam);
}

void InvitationScene::DrawTextPair(EngineState* engine, double t) {
    glPushMatrix();
    glLoadIdentity();
    gluLookAt(0, 2.3, 14.5, 0, 2.3, 0, 0, 1, 0);
    ResetGlState();
    glDisable(GL_FOG);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glColor3f(1, 1, 1);
    glPushMatrix();
    // The scale puts x = -110 at -11, makes a size of 16 cover 1.6 units and sets the second line,
    // at y = 11, 1.1 below the first.
    glScalef(0.1f, -0.1f, 1.0f);  // text coordinates grow downwards

    double widthFactor = 1.0;
    double upperFade = 0.0, lowerFade = 0.0;
    const int upper = TextPairLine(t, false, &upperFade);
    const int lower = TextPairLine(t, true, &lowerFade);
    const double a1 = upperFade * upperFade, a2 = lowerFade * lowerFade;
    // DrawTextLine reads the current colour as its base, so it has to be set before each call. The
    // same fade is passed as the typing progress: a line types itself in as it brightens and
    // shortens again as it dims.
    glColor3f(static_cast<float>(2.0 * a1), static_cast<float>(0.6 * a1),
              static_cast<float>(0.3 * a1));
    DrawTextLine(engine, textLines[upper], -110, 0, 16, &widthFactor, 0, &upperFade);
    glColor3f(static_cast<float>(2.0 * a2), static_cast<float>(0.6 * a2),
              static_cast<float>(0.3 * a2));
    DrawTextLine(engine, textLines[lower], -110, 11, 16, &widthFactor, 0, &lowerFade);
    glPopMatrix();
    glPopMatrix();
}

void InvitationScene::DrawLogoOverlay(EngineState* engine, double t) {
    glPushMatrix();
    glDisable(GL_FOG);
    glLoadIdentity();
    // Full until t = 0.5 and zero from t = 2.5, while the eye backs away. At t = 1.5 the logo is
    // at half strength, seen from a distance of 10.
    const double m = 1.0 - std::clamp((t - 0.5) / 2.0, 0.0, 1.0);
    gluLookAt(0, 0, 2.0 * t + 7.0, 0, 0, 0, 0, 1, 0);
    glEnable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    BindTextureSlot(engine, slotBase + kLogoSlot);
    glEnable(GL_TEXTURE_2D);
    glColor3f(static_cast<float>(0.3 * m), static_cast<float>(0.3 * m),
              static_cast<float>(0.3 * m));
    if (m > static_cast<double>(1e-7f)) DrawBillboard(0, 7, 8);
    glPopMatrix();
}
