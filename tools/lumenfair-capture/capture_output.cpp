/*
 * Writes a capture's results: PNG pictures, a 16-bit stereo WAV, and an MP4 made by two ffmpeg
 * runs. The first run, begun by VideoEncoder::Start, encodes the frames that WriteFrame sends
 * through a pipe; the second, inside Finish, joins that video with the WAV, which must therefore
 * be complete by then. pid_ and pipe_ record what is still running or open, and Abandon and the
 * destructor rely on them for cleanup. WavWriter likewise goes from Open through Write to Finish,
 * and its header holds no valid sizes before Finish.
 */
#include "capture_output.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <vector>

#include "png_file.h"

bool WritePng(const char* path, const uint8_t* rgb, int width, int height) {
    // Fast compression: a whole show is thousands of frames, and the pictures stay lossless.
    return WritePngFile(path, rgb, width, height, 2);
}

namespace {
void PutLe(uint8_t* p, uint32_t v, int bytes) {
    // Puts the lowest byte first whatever the machine's byte order: 0x1234 in two bytes is stored
    // as 34 12.
    for (int i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
}  // namespace

bool WavWriter::Open(const std::string& path, int rate) {
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) return false;
    // The two size fields, at offsets 4 and 40, stay zero here because the length is not known
    // yet; Finish seeks back to fill them.
    uint8_t header[44] = {};
    std::memcpy(header, "RIFF", 4);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    PutLe(header + 16, 16, 4);
    PutLe(header + 20, 1, 2);  // integer PCM
    PutLe(header + 22, 2, 2);
    PutLe(header + 24, static_cast<uint32_t>(rate), 4);
    // Bytes per second: two channels of two bytes make 4 per frame, so a rate of 48000 gives
    // 192000.
    PutLe(header + 28, static_cast<uint32_t>(rate) * 4, 4);
    PutLe(header + 32, 4, 2);
    PutLe(header + 34, 16, 2);
    std::memcpy(header + 36, "data", 4);
    frames_ = 0;
    return std::fwrite(header, sizeof header, 1, file_) == 1;
}

bool WavWriter::Write(const float* interleaved, uint32_t frames) {
    if (!file_) return false;
    while (frames > 0) {
        // buffer_ holds 4096 stereo frames, so longer input is converted and written in pieces.
        const uint32_t n = std::min<uint32_t>(frames, 4096);
        for (uint32_t i = 0; i < 2 * n; ++i) {
            const float v = std::clamp(interleaved[i], -1.0f, 1.0f);
            // Scaling by 32767 maps -1 to -32767 and 1 to 32767; without the clamp, louder samples
            // would not fit in int16_t.
            buffer_[i] = static_cast<int16_t>(std::lrint(v * 32767.0f));
        }
        if (std::fwrite(buffer_, sizeof(int16_t), 2 * n, file_) != 2 * n) return false;
        // Counted only after the whole piece was written, as Finish computes the sizes from this
        // number.
        frames_ += n;
        frames -= n;
        interleaved += 2 * n;
    }
    return true;
}

bool WavWriter::Finish() {
    if (!file_) return false;
    const uint64_t dataBytes = frames_ * 4;
    // The RIFF size is a 32-bit field covering the data and the 36 header bytes after it. Longer
    // sound fails here instead of being stored with a wrapped size.
    bool ok = dataBytes + 36 <= UINT32_MAX;
    uint8_t size[4];
    PutLe(size, static_cast<uint32_t>(dataBytes + 36), 4);
    ok = ok && std::fseek(file_, 4, SEEK_SET) == 0 && std::fwrite(size, 4, 1, file_) == 1;
    PutLe(size, static_cast<uint32_t>(dataBytes), 4);
    ok = ok && std::fseek(file_, 40, SEEK_SET) == 0 && std::fwrite(size, 4, 1, file_) == 1;
    ok = ok && std::fflush(file_) == 0;
    // Saved because fclose may change errno and hide the reason of an earlier failure.
    const int why = errno;
    // fclose stands first so that the file is closed even when ok is already false.
    ok = (std::fclose(file_) == 0) && ok;
    if (!ok && why != 0) errno = why;
    file_ = nullptr;
    return ok;
}

void WavWriter::Abandon() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

WavWriter::~WavWriter() {
    Abandon();
}

std::string FindProgram(const char* name) {
    const char* path = std::getenv("PATH");
    if (!path) return "";
    std::string dirs = path;
    size_t start = 0;
    // The <= lets a trailing colon count as a last, empty entry: "/usr/bin:" has length 9, and
    // start reaches 9 for one more round. An empty entry means the current folder.
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        const std::string dir = end > start ? dirs.substr(start, end - start) : ".";
        const std::string candidate = dir + "/" + name;
        struct stat st {};
        // access alone would accept a directory, so a regular file is required as well.
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return "";
}

bool VideoEncoder::Run(std::initializer_list<const char*> arguments, int* stdinFd) {
    // Every run is quiet, never reads the terminal and overwrites its output.
    std::vector<const char*> argv = {ffmpeg_.c_str(), "-hide_banner", "-loglevel",
                                     "error",         "-nostdin",     "-y"};
    argv.insert(argv.end(), arguments);
    // execv finds the end of the list by this null. The pointers still belong to the caller's
    // strings, which must live until Run returns.
    argv.push_back(nullptr);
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
            // If the child kept its copy of the write end, ffmpeg would never see the end of its
            // input.
            close(fds[1]);
        }
        // ffmpeg's complaints go to the log, to be told with the output's name.
        const int log = open(log_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (log >= 0) dup2(log, 2);
        execv(argv[0], const_cast<char* const*>(argv.data()));
        // Reached only when execv failed. _exit leaves without flushing stdio buffers copied from
        // the parent, and the nonzero status makes Wait return false.
        _exit(127);
    }
    if (stdinFd) {
        // With the parent's read end closed, writing after ffmpeg has quit fails instead of
        // filling a pipe that nobody reads.
        close(fds[0]);
        *stdinFd = fds[1];
    }
    return true;
}

