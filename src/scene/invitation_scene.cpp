#include "scene/invitation_scene.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/random.h"
#include "image/texture_loading.h"
#include "render/billboard.h"
#include "render/complement.h"
#include "render/engine_state.h"
#include "render/glow.h"
#include "render/offscreen.h"
#include "render/picture_size.h"
#include "render/texture_slots.h"
#include "scene/frame_input.h"
#include "text/texture_font.h"

namespace {
// Line 1 is three blanks; lines 8, 14 and 16 end in two; the pairing 2n / 2n + 1 is content.
const char* const kInvitation[kInvitationLineCount] = {
    "Lumenfair 2005 ",
    "   ",
    "22,23,24 of April at the theatre ",
    "TU Vellmoor campus, Port Ardent, Calvessa. ",
    " ",
    "Demo compo - Combined intro compo ",
    "Tracked and Streaming music compo ",
    "Hand drawn and 3D rendered graphics compo ",
    "Wild demo and Fun compos.  ",
    " ",
    "Ultra-fast LAN and internet connection ",
    "Big screen, powerful sound-system ",
    "Tons of demos playing constantly ",
    " ",
    "Bring your equipment ! Bring your productions !  ",
    " ",
    "will be present :  ",
    "Tarnel / Kestrine / Quartz Lantern / Nullwave ",
    "Ember Foundry / Polar Static / Moirae Nine ",
    "Copperhead Sync / Vantablue / Grainfield ",
    "Old Mallow and the whole Lowbit crew ! ",
    " ",
    "More info at www.lumenfair.example ",
    " ",
    "Vodidid by Tarnel - Kestrine ",
    "See you there ... ",
    " ",
    " ",
    " ",
    " ",
    " ",
    " ",
    " ",
    " ",
    " ",
    " ",
    " ",
    " ",
    " ",
    " ",
    " ",
    " ",
    " ",
    " ",
    " ",
    " ",
};

double Frac(double x) {
    return x - std::trunc(x);
}

double Spectrum(const FrameInput* input, int index) {
    return input->spectrum[index];
}
}  // namespace

bool RowAddsNothing(const BandRow& row) {
    for (const auto& end : row.colour)
        for (float channel : end)
            if (channel >= kAddsNothing) return false;
    return true;
}

// The quiet rows of a layer are dark, while the loud ones cover the band many times over.
void DrawBandLayer(const BandRow* rows, int count, bool textured) {
    int first = 0;
    while (first + 1 < count) {
        if (RowAddsNothing(rows[first]) && RowAddsNothing(rows[first + 1])) {
            ++first;
            continue;
        }
        int last = first + 1;
        while (last + 1 < count && !(RowAddsNothing(rows[last]) && RowAddsNothing(rows[last + 1])))
            ++last;
        glBegin(GL_QUAD_STRIP);
        for (int k = first; k <= last; ++k)
            for (int end = 0; end < 2; ++end) {
                glColor3fv(rows[k].colour[end]);
                if (textured) glTexCoord2fv(rows[k].texCoord[end]);
                glVertex3fv(rows[k].position[end]);
            }
        glEnd();
        first = last;
    }
}

PassProbe passProbe = nullptr;

const char* const kInvitationImages[kInvitationImageCount] = {
    "textures/font1l.jpg", "textures/canopy.jpg", "textures/lumenfair.jpg"};

Scene* CreateInvitationScene() {
    return new (std::nothrow) InvitationScene();
}

void InvitationScene::SetClock(double* clock) {
    sceneClock = *clock;
}

void InvitationScene::Init(EngineState* engine) {
    sceneClock = 0.0;
    slotBase = 0;
    LoadTextureFont(engine, kInvitationImages[0], kInvitationImages[0], kInvitationImages[1],
                    "textures/font1.ini", 0, 1024);
    for (const char* line : kInvitation) textLines.emplace_back(line);
    mainSlot = slotBase;
    glowSlot = slotBase + 1;
    spareSlot = slotBase + 20;
    // Zeroed once: the blur never writes the last rows, and the first frame reads them.
    readBackBuffer = new uint8_t[kGlowBufferBytes]();
    blurBuffer = new uint8_t[kGlowBufferBytes]();
    CreateTexture(engine, glowSlot, kGlowSide, kGlowSide);
    mainSide = engine->targetSide;
    CreateTexture(engine, mainSlot, mainSide, mainSide);
    CreateTexture(engine, spareSlot, 512, 512);
    LoadTextureFile(engine, kInvitationImages[2], slotBase + kLogoSlot);
}

