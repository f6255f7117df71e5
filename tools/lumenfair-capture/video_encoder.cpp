// The video: ffmpeg's command lines for encoding the frames and muxing them with the WAV, the
// temporary names beside the output and what to tell when ffmpeg fails; the process and its
// pipe are the platform's (sdl/capture_output.cpp, win32/capture_output.cpp).
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

#include "capture_output.h"
#include "platform/platform.h"

std::vector<const char*> VideoEncoder::CommandLine(
    std::initializer_list<const char*> arguments) const {
    // Every run is quiet, never reads the terminal and overwrites its output.
    std::vector<const char*> argv = {ffmpeg_.c_str(), "-hide_banner", "-loglevel",
                                     "error",         "-nostdin",     "-y"};
    argv.insert(argv.end(), arguments);
    argv.push_back(nullptr);
    return argv;
}

namespace {
// A run's own mark in its temporary names, so that no two runs share one.
std::string RunMark() {
#ifdef _WIN32
    return std::to_string(_getpid());
#else
    return std::to_string(getpid());
#endif
}
}  // namespace

std::string VideoEncoder::ScratchName(const std::string& output) {
    return output + "." + RunMark() + ".video-part.mp4";
}
std::string VideoEncoder::MuxName(const std::string& output) {
    return output + "." + RunMark() + ".part.mp4";
}
std::string VideoEncoder::LogName(const std::string& output) {
    return output + "." + RunMark() + ".ffmpeg-part.log";
}
std::string VideoEncoder::AudioName(const std::string& output) {
    return output + "." + RunMark() + ".audio-part.wav";
}
std::string VideoEncoder::LockName(const std::string& output) {
    return output + ".lumenfair-capture.lock";
}

bool VideoEncoder::Start(const std::string& ffmpeg, const std::string& output, FrameRate rate,
                         const Sizes& size) {
    const int pictureWidth = size.pictureWidth, pictureHeight = size.pictureHeight;
    const int frameWidth = size.frameWidth, frameHeight = size.frameHeight;
    ffmpeg_ = ffmpeg;
    output_ = output;
    scratch_ = ScratchName(output);
    muxed_ = MuxName(output);
    log_ = LogName(output);
    why_.clear();
    platform::RemoveFile(log_.c_str());
    const std::string fps = std::to_string(rate.num) + "/" + std::to_string(rate.den);
    std::string filter = "format=yuv420p";
    if (pictureWidth != size.drawnWidth || pictureHeight != size.drawnHeight ||
        frameWidth != pictureWidth || frameHeight != pictureHeight) {
        const std::string w = std::to_string(frameWidth), h = std::to_string(frameHeight);
        filter = "scale=" + std::to_string(pictureWidth) + ":" + std::to_string(pictureHeight) +
                 ":flags=lanczos,pad=" + w + ":" + h + ":(ow-iw)/2:(oh-ih)/2:black," + filter;
    }
    // 8 Mbit/s at 1080p, scaled by area, never under 3 Mbit/s.
    const double area = static_cast<double>(frameWidth) * frameHeight / (1920.0 * 1080.0);
    const int kbits = std::max(3000, static_cast<int>(8000 * area));
    const std::string bitrate = std::to_string(kbits) + "k";
    const std::string maxrate = std::to_string(kbits * 3 / 2) + "k";
    const std::string bufsize = std::to_string(kbits * 2) + "k";
    // Pictures come as the read-back keeps them; the conversion to yuv420p drops the fourth byte.
    // x264's veryfast preset: at this bit rate its frames come within half a decibel of the
    // fast preset's (against the lossless pictures) for about 40 % less encoding time, and on a
    // machine without a graphics card the encoder and the drawing share the same cores.
    // Frame threads under the rate cap give another stream on every run; slices over a fixed
    // count of threads give the same bytes on any machine for about a sixth more encoding time,
    // so that a release's video has one checksum.
    const std::string drawn =
        std::to_string(size.drawnWidth) + "x" + std::to_string(size.drawnHeight);
    // clang-format off
    const std::initializer_list<const char*> arguments = {
        "-f", "rawvideo", "-pix_fmt", "bgra", "-video_size", drawn.c_str(),
        "-framerate", fps.c_str(), "-i", "pipe:0", "-vf", filter.c_str(),
        "-c:v", "libx264", "-preset", "veryfast",
        "-b:v", bitrate.c_str(), "-maxrate", maxrate.c_str(), "-bufsize", bufsize.c_str(),
        "-x264-params", "sliced-threads=1:threads=8",
        "-pix_fmt", "yuv420p", "-f", "mp4", scratch_.c_str()};
    // clang-format on
    return Run(arguments, true);
}

bool VideoEncoder::Finish(const std::string& wav) {
    ClosePipe();
    bool ok = Wait();
    if (ok && wav.empty()) {
        ok = platform::RenameFile(scratch_.c_str(), muxed_.c_str());
        if (!ok) why_ = "cannot write " + output_ + ": " + std::strerror(errno);
    } else if (ok) {
        const std::initializer_list<const char*> arguments = {
            "-i",        scratch_.c_str(), "-i",   wav.c_str(), "-map",        "0:v:0", "-map",
            "1:a:0",     "-c:v",           "copy", "-c:a",      "aac",         "-b:a",  "192k",
            "-movflags", "+faststart",     "-f",   "mp4",       muxed_.c_str()};
        ok = Run(arguments, false) && Wait();
    }
    // Only a complete MP4 takes the output's name.
    if (ok) {
        if (!platform::RenameFile(muxed_.c_str(), output_.c_str())) {
            why_ = "cannot write " + output_ + ": " + std::strerror(errno);
            ok = false;
        }
    }
    if (!ok && why_.empty()) why_ = Why();
    platform::RemoveFile(log_.c_str());
    RemoveScratch();
    return ok;
}

void VideoEncoder::RemoveScratch() {
    for (const std::string* name : {&scratch_, &muxed_})
        if (!name->empty()) platform::RemoveFile(name->c_str());
}

std::string VideoEncoder::Why() const {
    if (!why_.empty()) return why_;
    std::ifstream in(std::filesystem::u8path(log_));
    std::string said(std::istreambuf_iterator<char>(in), {});
    // ffmpeg names the files it was given; the user knows only the output.
    for (const std::string* name : {&muxed_, &scratch_}) {
        if (name->empty()) continue;  // never started
        for (size_t at = said.find(*name); at != std::string::npos;
             at = said.find(*name, at + output_.size()))
            said.replace(at, name->size(), output_);
    }
    while (!said.empty() && (said.back() == '\n' || said.back() == '\r' || said.back() == ' '))
        said.pop_back();
    for (char& c : said)
        if (c == '\n' || c == '\r') c = ';';
    return "cannot write " + output_ + (said.empty() ? "" : ": ffmpeg: " + said);
}
