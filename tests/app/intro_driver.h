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
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/built_program.h"

namespace introtest {
using Clock = std::chrono::steady_clock;

inline std::string Env(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    return v ? v : fallback;
}

// The intro built next to this test (the sanitizer build tests its own intro).
inline std::string BuiltIntro() {
    return testsupport::BuiltProgram("lumenfair");
}

// The source tree's assets/, absolute.
inline std::string SourceAssets() {
    char resolved[4096];
    const std::string relative = Env("LF_SOURCE_DIR", ".") + "/assets";
    return realpath(relative.c_str(), resolved) ? resolved : relative;
}

// Environment changes for one start: a name and its value, or null to remove it.
using Environment = std::vector<std::pair<const char*, const char*>>;

struct Intro {
    pid_t pid = -1;
    int status = -1;
    bool exited = false;
    bool keepErrors = false;  // set before Start: stderr goes to a file that Errors() reads
    std::string errorsPath;

    // Starts `binary` (the built intro by default) inside `workingDir` with `arguments`; a
    // running start is ended first.
    void Start(const std::string& workingDir, const std::vector<std::string>& arguments = {},
               const std::string& binary = BuiltIntro(), const Environment& environment = {}) {
        Stop();
        char errors[] = "/tmp/lumenfair-intro-stderr-XXXXXX";
        const int fd = keepErrors ? mkstemp(errors) : -1;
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
            std::vector<char*> argv{const_cast<char*>(binary.c_str())};
            for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(binary.c_str(), argv.data());
            _exit(127);
        }
        if (fd >= 0) close(fd);
    }
    // Waits up to `seconds` (0: only looks); true when the process ended.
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
    // What the intro wrote on stderr so far (with keepErrors).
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

// --- the intro's processes, from /proc
// The state letter and parent of a process; false when it is gone.
inline bool ReadProcess(pid_t pid, char* state, pid_t* parent) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line)) return false;
    const size_t name = line.rfind(')');  // the name may hold spaces and parentheses
    if (name == std::string::npos) return false;
    long ppid = 0;
    if (std::sscanf(line.c_str() + name + 1, " %c %ld", state, &ppid) != 2) return false;
    *parent = static_cast<pid_t>(ppid);
    return true;
}
// Ended, or ended and not yet reaped (an orphan's zombie waits for a reaper that may not come).
inline bool Gone(pid_t pid) {
    char state = 0;
    pid_t parent = 0;
    return !ReadProcess(pid, &state, &parent) || state == 'Z';
}
inline std::vector<pid_t> ChildrenOf(pid_t pid) {
    std::vector<pid_t> children;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        char state = 0;
        pid_t parent = 0;
        const pid_t child = static_cast<pid_t>(std::stol(name));
        if (ReadProcess(child, &state, &parent) && parent == pid && state != 'Z')
            children.push_back(child);
    }
    return children;
}
// Every process below `pid`: its boxes and what they started.
inline std::vector<pid_t> DescendantsOf(pid_t pid) {
    std::vector<pid_t> all = ChildrenOf(pid);
    for (size_t i = 0; i < all.size(); ++i) {
        for (pid_t grandchild : ChildrenOf(all[i])) all.push_back(grandchild);
    }
    return all;
}
// The process's main thread is waiting for a child to end (a box to be answered).
inline bool WaitsForAChild(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/wchan");
    std::string where;
    std::getline(in, where);
    return where == "do_wait";
}

constexpr const char* kQuestionTitle = "Lumenfair 2005 - Tarnel / Kestrine 2005";
constexpr const char* kShowTitle = " = Lumenfair 2005  . Tarnel";

class IntroDisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!Connect()) GTEST_SKIP() << "no X display";
    }
    // Opens the display and finds the assets; false without a display.
    bool Connect() {
        assets = SourceAssets();
        display = OpenDisplay();
        if (!display) return false;
        // Windows come and go while the tree is searched; a vanished one is not an error here.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        return true;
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
    template <typename Condition>
    static bool WaitFor(double seconds, Condition condition) {
        const auto end = Clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            if (condition()) return true;
            if (Clock::now() >= end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    // Waits for a mapped window whose name contains `text`.
    Window WaitForWindow(const char* text, double seconds) {
        Window found = 0;
        WaitFor(seconds, [&] {
            const Window w = FindWindow(text);
            XWindowAttributes attributes;
            if (w && XGetWindowAttributes(display, w, &attributes) &&
                attributes.map_state == IsViewable)
                found = w;
            return found != 0;
        });
        return found;
    }
    // Answers the message box with this title by a key; presses again, as a person would, if
    // the box is still there after a while (a key can be lost on a loaded virtual server).
    bool AnswerBox(const char* title, const char* key, double appearSeconds) {
        const Window box = WaitForWindow(title, appearSeconds);
        if (!box) return false;
        for (int attempt = 0; attempt < 5; ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            const std::string command = "xdotool windowfocus --sync " + std::to_string(box) +
                                        " key --clearmodifiers " + key + " >/dev/null 2>&1";
            (void)std::system(command.c_str());
            if (WaitFor(3, [&] { return FindWindow(title) != box; })) return true;
        }
        return false;
    }
    void AnswerFullscreenQuestion(const char* key, double appearSeconds = 10) {
        ASSERT_TRUE(AnswerBox(kQuestionTitle, key, appearSeconds))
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
    // 30 s by default: slow when loaded.
    Window WaitForShowWindow(double seconds = 30) { return WaitForWindow(kShowTitle, seconds); }
    // Share of non-black pixels in the 800 x 20 band across the middle of the show window; the
    // letterbox has opened on a light band there once the show runs with its media.
    double LitShareOfMiddleBand(Window window) { return LitShare(window, 0, 290, 800, 20); }
    // Share of non-black pixels in a rectangle of the window; -1 when it cannot be read.
    double LitShare(Window window, int x, int y, int width, int height) {
        XImage* image = XGetImage(display, window, x, y, width, height, AllPlanes, ZPixmap);
        if (!image) return -1;
        long lit = 0;
        for (int row = 0; row < height; ++row)
            for (int column = 0; column < width; ++column)
                lit += (XGetPixel(image, column, row) & 0xffffff) != 0;
        XDestroyImage(image);
        return lit / (static_cast<double>(width) * height);
    }
    // Waits until frames of the show reach the window, or the time runs out.
    bool WaitForShowFrames(Window window, double seconds) {
        return WaitFor(seconds, [&] { return LitShareOfMiddleBand(window) > 0.5; });
    }

    Display* display = nullptr;
    std::string assets;
};

}  // namespace introtest