void InvitationScene::Draw(double* timeStep, OffscreenContext* offscreen, EngineState* engine,
                           FrameInput* input) {
    glPushAttrib(GL_ALL_ATTRIB_BITS);  // a frame leaves the GL state as it found it
    DrawOffscreenPasses(*timeStep, offscreen, engine, input);
    ComposeScreen(offscreen, engine, input);
    glPopAttrib();
    glFlush();
}

void InvitationScene::Rehearse(OffscreenContext* offscreen, EngineState* engine,
                               FrameInput* input) {
    // What one frame hands to the next: the glow it feeds back (and the buffers it passes
    // through), the camera history, the engine's pass settings, the frame input and the window's
    // matrices. The clock stays: the rehearsal's step is zero.
    GLint matrixMode = GL_MODELVIEW;
    glGetIntegerv(GL_MATRIX_MODE, &matrixMode);
    GLdouble projection[16], modelview[16];
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
    Camera cameras[3];
    std::copy(engine->cameras, engine->cameras + 3, cameras);
    FrameInput* const engineInput = engine->frameInput;
    const double fovOffset = engine->offscreenFovOffset;
    const double nearPlane = engine->offscreenNear, farPlane = engine->offscreenFar;
    const int32_t targetWidth = engine->targetWidth;

    FrameInput rehearsal = *input;
    double noStep = 0.0;
    Draw(&noStep, offscreen, engine, &rehearsal);
    glFinish();  // the programs are built when the work runs, not when it is queued

    std::copy(cameras, cameras + 3, engine->cameras);
    engine->frameInput = engineInput;
    engine->offscreenFovOffset = fovOffset;
    engine->offscreenNear = nearPlane;
    engine->offscreenFar = farPlane;
    engine->targetWidth = targetWidth;
    std::fill(readBackBuffer, readBackBuffer + kGlowBufferBytes, uint8_t{0});
    std::fill(blurBuffer, blurBuffer + kGlowBufferBytes, uint8_t{0});
    glPushAttrib(GL_TEXTURE_BIT);
    UploadSlot(engine->ResolveSlot(glowSlot), kGlowSide, kGlowSide, blurBuffer);  // black again
    glPopAttrib();
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixd(projection);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixd(modelview);
    glMatrixMode(static_cast<GLenum>(matrixMode));
}

void LightPathsCallback(EngineState* engine, void* scene) {
    static_cast<InvitationScene*>(scene)->RenderLightPaths(engine);
}

void InvitationScene::FitTargetsToPicture(OffscreenContext* offscreen, EngineState* engine) {
    if (mainSide >= engine->targetSide && offscreen->targetSide >= engine->targetSide) return;
    // The window grew past what the targets hold; the picture was limited to what the GL can make.
    if (!GrowOffscreenTarget(offscreen, engine->targetSide)) {
        // Refused (out of memory): a smaller picture, in the middle of the one asked for.
        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        PictureLimits held;
        held.maxRenderbufferSize = std::min(offscreen->targetSide, mainSide);
        const PictureRect smaller =
            LimitPicture({viewport[0], viewport[1], viewport[2], viewport[3]}, held);
        glViewport(smaller.x, smaller.y, smaller.width, smaller.height);
        engine->pictureWidth = smaller.width;
        engine->pictureHeight = smaller.height;
        engine->targetSide = held.maxRenderbufferSize;
        return;
    }
    if (mainSide >= engine->targetSide) return;
    GLuint old = engine->ResolveSlot(mainSlot);
    glDeleteTextures(1, &old);
    mainSide = engine->targetSide;
    glPushAttrib(GL_TEXTURE_BIT);
    CreateTexture(engine, mainSlot, mainSide, mainSide);
    glPopAttrib();
}

