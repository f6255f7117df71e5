// Capture options: the command line of lumenfair-capture, parsed and checked.
#pragma once
#include <cstdint>
#include <string>

#include "runtime/show_clock.h"  // FrameRate
#include "segment_plan.h"

struct CaptureOptions {
    double from = 0.0;  // show time of the first written frame
    double to = -1.0;   // show time the capture stops before; negative: the end of the fade
    FrameRate fps;      // frames per second, whole or fractional
    int width = 800;    // the frame: PNGs and video; the 4:3 picture is drawn natively in it
    int height = 600;
    bool upscale = false;  // the 800 x 600 picture drawn and scaled into the video frame instead
    std::string outDir = "capture";  // where --frames puts frame-NNNNNN.png and audio.wav
    std::string video;               // the MP4 to write; empty for none
    std::string assets;              // the assets folder; empty to look for it
    bool frames = false;             // write PNGs and the WAV
    int64_t every = 1;               // with frames: only every Nth PNG is written
    bool force = false;              // with frames: replace an earlier capture's files in outDir
    bool help = false;

    // Spreading the capture over processes and machines.
    int jobs = 0;             // processes rendering side by side; 0: one per core it may use
    int segment = 0;          // with segments: which one this process renders, from 1
    int segments = 0;         // 0: the whole span; else the plan's count (--segment K/N)
    bool videoPiece = false;  // with a segment: its video piece in outDir, for --join
    std::string join;         // a folder of segments' pieces to join; empty: render
    int reportFd = -1;        // a job of --jobs: frames done go here, not to stderr
    int queueFd = -1;         // and the segments it renders after the first come from here
};

// --- parsing
// Reads argv; false with a reason in *error when an option is unknown or a value is bad.
bool ParseCaptureOptions(int argc, char** argv, CaptureOptions* options, std::string* error);
const char* CaptureUsage();  // the --help text

// --- the picture inside the output frame
// The largest 4:3 rectangle with even sides that fits width x height.
void FitPicture(int width, int height, int* pictureWidth, int* pictureHeight);
