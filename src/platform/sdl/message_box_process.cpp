// Message boxes on the SDL layer, each shown by a fresh copy of the program: the request handed
// to it (spawned, with a token in a pipe), the copy serving it before main, the answer read from
// how it ended, and Ctrl+C and SIGTERM while a box is up. The fullscreen question is put up this
// way in the background.
#include <SDL.h>
#include <fcntl.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/sdl/sdl_layer.h"

namespace platform {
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

// The boxes up now. The signal handlers read it, hence the atomic fields.
struct BoxesUp {
    int count = 0;                           // boxes waited for, nested
    struct sigaction actionsBefore[2] = {};  // kEndingSignals' actions before the first box
    volatile sig_atomic_t process = 0;       // the box's process while one is up, else 0
    volatile sig_atomic_t shownHere = 0;     // SDL is showing a box from this process
};
BoxesUp boxes;

void EndWithTheBox(int number) {
    const pid_t box = boxes.process;
    if (box > 0) kill(box, SIGKILL);
    EndAsSignalled(number);
}

// The process SDL forks to show a box here goes with this process, as the box's own process
// does.
void ChildOfThisProcess() {
    if (boxes.shownHere) prctl(PR_SET_PDEATHSIG, SIGKILL);
}

void BoxGoesUp(pid_t process) {
    boxes.process = process;
    if (boxes.count++ > 0) return;
    static const bool forksWatched = pthread_atfork(nullptr, nullptr, ChildOfThisProcess) == 0;
    (void)forksWatched;
    struct sigaction ending {};
    ending.sa_handler = EndWithTheBox;
    sigemptyset(&ending.sa_mask);
    for (int i = 0; i < 2; ++i) sigaction(kEndingSignals[i], &ending, &boxes.actionsBefore[i]);
}

void BoxGoesDown() {
    boxes.process = 0;
    if (boxes.count == 0 || --boxes.count > 0) return;
    for (int i = 0; i < 2; ++i) sigaction(kEndingSignals[i], &boxes.actionsBefore[i], nullptr);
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
    boxes.shownHere = 1;
    const bool shown = ShowBoxOnScreen(text, title, buttons, icon, &pressed);
    boxes.shownHere = 0;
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

}  // namespace platform