void InvitationScene::DrawOffscreenPasses(double step, OffscreenContext* offscreen,
                                          EngineState* engine, FrameInput* input) {
    sceneClock += 0.3 * step;
    const double c = sceneClock;
    engine->frameInput = input;
    input->accumulatedTime += step;
    input->timeStep = step;

    engine->offscreenNear = 0.01;
    engine->offscreenFar = 50.0;
    UseWindowContext(engine, offscreen);
    FitTargetsToPicture(offscreen, engine);
    glClearColor(0, 0, 0, 0);
    // The stencil is unused; cleared with the depth, the packed buffer is filled, not masked.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    complementBand = ComplementDrawingAvailable();
    if (complementBand) {
        // The band is drawn as its negative (see ComposeScreen), so what nothing covers in it is
        // white. The bars blacken the view outside the band; the window outside the viewport
        // stays black. Where the viewport is the whole window, this too is a plain fill.
        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        glScissor(viewport[0], viewport[1], viewport[2], viewport[3]);
        glEnable(GL_SCISSOR_TEST);
        glClearColor(1, 1, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
    }
    engine->SetViewCamera(std::sin(c) * input->mouseX, 10.0 - 10.0 * input->mouseY,
                          std::cos(c) * input->mouseX, 0, 0, 0, 0, 1, 0);

    engine->offscreenFovOffset = 1.0;
    RenderPass lightPaths;
    lightPaths.colourCallback = LightPathsCallback;
    lightPaths.callbackData = this;
    lightPaths.viewCamera = lightPaths.projectorCamera = &engine->cameras[0];
    lightPaths.intoOffscreen = true;
    lightPaths.width = 800;
    lightPaths.colourSlot = mainSlot;
    RenderToTexture(engine, offscreen, lightPaths);
    engine->offscreenFovOffset = 0.0;
    PassEnded("copy to main texture");
    glDisable(GL_FOG);  // the light-path pass leaves it on in the offscreen context

    engine->targetWidth = 800;
    GlowFeedbackPass(engine, offscreen, mainSlot, glowSlot, kGlowSide, 0.68);
    engine->targetWidth = 512;
    PassEnded("glow feedback");
    ReadBackSlot(engine->ResolveSlot(glowSlot), kGlowSide, kGlowSide, readBackBuffer);
    PassEnded("glow read-back");
    BlurPass(readBackBuffer, blurBuffer, 2);
    BlurPass(blurBuffer, blurBuffer, 3);
    BlurPass(blurBuffer, blurBuffer, 3);
    UploadSlot(engine->ResolveSlot(glowSlot), kGlowSide, kGlowSide, blurBuffer);
    PassEnded("blur and upload");
}

void InvitationScene::ComposeScreen(OffscreenContext* offscreen, EngineState* engine,
                                    FrameInput* input) {
    UseWindowContext(engine, offscreen);
    const LetterboxBand band = ScissorToLetterboxBand(engine);
    glPushMatrix();  // the band's layers, seen from the side
    gluLookAt(1.6750000000000003, 0.03833, 0, 0, 0.03833, 0, 0, 1, 0);
    DrawScreenStrip(engine, input);
    DrawLogoBand(engine, input);
    DrawMagentaWall(input);
    DrawCyanWall(input);
    DrawGlowLayers(engine);
    DrawMosaic();
    glPopMatrix();
    DrawScratches(engine);
    glPushMatrix();  // the whole view, seen from the front
    glLoadIdentity();
    gluLookAt(0, 0, 3, 0, 0, 0, 0, 1, 0);
    DrawNegative(band);
    DrawScratchesAgain(engine);
    DrawLetterboxBars();
    glPopMatrix();
    glDisable(GL_CULL_FACE);
}

// The bars at the end blacken everything outside the letterbox band, and nothing reads the window
// before them, so every layer before them draws only inside the band.
InvitationScene::LetterboxBand InvitationScene::ScissorToLetterboxBand(EngineState* engine) {
    LetterboxBand band;
    glGetIntegerv(GL_VIEWPORT, band.viewport);
    LetterboxRows(sceneClock, 75.0 + engine->offscreenFovOffset, band.viewport, &band.bottom,
                  &band.top);
    int stripBottom = 0, stripTop = 0;
    StripRows(band.viewport, &stripBottom, &stripTop);
    stripBottom = std::max(stripBottom, band.bottom);
    stripTop = std::min(stripTop, band.top);
    glScissor(band.viewport[0], stripBottom, band.viewport[2], std::max(stripTop - stripBottom, 0));
    glEnable(GL_SCISSOR_TEST);
    return band;
}

// Rows of the rendered image pushed sideways and in depth by the music. The band ends as its
// negative; where the driver can, the strip writes it so from the start (one minus its colour)
// and every additive layer up to the negative subtracts.
void InvitationScene::DrawScreenStrip(EngineState* engine, const FrameInput* input) {
    const double c = sceneClock;
    if (complementBand) BeginComplementLayer();
    BindTextureSlot(engine, mainSlot);
    glEnable(GL_TEXTURE_2D);
    glPushMatrix();
    glScalef(kBandScale, kBandScale, -kBandScale);
    glDisable(GL_CULL_FACE);
    const double fading = 1.0 - c * 3.0 * 0.011;  // the spectrum's push dies with the clock
    // The picture's part of the main texture (800 x 600 of 1024 x 1024 at the show's own size);
    // the sideways push is a share of the picture's width, so it scales with that part.
    const float imageWidth =
        static_cast<float>(engine->pictureWidth) / static_cast<float>(mainSide);
    const double imageHeight = static_cast<double>(engine->pictureHeight) / mainSide;
    const double pushScale = static_cast<double>(engine->pictureWidth) * kShowTargetSide /
                             (static_cast<double>(kShowPictureWidth) * mainSide);
    glBegin(GL_QUAD_STRIP);
    for (int row = 100; row <= 399; ++row) {
        const int k = std::clamp(static_cast<int>(std::trunc(Frac(c) * 350.0 + row)) - 350, 2, 400);
        const double sk = Spectrum(input, k), half = Spectrum(input, row / 2),
                     third = Spectrum(input, row / 3);
        const double sideways = fading * (0.002 * k + 0.02) * 30.0 * sk * sk;
        const double deep = fading * 22.0 * half * half;
        const double leftEdge = fading * 22.0 * third * third;
        const double flip25 = ((row / 25) % 2) ? 1.0 : -1.0;
        const double flip36 = ((row / 36) % 2) ? 1.0 : -1.0;
        const double a = flip25 * sideways, b = flip36 * deep;
        const double y = 0.004 * row - 1.0, t = 0.002 * row * imageHeight;
        glColor3f(static_cast<float>(1.0 - 54.0 * a), 1.0f, 1.0f);
        glTexCoord2f(static_cast<float>(a * pushScale), static_cast<float>(t));
        glVertex3f(static_cast<float>(-flip36 * leftEdge), static_cast<float>(y), -1.0f);
        glTexCoord2f(imageWidth, static_cast<float>(t));
        glVertex3f(static_cast<float>(b), static_cast<float>(y), static_cast<float>(8.0 * b + 1.0));
    }
    glEnd();
    glPopMatrix();
    if (complementBand) EndComplementLayer();
    PassEnded("screen strip");
}

// The logo band scrolls upwards and glows orange with the bass; its far side is pulled back by
// another band of the spectrum.
void InvitationScene::DrawLogoBand(EngineState* engine, const FrameInput* input) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    if (complementBand) SubtractBlending(true);
    glDisable(GL_LIGHTING);
    glEnable(GL_TEXTURE_2D);
    BindTextureSlot(engine, slotBase + kLogoSlot);
    const double scroll = sceneClock * 3.3333332008785725 * 2.25 * 0.25;
    int rows = 0;
    for (int i = 160; i <= 396; i += 4) {
        const int q = std::clamp(static_cast<int>(std::trunc((i - 365) / 10.0)), 3, 500);
        const double bass = Spectrum(input, q);
        const double glow = 34.0 * bass * bass * bass;
        const double pull = Spectrum(input, (i + 3) / 14);
        const double depth = 800.0 * pull * pull * pull;
        const double v = 0.002 * i;
        const float y = static_cast<float>(2.0 * v - 1.0), s = static_cast<float>(scroll + v);
        const float red = static_cast<float>(0.02 * glow), green = static_cast<float>(0.01 * glow);
        bandRows[rows++] = {{{0.7f, y, -1.0f}, {static_cast<float>(0.7 - depth), y, 1.0f}},
                            {{0.0f, s}, {1.0f, s}},
                            {{red, green, 0.0f}, {red, green, 0.0f}}};
    }
    glPushMatrix();
    glScalef(kBandScale, kBandScale, -kBandScale);
    DrawBandLayer(bandRows, rows, true);
    glPopMatrix();
    glDisable(GL_TEXTURE_2D);
    PassEnded("logo band");
}

