/*
 * Draws the show frame by frame on a grid of frame times instead of in real time, in a hidden
 * window, and reads the pictures back. OpenFrameCapture settles the description and opens the
 * window; DrawCaptureFrame then drives the show clock to a numbered frame and renders it, and
 * ReadCapturePicture copies the result. The end fade and the music volume live outside the
 * capture, so RewindCapture resets them separately.
 */
#include "app/frame_capture.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstring>

#include "app/window.h"
#include "audio/music_player.h"
#include "platform/platform.h"
#include "render/offscreen.h"
#include "runtime/current_frame_input.h"
#include "runtime/demo.h"
#include "runtime/end_fade.h"

namespace {

constexpr FrameRate kDefaultRate{60, 1};
constexpr int kDefaultWidth = 800, kDefaultHeight = 600;
constexpr double kShowEndsAbout = 116.9;  // the end fade is black about here; for progress only

// The show-end action is a plain function: it reaches the capture through this.
FrameCapture* capturing = nullptr;

void StopAtShowEnd() {
    if (capturing) capturing->showEnded = true;
}

}  // namespace

// A rate with either part not positive is replaced whole, while width and height fall back
// separately: 1280 x 0 becomes 1280 x 600.
FrameCaptureDescription ResolvedCaptureDescription(const FrameCaptureDescription& description) {
    FrameCaptureDescription resolved = description;
    if (resolved.rate.num <= 0 || resolved.rate.den <= 0) resolved.rate = kDefaultRate;
    if (resolved.width <= 0) resolved.width = kDefaultWidth;
    if (resolved.height <= 0) resolved.height = kDefaultHeight;
    return resolved;
}

FrameCapture CaptureSpan(const FrameCaptureDescription& description) {
    FrameCapture capture;
    capture.description = ResolvedCaptureDescription(description);
    RestartCaptureAt(&capture, capture.description.from);
    return capture;
}

// The run-in is cut short near the start so that k minus the result never falls before
// FirstFrameAtZero: with a short run-in of 90, a first frame of -30 and k = 10 it is 40.
int64_t SegmentRunIn(const FrameCapture& capture, int64_t k) {
    const FrameGrid there(capture.grid.Time(k), capture.description.rate);
    return std::min(there.ShortRunInFrames(), k - capture.grid.FirstFrameAtZero());
}

bool OpenFrameCapture(const FrameCaptureDescription& description, FrameCapture* capture) {
    *capture = CaptureSpan(description);
    // The address is kept until CloseFrameCapture, so the object must stay in place while the
    // capture is open.
    capturing = capture;
    SetHiddenWindow(true);
    MusicDriveManually(true);
    SetShowEndAction(StopAtShowEnd);
    const int width = capture->description.width, height = capture->description.height;
    frameInput.windowTopLeft = Vector3(0, 0, 0);
    frameInput.windowBottomRight =
        Vector3(static_cast<float>(width), static_cast<float>(height), 0);
#ifndef LF_LAYER_web
    PrepareDemo();  // the images decode while the window opens (a page has no thread for it)
#endif
    if (!OpenDemoWindow(kWindowTitle, width, height, 32, false)) return false;
    capture->open = true;
    return true;
}

void CloseFrameCapture(FrameCapture* capture) {
    if (!capture->open) return;
    capture->open = false;
    MusicClose();
    CloseDemoWindow();
    if (capturing == capture) capturing = nullptr;
}

void RestartCaptureAt(FrameCapture* capture, double from) {
    FrameCaptureDescription& description = capture->description;
    description.from = from;
    capture->grid = FrameGrid(from, description.rate);
    const int64_t runIn =
        description.runInFrames > 0 ? description.runInFrames : capture->grid.RunInFrames();
    capture->firstFrame = -runIn;
    // Without an end time the limit is out of reach, and the expected count comes from
    // kShowEndsAbout alone.
    capture->frameLimit =
        description.to > 0 ? capture->grid.FramesBefore(description.to) : INT64_MAX;
    capture->expected = std::min(capture->frameLimit, capture->grid.FramesBefore(kShowEndsAbout));
    capture->showEnded = false;
}

void RewindCapture(FrameCapture* capture) {
    capture->showEnded = false;
    showClock.ending = false;
    endFade.fadeStart = -1.0;
    MusicSetVolume(255);  // the fade lowered it, and the spectrum is taken after the volume
}

bool DrawCaptureFrame(FrameCapture* capture, int64_t k) {
    DriveShowClock(capture->grid, k);
    RenderFrame();
    return !capture->showEnded;
}

void* CaptureWindowContext() {
    return offscreenContext.windowContext;
}

// rgbTopDown must hold width x height x 3 bytes and rowScratch one row of width x 3, which is
// 1440000 and 2400 at 800 x 600.
void ReadCapturePicture(const FrameCapture& capture, uint8_t* rgbTopDown, uint8_t* rowScratch) {
    const int width = capture.description.width, height = capture.description.height;
    // The window's picture, whichever context the frame ended in.
    void* const previous = platform::CurrentGLContext();
    platform::MakeCurrent(CaptureWindowContext());
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    // The default alignment of 4 would pad each row, 2403 bytes to 2404 at width 801, and overrun
    // a tightly packed buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgbTopDown);
    glPopClientAttrib();
    platform::MakeCurrent(previous);
    // GL reads the bottom row first.
    const size_t row = static_cast<size_t>(width) * 3;
    // At an odd height the middle row stays put: 5 rows swap 0 with 4 and 1 with 3.
    for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
        uint8_t* const a = rgbTopDown + row * static_cast<size_t>(top);
        uint8_t* const b = rgbTopDown + row * static_cast<size_t>(bottom);
        std::memcpy(rowScratch, a, row);
        std::memcpy(a, b, row);
        std::memcpy(b, rowScratch, row);
    }
}
