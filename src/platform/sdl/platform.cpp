// The platform layer on SDL2.
#include "platform/platform.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <fcntl.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/sdl/ending_signal.h"

#ifdef LF_DESKTOP_FIXED_FUNCTION
#include "fixed_function/gl_fixed_function.h"
#endif

namespace platform {
namespace {

SDL_Window* appWindow = nullptr;
bool fullscreenModeWanted = false;
SDL_DisplayMode fullscreenMode{};
bool quitPosted = false;
int quitCode = 0;
int cursorCount = 0;  // mirrors the desktop's show-cursor counter: visible while >= 0

// SIGINT or SIGTERM while the window runs: SDL's own handlers would make it a quit event like
// the window's closing, and the program would end with code 0 as if asked by the person. Ours
// keep the signal: the message loop ends the show as on a close, and the process then ends by
// the signal.
volatile sig_atomic_t endingSignal = 0;
bool endingSignalSaid = false;  // PeekWindowMessage has turned it into a close

// The window taken away by another client (a window manager destroying it): X reports the
// window's drawable as gone, which Xlib's default handler turns into a message and exit 1.
volatile sig_atomic_t windowGone = 0;

void KeepEndingSignal(int number) {
    if (!endingSignal) endingSignal = number;
}

#if defined(SDL_VIDEO_DRIVER_X11)
int (*xErrorsBefore)(Display*, XErrorEvent*) = nullptr;
unsigned long appWindowX = 0;  // the X window of appWindow, 0 while there is none

int glxRequests = -1;  // GLX's major request code: its errors about a drawable name it

int NoteXError(Display* display, XErrorEvent* error) {
    const bool aboutTheWindow =
        appWindowX != 0 && error->resourceid == appWindowX &&
        (error->error_code == BadDrawable || error->error_code == BadWindow ||
         error->request_code == glxRequests);
    if (aboutTheWindow) {
        windowGone = 1;
        return 0;
    }
    return xErrorsBefore ? xErrorsBefore(display, error) : 0;
}
#endif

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

}  // namespace

bool EndingSignalPending() {
    return endingSignal != 0;
}

namespace {
// Shows the box in this process; false, with the text on the terminal, where none can be shown.
// `pressed` is the button's id: 0 No, 1 Yes, 2 OK.
bool ShowBoxOnScreen(const char* text, const char* title, MessageButtons buttons, MessageIcon icon,
                     int* pressed) {
    Uint32 flags = SDL_MESSAGEBOX_INFORMATION;
    if (icon == MessageIcon::Exclamation) flags = SDL_MESSAGEBOX_WARNING;
    if (icon == MessageIcon::Stop) flags = SDL_MESSAGEBOX_ERROR;

    SDL_MessageBoxButtonData yesNo[2] = {
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "No"},
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "Yes"},
    };
    SDL_MessageBoxButtonData ok[1] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 2,
         "OK"},
    };
    SDL_MessageBoxData data{};
    data.flags = flags;
    data.window = nullptr;  // no owner window, like the boxes before the window exists
    data.title = title;
    data.message = text;
    if (buttons == MessageButtons::YesNo) {
        data.numbuttons = 2;
        data.buttons = yesNo;
    } else {
        data.numbuttons = 1;
        data.buttons = ok;
    }
    if (SDL_ShowMessageBox(&data, pressed) != 0) {
        // Without a display the question cannot be asked; say it on the terminal instead.
        std::fprintf(stderr, "%s: %s\n", title, text);
        return false;
    }
    return true;
}

// Boxes are shown by a fresh copy of this program. SDL shows an X11 box from a process it forks,
// and a fork copies every lock as it stood: one held at that instant by another thread (the
// decoder's, the driver's, the sound's) leaves the box's process waiting for ever. A program
// started anew inherits no locks; its box stays open while this process goes on, and goes when
// this process ends.
// "<asking pid> <buttons> <icon> <token pipe's inode> <token>"
constexpr const char* kBoxRequest = "LUMENFAIR_BOX_REQUEST";
constexpr const char* kBoxText = "LUMENFAIR_BOX_TEXT";
constexpr const char* kBoxTitle = "LUMENFAIR_BOX_TITLE";
// How the box's process ends: the answer, or that no box could be shown.
constexpr int kBoxOk = 40, kBoxYes = 41, kBoxNo = 42, kBoxNotShown = 43;
// A variable is inherited by whatever a shell starts after it was exported: the box's process is
// told by a one-time token that the asking process writes into a pipe the new process finds at
// this descriptor, the pipe named by its inode, so that another program's descriptor there is
// never read.
constexpr int kBoxTokenFd = 197;
constexpr int kTokenBytes = 16;

