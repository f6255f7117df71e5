// End fade: darkens the finished picture and lowers the music, then ends the process.
#pragma once

extern double fadeStart;  // show time of the first fading frame; negative before
extern double fadeRate;   // speed of the slow ramp per second

struct FadeLevels {
    double fade;   // slow ramp 0..1: darkening and volume
    double quick;  // five times faster ramp 0..1
};
FadeLevels ComputeFade(double t, double start, double rate);  // the ramps at show time t
int FadeVolume(double fade);                                  // music volume 255..0
void RunEndFade();  // one fading frame; runs the show-end action when the picture is black
// What happens when the fade is complete: by default the music closes, the window is torn down
// and the process exits with 0; the capture program stops its frame loop instead.
void SetShowEndAction(void (*action)());
void EndShowAndExit();  // the default action
