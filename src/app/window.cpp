#include "app/window.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include "render/engine_state.h"
#include "render/offscreen.h"
#include "render/picture_size.h"
#include "runtime/build_settings.h"
#include "runtime/current_frame_input.h"
#include "runtime/demo.h"
#include "runtime/frame_log.h"
#include "runtime/window_input.h"
#include "text/outline_font.h"

bool windowActive = true;
bool fullscreen = false;
bool userDeclined = false;

namespace {
// A step of the opening that failed: the box that names it, and whether anything was made that
// must be torn down first.
struct OpeningFault {
    const char* text;
    bool tearDown;
};

// The demo window as this file keeps it, beside the shared flags above.
struct DemoWindow {
    void* renderingContext = nullptr;  // the window's GL context while it exists
    bool hidden = false;               // the capture's window, never shown
#ifdef LF_LAYER_sdl
    // Fullscreen fills the desktop at its own resolution with the picture in its middle: today's
    // screens seldom offer an 800 x 600 mode, and one that does stretches a 4:3 mode over a wide
    // panel.
    bool fullscreenFillsDesktop = true;
#else
    bool fullscreenFillsDesktop = false;  // the display mode change, unless asked otherwise
#endif
    OpeningFault preparedFault = {nullptr, false};  // kept for RevealPreparedWindow to show
    // A press no frame has seen yet, and a release that waits for that frame. Both arrive within
    // one pass of the message loop when a key is tapped quickly, and would cancel out unseen.
    uint8_t pressUnseen[256] = {};
    uint8_t releaseDeferred[256] = {};
    bool anyPressUnseen = false;
};
DemoWindow demoWindow;

// Pixel format asked of the driver: 32-bit colour, 24-bit depth, 8-bit stencil, double buffered.
const platform::PixelFormatRequest kPixelFormat = {32, 24, 8, true};

void Complain(const char* text, const char* title, platform::MessageIcon icon) {
    platform::ShowMessageBox(text, title, platform::MessageButtons::Ok, icon);
}

bool FailOpening(const char* text) {
    CloseDemoWindow();
    Complain(text, "ERROR", platform::MessageIcon::Exclamation);
    return false;
}
}  // namespace

void SetHiddenWindow(bool hidden) {
    demoWindow.hidden = hidden;
}
void FillDesktopWhenFullscreen() {
    demoWindow.fullscreenFillsDesktop = true;
}
bool IsWindowOpenForTest() {
    return platform::HasWindow();
}

namespace {
// The window and its current GL context; a fault, or null text when both exist.
OpeningFault CreateWindowAndContext(const char* title, int width, int height, bool hidden) {
    // SDL fixes the pixel format when it makes the window, so the request goes first.
    if (!platform::SetPixelFormat(kPixelFormat))
        return {"Can't Find A Suitable PixelFormat.", true};
    if (!platform::CreateAppWindow(title, width, height,
                                   fullscreen && !demoWindow.fullscreenFillsDesktop, hidden)) {
        switch (platform::FailedWindowStep()) {
            case platform::WindowStep::ClassRegistration:  // nothing to tear down yet
                return {"Failed To Register The Window Class.", false};
            case platform::WindowStep::DeviceContext:
                return {"Can't Create A GL Device Context.", true};
            case platform::WindowStep::PixelFormatChoice:
                return {"Can't Find A Suitable PixelFormat.", true};
            case platform::WindowStep::PixelFormatSetting:
                return {"Can't Set The PixelFormat.", true};
            default:
                return {"Window Creation Error.", true};
        }
    }
    demoWindow.renderingContext = platform::CreateGLContext();
    if (!demoWindow.renderingContext) return {"Can't Create A GL Rendering Context.", true};
    if (!platform::MakeCurrent(demoWindow.renderingContext))
        return {"Can't Activate The GL Rendering Context.", true};
    platform::RequestVsync();
    return {nullptr, false};
}

bool FailOpening(const OpeningFault& fault) {
    if (!fault.tearDown) {
        Complain(fault.text, "ERROR", platform::MessageIcon::Exclamation);
        return false;
    }
    return FailOpening(fault.text);
}

// The window rectangle's size, which the viewport follows whatever the window's own size.
void PlacedSize(int* width, int* height) {
    *width = static_cast<int>(frameInput.windowBottomRight.x - frameInput.windowTopLeft.x);
    *height = static_cast<int>(frameInput.windowBottomRight.y - frameInput.windowTopLeft.y);
}

void ShowAndPlaceWindow() {
    if (!demoWindow.hidden) platform::ShowAndFocusWindow();
    if (fullscreen && demoWindow.fullscreenFillsDesktop) {
        int desktopWidth = 0, desktopHeight = 0;
        if (platform::FillDesktop(&desktopWidth, &desktopHeight)) {
            frameInput.windowTopLeft = Vector3(0, 0, 0);
            frameInput.windowBottomRight = Vector3(desktopWidth, desktopHeight, 0);
        } else {
            fullscreen = false;  // the display refused: the show plays in its window
        }
    }
    if (!fullscreen && !demoWindow.hidden && demoWindow.fullscreenFillsDesktop)
        platform::AllowResizing();
    int placedWidth = 0, placedHeight = 0;
    PlacedSize(&placedWidth, &placedHeight);
    platform::PlaceWindow(static_cast<int>(frameInput.windowTopLeft.x),
                          static_cast<int>(frameInput.windowTopLeft.y), placedWidth, placedHeight);
    ResizeViewport(placedWidth, placedHeight);
}

// Asks whether to play in a window when the display cannot take the fullscreen mode; false when
// the person declines and the program is to close.
bool FallBackToWindowed() {
    const platform::MessageAnswer answer = platform::ShowMessageBox(
        "The Requested Fullscreen Mode Is Not Supported By\nYour Video Card. Use Windowed Mode "
        "Instead?",
        "Tarnel GL ;-)", platform::MessageButtons::YesNo, platform::MessageIcon::Exclamation);
    if (answer == platform::MessageAnswer::Yes) {
        fullscreen = false;
        return true;
    }
    Complain("Program Will Now Close.", "ERROR", platform::MessageIcon::Stop);
    userDeclined = true;
    return false;
}

// What both openings end with, the window's context current and the scene made.
void FinishOpening() {
    engineState.windowDC = demoWindow.renderingContext;
    CreateOutlineFont(&engineState);
}
}  // namespace