// The token the pipe at kBoxTokenFd holds, when it is the pipe of that inode; empty otherwise.
std::string TokenInPipe(unsigned long long inode) {
    struct stat pipeStatus {};
    if (fstat(kBoxTokenFd, &pipeStatus) != 0 || !S_ISFIFO(pipeStatus.st_mode) ||
        static_cast<unsigned long long>(pipeStatus.st_ino) != inode)
        return std::string();
    char token[2 * kTokenBytes + 1] = {};
    const ssize_t got = read(kBoxTokenFd, token, sizeof token - 1);  // the pipe does not block
    close(kBoxTokenFd);
    return got == 2 * kTokenBytes ? std::string(token, 2 * kTokenBytes) : std::string();
}

// In the box's process, before main: shows the requested box and ends with its answer.
void ServeBoxRequest() {
    const char* request = std::getenv(kBoxRequest);
    if (!request) return;
    long asker = 0;
    int buttons = -1, icon = -1;
    unsigned long long inode = 0;
    char token[2 * kTokenBytes + 1] = {};
    const bool parsed =
        std::sscanf(request, "%ld %d %d %llu %32s", &asker, &buttons, &icon, &inode, token) == 5;
    const bool asked =
        parsed && std::strlen(token) == 2 * kTokenBytes && TokenInPipe(inode) == std::string(token);
    const std::string text = asked && std::getenv(kBoxText) ? std::getenv(kBoxText) : "";
    const std::string title = asked && std::getenv(kBoxTitle) ? std::getenv(kBoxTitle) : "";
    // Neither this program nor what it starts takes the variables for a request again.
    for (const char* name : {kBoxRequest, kBoxText, kBoxTitle}) unsetenv(name);
    if (!asked) return;  // left in the environment by someone: this is the program itself
    if (buttons < 0 || buttons > static_cast<int>(MessageButtons::YesNo) || icon < 0 ||
        icon > static_cast<int>(MessageIcon::Stop))
        _exit(kBoxNotShown);
    prctl(PR_SET_NAME, "lumenfair-box");  // not "exe", after the path it was started from
    // Ctrl+C and SIGTERM end a box as they end any program, instead of becoming a quit event
    // nobody reads here.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The box goes with the program that asked, and so does the process SDL forks to show it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != static_cast<pid_t>(asker)) _exit(kBoxNotShown);  // it ended meanwhile
    pthread_atfork(nullptr, nullptr, [] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
    int pressed = -1;
    if (!ShowBoxOnScreen(text.c_str(), title.c_str(), static_cast<MessageButtons>(buttons),
                         static_cast<MessageIcon>(icon), &pressed))
        _exit(kBoxNotShown);
    if (pressed == 1) _exit(kBoxYes);
    // Closed without a button: No for a question, as the Escape key.
    if (pressed == 0 || static_cast<MessageButtons>(buttons) == MessageButtons::YesNo)
        _exit(kBoxNo);
    _exit(kBoxOk);
}
[[maybe_unused]] const bool boxRequestServed = (ServeBoxRequest(), true);

// While a box is up the program waits for its answer and reads no window messages, so SDL's
// way with SIGINT and SIGTERM (a quit event for the message loop) would leave the program
// waiting on. Meanwhile these signals end the program at once, with the box.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM};
struct sigaction actionsBeforeBox[2];
int boxesUp = 0;
volatile sig_atomic_t boxProcess = 0;    // the box's process while one is up, else 0
volatile sig_atomic_t boxShownHere = 0;  // SDL is showing a box from this process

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

void EndWithTheBox(int number) {
    const pid_t box = boxProcess;
    if (box > 0) kill(box, SIGKILL);
    EndAsSignalled(number);
}

// The process SDL forks to show a box here goes with this process, as the box's own process
// does.
void ChildOfThisProcess() {
    if (boxShownHere) prctl(PR_SET_PDEATHSIG, SIGKILL);
}

void BoxGoesUp(pid_t process) {
    boxProcess = process;
    if (boxesUp++ > 0) return;
    static const bool forksWatched = pthread_atfork(nullptr, nullptr, ChildOfThisProcess) == 0;
    (void)forksWatched;
    struct sigaction ending {};
    ending.sa_handler = EndWithTheBox;
    sigemptyset(&ending.sa_mask);
    for (int i = 0; i < 2; ++i) sigaction(kEndingSignals[i], &ending, &actionsBeforeBox[i]);
}

void BoxGoesDown() {
    boxProcess = 0;
    if (boxesUp == 0 || --boxesUp > 0) return;
    for (int i = 0; i < 2; ++i) sigaction(kEndingSignals[i], &actionsBeforeBox[i], nullptr);
}

// Starts the box's process; -1 when it cannot be started (no /proc, no process to spare).
pid_t StartBoxProcess(const char* text, const char* title, MessageButtons buttons,
                      MessageIcon icon) {
    // The token, in a pipe written before the process starts: its read end goes to the new
    // process alone, and a read there never waits.
    unsigned char random[kTokenBytes];
    if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) return -1;
    char token[2 * kTokenBytes + 1];
    for (int i = 0; i < kTokenBytes; ++i) std::snprintf(token + 2 * i, 3, "%02x", random[i]);
    int tokenPipe[2];
    if (pipe2(tokenPipe, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
    struct stat pipeStatus {};
    const bool written = fstat(tokenPipe[0], &pipeStatus) == 0 &&
                         write(tokenPipe[1], token, 2 * kTokenBytes) == 2 * kTokenBytes;
    close(tokenPipe[1]);
    if (!written) {
        close(tokenPipe[0]);
        return -1;
    }
    char request[128];
    std::snprintf(request, sizeof request, "%ld %d %d %llu %s", static_cast<long>(getpid()),
                  static_cast<int>(buttons), static_cast<int>(icon),
                  static_cast<unsigned long long>(pipeStatus.st_ino), token);
    std::vector<std::string> settings = {std::string(kBoxRequest) + "=" + request,
                                         std::string(kBoxText) + "=" + text,
                                         std::string(kBoxTitle) + "=" + title};
    std::vector<char*> environment;
    for (char** variable = environ; *variable; ++variable) {
        if (std::strncmp(*variable, "LUMENFAIR_BOX_", 14) != 0) environment.push_back(*variable);
    }
    for (std::string& setting : settings) environment.push_back(&setting[0]);
    environment.push_back(nullptr);
    char name[] = "lumenfair-box";
    char* arguments[] = {name, nullptr};
    pid_t pid = -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, tokenPipe[0], kBoxTokenFd);
    const int spawned =
        posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, arguments, environment.data());
    posix_spawn_file_actions_destroy(&actions);
    close(tokenPipe[0]);
    if (spawned != 0) return -1;
    BoxGoesUp(pid);
    return pid;
}

