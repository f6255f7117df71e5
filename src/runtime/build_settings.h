// Build settings: fixed when the program is built; only the setup dialog and the fullscreen
// question change them at run time.
#pragma once

struct BuildSettings {
    bool fullscreenDefault;  // start value of the fullscreen choice; decides the window rectangle
    bool musicEnabled;       // music playback, clock slaving and spectrum
    bool use640x480;         // 640x480 instead of 800x600 (quality level 1)
    bool lowResolution;      // 320x240 display mode (quality level 3)
    bool showSetupDialog;    // the setup dialog before the fullscreen question
    bool frameLogEnabled;    // frame rates recorded and written at teardown
    bool brightnessOverlay;  // a faint grey added to every frame
    int startPreset;         // start position preset on the first frame; negative for none
};

// The values of this build.
constexpr BuildSettings kThisBuild = {true, true, false, false, false, false, false, -4};

extern BuildSettings settings;  // the values in force
