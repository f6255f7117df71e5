// The setup dialog: what OK does to the build settings, and the dialog itself driven with the
// mouse and keyboard under the virtual X server.
#include <SDL.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "app/entry.h"
#include "runtime/build_settings.h"

namespace {
bool RunQuiet(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Waits for the dialog window and returns its id, or an empty string.
std::string WaitForDialog() {
    for (int i = 0; i < 100; ++i) {
        FILE* p = popen("xdotool search --name 'Lumenfair Setup' 2>/dev/null | head -1", "r");
        char line[64] = {};
        const bool got = p && std::fgets(line, sizeof line, p);
        if (p) pclose(p);
        if (got && line[0] >= '0' && line[0] <= '9') {
            // Found as soon as it exists; give it time to be mapped and painted first.
            std::this_thread::sleep_for(std::chrono::milliseconds(600));
            return std::string(line, std::strlen(line) - 1);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return "";
}

void ClickControl(const std::string& window, int id) {
    int x = 0, y = 0;
    ASSERT_TRUE(platform::SetupControlCentre(id, &x, &y));
    ASSERT_TRUE(RunQuiet("xdotool mousemove --window " + window + " " + std::to_string(x) + " " +
                         std::to_string(y)));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(RunQuiet("xdotool click 1"));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
}
}  // namespace

TEST(SetupDialog, OkAppliesTheControlsToTheSettings) {
    struct Case {
        const char* what;
        SetupChoices choices;
        bool use640x480, lowResolution, music, fullscreen, overlay;
    } cases[] = {
        {"as opened", SetupDialogDefaults(), true, false, true, true, false},
        {"800x600 picked",
         {true, false, false, true, false, false},
         false,
         false,
         true,
         true,
         false},
        {"1003 is tested first",
         {true, true, false, true, false, false},
         true,
         false,
         true,
         true,
         false},
        {"everything ticked",
         {true, false, true, true, true, true},
         false,
         true,
         true,
         false,
         true},
        {"music off", {false, true, false, false, false, false}, true, false, false, true, false},
    };
    for (const Case& c : cases) {
        settings = kThisBuild;
        ApplySetupChoices(c.choices);
        EXPECT_EQ(settings.use640x480, c.use640x480) << c.what;
        EXPECT_EQ(settings.lowResolution, c.lowResolution) << c.what;
        EXPECT_EQ(settings.musicEnabled, c.music) << c.what;
        EXPECT_EQ(settings.fullscreenDefault, c.fullscreen) << c.what;
        EXPECT_EQ(settings.brightnessOverlay, c.overlay) << c.what;
    }
    settings = kThisBuild;
    settings.lowResolution = true;
    ApplySetupChoices(SetupChoices{false, true, false, true, false, false});
    EXPECT_TRUE(settings.lowResolution) << "the dialog never switches 320x240 off";
    settings = kThisBuild;
}

// One person's go at the dialog: music off, 800x600, OK. The modal loop always ends, so a
// lost click reports instead of hanging.
struct DialogResult {
    bool accepted;
    SetupChoices choices;
};
DialogResult DriveDialogOnce() {
    SetupChoices choices = SetupDialogDefaults();
    std::atomic<bool> closed{false};
    std::thread person([&] {
        const std::string window = WaitForDialog();
        if (!window.empty()) {
            // A first click on an empty spot, as a person's first click lands: the dialog may
            // not take the pointer until it has seen it once.
            RunQuiet("xdotool mousemove --window " + window + " 280 192 sleep 0.2 click 1");
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            ClickControl(window, 1011);  // music off
            ClickControl(window, 1002);  // 800x600
            ClickControl(window, 1);     // OK
        }
        for (int i = 0; i < 50 && !closed; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!closed) {
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
        }
    });
    const bool accepted = platform::RunSetupDialog(&choices);
    closed = true;
    person.join();
    return {accepted, choices};
}

TEST(SetupDialog, MouseAndKeysDriveTheDialog) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    // A click can be lost on a loaded virtual server before the dialog is ready for it; a
    // person would click again. A fault in the dialog fails every attempt.
    DialogResult result{};
    for (int attempt = 0; attempt < 3; ++attempt) {
        result = DriveDialogOnce();
        if (result.accepted && !result.choices.check1011 && result.choices.radio1002) break;
    }
    EXPECT_TRUE(result.accepted);
    EXPECT_FALSE(result.choices.check1011);
    EXPECT_TRUE(result.choices.radio1002);
    EXPECT_FALSE(result.choices.radio1003) << "the radio pair holds one choice";
}

// Runs the intro with the dialog turned on; only when started by the test below, in a fresh
// process (a forked copy would share the parent's X connection).
TEST(SetupDialog, IntroWithDialogTurnedOn) {
    if (!std::getenv("LF_SETUP_DIALOG_CHILD")) GTEST_SKIP() << "started only by the Cancel test";
    settings.showSetupDialog = true;
    RunIntro();
    _exit(99);  // Cancel must have ended the process before the fullscreen question
}

TEST(SetupDialog, CancelEndsTheIntroWithCodeZero) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    const pid_t child = fork();
    if (child == 0) {
        setenv("LF_SETUP_DIALOG_CHILD", "1", 1);
        execl("/proc/self/exe", "test_app", "--gtest_filter=SetupDialog.IntroWithDialogTurnedOn",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    const std::string window = WaitForDialog();
    EXPECT_FALSE(window.empty());
    int status = 0;
    bool ended = false;
    if (!window.empty()) {
        RunQuiet("xdotool mousemove --window " + window + " 280 192 sleep 0.2 click 1");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // A person clicks Cancel again if the first click went nowhere.
        for (int attempt = 0; attempt < 3 && !ended; ++attempt) {
            ClickControl(window, 2);
            for (int i = 0; i < 40 && !ended; ++i) {
                ended = waitpid(child, &status, WNOHANG) == child;
                if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        }
    }
    if (!ended) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    ASSERT_TRUE(ended) << "still running after Cancel";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
