// The whole intro under the virtual X server, driven like a person: answer the dialog, watch
// the window, press Escape, close it.
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "app/intro_driver.h"

namespace {
using introtest::Clock;
using introtest::Environment;
using introtest::Intro;
using introtest::kQuestionTitle;

// What the intro says on stderr when it cannot reach the display at all.
constexpr const char* kNeedsDisplay = "the intro needs a display";

class IntroWindowTest : public introtest::IntroDisplayTest {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
        ASSERT_TRUE(Connect()) << "no connection to the X display";
    }

    // Starts the intro and waits for its first question. A start whose connection to the
    // display failed (the intro says so and exits, or could not open the question's box and
    // printed it instead) is started again; any other outcome is left for the test to judge.
    void Launch(Intro* intro, const std::string& workingDir) {
        intro->keepErrors = true;
        for (int attempt = 0; attempt < 4; ++attempt) {
            intro->Start(workingDir);
            bool lostDisplay = false;
            WaitFor(kGenerousSeconds, [&] {
                if (FindWindow(kQuestionTitle)) return true;
                const std::string errors = intro->Errors();
                lostDisplay = (intro->WaitExit(0) && intro->ExitCode() == 1 &&
                               errors.find(kNeedsDisplay) != std::string::npos) ||
                              errors.find(kQuestionTitle) != std::string::npos;
                return lostDisplay || intro->WaitExit(0);
            });
            if (!lostDisplay) return;
            std::printf("the intro's connection to the display failed; starting it again\n");
        }
    }
    // Starts the intro, answers No and waits for the show's frames in its 800 x 600 window;
    // the window, or 0 after a failure.
    Window PlayInAWindow(Intro* intro) {
        Launch(intro, assets);
        AnswerFullscreenQuestion("Escape", kGenerousSeconds);  // Escape answers No
        if (HasFatalFailure()) return 0;
        const Window window = WaitForShowWindow(kGenerousSeconds);
        if (!window) {
            ADD_FAILURE() << "no show window";
            return 0;
        }
        if (!WaitForShowFrames(window, kGenerousSeconds)) {
            ADD_FAILURE() << "no swapped frame shows the show";
            return 0;
        }
        return window;
    }

    // Limits for things that take a second on an idle machine and can take many on a loaded
    // one (shader compiles on a cold cache, other GL tests beside these).
    static constexpr double kGenerousSeconds = 90;
};

TEST_F(IntroWindowTest, NoOpensAnOutOfFullscreenWindowAndEscapeFadesOut) {
    Intro intro;
    Launch(&intro, assets);
    AnswerFullscreenQuestion("Escape", kGenerousSeconds);  // Escape answers No
    const Window window = WaitForShowWindow(kGenerousSeconds);
    ASSERT_NE(window, 0u);
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(display, window, &attributes));
    EXPECT_EQ(attributes.width, 800);
    EXPECT_EQ(attributes.height, 600);
    int x = -1, y = -1;
    Window child;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_TRUE(WaitForShowFrames(window, kGenerousSeconds)) << "no swapped frame shows the show";
    ASSERT_FALSE(intro.WaitExit(0)) << "the show ended on its own";

    // Escape starts the fade, which ends the show a little under three seconds of music later;
    // long before the show's own end. A person presses again if nothing happened for a long
    // while (the fade keeps its start, so the time counts from the first press).
    const auto pressed = Clock::now();
    bool exited = false;
    for (int attempt = 0; attempt < 2 && !exited; ++attempt) {
        HoldKey(window, "Escape");
        exited = intro.WaitExit(30);
    }
    ASSERT_TRUE(exited) << "no exit after Escape";
    const double seconds = std::chrono::duration<double>(Clock::now() - pressed).count();
    EXPECT_EQ(intro.ExitCode(), 0);
    EXPECT_GE(seconds, 2.5) << "the fade was skipped";
}

// A person takes a while to answer; the show's window is made meanwhile, unseen, and is the
// window that shows the show once the answer comes.
TEST_F(IntroWindowTest, TheWindowIsMadeWhileTheQuestionWaits) {
    Intro intro;
    Launch(&intro, assets);
    ASSERT_NE(FindWindow(kQuestionTitle), 0u) << "the fullscreen question did not appear";
    Window made = 0;
    WaitFor(kGenerousSeconds, [&] { return (made = FindWindow(introtest::kShowTitle)) != 0; });
    ASSERT_NE(made, 0u) << "no window was made while the question was open";
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(display, made, &attributes));
    EXPECT_NE(attributes.map_state, IsViewable) << "the window showed before the answer";
    EXPECT_NE(FindWindow(kQuestionTitle), 0u) << "the question closed by itself";

    AnswerFullscreenQuestion("Escape", kGenerousSeconds);  // Escape answers No
    const Window window = WaitForShowWindow(kGenerousSeconds);
    EXPECT_EQ(window, made);
    EXPECT_TRUE(WaitForShowFrames(window, kGenerousSeconds)) << "no swapped frame shows the show";
}

