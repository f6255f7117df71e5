// Frame-exact capture: the show opened in a window nobody sees, its clock and music driven by a
// frame grid instead of playing, and each frame drawn after the run-in that brings it level with
// a render from the start. The capture program and the page's capture mode both draw this way, so
// they show the same pictures for the same show times.
#pragma once
#include <cstdint>

#include "runtime/show_clock.h"  // FrameRate, FrameGrid

// What to capture. Every zero field means the default beside it, so FrameCaptureDescription{}
// is the whole show at 60 frames per second in an 800 x 600 picture.
struct FrameCaptureDescription {
    FrameRate rate{0, 0};     // frames per second; 0 (either part): 60/1
    int width = 0;            // the picture the show is drawn into; 0: 800
    int height = 0;           // 0: 600
    double from = 0.0;        // show time of frame 0
    double to = 0.0;          // frames end before this show time; 0: when the show ends
    int64_t runInFrames = 0;  // frames drawn unseen before frame 0; 0: the grid's own run-in
};

// One capture in progress.
struct FrameCapture {
    FrameCaptureDescription description;  // as asked, with the defaults filled in
    FrameGrid grid{0.0, FrameRate{}};     // frame k at description.from + k / rate
    int64_t firstFrame = 0;               // the first frame drawn: minus the run-in
    int64_t frameLimit = 0;               // frames k >= 0 below this are in the span
    int64_t expected = 0;                 // frames the span holds before the show ends, about
    bool showEnded = false;               // the intro ended inside the last frame drawn
    bool open = false;
};

// --- opening and closing
// The description with its zero fields replaced by the defaults.
FrameCaptureDescription ResolvedCaptureDescription(const FrameCaptureDescription& description);
// Opens the show for capturing: the window hidden, the music driven by the frames and never
// played, the show's end stopping the capture instead of the program, and the scene made. False
// when the window or its GL could not be made (a box said why).
bool OpenFrameCapture(const FrameCaptureDescription& description, FrameCapture* capture);
void CloseFrameCapture(FrameCapture* capture);  // the music and the window closed

// --- the span
// The capture's grid, run-in and frame counts, worked out without opening anything.
FrameCapture CaptureSpan(const FrameCaptureDescription& description);
// Frames drawn unseen before frame k when a segment of the span starts there: the grid's short
// run-in as if frame k were frame 0, so that it starts as level as the span's first frame. The
// same for every segment, the first too: the plan's files do not depend on who renders what.
int64_t SegmentRunIn(const FrameCapture& capture, int64_t k);
// Starts over at show time `from` (the same rate and size): the page draws each frame it is
// asked for after a run-in of its own.
void RestartCaptureAt(FrameCapture* capture, double from);

// Takes the show back to before its end, so that a job can draw frames earlier than the ones it
// drew last: the end fade, the music's volume it lowered and the capture's end are forgotten.
// Nothing else the show keeps outlives a run-in (its random streams are seeded from the clock).
void RewindCapture(FrameCapture* capture);

// --- per frame
// Draws frame k of the grid (negative k: the run-in). False when the show ended inside it: that
// frame is never shown, and no later one exists.
bool DrawCaptureFrame(FrameCapture* capture, int64_t k);
void* CaptureWindowContext();  // the GL context whose back buffer holds the frame just drawn
// The frame just drawn as RGB, top row first, width x height x 3 bytes (read at once; the
// capture program reads through pixel buffers instead, a frame behind).
void ReadCapturePicture(const FrameCapture& capture, uint8_t* rgbTopDown, uint8_t* rowScratch);
