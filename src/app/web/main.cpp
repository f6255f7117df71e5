// The intro in a web page. main() finds the packed media and makes the show ready, as the desktop
// does while its fullscreen question waits: the GL context, the scene with its textures and a
// first frame rehearsed unseen, before the page says it is ready. The page asks the fullscreen
// question itself (its start buttons, since the browser needs a click before sound and
// fullscreen) and then calls lf_start, which only starts the music and the clock. Frames run on
// requestAnimationFrame.
#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "app/entry.h"
#include "app/frame_capture.h"
#include "app/window.h"
#include "audio/music_player.h"
#include "platform/media_folder.h"
#include "platform/platform.h"
#include "render/engine_state.h"
#include "render/offscreen.h"
#include "render/picture_size.h"
#include "runtime/build_settings.h"
#include "runtime/current_frame_input.h"
#include "runtime/demo.h"
#include "runtime/end_fade.h"
#include "runtime/show_clock.h"

namespace {

// What the page reads back (lf_frames and friends).
struct PageShow {
    bool started = false;
    int frames = 0;              // frames drawn so far
    double rateWindowStart = 0;  // page clock (ms) where the current rate count began
    int rateWindowFrames = 0;
    double framesPerSecond = 0;  // over the last whole second
    double lastBeganMs = 0;      // page clock at the previous frame callback's start; 0: none
    double drawMs = 0;           // a callback's start to its end (the frame handed over), smoothed
    double intervalMs = 0;       // one callback's start to the next, smoothed
};
PageShow show;

bool Capturing();  // a frame-exact capture has the canvas

// The clock the show runs on, which leaves out the time the page was hidden, so that the rate
// counted over a second with a hidden stretch in it is not a fraction of the real one.
double PageMilliseconds() {
    return static_cast<double>(platform::PerformanceCounter()) * 1000.0 /
           static_cast<double>(platform::PerformanceFrequency());
}

constexpr double kFrameTimeSmoothing = 0.1;  // a new frame's weight in the smoothed times
constexpr double kLongestIntervalMs = 500;   // a longer gap (a stall) is counted as this
constexpr double kLeastViewLeadS = -0.05;
constexpr double kMostViewLeadS = 0.25;

// A frame drawn from the clock's reading at its callback's start is handed to the browser when
// the callback ends and stays on screen until the next one is: its middle on screen is the draw
// time plus half an interval after the reading. The clock's pull already puts the show one
// interval ahead of the music, so the lead asked for is the rest. On one slow core a frame takes
// most of its interval to draw, and without this the picture lagged the sound by half a frame.
void FollowFrameTimes(double beganMs, double endedMs) {
    const double drawMs = endedMs - beganMs;
    if (show.lastBeganMs > 0) {
        const double intervalMs = std::min(beganMs - show.lastBeganMs, kLongestIntervalMs);
        if (show.intervalMs <= 0) {
            show.intervalMs = intervalMs, show.drawMs = drawMs;
        } else {
            show.intervalMs += kFrameTimeSmoothing * (intervalMs - show.intervalMs);
            show.drawMs += kFrameTimeSmoothing * (drawMs - show.drawMs);
        }
        const double leadS = (show.drawMs - 0.5 * show.intervalMs) / 1000.0;
        SetFrameViewLead(std::clamp(leadS, kLeastViewLeadS, kMostViewLeadS));
    }
    show.lastBeganMs = beganMs;
}

// The page's frame callback: the desktop's loop pass, and the frame rate the page shows.
void LoopPass() {
    const double beganMs = PageMilliseconds();
    int exitCode = 0;
    if (!RunLoopPass(&exitCode)) {
        CloseDemoWindow();
        platform::ExitProcess(exitCode);
    }
    MusicDecodeAhead();  // the page has no decoder thread

    if (++show.frames == 1) {
        EM_ASM({
            if (Module.lfFirstFrame) Module.lfFirstFrame();
        });
    }
    ++show.rateWindowFrames;
    const double now = PageMilliseconds();
    if (now - show.rateWindowStart >= 1000.0) {
        show.framesPerSecond = show.rateWindowFrames * 1000.0 / (now - show.rateWindowStart);
        show.rateWindowStart = now;
        show.rateWindowFrames = 0;
        EM_ASM(
            {
                if (Module.lfFrameRate) Module.lfFrameRate($0);
            },
            show.framesPerSecond);
    }
    FollowFrameTimes(beganMs, PageMilliseconds());
}

}  // namespace

