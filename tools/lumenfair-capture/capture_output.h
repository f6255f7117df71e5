// Capture output: PNG frames, the WAV of the music and the MP4 through ffmpeg (Debian's, or an
// ffmpeg.exe on the PATH on Windows).
#pragma once
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "capture_options.h"

// --- pictures
// Writes a top-row-first packed RGB picture as a lossless PNG; false on any failure, with errno
// telling why (what the file system said; EIO when the encoder failed by itself).
bool WritePng(const char* path, const uint8_t* rgb, int width, int height);

// --- sound: 16-bit stereo PCM, sizes filled in by Finish; failures leave errno telling why
class WavWriter {
public:
    bool Open(const std::string& path, int rate);
    bool Write(const float* interleaved, uint32_t frames);  // clipped to [-1, 1]
    bool Finish();                                          // patches the sizes and closes
    void Abandon();                                         // closes without finishing
    ~WavWriter();

private:
    std::FILE* file_ = nullptr;
    uint64_t frames_ = 0;
    int16_t buffer_[2 * 4096];
};

// --- video
std::string FindProgram(const char* name);  // full path on PATH, empty when there is none
const char* FfmpegHint();  // how to get ffmpeg on this system, for the line saying it is missing

// Feeds raw frames (blue, green, red and an unused byte a pixel) to ffmpeg, which scales them into
// the output frame and encodes H.264; Finish muxes the finished video with the WAV as AAC into the
// MP4. Everything is written under temporary names beside the output, which only a finished MP4
// replaces; ffmpeg's complaints are kept and told with the output's own name.
class VideoEncoder {
public:
    // The names the encoder writes beside `output` until the MP4 is complete.
    static std::string ScratchName(const std::string& output);  // the video alone
    static std::string MuxName(const std::string& output);      // the MP4 before its rename
    static std::string LogName(const std::string& output);      // what ffmpeg said
    static std::string AudioName(const std::string& output);    // the WAV muxed into it
    // The lock a capture holds on `output` while it writes it (FolderLock::TakeFile).
    static std::string LockName(const std::string& output);
    // Pictures of size.drawn* come in; where the frame is larger they are scaled to the
    // picture size and padded black to the frame.
    struct Sizes {
        int drawnWidth = 800, drawnHeight = 600;  // the pictures written
        int pictureWidth = 800, pictureHeight = 600;
        int frameWidth = 800, frameHeight = 600;  // the video's
    };
    bool Start(const std::string& ffmpeg, const std::string& output, FrameRate rate,
               const Sizes& size);
    // Top row first, at the drawn size; false when ffmpeg took no more, or a stop was asked for
    // while it was not reading.
    bool WriteFrame(const uint8_t* picture, size_t bytes);
    // Muxes with `wav` (none: the video alone) and renames into place; false when ffmpeg or the
    // rename failed, and nothing but the output (on success) is left.
    bool Finish(const std::string& wav);
    void Abandon();  // stops ffmpeg and removes what it wrote, keeping what it said for Why
    // Why the last step failed, in one line, naming the output and never a temporary name.
    std::string Why() const;
    ~VideoEncoder();

private:
    // Starts ffmpeg with the common options and then `arguments`; with `feedStdin` its standard
    // input is a pipe that WriteFrame writes into.
    // ffmpeg's complaints go to the log, to be told with the output's name.
    bool Run(std::initializer_list<const char*> arguments, bool feedStdin);
    // ffmpeg's whole argument list for a run, null-terminated.
    std::vector<const char*> CommandLine(std::initializer_list<const char*> arguments) const;
    bool Wait();           // true when ffmpeg succeeded; a stop asked for ends ffmpeg
    void ClosePipe();      // ffmpeg sees the end of its input
    void RemoveScratch();  // the temporary video and MP4, never the output
    std::string ffmpeg_, output_, scratch_, muxed_, log_;
    std::string why_;  // set when the rename fails; otherwise ffmpeg's log is the reason
#ifdef _WIN32
    void* process_ = nullptr;  // process handle
    void* pipe_ = nullptr;     // write end of ffmpeg's standard input
#else
    int pid_ = -1;
    int pipe_ = -1;
#endif
};