// A wall of magenta rows thrown sideways by the spectrum, scrolling through it with the clock.
void InvitationScene::DrawMagentaWall(const FrameInput* input) {
    const double c = sceneClock;
    int rows = 0;
    for (int n = 0; n <= 119; ++n) {
        const int i = 160 + 2 * n;
        const float y = static_cast<float>(0.004 * i - 1.0);
        const int r = static_cast<int>(std::trunc((1.0 - Frac(1.3 * c)) * 350.0 + 11.0 + 2 * n));
        const double sP = Spectrum(input, std::clamp(280 - r, 3, 500));
        const double sQ = Spectrum(input, (i + 1) / 6);
        const double P = 500.0 * sP * sP, Q = 500.0 * sQ * sQ;
        const float magenta = static_cast<float>(0.08 * P);
        bandRows[rows++] = {{{static_cast<float>(P), y, static_cast<float>(-Q - 1.0)},
                             {static_cast<float>(-Q), y, 1.0f}},
                            {},
                            {{magenta, 0.0f, magenta}, {0.0f, 0.0f, 0.0f}}};
    }
    glPushMatrix();
    glScalef(kBandScale, kBandScale, -kBandScale);
    DrawBandLayer(bandRows, rows, false);
    glPopMatrix();
}

// A wall of cyan rows, its two sides driven by two parts of the spectrum.
void InvitationScene::DrawCyanWall(const FrameInput* input) {
    int rows = 0;
    for (int i = 160; i <= 398; i += 2) {
        const float y = static_cast<float>(0.004 * i - 1.0);
        const double sR = Spectrum(input, std::clamp(380 - i, 3, 500));
        const double sN = Spectrum(input, (i + 1) / 6);
        const double R = 300.0 * sR * sR, N = -300.0 * sN * sN;
        const float dim = static_cast<float>(0.003 * R), bright = static_cast<float>(0.09 * R);
        bandRows[rows++] = {{{static_cast<float>(N), y, static_cast<float>(-1.0 - N)},
                             {static_cast<float>(R), y, static_cast<float>(1.0 - R)}},
                            {},
                            {{0.0f, dim, dim}, {0.0f, bright, bright}}};
    }
    glPushMatrix();
    glScalef(kBandScale, kBandScale, -kBandScale);
    DrawBandLayer(bandRows, rows, false);
    glPopMatrix();
    PassEnded("colour walls");
}

