// Program entry: the window rectangle, the setup dialog, the fullscreen question, the window
// and the message loop.
#pragma once

#include "app/command_line.h"
#include "platform/platform.h"

// The process exit code; `screen` says whether the fullscreen question is asked, `window` the
// window's size when one was asked for.
int RunIntro(ScreenChoice screen = ScreenChoice::Ask, IntroWindowSize window = {});
void EndShowAndExit();  // the show-end action RunIntro installs: music, window, process end
// One pass of the message loop, on the desktop and in the page's frame callback alike: every
// waiting window message, then one frame of the show, swapped to the screen. False, with the
// exit code in *exitCode and no frame drawn, when the window's Quit message came.
bool RunLoopPass(int* exitCode);

// --- the window from the settings
// The window rectangle follows the stored fullscreen setting, before any question is asked.
void SetWindowRectangleFromSettings();
void DisplayModeForSettings(int* width, int* height);  // 800x600, 640x480 or 320x240

// --- the setup dialog's choices (the dialog itself is platform::RunSetupDialog)
using SetupChoices = platform::SetupDialogControls;
SetupChoices SetupDialogDefaults();  // as the dialog opens: 640x480, music on, the settings' rest
void ApplySetupChoices(const SetupChoices& choices);  // the effect of OK on the build settings