// Shows the box in this process, as when no process of its own could be started.
MessageAnswer ShowBoxHere(const char* text, const char* title, MessageButtons buttons,
                          MessageIcon icon) {
    int pressed = -1;
    BoxGoesUp(0);
    boxShownHere = 1;
    const bool shown = ShowBoxOnScreen(text, title, buttons, icon, &pressed);
    boxShownHere = 0;
    BoxGoesDown();
    if (shown) {
        if (pressed == 1) return MessageAnswer::Yes;
        if (pressed == 0) return MessageAnswer::No;
    }
    return buttons == MessageButtons::YesNo ? MessageAnswer::No : MessageAnswer::Ok;
}

// Waits for the box's process and reads the answer from how it ended.
MessageAnswer AwaitBoxProcess(pid_t pid, const char* text, const char* title,
                              MessageButtons buttons, MessageIcon icon) {
    int status = 0;
    pid_t ended;
    do {
        ended = waitpid(pid, &status, 0);
    } while (ended < 0 && errno == EINTR);
    BoxGoesDown();
    // Ctrl+C reaches the box's process too: the person wants the program gone, not asked again.
    if (ended == pid && WIFSIGNALED(status)) {
        for (int number : kEndingSignals)
            if (WTERMSIG(status) == number) EndAsSignalled(number);
    }
    const int code = ended == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (code == kBoxOk) return MessageAnswer::Ok;
    if (code == kBoxYes) return MessageAnswer::Yes;
    if (code == kBoxNo) return MessageAnswer::No;
    if (code == kBoxNotShown)  // no display: the text went to the terminal
        return buttons == MessageButtons::YesNo ? MessageAnswer::No : MessageAnswer::Ok;
    // The process never reached its box (/proc/self/exe was another program, a loader say, or it
    // was killed): the person has not answered yet, so ask here.
    return ShowBoxHere(text, title, buttons, icon);
}