// Three layers of the blurred glow, a little larger each.
void InvitationScene::DrawGlowLayers(EngineState* engine) {
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
    glBlendFunc(GL_ONE, GL_ONE);
    BindTextureSlot(engine, glowSlot);
    glColor3f(0.93f, 0.93f, 0.88f);
    glPushMatrix();
    glTranslatef(0.0f, 0.21f, 0.0f);
    static const double kGlowLayerHalves[3] = {1.3, 1.36, 1.42};
    if (!DrawConcentricBillboards(kGlowLayerHalves, 3)) {
        for (double half : kGlowLayerHalves) {
            glPushMatrix();
            DrawBillboard(0.0, half, half);
            glPopMatrix();
        }
    }
    glPopMatrix();
    PassEnded("glow layers");
}

// A mosaic of the unblurred glow: every fourth pixel in both directions, one square each.
void InvitationScene::DrawMosaic() {
    constexpr int kPixelBytes = 3, kStride = 4;
    constexpr int kAcross = kStride * kPixelBytes;          // one square to the next in a row
    constexpr int kUp = kStride * kGlowSide * kPixelBytes;  // one row of squares to the next
    glDisable(GL_TEXTURE_2D);
    glPushMatrix();
    glScalef(kBandScale, kBandScale, -kBandScale);
    for (int r = -15; r <= 14; ++r) {
        for (int cc = -16; cc <= 15; ++cc) {
            const uint8_t b = readBackBuffer[kAcross * (r + 15) + kUp * (cc + 16)];
            const double L = b / 255.0 * 0.55;
            const float red = static_cast<float>(0.5 * L), green = static_cast<float>(0.6 * L);
            const float across = static_cast<float>(cc / 16.0);
            bandRows[cc + 16] = {{{0.0f, across, static_cast<float>((r - 1) / 16.0)},
                                  {0.0f, across, static_cast<float>(r / 16.0)}},
                                 {},
                                 {{red, green, 0.0f}, {red, green, 0.0f}}};
        }
        DrawBandLayer(bandRows, 32, false);
    }
    glPopMatrix();
    glEnable(GL_TEXTURE_2D);
    PassEnded("mosaic");
}

