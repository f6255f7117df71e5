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
#include <string>
#include <thread>

namespace {
using Clock = std::chrono::steady_clock;

std::string Env(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    return v ? v : fallback;
}

struct Intro {
    pid_t pid = -1;
    int status = -1;
    bool exited = false;

    void Start(const std::string& workingDir) {
        // The intro built next to this test (the sanitizer build tests its own intro).
        char self[4096] = {};
        const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
        std::string dir = length > 0 ? std::string(self, length) : std::string("build/x");
        dir.resize(dir.rfind('/'));
        const std::string binary = dir + "/lumenfair";
        pid = fork();
        if (pid == 0) {
            if (chdir(workingDir.c_str()) != 0) _exit(126);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    // Waits up to `seconds`; true when the process ended.
    bool WaitExit(double seconds) {
        const auto end = Clock::now() + std::chrono::duration<double>(seconds);
        while (Clock::now() < end) {
            if (waitpid(pid, &status, WNOHANG) == pid) return exited = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    int ExitCode() const { return exited && WIFEXITED(status) ? WEXITSTATUS(status) : -1; }
    ~Intro() {
        if (pid > 0 && !exited) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
    }
};

class IntroWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        display = XOpenDisplay(nullptr);
        if (!display) GTEST_SKIP() << "no X display";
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
    Window WaitForWindow(const char* text, double seconds) {
        const auto end = Clock::now() + std::chrono::duration<double>(seconds);
        while (Clock::now() < end) {
            XSync(display, False);
            if (Window w = FindByName(DefaultRootWindow(display), text)) return w;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return 0;
    }
    // Answers the message box with this title by a key; presses again, as a person would, if
    // the box is still there after a while (a key can be lost on a loaded virtual server).
    bool AnswerBox(const char* title, const char* key, double appearSeconds) {
        const Window box = WaitForWindow(title, appearSeconds);
        if (!box) return false;
        for (int attempt = 0; attempt < 3; ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            const std::string command = "xdotool windowfocus --sync " + std::to_string(box) +
                                        " key --clearmodifiers " + key + " >/dev/null 2>&1";
            (void)std::system(command.c_str());
            for (int i = 0; i < 40; ++i) {
                XSync(display, False);
                if (FindByName(DefaultRootWindow(display), title) != box) return true;
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
        return false;
    }
    void AnswerFullscreenQuestion(const char* key) {
        ASSERT_TRUE(AnswerBox("Lumenfair 2005 - Tarnel / Kestrine 2005", key, 10))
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
    Window WaitForShowWindow() { return WaitForWindow(" = Lumenfair 2005  . Tarnel", 10); }

    Display* display = nullptr;
    std::string assets;
};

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
    // Frames reach the screen: by now the letterbox has opened on a light band in the middle.
    XImage* image = XGetImage(display, window, 0, 290, 800, 20, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    long lit = 0;
    for (int row = 0; row < 20; ++row)
        for (int column = 0; column < 800; ++column) lit += XGetPixel(image, column, row) != 0;
    XDestroyImage(image);
    EXPECT_GT(lit, 800 * 20 / 2) << "no swapped frame shows the show";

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
}  // namespace
