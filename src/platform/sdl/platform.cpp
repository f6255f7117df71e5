// The platform layer on SDL2: the window, its display mode and messages, the cursor, the timer
// and the process's end. Boxes are in message_box_process.cpp, the GL contexts in gl_contexts.cpp.
#include "platform/platform.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include "platform/sdl/sdl_layer.h"

namespace platform {
namespace {

// The window and what the layer keeps about it. The signal handler and Xlib's error handler
// write the atomic fields.
struct SdlWindow {
    SDL_Window* window = nullptr;
    bool fullscreenModeWanted = false;  // ChangeDisplayMode found the mode; the window takes it
    SDL_DisplayMode fullscreenMode{};   // that mode, as SDL has it
    bool quitPosted = false;            // PostQuitMessage: the next message is Quit
    int quitCode = 0;                   // its exit code
    int cursorCount = 0;  // mirrors the desktop's show-cursor counter: visible while >= 0
    // SIGINT or SIGTERM while the window runs: SDL's own handlers would make it a quit event like
    // the window's closing, and the program would end with code 0 as if asked by the person.
    // Ours keep the signal: the message loop ends the show as on a close, and the process then
    // ends by the signal.
    volatile sig_atomic_t endingSignal = 0;
    bool endingSignalSaid = false;  // PeekWindowMessage has turned it into a close
    // The window taken away by another client (a window manager destroying it): X reports the
    // window's drawable as gone, which Xlib's default handler turns into a message and exit 1.
    volatile sig_atomic_t windowGone = 0;
#if defined(SDL_VIDEO_DRIVER_X11)
    int (*xErrorsBefore)(Display*, XErrorEvent*) = nullptr;  // the handler ours stands before
    unsigned long windowX = 0;  // the X window of `window`, 0 while there is none
    int glxRequests = -1;       // GLX's major request code: its errors about a drawable name it
#endif
};
SdlWindow sdl;

void KeepEndingSignal(int number) {
    if (!sdl.endingSignal) sdl.endingSignal = number;
}

#if defined(SDL_VIDEO_DRIVER_X11)
int NoteXError(Display* display, XErrorEvent* error) {
    const bool aboutTheWindow =
        sdl.windowX != 0 && error->resourceid == sdl.windowX &&
        (error->error_code == BadDrawable || error->error_code == BadWindow ||
         error->request_code == sdl.glxRequests);
    if (aboutTheWindow) {
        sdl.windowGone = 1;
        return 0;
    }
    return sdl.xErrorsBefore ? sdl.xErrorsBefore(display, error) : 0;
}
#endif

}  // namespace

bool EnsureVideo() {
    if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    // As SDL does: only where the signal's action is still the default.
    static bool handled = false;
    if (!handled) {
        handled = true;
        for (int number : {SIGINT, SIGTERM}) {
            struct sigaction before {};
            sigaction(number, nullptr, &before);
            if (before.sa_handler != SIG_DFL || (before.sa_flags & SA_SIGINFO)) continue;
            struct sigaction keep {};
            keep.sa_handler = KeepEndingSignal;
            sigemptyset(&keep.sa_mask);
            sigaction(number, &keep, nullptr);
        }
    }
    return true;
}

SDL_Window* AppWindow() {
    return sdl.window;
}

bool EndingSignalPending() {
    return sdl.endingSignal != 0;
}

[[noreturn]] void EndAsSignalled(int number) {
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigaction(number, &fallback, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, number);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(number);
    _exit(128 + number);  // not reached: the signal's default action ends the process
}

bool ChangeDisplayMode(int width, int height, int bits) {
    if (!EnsureVideo()) return false;
    SDL_DisplayMode want{};
    want.w = width;
    want.h = height;
    want.format = bits >= 24 ? SDL_PIXELFORMAT_RGB888 : SDL_PIXELFORMAT_RGB565;
    SDL_DisplayMode closest{};
    if (!SDL_GetClosestDisplayMode(0, &want, &closest)) return false;
    if (closest.w != width || closest.h != height) return false;
    sdl.fullscreenMode = closest;
    sdl.fullscreenModeWanted = true;
    return true;
}

void RestoreDisplayMode() {
    if (sdl.window) SDL_SetWindowFullscreen(sdl.window, 0);
    sdl.fullscreenModeWanted = false;
}

bool MakeWindowFullscreen() {
    if (!sdl.window || !sdl.fullscreenModeWanted) return false;
    return SDL_SetWindowDisplayMode(sdl.window, &sdl.fullscreenMode) == 0 &&
           SDL_SetWindowFullscreen(sdl.window, SDL_WINDOW_FULLSCREEN) == 0;
}

bool FillDesktop(int* width, int* height) {
    if (!sdl.window) return false;
    const int display = std::max(SDL_GetWindowDisplayIndex(sdl.window), 0);
    SDL_Rect bounds{};
    if (SDL_GetDisplayBounds(display, &bounds) != 0 || bounds.w <= 0 || bounds.h <= 0) return false;
    // Without a window manager SDL's desktop fullscreen leaves the window as it is: it is made a
    // borderless window over the whole display first, which is what the manager would make it.
    SDL_SetWindowBordered(sdl.window, SDL_FALSE);
    SDL_SetWindowPosition(sdl.window, bounds.x, bounds.y);
    SDL_SetWindowSize(sdl.window, bounds.w, bounds.h);
    if (SDL_SetWindowFullscreen(sdl.window, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) return false;
    *width = bounds.w;
    *height = bounds.h;
    return true;
}

void AllowResizing() {
    if (sdl.window) SDL_SetWindowResizable(sdl.window, SDL_TRUE);
}

bool SetPixelFormat(const PixelFormatRequest& request) {
    if (!EnsureVideo()) return false;
    int failures = 0;
    failures += SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, request.depthBits) != 0;
    failures += SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, request.stencilBits) != 0;
    failures += SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, request.doubleBuffer ? 1 : 0) != 0;
    failures += SDL_GL_SetAttribute(SDL_GL_BUFFER_SIZE,
                                    request.colourBits >= 32 ? 24 : request.colourBits) != 0;
    failures += SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8) != 0;
    failures += SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8) != 0;
    failures += SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8) != 0;
    // The engine draws in immediate mode: a compatibility context of any version.
    failures +=
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY) != 0;
    return failures == 0;
}