// The question put up by AskInBackground.
struct BackgroundQuestion {
    bool pending = false;  // asked, its answer not yet taken
    pid_t box = -1;        // the box's process; -1 when a hook answered
    MessageAnswer answer = MessageAnswer::No;
    std::string text, title;  // to ask again here, should the box's process fail
    MessageIcon icon = MessageIcon::Question;
};
BackgroundQuestion question;

// Waits for the background question's box, if one is open, and keeps its answer.
void TakeBackgroundAnswer() {
    if (!question.pending || question.box <= 0) return;
    question.answer = AwaitBoxProcess(question.box, question.text.c_str(), question.title.c_str(),
                                      MessageButtons::YesNo, question.icon);
    question.box = -1;
}
}  // namespace

MessageAnswer ShowMessageBox(const char* text, const char* title, MessageButtons buttons,
                             MessageIcon icon) {
    MessageAnswer answer = buttons == MessageButtons::YesNo ? MessageAnswer::No : MessageAnswer::Ok;
    if (AnsweredByHook(text, title, buttons, icon, &answer)) return answer;
    // A start that fails while the question is open says so once it has been answered: one box
    // at a time, in the order the program meets them.
    TakeBackgroundAnswer();
    const pid_t box = StartBoxProcess(text, title, buttons, icon);
    if (box > 0) return AwaitBoxProcess(box, text, title, buttons, icon);
    return ShowBoxHere(text, title, buttons, icon);
}

bool AskInBackground(const char* text, const char* title, MessageIcon icon) {
    if (question.pending) return false;  // one question at a time
    MessageAnswer hooked = MessageAnswer::No;
    if (AnsweredByHook(text, title, MessageButtons::YesNo, icon, &hooked)) {
        question = {true, -1, hooked, {}, {}, icon};
        return true;
    }
    // SDL sets its signal handlers when video starts, and only where none is set: it must start
    // before the box's handlers stand in for them, or the show would be left without them.
    EnsureVideo();
    const pid_t box = StartBoxProcess(text, title, MessageButtons::YesNo, icon);
    if (box <= 0) return false;
    question = {true, box, MessageAnswer::No, text, title, icon};
    return true;
}

MessageAnswer AwaitAnswer() {
    TakeBackgroundAnswer();
    question.pending = false;
    return question.answer;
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
    fullscreenMode = closest;
    fullscreenModeWanted = true;
    return true;
}

void RestoreDisplayMode() {
    if (appWindow) SDL_SetWindowFullscreen(appWindow, 0);
    fullscreenModeWanted = false;
}

bool MakeWindowFullscreen() {
    if (!appWindow || !fullscreenModeWanted) return false;
    return SDL_SetWindowDisplayMode(appWindow, &fullscreenMode) == 0 &&
           SDL_SetWindowFullscreen(appWindow, SDL_WINDOW_FULLSCREEN) == 0;
}

bool FillDesktop(int* width, int* height) {
    if (!appWindow) return false;
    const int display = std::max(SDL_GetWindowDisplayIndex(appWindow), 0);
    SDL_Rect bounds{};
    if (SDL_GetDisplayBounds(display, &bounds) != 0 || bounds.w <= 0 || bounds.h <= 0) return false;
    // Without a window manager SDL's desktop fullscreen leaves the window as it is: it is made a
    // borderless window over the whole display first, which is what the manager would make it.
    SDL_SetWindowBordered(appWindow, SDL_FALSE);
    SDL_SetWindowPosition(appWindow, bounds.x, bounds.y);
    SDL_SetWindowSize(appWindow, bounds.w, bounds.h);
    if (SDL_SetWindowFullscreen(appWindow, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) return false;
    *width = bounds.w;
    *height = bounds.h;
    return true;
}

void AllowResizing() {
    if (appWindow) SDL_SetWindowResizable(appWindow, SDL_TRUE);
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
    if (fullscreen && fullscreenModeWanted) flags |= SDL_WINDOW_FULLSCREEN;
    if (fullscreen && !fullscreenModeWanted) flags |= SDL_WINDOW_BORDERLESS;
    appWindow = SDL_CreateWindow(title, 0, 0, width, height, flags);
    if (!appWindow) return false;
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(appWindow, &info) && info.subsystem == SDL_SYSWM_X11) {
        appWindowX = info.info.x11.window;
        windowGone = 0;
        // Installed once: a second call would save our own handler as the one before it.
        static bool noted = false;
        if (!noted) {
            noted = true;
            int event = 0, error = 0;
            if (!XQueryExtension(info.info.x11.display, "GLX", &glxRequests, &event, &error))
                glxRequests = -1;
            xErrorsBefore = XSetErrorHandler(NoteXError);
        }
    }
#endif
    if (fullscreen && fullscreenModeWanted) SDL_SetWindowDisplayMode(appWindow, &fullscreenMode);
    SDL_DisableScreenSaver();  // the show is watched, not worked at
    return true;
}

