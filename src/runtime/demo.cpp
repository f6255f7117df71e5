/*
 * Brings the show up and draws it frame by frame. Set-up builds the offscreen context, textures
 * and scene before music and clock start, so loading costs no show time. RenderFrame then advances
 * the clock, turns window input into frameInput, derives part and envelopes from the new time, and
 * lets the scene draw from that record. The end fade and brightness overlay come last, since both
 * blend over the finished picture.
 */
#include "runtime/demo.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cstring>

#include "audio/music_player.h"
#include "image/texture_loading.h"
#include "platform/platform.h"
#include "render/billboard.h"
#include "render/engine_state.h"
#include "render/offscreen.h"
#include "render/texture_slots.h"
#include "runtime/build_settings.h"
#include "runtime/current_frame_input.h"
#include "runtime/end_fade.h"
#include "runtime/envelopes.h"
#include "runtime/frame_log.h"
#include "runtime/music.h"
#include "runtime/timeline.h"
#include "runtime/window_input.h"
#include "scene/scene.h"
#include "spectrum/spectrum.h"

BuildSettings settings = kThisBuild;
FrameInput frameInput;
// Null until InitDemoGraphics fills it; the code here tests it first, so without a scene the clock
// and the fade still run.
Scene* sceneTable[1] = {nullptr};

namespace {
void IgnoreProgress(double) {}

// Adds 0.018, about 5 of 255 levels, to the colours already drawn. The pops act on the modelview
// stack, so that matrix mode must be current on entry.
void DrawBrightnessOverlay() {
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    ResetGlState();
    glPushMatrix();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(75.0, 1.0, 0.01, 10.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(0, 1.2, 0, 0, 0, 0, 0, 0, 1);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glColor3f(0.018f, 0.018f, 0.018f);
    glPushMatrix();
    DrawBillboard(0, 3, 3);
    glPopMatrix();
    glPopMatrix();
    glPopAttrib();
}
}  // namespace

// lowResolution is tested last and wins: with use640x480 also set, the level is 3, not 1.
int32_t QualityLevelForSettings() {
    int32_t level = settings.use640x480 ? 1 : 2;
    if (settings.lowResolution) level = 3;
    return level;
}

void PrepareDemo() {
    const char* images[1 + kInvitationImageCount] = {kFilmScratchFile};
    for (int i = 0; i < kInvitationImageCount; ++i) images[1 + i] = kInvitationImages[i];
    DecodeTexturesAhead(images, 1 + kInvitationImageCount);
}

void InitDemo() {
    InitDemoGraphics();
    StartDemo();
}

void InitDemoGraphics() {
    engineState.qualityLevel = qualityLevelCopy = QualityLevelForSettings();
    engineState.textureLoadHook = IgnoreProgress;
    // Without the offscreen target nothing of the show could be drawn; the reason was shown.
    if (!CreateOffscreenContext(&offscreenContext, engineState.targetSide))
        platform::ExitProcess(1);
    engineState.ProbeGraphicsHardware();
    engineState.textureSlotBase = 0;
    LoadFilmScratchTexture(&engineState);
    sceneTable[0] = CreateInvitationScene();
    if (sceneTable[0]) sceneTable[0]->Init(&engineState);
    // Comes after Init, so the images decoded ahead stay available while the scene is set up.
    ForgetTexturesDecodedAhead();
}

void RehearseFirstFrame() {
    if (sceneTable[0]) sceneTable[0]->Rehearse(&offscreenContext, &engineState, &frameInput);
}

void StartDemo() {
    while (platform::ShowCursorCount(false) >= 0) {
    }
    platform::ShowCursorCount(false);
    if (settings.musicEnabled) StartMusic();
    // Restarting the clock after StartMusic keeps the time spent loading the track out of the
    // first frame's step.
    ResetClock();
    showClock.lastClockReading = ReadClock();
    Timeline::Fill();
    if (settings.frameLogEnabled) OpenFrameLog(&engineState, "zuzevoritake4-5200.log", 350.0);
    showClock.demoTime = 0.0;
}

// Presets 1 to 5 pick a time from the table; other values keep the current show time. The music
// must move along, or the clock's pull would drag the show towards the old position. Preset 2
// gives 74.1 s, about sample 3267810.
void ApplyStartPreset(int preset) {
    static const double kPresetTimes[] = {0.0, 32.2, 74.1, 130.0, 209.0, 296.88};
    if (preset >= 1 && preset <= 5) showClock.demoTime = kPresetTimes[preset];
    MusicSetPosition(static_cast<uint32_t>(showClock.demoTime * 44100.0));
}

bool RenderFrame() {
    platform::GetCursorScreenPos(&frameInput.mouseX, &frameInput.mouseY);

    AdvanceShowClock();
    if (settings.frameLogEnabled) {
        // The step can be zero or negative; the floor prevents a division by zero and caps the
        // logged rate at 100000.
        const double floor = static_cast<double>(0.00001f);
        AddFrameLogSample(&engineState,
                          1.0 / (showClock.frameStep > floor ? showClock.frameStep : floor),
                          showClock.demoTime, 0);
    }
    ++showClock.frameCount;

    frameInput.leftButtonDown = windowInput.leftButtonHeld;
    frameInput.leftClicked = windowInput.leftButtonPressed;
    frameInput.rightButtonDown = windowInput.rightButtonHeld;
    frameInput.keyCode = -1;
    frameInput.keyCode = TranslateKeys(windowInput.keyStates);

    bool newPart = false;
    frameInput.part = Timeline::FindPart(showClock.demoTime, &newPart);
    frameInput.partEntry = Timeline::currentEntry;
    // Must precede UpdateEnvelopes, so that the envelopes measure from the start of the new part.
    if (newPart) beatOrigin = showClock.demoTime;
    UpdateEnvelopes(showClock.demoTime, &frameInput);

    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    engineState.qualityLevel = qualityLevelCopy = QualityLevelForSettings();
    engineState.textureSlotBase = 0;
    if (settings.musicEnabled)
        std::memcpy(frameInput.spectrum, MusicSpectrum(), sizeof(frameInput.spectrum));

    if (sceneTable[0]) {
        double step = showClock.frameStep;
        sceneTable[0]->Draw(&step, &offscreenContext, &engineState, &frameInput);
    }
    if (showClock.demoTime > kShowEndSeconds) showClock.ending = true;
    windowInput.leftButtonPressed = false;
    // Runs after the first frame is drawn, so the second frame is the first to start from the
    // preset's time.
    if (settings.startPreset >= 0 && showClock.frameCount == 1)
        ApplyStartPreset(settings.startPreset);
    frameInput.partEnvelope = frameInput.keyCode;
    if (showClock.ending) RunEndFade();
    if (settings.brightnessOverlay) DrawBrightnessOverlay();
    return true;
}