// Film scratches, the same at a given clock: the random source is seeded from it. They are the
// last layer of the band that subtracts where the band is drawn as its negative.
void InvitationScene::DrawScratches(EngineState* engine) {
    double grainAlpha = kGrainAlpha, grainSize = kGrainSize;
    SeedRandom(static_cast<uint32_t>(static_cast<int64_t>(sceneClock * 100000.0)));
    GrainOverlay(nullptr, &grainAlpha, &grainSize, engine);
    if (complementBand) SubtractBlending(false);
    PassEnded("scratches");
}

// The whole view becomes its negative: the dark green fog turns light. Where the band was drawn
// as its negative from the start only the billboard's scale is left for the bars.
void InvitationScene::DrawNegative(const LetterboxBand& band) {
    glScissor(band.viewport[0], band.bottom, band.viewport[2], band.top - band.bottom);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE_MINUS_DST_COLOR, GL_ZERO);
    glDisable(GL_TEXTURE_2D);
    glColor3f(1, 1, 1);
    if (complementBand)
        glScalef(5.0f, 5.0f, 0.0f);
    else
        DrawBillboard(0, 5, 5);
    PassEnded("negative");
}

// More scratches over the negative, light ones, going on with the same random sequence.
void InvitationScene::DrawScratchesAgain(EngineState* engine) {
    double grainAlpha = kGrainAlpha, grainSize = kGrainSize;
    GrainOverlay(nullptr, &grainAlpha, &grainSize, engine);
    PassEnded("scratches again");
}

// The letterbox bars, drawn black above and below the band; the negative's billboard left its
// scale of 5 in the matrix, so each bar moves by five times its offset.
void InvitationScene::DrawLetterboxBars() {
    glDisable(GL_SCISSOR_TEST);
    glBlendFunc(GL_ZERO, GL_ZERO);
    const double off = LetterboxOffset(sceneClock);
    for (double side : {1.0, -1.0}) {
        glPushMatrix();
        glTranslatef(0.0f, static_cast<float>(side * off), 0.0f);
        DrawBillboard(0, 5, 3);
        glPopMatrix();
    }
    PassEnded("letterbox bars");
}

double LetterboxOffset(double c) {
    const double h = std::max(c - 0.05, 0.0);
    return (82.0 - 22.0 / (20.0 * h + 1.0)) * 0.01;
}

void StripRows(const int viewport[4], int* bottom, int* top) {
    const int64_t height = viewport[3];
    *bottom = viewport[1] + static_cast<int>(kStripBottomRow * height / kShowPictureHeight);
    *top = viewport[1] +
           static_cast<int>((kStripTopRow * height + kShowPictureHeight - 1) / kShowPictureHeight);
}

void LetterboxRows(double c, double fovDegrees, const int viewport[4], int* bottom, int* top) {
    // The bars lie at distance 3 and leave the band |y| < 5 off - 3 in eye units; two rows of
    // margin keep every row a bar's edge touches inside.
    const double halfBand = std::max(5.0 * LetterboxOffset(c) - 3.0, 0.0);
    const double visibleHalf = 3.0 * std::tan(fovDegrees * 0.5 * 3.14159265358979323846 / 180.0);
    const double centre = viewport[1] + 0.5 * viewport[3];
    const double rows = 0.5 * viewport[3] * halfBand / visibleHalf;
    *bottom = std::max(viewport[1], static_cast<int>(std::floor(centre - rows)) - 2);
    *top = std::min(viewport[1] + viewport[3], static_cast<int>(std::ceil(centre + rows)) + 2);
}