WindowStep FailedWindowStep() {
    return WindowStep::WindowCreation;  // SDL makes the window, its context and format in one call
}

bool HasWindow() {
    return appWindow != nullptr;
}

#ifdef LF_DESKTOP_FIXED_FUNCTION
// The engine draws through the fixed-function layer on one real context, as the web page does:
// the offscreen contexts are the layer's virtual ones (handles 1, 2, ...), so the layer's cost
// and pictures can be measured beside the native pipeline on the same driver.
namespace {
SDL_GLContext realContext = nullptr;
int currentVirtual = -1;
void* HandleOf(int virtualContext) {
    return reinterpret_cast<void*>(static_cast<intptr_t>(virtualContext + 1));
}
int VirtualOf(void* handle) {
    return static_cast<int>(reinterpret_cast<intptr_t>(handle)) - 1;
}
// What the layer asked of the driver, per frame of the show: every frame reads the glow back
// once, so its read-backs count the frames.
void PrintLayerCounts() {
    const ffgl::Counts& n = ffgl::CurrentCounts();
    const double frames = n.readBacks > 0 ? static_cast<double>(n.readBacks) : 1.0;
    std::fprintf(stderr,
                 "fixed-function layer, per frame over %lld frames: %.1f draws, %.0f vertices, "
                 "%.1f buffer uploads (%.0f bytes), %.1f uniform calls, %.1f program switches, "
                 "%.1f state calls, %.1f texture binds, %.1f framebuffer binds, %.1f clears, "
                 "%.1f texture uploads, %.0f fragments (%.2f views of 800 x 600)\n",
                 n.readBacks, n.draws / frames, n.vertices / frames, n.bufferUploads / frames,
                 n.uploadBytes / frames, n.uniformCalls / frames, n.programSwitches / frames,
                 n.stateCalls / frames, n.textureBinds / frames, n.framebufferBinds / frames,
                 n.clears / frames, n.textureUploads / frames, n.fragments / frames,
                 n.fragments / frames / (800.0 * 600.0));
}
}  // namespace

void* CreateGLContext() {
    if (!appWindow || realContext) return nullptr;
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
    realContext = SDL_GL_CreateContext(appWindow);
    if (!realContext) return nullptr;
    if (!ffgl::Init(reinterpret_cast<ffgl::ProcLookup>(SDL_GL_GetProcAddress))) {
        SDL_GL_DeleteContext(realContext);
        realContext = nullptr;
        return nullptr;
    }
    currentVirtual = 0;
    const char* count = std::getenv("LF_COUNT_FRAGMENTS");
    if (count && *count == '1' && !ffgl::CountFragments())
        std::fprintf(stderr, "fixed-function layer: the driver cannot count fragments\n");
    return HandleOf(0);
}

void* CreateSharedGLContext() {
    if (!realContext) return nullptr;
    const int context = ffgl::CreateVirtualContext();
    return context < 0 ? nullptr : HandleOf(context);
}

bool MakeCurrent(void* context) {
    if (!context) {
        currentVirtual = -1;
        return true;
    }
    if (!realContext) return false;
    const int index = VirtualOf(context);
    ffgl::MakeVirtualCurrent(index);
    if (ffgl::CurrentVirtualContext() != index) return false;
    currentVirtual = index;
    return true;
}

bool DeleteGLContext(void* context) {
    if (!context) return false;
    if (VirtualOf(context) != 0) return true;  // its state goes with the real context
    if (!realContext) return false;
    PrintLayerCounts();
    ffgl::Shutdown();
    SDL_GL_DeleteContext(realContext);
    realContext = nullptr;
    currentVirtual = -1;
    return true;
}

void* CurrentGLContext() {
    return currentVirtual < 0 ? nullptr : HandleOf(currentVirtual);
}
#else
void* CreateGLContext() {
    if (!appWindow) return nullptr;
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
    return SDL_GL_CreateContext(appWindow);
}

void* CreateSharedGLContext() {
    if (!appWindow) return nullptr;
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
    void* context = SDL_GL_CreateContext(appWindow);
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
    return context;
}

