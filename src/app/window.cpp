#include "app/window.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include "render/engine_state.h"
#include "runtime/build_settings.h"
#include "runtime/demo.h"
#include "runtime/frame_input.h"
#include "runtime/frame_log.h"
#include "runtime/window_input.h"
#include "text/outline_font.h"

bool windowActive = true;
bool fullscreen = false;
bool userDeclined = false;

namespace {
// A press no frame has seen yet, and a release that waits for that frame. Both arrive within
// one pass of the message loop when a key is tapped quickly, and would cancel out unseen.
uint8_t pressUnseen[256];
uint8_t releaseDeferred[256];
bool anyPressUnseen = false;

void* renderingContext = nullptr;
bool classRegistered = false;
bool hiddenWindow = false;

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
    hiddenWindow = hidden;
}
bool IsWindowOpenForTest() {
    return platform::HasWindow();
}

bool OpenDemoWindow(const char* title, int width, int height, int bits, bool fullscreenWanted) {
    fullscreen = fullscreenWanted;
    classRegistered = true;  // SDL has no window classes; the flag keeps the teardown's shape

    if (fullscreen && !platform::ChangeDisplayMode(width, height, bits)) {
        const platform::MessageAnswer answer = platform::ShowMessageBox(
            "The Requested Fullscreen Mode Is Not Supported By\nYour Video Card. Use Windowed Mode "
            "Instead?",
            "Tarnel GL ;-)", platform::MessageButtons::YesNo, platform::MessageIcon::Exclamation);
        if (answer == platform::MessageAnswer::Yes) {
            fullscreen = false;
        } else {
            Complain("Program Will Now Close.", "ERROR", platform::MessageIcon::Stop);
            userDeclined = true;
            return false;
        }
    }

    // SDL fixes the pixel format when it makes the window, so the request goes first.
    if (!platform::SetPixelFormat(kPixelFormat))
        return FailOpening("Can't Find A Suitable PixelFormat.");
    if (!platform::CreateAppWindow(title, width, height, fullscreen, hiddenWindow)) {
        switch (platform::FailedWindowStep()) {
            case platform::WindowStep::ClassRegistration:  // nothing to tear down yet
                Complain("Failed To Register The Window Class.", "ERROR",
                         platform::MessageIcon::Exclamation);
                return false;
            case platform::WindowStep::DeviceContext:
                return FailOpening("Can't Create A GL Device Context.");
            case platform::WindowStep::PixelFormatChoice:
                return FailOpening("Can't Find A Suitable PixelFormat.");
            case platform::WindowStep::PixelFormatSetting:
                return FailOpening("Can't Set The PixelFormat.");
            default:
                return FailOpening("Window Creation Error.");
        }
    }
    renderingContext = platform::CreateGLContext();
    if (!renderingContext) return FailOpening("Can't Create A GL Rendering Context.");
    if (!platform::MakeCurrent(renderingContext))
        return FailOpening("Can't Activate The GL Rendering Context.");
    platform::RequestVsync();

    if (!hiddenWindow) platform::ShowAndFocusWindow();
    const Vector3& topLeft = frameInput.windowTopLeft;
    const Vector3& bottomRight = frameInput.windowBottomRight;
    const int placedWidth = static_cast<int>(bottomRight.x - topLeft.x);
    const int placedHeight = static_cast<int>(bottomRight.y - topLeft.y);
    platform::PlaceWindow(static_cast<int>(topLeft.x), static_cast<int>(topLeft.y), placedWidth,
                          placedHeight);
    ResizeViewport(placedWidth, placedHeight);

    if (!InitGraphicsState()) return FailOpening("Initialization Failed.");
    engineState.windowDC = renderingContext;
    CreateOutlineFont(&engineState);
    return true;
}

bool InitGraphicsState() {
    glShadeModel(GL_SMOOTH);
    glClearColor(0.0f, 0.0f, 0.0f, 0.5f);
    glClearDepth(1.0);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    InitDemo();
    return true;
}

void CloseDemoWindow() {
    if (settings.frameLogEnabled) WriteFrameLog(&engineState);
    if (fullscreen) platform::RestoreDisplayMode();
    if (renderingContext) {
        if (!platform::MakeCurrent(nullptr))
            Complain("Release Of DC And RC Failed.", "SHUTDOWN ERROR",
                     platform::MessageIcon::Information);
        if (!platform::DeleteGLContext(renderingContext))
            Complain("Release Rendering Context Failed.", "SHUTDOWN ERROR",
                     platform::MessageIcon::Information);
        renderingContext = nullptr;
    }
    if (platform::HasWindow() && !platform::DestroyAppWindow())
        Complain("Could Not Release hWnd.", "SHUTDOWN ERROR", platform::MessageIcon::Information);
    classRegistered = false;
}

void ResizeViewport(int width, int height) {
    if (height == 0) height = 1;
    const Vector3& topLeft = frameInput.windowTopLeft;
    const Vector3& bottomRight = frameInput.windowBottomRight;
    glViewport(0, 0, static_cast<int>(bottomRight.x - topLeft.x),
               static_cast<int>(bottomRight.y - topLeft.y));
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(45.0, static_cast<double>(width) / static_cast<double>(height),
                   static_cast<double>(0.1f), 100.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void KeysSeenByFrame() {
    if (!anyPressUnseen) return;
    for (int k = 0; k < 256; ++k) {
        if (releaseDeferred[k]) keyStates[k] = 0;
        releaseDeferred[k] = 0;
        pressUnseen[k] = 0;
    }
    anyPressUnseen = false;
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
                keyStates[message.wParam] = 1;
                pressUnseen[message.wParam] = 1;
                releaseDeferred[message.wParam] = 0;
                anyPressUnseen = true;
            }
            return 0;
        case MessageKind::KeyUp:
            if (message.wParam >= 0 && message.wParam < 256) {
                if (pressUnseen[message.wParam])
                    releaseDeferred[message.wParam] = 1;
                else
                    keyStates[message.wParam] = 0;
            }
            return 0;
        case MessageKind::Size:
            ResizeViewport(static_cast<int>(message.wParam), static_cast<int>(message.lParam));
            return 0;
        case MessageKind::LeftButtonDown:
            leftButtonHeld = true;
            leftButtonPressed = true;
            return 0;
        case MessageKind::LeftButtonUp:
            leftButtonHeld = false;
            return 0;
        case MessageKind::RightButtonDown:
            rightButtonHeld = true;
            return 0;
        case MessageKind::RightButtonUp:
            rightButtonHeld = false;
            return 0;
        default:
            return 0;
    }
}
