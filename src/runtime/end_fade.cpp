/*
 * Fades the show out once RenderFrame has set ending. Each call takes two ramps from the time
 * since the first fading frame: the slow one darkens the drawn picture and lowers the music, the
 * quick one reaches the scene as fadeLevel in the next frame. When the slow ramp is nearly full,
 * the installed action runs.
 */
#include "runtime/end_fade.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>

#include "audio/music_player.h"
#include "render/billboard.h"
#include "runtime/build_settings.h"
#include "runtime/current_frame_input.h"
#include "runtime/demo.h"

EndFadeState endFade;

// With start 114 and rate 0.35, t = 116 gives x = 0.7: fade is 0.7, while quick is 3.5 clamped to
// 1.
FadeLevels ComputeFade(double t, double start, double rate) {
    const double x = (t - start) * rate;
    return FadeLevels{std::clamp(x, 0.0, 1.0), std::clamp(5.0 * x, 0.0, 1.0)};
}

int FadeVolume(double fade) {
    return static_cast<int>(255.0 - 255.0 * fade);
}

void RunEndFade() {
    if (endFade.fadeStart < 0) endFade.fadeStart = showClock.demoTime;
    const FadeLevels levels = ComputeFade(showClock.demoTime, endFade.fadeStart, endFade.fadeRate);
    frameInput.fadeLevel = 1.0 - levels.quick;
    if (settings.musicEnabled) MusicSetVolume(FadeVolume(levels.fade));

    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45.0, 1.0, static_cast<double>(0.1f), 100.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glPushMatrix();
    glLoadIdentity();
    gluLookAt(0, 3, 0, 0, 0, 0, 0, 0, 1);
    glScalef(1.0f, 1.0f, 0.7f);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ZERO, GL_ONE_MINUS_SRC_COLOR);  // every pixel times (1 - fade)
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    const float f = static_cast<float>(levels.fade);
    glColor3f(f, f, f);
    DrawBillboard(0, 50, 50);
    glPopMatrix();
    glPopAttrib();

    // An action that returns is called again on every later fading frame.
    if (levels.fade > static_cast<double>(0.999f) && endFade.showEndAction) endFade.showEndAction();
}

void SetShowEndAction(void (*action)()) {
    endFade.showEndAction = action;
}