bool OpenDemoWindow(const char* title, int width, int height, int bits, bool fullscreenWanted) {
    fullscreen = fullscreenWanted;

    if (fullscreen && !demoWindow.fullscreenFillsDesktop &&
        !platform::ChangeDisplayMode(width, height, bits) && !FallBackToWindowed())
        return false;
    const OpeningFault fault = CreateWindowAndContext(title, width, height, demoWindow.hidden);
    if (fault.text) return FailOpening(fault);
    ShowAndPlaceWindow();

    if (!InitGraphicsState()) return FailOpening("Initialization Failed.");
    FinishOpening();
    return true;
}

void PrepareHiddenWindow(const char* title, int width, int height) {
    fullscreen = false;
    demoWindow.preparedFault = CreateWindowAndContext(title, width, height, true);
    if (demoWindow.preparedFault.text) return;
    int placedWidth = 0, placedHeight = 0;
    PlacedSize(&placedWidth, &placedHeight);
    ResizeViewport(placedWidth, placedHeight);
    SetInitialGlState();
    InitDemoGraphics();
    FinishOpening();
    RehearseFirstFrame();
}

bool RevealPreparedWindow(int width, int height, int bits, bool fullscreenWanted) {
    if (demoWindow.preparedFault.text) return FailOpening(demoWindow.preparedFault);
    if (fullscreenWanted && demoWindow.fullscreenFillsDesktop) {
        fullscreen = true;  // the window fills the desktop as it is shown
    } else if (fullscreenWanted) {
        fullscreen = true;
        if (!platform::ChangeDisplayMode(width, height, bits)) {
            fullscreen = false;
            if (!FallBackToWindowed()) {
                CloseDemoWindow();
                return false;
            }
        } else if (!platform::MakeWindowFullscreen()) {
            fullscreen = false;  // the mode exists but the window could not take it: a window
        }
    }
    ShowAndPlaceWindow();
    StartDemo();
    return true;
}

bool InitGraphicsState() {
    SetInitialGlState();
    InitDemo();
    return true;
}

void SetInitialGlState() {
    glShadeModel(GL_SMOOTH);
    glClearColor(0.0f, 0.0f, 0.0f, 0.5f);
    glClearDepth(1.0);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
}