bool HasVisibleDisplay() {
    if (!EnsureVideo()) return false;
    // SDL falls back to these quietly when no display server answers; nothing they draw is seen.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver) return false;
    for (const char* unseen : {"offscreen", "dummy", "evdev"})
        if (std::strcmp(driver, unseen) == 0) return false;
    return true;
}

bool CreateAppWindow(const char* title, int width, int height, bool fullscreen, bool hidden) {
    if (!EnsureVideo()) return false;
    Uint32 flags = SDL_WINDOW_OPENGL | (hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN);
    if (fullscreen && sdl.fullscreenModeWanted) flags |= SDL_WINDOW_FULLSCREEN;
    if (fullscreen && !sdl.fullscreenModeWanted) flags |= SDL_WINDOW_BORDERLESS;
    sdl.window = SDL_CreateWindow(title, 0, 0, width, height, flags);
    if (!sdl.window) return false;
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(sdl.window, &info) && info.subsystem == SDL_SYSWM_X11) {
        sdl.windowX = info.info.x11.window;
        sdl.windowGone = 0;
        // Installed once: a second call would save our own handler as the one before it.
        static bool noted = false;
        if (!noted) {
            noted = true;
            int event = 0, error = 0;
            if (!XQueryExtension(info.info.x11.display, "GLX", &sdl.glxRequests, &event, &error))
                sdl.glxRequests = -1;
            sdl.xErrorsBefore = XSetErrorHandler(NoteXError);
        }
    }
#endif
    if (fullscreen && sdl.fullscreenModeWanted)
        SDL_SetWindowDisplayMode(sdl.window, &sdl.fullscreenMode);
    SDL_DisableScreenSaver();  // the show is watched, not worked at
    return true;
}

WindowStep FailedWindowStep() {
    return WindowStep::WindowCreation;  // SDL makes the window, its context and format in one call
}

bool HasWindow() {
    return sdl.window != nullptr;
}

void ShowAndFocusWindow() {
    if (!sdl.window) return;
    SDL_ShowWindow(sdl.window);
    SDL_RaiseWindow(sdl.window);
}

void PlaceWindow(int x, int y, int width, int height) {
    if (!sdl.window) return;
    if (SDL_GetWindowFlags(sdl.window) & SDL_WINDOW_FULLSCREEN) return;
    int top = 0, left = 0, bottom = 0, right = 0;
    // The size given is the outer size; the drawable area is what is left inside the frame.
    if (SDL_GetWindowBordersSize(sdl.window, &top, &left, &bottom, &right) != 0)
        top = left = bottom = right = 0;
    SDL_SetWindowPosition(sdl.window, x + left, y + top);
    int clientWidth = width - left - right, clientHeight = height - top - bottom;
    SDL_SetWindowSize(sdl.window, clientWidth > 0 ? clientWidth : 1,
                      clientHeight > 0 ? clientHeight : 1);
    SDL_SetWindowAlwaysOnTop(sdl.window, SDL_TRUE);
}