bool MakeCurrent(void* context) {
    return SDL_GL_MakeCurrent(appWindow, context) == 0;
}

bool DeleteGLContext(void* context) {
    if (!context) return false;
    SDL_GL_DeleteContext(context);
    return true;
}

void* CurrentGLContext() {
    return SDL_GL_GetCurrentContext();
}
#endif

void ShowAndFocusWindow() {
    if (!appWindow) return;
    SDL_ShowWindow(appWindow);
    SDL_RaiseWindow(appWindow);
}

void PlaceWindow(int x, int y, int width, int height) {
    if (!appWindow) return;
    if (SDL_GetWindowFlags(appWindow) & SDL_WINDOW_FULLSCREEN) return;
    int top = 0, left = 0, bottom = 0, right = 0;
    // The size given is the outer size; the drawable area is what is left inside the frame.
    if (SDL_GetWindowBordersSize(appWindow, &top, &left, &bottom, &right) != 0)
        top = left = bottom = right = 0;
    SDL_SetWindowPosition(appWindow, x + left, y + top);
    int clientWidth = width - left - right, clientHeight = height - top - bottom;
    SDL_SetWindowSize(appWindow, clientWidth > 0 ? clientWidth : 1,
                      clientHeight > 0 ? clientHeight : 1);
    SDL_SetWindowAlwaysOnTop(appWindow, SDL_TRUE);
}

void ClientSize(int* width, int* height) {
    *width = *height = 0;
    if (appWindow) SDL_GL_GetDrawableSize(appWindow, width, height);
}

// No device context or window class of the program's own here: nothing to give back.
bool ReleaseWindowDC() {
    return true;
}
bool UnregisterWindowClass() {
    return true;
}

bool DestroyAppWindow() {
    if (!appWindow) return false;
    SDL_DestroyWindow(appWindow);
    appWindow = nullptr;
#if defined(SDL_VIDEO_DRIVER_X11)
    // A window already gone has its destruction refused by the server, later: that error is
    // still the window's.
    if (!windowGone) appWindowX = 0;
#endif
    SDL_EnableScreenSaver();
    return true;
}

void SwapWindowBuffers() {
#ifdef LF_DESKTOP_FIXED_FUNCTION
    if (realContext) ffgl::DrawPending();
#endif
    if (appWindow) SDL_GL_SwapWindow(appWindow);
}

void RequestVsync() {
    if (SDL_GL_SetSwapInterval(-1) != 0) SDL_GL_SetSwapInterval(1);
}

void* GetGLProcAddress(const char* name) {
#ifdef LF_DESKTOP_FIXED_FUNCTION
    if (void* own = ffgl::ProcAddress(name)) return own;
    // What the page's WebGL 2 lacks is lacking here too, so the engine takes the page's paths;
    // and the layer owns the real context's buffer bindings, so no buffer objects are offered.
    for (const char* missing : {"glMultiTexCoord2fv", "glGenBuffers", "glDeleteBuffers",
                                "glBindBuffer", "glBufferData", "glMapBuffer", "glUnmapBuffer"})
        if (std::strcmp(name, missing) == 0) return nullptr;
#endif
    return SDL_GL_GetProcAddress(name);
}

bool PeekWindowMessage(WindowMessage* message) {
    *message = WindowMessage{MessageKind::Other, 0, 0};
    if (quitPosted) {
        quitPosted = false;
        message->kind = MessageKind::Quit;
        message->wParam = quitCode;
        return true;
    }
    // A signal or the window's loss ends the show as the window's closing does, once.
    if ((endingSignal || windowGone) && !endingSignalSaid) {
        endingSignalSaid = true;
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
    quitPosted = true;
    quitCode = exitCode;
}

void GetCursorScreenPos(double* x, double* y) {
    int ix = 0, iy = 0;
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_GetGlobalMouseState(&ix, &iy);
    *x = ix;
    *y = iy;
}

int ShowCursorCount(bool show) {
    cursorCount += show ? 1 : -1;
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_ShowCursor(cursorCount >= 0 ? SDL_ENABLE : SDL_DISABLE);
    return cursorCount;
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

bool CreatePbufferContext(int, OffscreenDrawable*) {
    return false;  // SDL has no pixel buffers: the offscreen target is a framebuffer object
}

void ExitProcess(int code) {
    std::fflush(stdout);
    std::fflush(stderr);
    // Asked to end by a signal, the program ends by it, once the show is torn down.
    if (endingSignal) EndAsSignalled(endingSignal);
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
