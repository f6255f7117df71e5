// End fade: darkens the finished picture and lowers the music, then ends the process.
#pragma once

struct EndFadeState {
    double fadeStart = -1.0;                       // show time of the first fading frame;
                                                   // negative before
    double fadeRate = static_cast<double>(0.35f);  // speed of the slow ramp per second
    void (*showEndAction)() = nullptr;             // see SetShowEndAction
};
extern EndFadeState endFade;

struct FadeLevels {
    double fade;   // slow ramp 0..1: darkening and volume
    double quick;  // five times faster ramp 0..1
};
FadeLevels ComputeFade(double t, double start, double rate);  // the ramps at show time t
int FadeVolume(double fade);                                  // music volume 255..0
void RunEndFade();  // one fading frame; runs the show-end action when the picture is black
// What happens when the fade is complete, installed at start-up: the intro closes the music,
// tears the window down and exits with 0 (EndShowAndExit in app/entry.h); the capture program
// stops its frame loop. Null (the start value) does nothing and the black frames go on.
void SetShowEndAction(void (*action)());