void CloseDemoWindow() {
    if (settings.frameLogEnabled) WriteFrameLog(&engineState);
    if (fullscreen) platform::RestoreDisplayMode();
    if (demoWindow.renderingContext) {
        if (!platform::MakeCurrent(nullptr))
            Complain("Release Of DC And RC Failed.", "SHUTDOWN ERROR",
                     platform::MessageIcon::Information);
        if (!platform::DeleteGLContext(demoWindow.renderingContext))
            Complain("Release Rendering Context Failed.", "SHUTDOWN ERROR",
                     platform::MessageIcon::Information);
        demoWindow.renderingContext = nullptr;
    }
    if (!platform::ReleaseWindowDC())
        Complain("Release Device Context Failed.", "SHUTDOWN ERROR",
                 platform::MessageIcon::Information);
    if (platform::HasWindow() && !platform::DestroyAppWindow())
        Complain("Could Not Release hWnd.", "SHUTDOWN ERROR", platform::MessageIcon::Information);
    // Each layer's call is true when there is no class to unregister.
    if (!platform::UnregisterWindowClass())
        Complain("Could Not Unregister Class.", "SHUTDOWN ERROR",
                 platform::MessageIcon::Information);
}

void ResizeViewport(int width, int height) {
    if (height == 0) height = 1;
    const Vector3& topLeft = frameInput.windowTopLeft;
    const Vector3& bottomRight = frameInput.windowBottomRight;
    // The picture is the largest 4:3 rectangle of the window rectangle, centred; what it leaves
    // is cleared black every frame. Larger than the GL can draw, it is made smaller, not wrong.
    PictureLimits limits = QueryPictureLimits();
    if (offscreenContext.pbuffer)  // a pixel buffer keeps the side it was made at
        limits.maxRenderbufferSize = offscreenContext.targetSide;
    const PictureRect picture =
        LimitPicture(LargestPicture(static_cast<int>(bottomRight.x - topLeft.x),
                                    static_cast<int>(bottomRight.y - topLeft.y)),
                     limits);
    engineState.pictureWidth = picture.width;
    engineState.pictureHeight = picture.height;
    engineState.targetSide = TargetSideFor(picture.width, picture.height);
    glViewport(picture.x, picture.y, picture.width, picture.height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45.0, static_cast<double>(width) / static_cast<double>(height),
                   static_cast<double>(0.1f), 100.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void KeysSeenByFrame() {
    if (!demoWindow.anyPressUnseen) return;
    for (int k = 0; k < 256; ++k) {
        if (demoWindow.releaseDeferred[k]) windowInput.keyStates[k] = 0;
        demoWindow.releaseDeferred[k] = 0;
        demoWindow.pressUnseen[k] = 0;
    }
    demoWindow.anyPressUnseen = false;
}

int64_t WindowProcedure(const platform::WindowMessage& message) {
    using platform::MessageKind;
    switch (message.kind) {
        case MessageKind::Activate:
            windowActive = message.wParam == 0;
            return 0;
        case MessageKind::ScreenSaver:
            return 0;  // swallowed while the show runs
        case MessageKind::Close:
            platform::PostQuitMessage(0);
            return 0;
        case MessageKind::KeyDown:
            if (message.wParam >= 0 && message.wParam < 256) {
                windowInput.keyStates[message.wParam] = 1;
                demoWindow.pressUnseen[message.wParam] = 1;
                demoWindow.releaseDeferred[message.wParam] = 0;
                demoWindow.anyPressUnseen = true;
            }
            return 0;
        case MessageKind::KeyUp:
            if (message.wParam >= 0 && message.wParam < 256) {
                if (demoWindow.pressUnseen[message.wParam])
                    demoWindow.releaseDeferred[message.wParam] = 1;
                else
                    windowInput.keyStates[message.wParam] = 0;
            }
            return 0;
        case MessageKind::Size:
            if (demoWindow.fullscreenFillsDesktop && message.wParam > 0 && message.lParam > 0) {
                // The window was resized (or filled the desktop): the picture follows it.
                frameInput.windowBottomRight =
                    frameInput.windowTopLeft + Vector3(static_cast<double>(message.wParam),
                                                       static_cast<double>(message.lParam), 0);
            }
            ResizeViewport(static_cast<int>(message.wParam), static_cast<int>(message.lParam));
            return 0;
        case MessageKind::LeftButtonDown:
            windowInput.leftButtonHeld = true;
            windowInput.leftButtonPressed = true;
            return 0;
        case MessageKind::LeftButtonUp:
            windowInput.leftButtonHeld = false;
            return 0;
        case MessageKind::RightButtonDown:
            windowInput.rightButtonHeld = true;
            return 0;
        case MessageKind::RightButtonUp:
            windowInput.rightButtonHeld = false;
            return 0;
        default:
            return 0;
    }
}
