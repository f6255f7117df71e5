#include "capture_output.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "png_file.h"
#include "stop_request.h"

bool WritePng(const char* path, const uint8_t* rgb, int width, int height) {
    // Fast compression: a whole show is thousands of frames, and the pictures stay lossless.
    return WritePngFile(path, rgb, width, height, 2);
}

const char* FfmpegHint() {
    return "Debian: apt-get install ffmpeg";
}

std::string FindProgram(const char* name) {
    const char* path = std::getenv("PATH");
    if (!path) return "";
    std::string dirs = path;
    size_t start = 0;
    // The end itself counts as a start, so a trailing colon still yields the current folder: with
    // "/bin:" start reaches 5, the size, and dir is ".".
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        const std::string dir = end > start ? dirs.substr(start, end - start) : ".";
        const std::string candidate = dir + "/" + name;
        struct stat st {};
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return "";
}

bool VideoEncoder::Run(std::initializer_list<const char*> arguments, bool feedStdin) {
    // A broken pipe must come back as a write error, not end the capture silently.
    signal(SIGPIPE, SIG_IGN);
    const std::vector<const char*> argv = CommandLine(arguments);
    int* stdinFd = feedStdin ? &pipe_ : nullptr;
    int fds[2] = {-1, -1};
    if (stdinFd && pipe(fds) != 0) return false;
    pid_ = fork();
    if (pid_ < 0) {
        if (stdinFd) close(fds[0]), close(fds[1]);
        return false;
    }
    if (pid_ == 0) {
        if (stdinFd) {
            dup2(fds[0], 0);
            close(fds[0]);
            close(fds[1]);
        }
        // ffmpeg's complaints go to the log, to be told with the output's name.
        const int log = open(log_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (log >= 0) dup2(log, 2);
        execv(argv[0], const_cast<char* const*>(argv.data()));
        _exit(127);
    }
    if (stdinFd) {
        close(fds[0]);
        // Written without blocking, so that a stop is seen while ffmpeg does not read.
        fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK);
        *stdinFd = fds[1];
    }
    return true;
}

bool VideoEncoder::Wait() {
    if (pid_ <= 0) return false;
    int status = 0;
    // An ffmpeg that never ends would hold the capture for ever: a stop asked for ends it.
    for (;;) {
        const pid_t ended = waitpid(pid_, &status, WNOHANG);
        if (ended == pid_ || (ended < 0 && errno != EINTR)) break;
        if (StopRequested()) {
            kill(pid_, SIGKILL);
            while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
            break;
        }
        poll(nullptr, 0, kStopLookMs);
    }
    pid_ = -1;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool VideoEncoder::WriteFrame(const uint8_t* picture, size_t bytes) {
    while (bytes > 0) {
        const ssize_t n = write(pipe_, picture, bytes);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            // The pipe is full: wait for ffmpeg to read, looking at the stop flag meanwhile.
            if (StopRequested()) return false;
            pollfd out{pipe_, POLLOUT, 0};
            poll(&out, 1, kStopLookMs);
            continue;
        }
        if (n <= 0) return false;
        picture += n;
        bytes -= static_cast<size_t>(n);
    }
    return true;
}

void VideoEncoder::ClosePipe() {
    if (pipe_ >= 0) close(pipe_);
    pipe_ = -1;
}

void VideoEncoder::Abandon() {
    // What ffmpeg said is the reason for the failure being abandoned; its log goes below.
    if (why_.empty() && !log_.empty()) why_ = Why();
    ClosePipe();
    if (pid_ > 0) {
        // Its output is removed anyway, and an ffmpeg that ignores SIGTERM must still end.
        kill(pid_, SIGKILL);
        Wait();
    }
    RemoveScratch();
    if (!log_.empty()) std::remove(log_.c_str());
}

VideoEncoder::~VideoEncoder() {
    if (pipe_ >= 0 || pid_ > 0) Abandon();
}
