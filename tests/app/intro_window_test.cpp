// The whole intro under the virtual X server, driven like a person: answer the dialog, watch
// the window, press Escape, close it.
#include <gtest/gtest.h>

// Xlib's macros (None, Bool, Status) must come after gtest, which uses those words.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;

std::string Env(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    return v ? v : fallback;
}

// Environment changes for one start: a name and its value, or null to remove it.
using Environment = std::vector<std::pair<const char*, const char*>>;

// What the intro says on stderr when it cannot reach the display at all.
constexpr const char* kNeedsDisplay = "the intro needs a display";

struct Intro {
    pid_t pid = -1;
    int status = -1;
    bool exited = false;
    std::string errorsPath;  // the intro's stderr

    void Start(const std::string& workingDir, const Environment& environment = {}) {
        Stop();
        // The intro built next to this test (the sanitizer build tests its own intro).
        char self[4096] = {};
        const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
        std::string dir = length > 0 ? std::string(self, length) : std::string("build/x");
        dir.resize(dir.rfind('/'));
        const std::string binary = dir + "/lumenfair";
        char errors[] = "/tmp/lumenfair-intro-stderr-XXXXXX";
        const int fd = mkstemp(errors);
        if (fd >= 0) errorsPath = errors;
        exited = false;
        pid = fork();
        if (pid == 0) {
            if (fd >= 0) dup2(fd, 2);
            if (chdir(workingDir.c_str()) != 0) _exit(126);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            for (const auto& [name, value] : environment) {
                if (value)
                    setenv(name, value, 1);
                else
                    unsetenv(name);
            }
            execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        if (fd >= 0) close(fd);
    }
    // Waits up to `seconds`; true when the process ended.
    bool WaitExit(double seconds) {
        if (exited) return true;
        const auto end = Clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            if (waitpid(pid, &status, WNOHANG) == pid) return exited = true;
            if (Clock::now() >= end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    int ExitCode() const { return exited && WIFEXITED(status) ? WEXITSTATUS(status) : -1; }
    std::string Errors() const {
        std::ifstream in(errorsPath);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    void Stop() {
        if (pid > 0 && !exited) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            exited = true;
        }
        if (!errorsPath.empty()) unlink(errorsPath.c_str());
        errorsPath.clear();
    }
    ~Intro() { Stop(); }
};

class IntroWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
        // A connection to the virtual server now and then fails outright: try again.
        for (int attempt = 0; attempt < 5 && !display; ++attempt) {
            if (attempt) std::this_thread::sleep_for(std::chrono::milliseconds(500));
            display = XOpenDisplay(nullptr);
        }
        ASSERT_NE(display, nullptr) << "no connection to the X display";
        // Windows come and go while the tree is searched; a vanished one is not an error here.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        // Absolute, since one test links to it from another folder.
        char resolved[4096];
        const std::string relative = Env("LF_SOURCE_DIR", ".") + "/assets";
        assets = realpath(relative.c_str(), resolved) ? resolved : relative;
    }
    void TearDown() override {
        if (display) XCloseDisplay(display);
    }

    // Depth-first search of the window tree for a window whose name contains `text`.
    Window FindByName(Window from, const char* text) {
        XTextProperty property{};
        // SDL writes the title as UTF-8, which XFetchName does not return; the bytes are ASCII
        // here.
        if (XGetWMName(display, from, &property) && property.value) {
            const std::string name(reinterpret_cast<const char*>(property.value), property.nitems);
            XFree(property.value);
            if (name.find(text) != std::string::npos) return from;
        }
        Window root, parent, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, from, &root, &parent, &children, &count)) return 0;
        Window found = 0;
        for (unsigned i = 0; i < count && !found; ++i) found = FindByName(children[i], text);
        if (children) XFree(children);
        return found;
    }
    // Waits for a mapped window whose name contains `text`.
    Window WaitForWindow(const char* text, double seconds) {
        Window found = 0;
        WaitFor(seconds, [&] {
            XSync(display, False);
            const Window w = FindByName(DefaultRootWindow(display), text);
            XWindowAttributes attributes;
            if (w && XGetWindowAttributes(display, w, &attributes) &&
                attributes.map_state == IsViewable)
                found = w;
            return found != 0;
        });
        return found;
    }
    template <typename Condition>
    static bool WaitFor(double seconds, Condition condition) {
        const auto end = Clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            if (condition()) return true;
            if (Clock::now() >= end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    // Starts the intro and waits for its first question. A start whose connection to the
    // display failed (the intro says so and exits, or could not open the question's box and
    // printed it instead) is started again; any other outcome is left for the test to judge.
    void Launch(Intro* intro, const std::string& workingDir) {
        for (int attempt = 0; attempt < 4; ++attempt) {
            intro->Start(workingDir);
            bool lostDisplay = false;
            WaitFor(kGenerousSeconds, [&] {
                XSync(display, False);
                if (FindByName(DefaultRootWindow(display), kQuestionTitle)) return true;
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
    // Answers the message box with this title by a key; presses again, as a person would, if
    // the box is still there after a while (a key can be lost on a loaded virtual server).
    bool AnswerBox(const char* title, const char* key, double appearSeconds) {
        const Window box = WaitForWindow(title, appearSeconds);
        if (!box) return false;
        for (int attempt = 0; attempt < 5; ++attempt) {
            const std::string command = "xdotool windowfocus --sync " + std::to_string(box) +
                                        " key --clearmodifiers " + key + " >/dev/null 2>&1";
            (void)std::system(command.c_str());
            if (WaitFor(3, [&] {
                    XSync(display, False);
                    return FindByName(DefaultRootWindow(display), title) != box;
                }))
                return true;
        }
        return false;
    }
    void AnswerFullscreenQuestion(const char* key) {
        ASSERT_TRUE(AnswerBox(kQuestionTitle, key, kGenerousSeconds))
            << "the fullscreen question did not appear or could not be answered";
    }
    // Holds a key down for a moment: the show reads held keys between frames, so a press and
    // release inside one frame would pass unseen, as it would for a person's very short tap.
    void HoldKey(Window w, const char* key) {
        const std::string command = "xdotool windowfocus --sync " + std::to_string(w) +
                                    " keydown " + key + " sleep 0.4 keyup " + key +
                                    " >/dev/null 2>&1";
        (void)std::system(command.c_str());
    }
    Window WaitForShowWindow() {
        return WaitForWindow(" = Lumenfair 2005  . Tarnel", kGenerousSeconds);
    }
    // Whether swapped frames show the show: once the letterbox has opened, a light band
    // fills the middle of the window.
    bool ShowsFrames(Window window) {
        XImage* image = XGetImage(display, window, 0, 290, 800, 20, AllPlanes, ZPixmap);
        if (!image) return false;
        long lit = 0;
        for (int row = 0; row < 20; ++row)
            for (int column = 0; column < 800; ++column) lit += XGetPixel(image, column, row) != 0;
        XDestroyImage(image);
        return lit > 800 * 20 / 2;
    }

    // Limits for things that take a second on an idle machine and can take many on a loaded
    // one (shader compiles on a cold cache, other GL tests beside these).
    static constexpr double kGenerousSeconds = 90;
    static constexpr const char* kQuestionTitle = "Lumenfair 2005 - Tarnel / Kestrine 2005";

    Display* display = nullptr;
    std::string assets;
};

TEST_F(IntroWindowTest, NoOpensAnOutOfFullscreenWindowAndEscapeFadesOut) {
    Intro intro;
    Launch(&intro, assets);
    AnswerFullscreenQuestion("Escape");  // Escape answers No
    const Window window = WaitForShowWindow();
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
    EXPECT_TRUE(WaitFor(kGenerousSeconds, [&] { return ShowsFrames(window); }))
        << "no swapped frame shows the show";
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

// A tap with no hold at all: the press and the release reach the program between two frames.
TEST_F(IntroWindowTest, AQuickEscapeTapStartsTheFade) {
    Intro intro;
    Launch(&intro, assets);
    AnswerFullscreenQuestion("Escape");
    const Window window = WaitForShowWindow();
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(WaitFor(kGenerousSeconds, [&] { return ShowsFrames(window); }));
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
    Launch(&intro, assets);
    AnswerFullscreenQuestion("Escape");
    const Window window = WaitForShowWindow();
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(WaitFor(kGenerousSeconds, [&] { return ShowsFrames(window); }));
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

TEST_F(IntroWindowTest, YesWithoutThe800x600ModeAsksTheFallbackQuestion) {
    Intro intro;
    Launch(&intro, assets);
    AnswerFullscreenQuestion("Return");  // Return answers Yes
    // No: the program closes.
    ASSERT_TRUE(AnswerBox("Tarnel GL ;-)", "Escape", kGenerousSeconds))
        << "the virtual screen has no 800x600 mode; the fallback must be asked";
    ASSERT_TRUE(AnswerBox("ERROR", "Return", kGenerousSeconds))
        << "\"Program Will Now Close.\" was not shown";
    ASSERT_TRUE(intro.WaitExit(kGenerousSeconds));
    EXPECT_EQ(intro.ExitCode(), 0) << "declining is not a failure";
}

// Without a display the show must not play unseen: it says why and fails, before any question.
TEST(IntroWithoutDisplay, SaysItNeedsOneAndFails) {
    const char* const nowhere = ":97";  // no server listens there
    struct Case {
        const char* what;
        Environment environment;
    } cases[] = {
        {"DISPLAY unset", {{"DISPLAY", nullptr}}},
        {"DISPLAY pointing nowhere", {{"DISPLAY", nowhere}}},
        {"offscreen driver forced", {{"SDL_VIDEODRIVER", "offscreen"}}},
        {"dummy driver forced", {{"SDL_VIDEODRIVER", "dummy"}}},
    };
    const std::string assets = Env("LF_SOURCE_DIR", ".") + "/assets";
    for (Case& c : cases) {
        c.environment.push_back({"WAYLAND_DISPLAY", nullptr});
        Intro intro;
        intro.Start(assets, c.environment);
        ASSERT_TRUE(intro.WaitExit(60)) << c.what << ": still running";
        const std::string errors = intro.Errors();
        EXPECT_EQ(intro.ExitCode(), 1) << c.what;
        EXPECT_NE(errors.find(kNeedsDisplay), std::string::npos) << c.what << "\n" << errors;
        EXPECT_NE(errors.find("lumenfair-capture"), std::string::npos) << c.what;
        EXPECT_EQ(errors.find("Fullscreen"), std::string::npos) << c.what << ": it asked";
    }
}
}  // namespace