bool VideoEncoder::Wait() {
    if (pid_ <= 0) return false;
    int status = 0;
    // A signal can interrupt the wait, which then has to be repeated.
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    // Once collected, the process number may be reused, so Abandon must not send a signal to it.
    pid_ = -1;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string VideoEncoder::ScratchName(const std::string& output) {
    return output + ".video-part.mp4";
}
std::string VideoEncoder::MuxName(const std::string& output) {
    return output + ".part.mp4";
}
std::string VideoEncoder::LogName(const std::string& output) {
    return output + ".ffmpeg-part.log";
}

bool VideoEncoder::Start(const std::string& ffmpeg, const std::string& output, FrameRate rate,
                         int pictureWidth, int pictureHeight, int frameWidth, int frameHeight) {
    ffmpeg_ = ffmpeg;
    output_ = output;
    scratch_ = ScratchName(output);
    muxed_ = MuxName(output);
    log_ = LogName(output);
    why_.clear();
    // Both runs append to this log, so text from an earlier capture would otherwise show up in
    // Why.
    std::remove(log_.c_str());
    // A broken pipe must come back as a write error, not end the capture silently.
    signal(SIGPIPE, SIG_IGN);
    const std::string fps = std::to_string(rate.num) + "/" + std::to_string(rate.den);
    std::string filter = "format=yuv420p";
    // An 800x600 picture in an 800x600 frame needs no scaling. For 1920x1080 the picture becomes
    // 1440x1080 and is padded by (1920 - 1440) / 2 = 240 on the left, with the rest on the right.
    if (pictureWidth != 800 || pictureHeight != 600 || frameWidth != pictureWidth ||
        frameHeight != pictureHeight) {
        const std::string w = std::to_string(frameWidth), h = std::to_string(frameHeight);
        filter = "scale=" + std::to_string(pictureWidth) + ":" + std::to_string(pictureHeight) +
                 ":flags=lanczos,pad=" + w + ":" + h + ":(ow-iw)/2:(oh-ih)/2:black," + filter;
    }
    // 8 Mbit/s at 1080p, scaled by area, never under 3 Mbit/s.
    const double area = static_cast<double>(frameWidth) * frameHeight / (1920.0 * 1080.0);
    // 800x600 works out at 1851 and is raised to 3000, giving a 4500k maximum and a 6000k buffer;
    // 1920x1080 gives 8000, 12000 and 16000.
    const int kbits = std::max(3000, static_cast<int>(8000 * area));
    const std::string bitrate = std::to_string(kbits) + "k";
    const std::string maxrate = std::to_string(kbits * 3 / 2) + "k";
    const std::string bufsize = std::to_string(kbits * 2) + "k";
    const std::initializer_list<const char*> arguments = {
        "-f",       "rawvideo",      "-pix_fmt",      "rgb24",    "-video_size",
        "800x600",  "-framerate",    fps.c_str(),     "-i",       "pipe:0",
        "-vf",      filter.c_str(),  "-c:v",          "libx264",  "-preset",
        "fast",     "-b:v",          bitrate.c_str(), "-maxrate", maxrate.c_str(),
        "-bufsize", bufsize.c_str(), "-pix_fmt",      "yuv420p",  "-f",
        "mp4",      scratch_.c_str()};
    return Run(arguments, &pipe_);
}

bool VideoEncoder::WriteFrame(const uint8_t* rgb, size_t bytes) {
    while (bytes > 0) {
        // A pipe may take only part of the data, so the loop continues from where the last write
        // stopped.
        const ssize_t n = write(pipe_, rgb, bytes);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        rgb += n;
        bytes -= static_cast<size_t>(n);
    }
    return true;
}

bool VideoEncoder::Finish(const std::string& wav) {
    // Closing the pipe tells ffmpeg that the frames are over; waiting before that would never end.
    close(pipe_);
    pipe_ = -1;
    bool ok = Wait();
    if (ok) {
        const std::initializer_list<const char*> arguments = {
            "-i",        scratch_.c_str(), "-i",   wav.c_str(), "-map",        "0:v:0", "-map",
            "1:a:0",     "-c:v",           "copy", "-c:a",      "aac",         "-b:a",  "192k",
            "-movflags", "+faststart",     "-f",   "mp4",       muxed_.c_str()};
        ok = Run(arguments, nullptr) && Wait();
    }
    // The output's name is touched only here, after both runs succeeded, so a failed encode leaves
    // an existing file of that name as it was.
    if (ok && std::rename(muxed_.c_str(), output_.c_str()) != 0) {
        why_ = "cannot write " + output_ + ": " + std::strerror(errno);
        ok = false;
    }
    // The reason has to be read before the log is removed; kept in why_, it is still there for
    // later calls to Why.
    if (!ok && why_.empty()) why_ = Why();
    std::remove(log_.c_str());
    RemoveScratch();
    return ok;
}

void VideoEncoder::RemoveScratch() {
    for (const std::string* name : {&scratch_, &muxed_})
        if (!name->empty()) std::remove(name->c_str());
}

std::string VideoEncoder::Why() const {
    if (!why_.empty()) return why_;
    std::ifstream in(log_);
    std::string said(std::istreambuf_iterator<char>(in), {});
    // ffmpeg names the files it was given; the user knows only the output.
    for (const std::string* name : {&muxed_, &scratch_}) {
        for (size_t at = said.find(*name); at != std::string::npos;
             at = said.find(*name, at + output_.size()))
            said.replace(at, name->size(), output_);
    }
    while (!said.empty() && (said.back() == '\n' || said.back() == ' ')) said.pop_back();
    for (char& c : said)
        if (c == '\n') c = ';';
    return "cannot write " + output_ + (said.empty() ? "" : ": ffmpeg: " + said);
}

void VideoEncoder::Abandon() {
    // ffmpeg is stopped and collected before the files go, so it cannot write to them after their
    // removal.
    if (pipe_ >= 0) close(pipe_);
    pipe_ = -1;
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        Wait();
    }
    RemoveScratch();
    if (!log_.empty()) std::remove(log_.c_str());
}

VideoEncoder::~VideoEncoder() {
    // After Finish both members are -1 and nothing is left to do; this covers an encoder dropped
    // midway.
    if (pipe_ >= 0 || pid_ > 0) Abandon();
}
