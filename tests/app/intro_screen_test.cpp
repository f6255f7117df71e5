// The intro on a screen of today's size: a virtual 1920 x 1080 server of the test's own, which
// has no 800 x 600 mode. Fullscreen covers it at its own resolution with the 4:3 picture in the
// middle; a window can be resized and the picture follows it.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "app/intro_driver.h"

namespace {
using introtest::Clock;
using introtest::Intro;

constexpr int kScreenWidth = 1920, kScreenHeight = 1080;
constexpr double kGenerousSeconds = 90;

class IntroScreenTest : public introtest::IntroDisplayTest {
protected:
    void SetUp() override {
        const char* previous = std::getenv("DISPLAY");
        if (previous) previousDisplay = previous;
        hadDisplay = previous != nullptr;
        if (!StartServer()) GTEST_SKIP() << "no Xvfb to make a 1920 x 1080 screen with";
        ASSERT_TRUE(Connect()) << "no connection to the test's own X server";
    }
    void TearDown() override {
        IntroDisplayTest::TearDown();
        display = nullptr;
        if (server > 0) {
            kill(server, SIGTERM);
            waitpid(server, nullptr, 0);
        }
        if (hadDisplay)
            setenv("DISPLAY", previousDisplay.c_str(), 1);
        else
            unsetenv("DISPLAY");
    }

    // Xvfb picks a free display number itself and writes it to the pipe once it listens.
    bool StartServer() {
        int fds[2];
        if (pipe(fds) != 0) return false;
        server = fork();
        if (server == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            const std::string screen =
                std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "x24";
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(),
                   "-nolisten", "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        pollfd wait{fds[0], POLLIN, 0};
        char c = 0;
        while (poll(&wait, 1, 30000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (number.empty()) return false;
        setenv("DISPLAY", (":" + number).c_str(), 1);
        return true;
    }

    // The show's window on this screen once frames reach its middle.
    Window ShowWindowPlaying() {
        const Window window = WaitForShowWindow(kGenerousSeconds);
        if (!window) return 0;
        const bool playing = WaitFor(kGenerousSeconds, [&] {
            XWindowAttributes a;
            return XGetWindowAttributes(display, window, &a) &&
                   LitShare(window, a.width / 2 - 100, a.height / 2 - 10, 200, 20) > 0.5;
        });
        return playing ? window : 0;
    }

    // Escape fades the show out and the intro ends with 0, a fade's length after the press.
    void EscapeEndsAfterTheFade(Intro* intro, Window window) {
        const auto pressed = Clock::now();
        bool exited = false;
        for (int attempt = 0; attempt < 2 && !exited; ++attempt) {
            HoldKey(window, "Escape");
            exited = intro->WaitExit(30);
        }
        ASSERT_TRUE(exited) << "no exit after Escape";
        EXPECT_EQ(intro->ExitCode(), 0);
        EXPECT_GE(std::chrono::duration<double>(Clock::now() - pressed).count(), 2.5)
            << "the fade was skipped";
    }

    pid_t server = -1;
    std::string previousDisplay;
    bool hadDisplay = false;
};

// --fullscreen, and Yes to the question: one window over the whole screen, no mode box, the
// picture 1440 x 1080 in its middle with black pillars of 240 columns on either side.
TEST_F(IntroScreenTest, FullscreenCoversTheScreenWithThePictureInTheMiddle) {
    struct Case {
        const char* how;
        std::vector<std::string> arguments;
        bool answerYes;
    } cases[] = {
        {"--fullscreen", {"--fullscreen"}, false},
        {"Yes to the question", {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        Intro intro;
        intro.Start(assets, c.arguments);
        if (c.answerYes) AnswerFullscreenQuestion("Return", kGenerousSeconds);  // Return: Yes
        const Window window = ShowWindowPlaying();
        ASSERT_NE(window, 0u) << "no show window with frames";
        XWindowAttributes attributes;
        ASSERT_TRUE(XGetWindowAttributes(display, window, &attributes));
        EXPECT_EQ(attributes.width, kScreenWidth);
        EXPECT_EQ(attributes.height, kScreenHeight);
        int x = -1, y = -1;
        Window child;
        XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
        EXPECT_EQ(x, 0);
        EXPECT_EQ(y, 0);
        EXPECT_EQ(FindWindow("Tarnel GL ;-)"), 0u) << "the display mode box came";
        // The band across the middle is light over the whole picture and black beside it.
        EXPECT_GT(LitShare(window, 240, kScreenHeight / 2 - 10, 1440, 20), 0.5);
        EXPECT_EQ(LitShare(window, 0, 0, 240, kScreenHeight), 0.0) << "the left pillar";
        EXPECT_EQ(LitShare(window, 1680, 0, 240, kScreenHeight), 0.0) << "the right pillar";
        EscapeEndsAfterTheFade(&intro, window);
        if (HasFatalFailure()) return;
    }
}

// A --windowed window made wider redraws at its new size: the 800 x 600 picture in its middle
// with black on either side; --size opens the window at the size given.
TEST_F(IntroScreenTest, WindowsOfAnySizeShowThePictureNatively) {
    struct Case {
        const char* how;
        std::vector<std::string> arguments;
        int resizeWidth, resizeHeight;  // 0: not resized
        int width, height;              // the window then
        int pictureX, pictureWidth;     // the picture's columns in it
    } cases[] = {
        {"--windowed, resized", {"--windowed"}, 1200, 600, 1200, 600, 200, 800},
        {"--size", {"--size", "1000x900"}, 0, 0, 1000, 900, 0, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        Intro intro;
        intro.Start(assets, c.arguments);
        Window window = ShowWindowPlaying();
        ASSERT_NE(window, 0u) << "no show window with frames";
        if (c.resizeWidth) {
            const std::string command = "xdotool windowsize --sync " + std::to_string(window) +
                                        " " + std::to_string(c.resizeWidth) + " " +
                                        std::to_string(c.resizeHeight) + " >/dev/null 2>&1";
            ASSERT_EQ(std::system(command.c_str()), 0) << "xdotool could not resize the window";
        }
        XWindowAttributes attributes;
        ASSERT_TRUE(XGetWindowAttributes(display, window, &attributes));
        EXPECT_EQ(attributes.width, c.width);
        EXPECT_EQ(attributes.height, c.height);
        const int middle = c.height / 2 - 10;
        // Once a frame at the new size has been drawn: black beside the picture, light across it.
        EXPECT_TRUE(WaitFor(kGenerousSeconds, [&] {
            const bool sidesBlack =
                c.pictureX == 0 ||
                (LitShare(window, 0, 0, c.pictureX, c.height) == 0.0 &&
                 LitShare(window, c.pictureX + c.pictureWidth, 0,
                          c.width - c.pictureX - c.pictureWidth, c.height) == 0.0);
            return sidesBlack && LitShare(window, c.pictureX, middle, c.pictureWidth, 20) > 0.5;
        })) << "the picture did not follow the window";
        EscapeEndsAfterTheFade(&intro, window);
        if (HasFatalFailure()) return;
    }
}

}  // namespace
