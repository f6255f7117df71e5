#include "app/entry.h"

#include <cstdio>

#include "app/window.h"
#include "audio/music_player.h"
#include "platform/platform.h"
#include "runtime/build_settings.h"
#include "runtime/current_frame_input.h"
#include "runtime/demo.h"
#include "runtime/end_fade.h"
#include "runtime/window_input.h"

// The first radio button and check1011 start switched on whatever the settings hold, so accepting
// the dialog untouched selects 640 x 480 and music.
SetupChoices SetupDialogDefaults() {
    SetupChoices choices{};
    choices.radio1003 = true;
    choices.check1004 = settings.lowResolution;
    choices.check1011 = true;
    // Held inverted; ApplySetupChoices negates it again, so an untouched box leaves
    // fullscreenDefault as it was.
    choices.check1012 = !settings.fullscreenDefault;
    choices.check1013 = settings.brightnessOverlay;
    return choices;
}

// With neither radio button set, use640x480 keeps its value; with both set, radio1003 wins.
void ApplySetupChoices(const SetupChoices& choices) {
    if (choices.radio1003) {
        settings.use640x480 = true;
    } else if (choices.radio1002) {
        settings.use640x480 = false;
    }
    if (choices.check1004) settings.lowResolution = true;  // never switched off here
    settings.musicEnabled = choices.check1011;
    settings.fullscreenDefault = !choices.check1012;
    settings.brightnessOverlay = choices.check1013;
}

void SetWindowRectangleFromSettings() {
    frameInput.windowTopLeft = Vector3(30, 30, 0);
    frameInput.windowBottomRight = Vector3(640, 480, 0);
    if (settings.fullscreenDefault) {
        frameInput.windowTopLeft = Vector3(0, 0, 0);
        frameInput.windowBottomRight =
            settings.use640x480 ? Vector3(640, 480, 0) : Vector3(800, 600, 0);
    }
}

// Low resolution outranks the 640 x 480 setting: with both on, the result is 320 x 240.
void DisplayModeForSettings(int* width, int* height) {
    *width = 800, *height = 600;
    if (settings.lowResolution) {
        *width = 320, *height = 240;
    } else if (settings.use640x480) {
        *width = 640, *height = 480;
    }
}

// Music is closed only if it was enabled, and before the window goes.
void EndShowAndExit() {
    if (settings.musicEnabled) MusicClose();
    CloseDemoWindow();
    platform::ExitProcess(0);
}

int RunIntro(ScreenChoice screen, IntroWindowSize window) {
    SetShowEndAction(EndShowAndExit);
    // Without a screen SDL would play the whole show unseen and report success.
    if (!platform::HasVisibleDisplay()) {
        std::fputs(
            "lumenfair: the intro needs a display and none could be opened (is DISPLAY set?); "
            "lumenfair-capture renders the show to a video without one.\n",
            stderr);
        return 1;
    }
    PrepareDemo();  // while the dialog and the question wait for their answers
    SetWindowRectangleFromSettings();
    if (settings.showSetupDialog) {
        SetupChoices choices = SetupDialogDefaults();
        if (!platform::RunSetupDialog(&choices)) platform::ExitProcess(0);
        ApplySetupChoices(choices);
    }

    int width = 0, height = 0;
    DisplayModeForSettings(&width, &height);
    if (window.width > 0 && window.height > 0) {
        width = window.width, height = window.height;
        frameInput.windowTopLeft = Vector3(0, 0, 0);
        frameInput.windowBottomRight = Vector3(width, height, 0);
    }

    // --fullscreen answers Yes and --windowed answers No before the question is asked. Asked for
    // by name, fullscreen keeps the desktop's resolution on every desktop; the question's Yes is
    // the layer's own fullscreen (on Windows the display mode change).
    if (screen == ScreenChoice::Fullscreen) FillDesktopWhenFullscreen();
    bool fullscreenChoice = settings.fullscreenDefault;
    bool prepared = false;
    if (screen == ScreenChoice::Ask) {
        const char* const text = "Would You Like To Run In Fullscreen Mode?";
        const char* const title = "Lumenfair 2005 - Tarnel / Kestrine 2005";
        platform::MessageAnswer answer;
        if (platform::AskInBackground(text, title, platform::MessageIcon::Question)) {
            // The person takes a moment to answer: the window, its context and the scene are
            // made meanwhile, hidden, so the show starts as soon as the answer comes.
            PrepareHiddenWindow(kWindowTitle, width, height);
            prepared = true;
            answer = platform::AwaitAnswer();
        } else {
            answer = platform::ShowMessageBox(text, title, platform::MessageButtons::YesNo,
                                              platform::MessageIcon::Question);
        }
        if (answer == platform::MessageAnswer::No) fullscreenChoice = false;
    } else if (screen == ScreenChoice::Windowed) {
        fullscreenChoice = false;
    }

    const bool opened = prepared
                            ? RevealPreparedWindow(width, height, 32, fullscreenChoice)
                            : OpenDemoWindow(kWindowTitle, width, height, 32, fullscreenChoice);
    if (!opened) return userDeclined ? 0 : 1;  // a failed start must not look like success

    int exitCode = 0;
    while (RunLoopPass(&exitCode)) {
    }
    CloseDemoWindow();
    return exitCode;
}

bool RunLoopPass(int* exitCode) {
    platform::WindowMessage message;
    while (platform::PeekWindowMessage(&message)) {
        if (message.kind == platform::MessageKind::Quit) {
            *exitCode = static_cast<int>(message.wParam);
            return false;
        }
        WindowProcedure(message);
    }
    if ((windowActive && !RenderFrame()) ||
        windowInput.keyStates[platform::Code(platform::VirtualKey::Escape)])
        showClock.ending = true;
    KeysSeenByFrame();
    platform::SwapWindowBuffers();
    return true;
}