void ClientSize(int* width, int* height) {
    *width = *height = 0;
    if (sdl.window) SDL_GL_GetDrawableSize(sdl.window, width, height);
}

// No device context or window class of the program's own here: nothing to give back.
bool ReleaseWindowDC() {
    return true;
}
bool UnregisterWindowClass() {
    return true;
}

bool DestroyAppWindow() {
    if (!sdl.window) return false;
    SDL_DestroyWindow(sdl.window);
    sdl.window = nullptr;
#if defined(SDL_VIDEO_DRIVER_X11)
    // A window already gone has its destruction refused by the server, later: that error is
    // still the window's.
    if (!sdl.windowGone) sdl.windowX = 0;
#endif
    SDL_EnableScreenSaver();
    return true;
}

bool PeekWindowMessage(WindowMessage* message) {
    *message = WindowMessage{MessageKind::Other, 0, 0};
    if (sdl.quitPosted) {
        sdl.quitPosted = false;
        message->kind = MessageKind::Quit;
        message->wParam = sdl.quitCode;
        return true;
    }
    // A signal or the window's loss ends the show as the window's closing does, once.
    if ((sdl.endingSignal || sdl.windowGone) && !sdl.endingSignalSaid) {
        sdl.endingSignalSaid = true;
        message->kind = MessageKind::Close;
        return true;
    }
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return false;
    SDL_Event event;
    if (!SDL_PollEvent(&event)) return false;
    switch (event.type) {
        case SDL_QUIT:
            message->kind = MessageKind::Close;
            break;
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
                case SDL_WINDOWEVENT_CLOSE:
                    message->kind = MessageKind::Close;
                    break;
                case SDL_WINDOWEVENT_MINIMIZED:
                    message->kind = MessageKind::Activate;
                    message->wParam = 1;
                    break;
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_MAXIMIZED:
                    message->kind = MessageKind::Activate;
                    break;
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    message->kind = MessageKind::Size;
                    message->wParam = event.window.data1;
                    message->lParam = event.window.data2;
                    break;
                default:
                    break;
            }
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            const int vk = VirtualKeyFromScancode(event.key.keysym.scancode);
            if (vk != 0) {
                message->kind =
                    event.type == SDL_KEYDOWN ? MessageKind::KeyDown : MessageKind::KeyUp;
                message->wParam = vk;
            }
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            const bool down = event.type == SDL_MOUSEBUTTONDOWN;
            if (event.button.button == SDL_BUTTON_LEFT)
                message->kind = down ? MessageKind::LeftButtonDown : MessageKind::LeftButtonUp;
            else if (event.button.button == SDL_BUTTON_RIGHT)
                message->kind = down ? MessageKind::RightButtonDown : MessageKind::RightButtonUp;
            break;
        }
        default:
            break;
    }
    return true;
}

void PostQuitMessage(int exitCode) {
    sdl.quitPosted = true;
    sdl.quitCode = exitCode;
}

void GetCursorScreenPos(double* x, double* y) {
    int ix = 0, iy = 0;
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_GetGlobalMouseState(&ix, &iy);
    *x = ix;
    *y = iy;
}

int ShowCursorCount(bool show) {
    sdl.cursorCount += show ? 1 : -1;
    if (SDL_WasInit(SDL_INIT_VIDEO))
        SDL_ShowCursor(sdl.cursorCount >= 0 ? SDL_ENABLE : SDL_DISABLE);
    return sdl.cursorCount;
}

uint64_t PerformanceCounter() {
    return SDL_GetPerformanceCounter();
}
uint64_t PerformanceFrequency() {
    return SDL_GetPerformanceFrequency();
}

// SDL's scancodes are the USB usage codes of the keys' places.
int VirtualKeyFromScancode(int scancode) {
    return VirtualKeyFromUsage(scancode);
}

void ExitProcess(int code) {
    std::fflush(stdout);
    std::fflush(stderr);
    // Asked to end by a signal, the program ends by it, once the show is torn down.
    if (sdl.endingSignal) EndAsSignalled(sdl.endingSignal);
    std::exit(code);
}

std::string ExecutableDirectory() {
    char* base = SDL_GetBasePath();  // with a trailing separator; works before SDL_Init
    if (!base) return std::string();
    std::string folder = base;
    SDL_free(base);
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
    return folder;
}

}  // namespace platform
