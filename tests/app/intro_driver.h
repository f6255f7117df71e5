// Driving the real intro under the virtual X server like a person: start it, find its windows
// by name, answer its boxes with keys, look at the pixels of its window.
#pragma once

#include <gtest/gtest.h>

// Xlib's macros (None, Bool, Status) must come after gtest, which uses those words.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace introtest {
using Clock = std::chrono::steady_clock;

inline std::string Env(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    return v ? v : fallback;
}

// The intro built next to this test (the sanitizer build tests its own intro).
inline std::string BuiltIntro() {
    char self[4096] = {};
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string dir = length > 0 ? std::string(self, length) : std::string("build/x");
    dir.resize(dir.rfind('/'));
    return dir + "/lumenfair";
}

// The source tree's assets/, absolute.
inline std::string SourceAssets() {
    char resolved[4096];
    const std::string relative = Env("LF_SOURCE_DIR", ".") + "/assets";
    return realpath(relative.c_str(), resolved) ? resolved : relative;
}

struct Intro {
    pid_t pid = -1;
    int status = -1;
    bool exited = false;

    // Starts `binary` (the built intro by default) inside `workingDir` with `arguments`.
    void Start(const std::string& workingDir, const std::vector<std::string>& arguments = {},
               const std::string& binary = BuiltIntro()) {
        pid = fork();
        if (pid == 0) {
            if (chdir(workingDir.c_str()) != 0) _exit(126);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            std::vector<char*> argv{const_cast<char*>(binary.c_str())};
            for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(binary.c_str(), argv.data());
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

constexpr const char* kQuestionTitle = "Lumenfair 2005 - Tarnel / Kestrine 2005";
constexpr const char* kShowTitle = " = Lumenfair 2005  . Tarnel";

class IntroDisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        display = OpenDisplay();
        if (!display) GTEST_SKIP() << "no X display";
        // Windows come and go while the tree is searched; a vanished one is not an error here.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        assets = SourceAssets();
    }
    void TearDown() override {
        if (display) XCloseDisplay(display);
    }

    // The virtual server can refuse a connection for a moment while it tears down the windows
    // of a program just ended; with no DISPLAY at all there is nothing to wait for.
    static Display* OpenDisplay() {
        if (!std::getenv("DISPLAY")) return nullptr;
        const auto end = Clock::now() + std::chrono::seconds(10);
        for (;;) {
            if (Display* d = XOpenDisplay(nullptr)) return d;
            if (Clock::now() >= end) return nullptr;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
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
    Window FindWindow(const char* text) {
        XSync(display, False);
        return FindByName(DefaultRootWindow(display), text);
    }
    Window WaitForWindow(const char* text, double seconds) {
        const auto end = Clock::now() + std::chrono::duration<double>(seconds);
        while (Clock::now() < end) {
            if (Window w = FindWindow(text)) return w;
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
                if (FindWindow(title) != box) return true;
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
        return false;
    }
    void AnswerFullscreenQuestion(const char* key) {
        ASSERT_TRUE(AnswerBox(kQuestionTitle, key, 10))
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
    Window WaitForShowWindow() { return WaitForWindow(kShowTitle, 30); }  // slow when loaded
    // Share of non-black pixels in the 800 x 20 band across the middle of the show window; the
    // letterbox has opened on a light band there once the show runs with its media.
    double LitShareOfMiddleBand(Window window) {
        XImage* image = XGetImage(display, window, 0, 290, 800, 20, AllPlanes, ZPixmap);
        if (!image) return 0;
        long lit = 0;
        for (int row = 0; row < 20; ++row)
            for (int column = 0; column < 800; ++column) lit += XGetPixel(image, column, row) != 0;
        XDestroyImage(image);
        return lit / (800.0 * 20.0);
    }
    // Waits until frames of the show reach the window, or the time runs out.
    bool WaitForShowFrames(Window window, double seconds) {
        const auto end = Clock::now() + std::chrono::duration<double>(seconds);
        while (Clock::now() < end) {
            if (LitShareOfMiddleBand(window) > 0.5) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    Display* display = nullptr;
    std::string assets;
};

}  // namespace introtest