extern "C" {

// Opens the show on the canvas; `fullscreen` is the answer to the fullscreen question (the page
// has already asked the browser for it). Returns 0 when the show runs.
EMSCRIPTEN_KEEPALIVE int lf_start(int fullscreenAnswer) {
    if (show.started) return 0;
    show.started = true;
    int width = 0, height = 0;
    DisplayModeForSettings(&width, &height);
    if (!RevealPreparedWindow(width, height, 32, fullscreenAnswer != 0)) return 1;
    show.rateWindowStart = PageMilliseconds();
    emscripten_set_main_loop(LoopPass, 0, 0);
    return 0;
}

// The canvas's drawing buffer made width x height (its CSS size times the device pixel ratio, as
// the page measures it), capped at the GL's viewport; the picture follows it natively from the
// next frame. The page calls it whenever the stage, the fullscreen state or the ratio changes.
EMSCRIPTEN_KEEPALIVE void lf_resize(int width, int height) {
    // Nothing to size before the show's GL exists (no WebGL: the failure waits for the answer).
    if (Capturing() || !offscreenContext.windowContext || width <= 0 || height <= 0) return;
    void* const previous = platform::CurrentGLContext();
    if (!platform::MakeCurrent(offscreenContext.windowContext)) return;
    const PictureLimits limits = QueryPictureLimits();
    if (limits.maxViewportWidth > 0) width = std::min(width, limits.maxViewportWidth);
    if (limits.maxViewportHeight > 0) height = std::min(height, limits.maxViewportHeight);
    platform::PlaceWindow(0, 0, width, height);
    frameInput.windowTopLeft = Vector3(0, 0, 0);
    frameInput.windowBottomRight = Vector3(width, height, 0);
    ResizeViewport(width, height);
    platform::MakeCurrent(previous);
}

EMSCRIPTEN_KEEPALIVE double lf_music_seconds() {
    const int rate = MusicFrequency();
    return rate > 0 ? MusicPosition() / static_cast<double>(rate) : 0.0;
}
EMSCRIPTEN_KEEPALIVE double lf_show_seconds() {
    return showClock.demoTime;
}
EMSCRIPTEN_KEEPALIVE int lf_frames() {
    return show.frames;
}
EMSCRIPTEN_KEEPALIVE double lf_frames_per_second() {
    return show.framesPerSecond;
}
EMSCRIPTEN_KEEPALIVE int lf_ending() {
    return showClock.ending ? 1 : 0;
}
// The music decoded so far in seconds; the longest stretch and the total time its decoding in
// pieces took, in milliseconds, and the number of steps.
EMSCRIPTEN_KEEPALIVE double lf_music_decoded_seconds() {
    return MusicDecodingSoFar().decodedFrames / static_cast<double>(kMusicRate);
}
EMSCRIPTEN_KEEPALIVE double lf_music_decoding_longest_ms() {
    return MusicDecodingSoFar().longestStretchMs;
}
EMSCRIPTEN_KEEPALIVE double lf_music_decoding_total_ms() {
    return MusicDecodingSoFar().totalMs;
}
EMSCRIPTEN_KEEPALIVE int lf_music_decoding_steps() {
    return static_cast<int>(MusicDecodingSoFar().steps);
}

}  // extern "C"

// --- frame-exact capture (index.html?capture=T,...): the desktop capture's frames, drawn here
// The page draws what lumenfair-capture draws at the same show times: the same frame grid, the
// same run-in before each frame, the music driven by the grid instead of playing. The page's
// script steps the frames one task at a time, so the page stays alive and nothing depends on
// how fast the browser draws.
namespace {

struct PageCapture {
    FrameCapture frames;                    // the show as lumenfair-capture opens it
    int64_t next = 0;                       // the grid's frame the next step draws
    bool picked = false;                    // the picture holds frame 0 of the grid
    std::vector<uint8_t> picture, rowSwap;  // RGB, top row first; one row while it is turned
};
PageCapture capture;

bool Capturing() {
    return capture.frames.open;
}

}  // namespace

