// Program entry: the window rectangle, the setup dialog, the fullscreen question, the window
// and the message loop.
#pragma once

#include "app/command_line.h"

// The process exit code; `screen` says whether the fullscreen question is asked.
int RunIntro(ScreenChoice screen = ScreenChoice::Ask);

// The setup dialog's controls and what OK does with them.
struct SetupChoices {
    bool radio1002;  // 800x600 (not selected on open)
    bool radio1003;  // 640x480 (selected on open)
    bool check1004;  // 320x240 display mode
    bool check1011;  // music (checked on open)
    bool check1012;  // windowed
    bool check1013;  // brightness overlay
};
SetupChoices SetupDialogDefaults();
void ApplySetupChoices(const SetupChoices& choices);  // the effect of OK on the build settings
// Runs the dialog modally (template 101); false when it was cancelled.
bool RunSetupDialog(SetupChoices* choices);
// Centre of a control (1 is OK, 2 is Cancel) in dialog pixels, for driving it like a person.
bool SetupControlCentre(int id, int* x, int* y);
