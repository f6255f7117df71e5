// The whole intro under the virtual X server, driven like a person: answer the dialog, watch
// the window, press Escape, close it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "app/intro_driver.h"

namespace {
using namespace introtest;

class IntroWindowTest : public IntroDisplayTest {};

TEST_F(IntroWindowTest, NoOpensAnOutOfFullscreenWindowAndEscapeFadesOut) {
    Intro intro;
    intro.Start(assets);
    AnswerFullscreenQuestion("Escape");  // Escape answers No
    const Window window = WaitForShowWindow();
    ASSERT_NE(window, 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(display, window, &attributes));
    EXPECT_EQ(attributes.width, 800);
    EXPECT_EQ(attributes.height, 600);
    int x = -1, y = -1;
    Window child;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    ASSERT_FALSE(intro.WaitExit(0.1)) << "the show ended on its own";
    // Frames reach the screen: the letterbox opens on a light band in the middle.
    EXPECT_TRUE(WaitForShowFrames(window, 15)) << "no swapped frame shows the show";

    // A person presses Escape again if nothing happened after a while.
    auto pressed = Clock::now();
    bool exited = false;
    for (int attempt = 0; attempt < 3 && !exited; ++attempt) {
        pressed = Clock::now();
        HoldKey(window, "Escape");
        exited = intro.WaitExit(8);
    }
    ASSERT_TRUE(exited) << "no exit after Escape";
    const double seconds = std::chrono::duration<double>(Clock::now() - pressed).count();
    EXPECT_EQ(intro.ExitCode(), 0);
    EXPECT_GE(seconds, 2.5) << "the fade was skipped";
    EXPECT_LE(seconds, 5.0);
}

TEST_F(IntroWindowTest, ClosingTheWindowEndsWithCodeZero) {
    Intro intro;
    intro.Start(assets);
    AnswerFullscreenQuestion("Escape");
    const Window window = WaitForShowWindow();
    ASSERT_NE(window, 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // What a window manager sends when the close button is pressed.
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
    ASSERT_TRUE(intro.WaitExit(10)) << "no exit after the close request";
    EXPECT_EQ(intro.ExitCode(), 0);
}

TEST_F(IntroWindowTest, YesWithoutThe800x600ModeAsksTheFallbackQuestion) {
    Intro intro;
    intro.Start(assets);
    AnswerFullscreenQuestion("Return");  // Return answers Yes
    // No: the program closes.
    ASSERT_TRUE(AnswerBox("Tarnel GL ;-)", "Escape", 10))
        << "the virtual screen has no 800x600 mode; the fallback must be asked";
    ASSERT_TRUE(AnswerBox("ERROR", "Return", 10)) << "\"Program Will Now Close.\" was not shown";
    ASSERT_TRUE(intro.WaitExit(10));
    EXPECT_EQ(intro.ExitCode(), 0) << "declining is not a failure";
}

TEST_F(IntroWindowTest, MissingMusicShowsAMessageAndFails) {
    // A copy of the intro outside the build tree, so that no other folder supplies the music.
    char dir[] = "/tmp/lumenfair-nomusic-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string textures = std::string(dir) + "/textures";
    const std::string binary = std::string(dir) + "/lumenfair";
    ASSERT_EQ(symlink((assets + "/textures").c_str(), textures.c_str()), 0);
    ASSERT_EQ(std::system(("cp " + BuiltIntro() + " " + binary).c_str()), 0);
    Intro intro;
    intro.Start(dir, {}, binary);
    AnswerFullscreenQuestion("Escape");
    ASSERT_TRUE(AnswerBox("ERROR", "Return", 15)) << "no message about the music";
    ASSERT_TRUE(intro.WaitExit(10));
    EXPECT_NE(intro.ExitCode(), 0);
    unlink(binary.c_str());
    unlink(textures.c_str());
    rmdir(dir);
}
}  // namespace