extern "C" {

// Opens the show for capturing at `fpsNum`/`fpsDen` frames per second, as lumenfair-capture opens
// it: a canvas of width x height (0 x 0: 800 x 600) with the picture drawn natively in it, the
// music driven by the frames and never played. Returns 0 when open.
EMSCRIPTEN_KEEPALIVE int lf_capture_open(int fpsNum, int fpsDen, int width, int height) {
    if (show.started || capture.frames.open) return 1;
    // 1 to 240 frames per second, as lumenfair-capture takes them.
    if (fpsNum <= 0 || fpsDen <= 0 || fpsNum < fpsDen || fpsNum > 240LL * fpsDen || width < 0 ||
        height < 0)
        return 1;
    show.started = true;  // the start buttons no longer start the live show
    FrameCaptureDescription description;
    description.rate = FrameRate{fpsNum, fpsDen};
    description.width = width;
    description.height = height;
    // The images decode as the window opens (no worker thread to decode them ahead in a page).
    if (!OpenFrameCapture(description, &capture.frames)) return 1;
    const FrameCaptureDescription& opened = capture.frames.description;
    // A frame the GL could not hold would have been drawn smaller: refused instead.
    if (!PictureFitsLimits(QueryPictureLimits(), opened.width, opened.height, nullptr) ||
        engineState.pictureWidth != LargestPicture(opened.width, opened.height).width) {
        CloseFrameCapture(&capture.frames);
        return 2;
    }
    capture.picture.resize(static_cast<size_t>(opened.width) * opened.height * 3);
    capture.rowSwap.resize(static_cast<size_t>(opened.width) * 3);
    return 0;
}

// Starts the frame at show time `seconds`; returns how many steps draw it (the run-in, then the
// frame itself), or -1 when the capture is not open.
EMSCRIPTEN_KEEPALIVE int lf_capture_begin(double seconds) {
    if (!capture.frames.open) return -1;
    // A time the show has no frame at (or no number: the page is a program's too) is refused
    // before it meets the grid's integer arithmetic.
    if (!(seconds >= 0 && seconds < kLatestCaptureStart)) return -1;
    RestartCaptureAt(&capture.frames, seconds);
    capture.next = capture.frames.firstFrame;
    capture.picked = false;
    return static_cast<int>(-capture.frames.firstFrame + 1);
}

// Draws the next frame of the run-in or the frame asked for; after the latter the picture is read
// back in the same task, before the browser presents (and clears) the canvas. Returns the steps
// left, or -1 when the show ended on the way (the picture is then not drawn).
EMSCRIPTEN_KEEPALIVE int lf_capture_step() {
    if (!capture.frames.open || capture.picked || capture.frames.showEnded) return -1;
    const int64_t k = capture.next++;
    if (!DrawCaptureFrame(&capture.frames, k)) return -1;
    if (k < 0) return static_cast<int>(-k);
    ReadCapturePicture(capture.frames, capture.picture.data(), capture.rowSwap.data());
    capture.picked = true;
    return 0;
}

// The picture of the last frame asked for: RGB at the capture's size, top row first; null before
// it is drawn.
EMSCRIPTEN_KEEPALIVE const uint8_t* lf_capture_picture() {
    return capture.picked ? capture.picture.data() : nullptr;
}
EMSCRIPTEN_KEEPALIVE int lf_capture_width() {
    return ResolvedCaptureDescription(capture.frames.description).width;
}
EMSCRIPTEN_KEEPALIVE int lf_capture_height() {
    return ResolvedCaptureDescription(capture.frames.description).height;
}

}  // extern "C"

int main() {
    EnterMediaFolder();  // the media are packed at the root of the page's file system
    // A page opened to capture frames makes no live show ready: lf_capture_open opens the show
    // as lumenfair-capture does, with no sound output and no rehearsed frame before its own.
    if (EM_ASM_INT({ return Module.lfCapturing ? 1 : 0; }) != 0) {
        EM_ASM({
            if (Module.lfReady) Module.lfReady();
        });
        return 0;
    }
    SetShowEndAction(EndShowAndExit);
    SetWindowRectangleFromSettings();
    int width = 0, height = 0;
    DisplayModeForSettings(&width, &height);
    // The sound output too: opening it takes the browser a while. Its audio runs once the page
    // is allowed to play (the start click does that), and until then the music's clock runs in
    // silence; a failure here is tried again, and said, when the show starts.
    if (settings.musicEnabled) MusicInit(kMusicRate);
    // A failure (no WebGL 2) is kept and said when the person answers, as on the desktop.
    PrepareHiddenWindow(kWindowTitle, width, height);
    EM_ASM({
        if (Module.lfReady) Module.lfReady();
    });
    return 0;  // the runtime stays for the page's start button
}