// A tap with no hold at all: the press and the release reach the program between two frames.
TEST_F(IntroWindowTest, AQuickEscapeTapStartsTheFade) {
    Intro intro;
    const Window window = PlayInAWindow(&intro);
    ASSERT_NE(window, 0u);
    const std::string command = "xdotool windowfocus --sync " + std::to_string(window) +
                                " keydown Escape keyup Escape >/dev/null 2>&1";
    const auto tapped = Clock::now();
    ASSERT_EQ(std::system(command.c_str()), 0) << "xdotool could not tap the key";
    // Well before the show would end by itself, at 114 s.
    ASSERT_TRUE(intro.WaitExit(60)) << "the tap was lost";
    const double seconds = std::chrono::duration<double>(Clock::now() - tapped).count();
    EXPECT_EQ(intro.ExitCode(), 0);
    EXPECT_GE(seconds, 2.5) << "the fade was skipped";
}

TEST_F(IntroWindowTest, ClosingTheWindowEndsWithCodeZero) {
    Intro intro;
    const Window window = PlayInAWindow(&intro);
    ASSERT_NE(window, 0u);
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
    ASSERT_TRUE(intro.WaitExit(kGenerousSeconds)) << "no exit after the close request";
    EXPECT_EQ(intro.ExitCode(), 0);
}

// Another client (a window manager, xdotool windowclose) destroys the window: the show ends as
// when it is closed, with no X error on the way.
TEST_F(IntroWindowTest, AWindowDestroyedByAnotherClientEndsWithCodeZero) {
    Intro intro;
    intro.keepErrors = true;
    const Window window = PlayInAWindow(&intro);
    ASSERT_NE(window, 0u);
    XDestroyWindow(display, window);
    XFlush(display);
    ASSERT_TRUE(intro.WaitExit(kGenerousSeconds)) << "no exit after the window was destroyed";
    EXPECT_EQ(intro.ExitCode(), 0) << intro.Errors();
    EXPECT_EQ(intro.Errors().find("X Error"), std::string::npos) << intro.Errors();
}

// SIGINT or SIGTERM while the show plays or fades: the program ends by that signal, as it does
// while the question waits, not with code 0 as if the person had closed the window.
TEST_F(IntroWindowTest, SignalsEndTheShowAndItsFadeByThem) {
    const struct Case {
        const char* what;
        int signal;
        bool inTheFade;
    } cases[] = {
        {"SIGTERM in the show", SIGTERM, false},
        {"SIGINT in the show", SIGINT, false},
        {"SIGTERM in the fade", SIGTERM, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Intro intro;
        const Window window = PlayInAWindow(&intro);
        ASSERT_NE(window, 0u);
        if (c.inTheFade) HoldKey(window, "Escape");  // the fade lasts about three seconds
        ASSERT_FALSE(intro.WaitExit(0)) << "the show ended before the signal";
        kill(intro.pid, c.signal);
        ASSERT_TRUE(intro.WaitExit(kGenerousSeconds)) << "still running";
        EXPECT_TRUE(WIFSIGNALED(intro.status) && WTERMSIG(intro.status) == c.signal)
            << "status " << intro.status;
    }
}

// Without a display the show must not play unseen: it says why and fails, before any question.
// A local display number no X server holds now: neither its socket in /tmp/.X11-unix, nor the
// abstract socket of the same name, nor its lock file. Looked for, not assumed: another virtual
// server on this machine may hold any fixed number.
std::string DisplayNobodyHolds() {
    std::string sockets;
    {
        std::ifstream in("/proc/net/unix");
        sockets.assign(std::istreambuf_iterator<char>(in), {});
    }
    for (int n = 1000 + getpid() % 5000, tries = 0; tries < 5000; ++n, ++tries) {
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
        const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
        if (access(socket.c_str(), F_OK) == 0 || access(lock.c_str(), F_OK) == 0) continue;
        if (sockets.find("@" + socket + "\n") != std::string::npos) continue;
        return ":" + std::to_string(n);
    }
    return "";
}

TEST(IntroWithoutDisplay, SaysItNeedsOneAndFails) {
    const std::string nowhere = DisplayNobodyHolds();
    ASSERT_FALSE(nowhere.empty()) << "every display number is taken";
    struct Case {
        const char* what;
        Environment environment;
    } cases[] = {
        {"DISPLAY unset", {{"DISPLAY", nullptr}}},
        {"DISPLAY pointing nowhere", {{"DISPLAY", nowhere.c_str()}}},
        {"offscreen driver forced", {{"SDL_VIDEODRIVER", "offscreen"}}},
        {"dummy driver forced", {{"SDL_VIDEODRIVER", "dummy"}}},
    };
    const std::string assets = introtest::Env("LF_SOURCE_DIR", ".") + "/assets";
    for (Case& c : cases) {
        c.environment.push_back({"WAYLAND_DISPLAY", nullptr});
        Intro intro;
        intro.keepErrors = true;
        intro.Start(assets, {}, introtest::BuiltIntro(), c.environment);
        ASSERT_TRUE(intro.WaitExit(60)) << c.what << ": still running";
        const std::string errors = intro.Errors();
        EXPECT_EQ(intro.ExitCode(), 1) << c.what;
        EXPECT_NE(errors.find(kNeedsDisplay), std::string::npos) << c.what << "\n" << errors;
        EXPECT_NE(errors.find("lumenfair-capture"), std::string::npos) << c.what;
        EXPECT_EQ(errors.find("Fullscreen"), std::string::npos) << c.what << ": it asked";
    }
}
}  // namespace
