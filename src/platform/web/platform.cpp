// The platform layer in a web page: the canvas with a WebGL 2 context (the show's GL 1.1 drawn by
// the fixed-function layer), the page's keyboard and mouse events as window messages, message
// boxes as in-page messages, and the browser's fullscreen for the canvas.
#include "platform/platform.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "fixed_function/context_handles.h"
#include "fixed_function/gl_fixed_function.h"
#include "platform/real_gl_context_internal.h"
#include "platform/web/page_visibility.h"

namespace platform {
namespace {

constexpr char kCanvas[] = "#canvas";
constexpr int kQueueLength = 256;  // messages waiting for the loop; more in one frame are dropped

// The window as the page holds it.
struct PageWindow {
    bool open = false;
    bool listening = false;  // to the page's keys and mouse: from when the window is shown
    EMSCRIPTEN_WEBGL_CONTEXT_HANDLE webgl = 0;  // the real context the virtual ones share
    PixelFormatRequest format{32, 24, 8, true};
    bool quitPosted = false;
    int quitCode = 0;
    int cursorCount = 0;  // mirrors the desktop's show-cursor counter: visible while >= 0
    double cursorX = 0, cursorY = 0;    // last screen position the page reported
    WindowMessage queue[kQueueLength];  // a ring: messages from the page's event handlers
    int head = 0, count = 0;
    // What a person can do about the failure the next message box reports, on a line of its
    // own after the box's text; the box comes from the layer above, which knows no browser.
    const char* nextBoxHint = nullptr;
    // The browser took the WebGL context away (a graphics reset, a tab set aside on a phone):
    // everything made on it is gone, so nothing is drawn until the page is loaded again.
    bool graphicsLost = false;
};

constexpr char kNoWebGl2Hint[] =
    "This page draws with WebGL 2: open it in a browser that has WebGL 2 turned on (in some "
    "browsers it needs hardware acceleration allowed in the settings).";

PageWindow page;

void Post(MessageKind kind, int64_t wParam = 0, int64_t lParam = 0) {
    if (page.count == kQueueLength) return;
    page.queue[(page.head + page.count) % kQueueLength] = WindowMessage{kind, wParam, lParam};
    ++page.count;
}

EM_BOOL OnKey(int type, const EmscriptenKeyboardEvent* event, void*) {
    const int vk = VirtualKeyFromScancode(UsageFromDomCode(event->code));
    if (vk == 0) return EM_FALSE;
    Post(type == EMSCRIPTEN_EVENT_KEYDOWN ? MessageKind::KeyDown : MessageKind::KeyUp, vk);
    return InFunctionKeyRow(vk) ? EM_FALSE : EM_TRUE;  // the browser keeps those
}

EM_BOOL OnMouseButton(int type, const EmscriptenMouseEvent* event, void*) {
    const bool down = type == EMSCRIPTEN_EVENT_MOUSEDOWN;
    if (event->button == 0)
        Post(down ? MessageKind::LeftButtonDown : MessageKind::LeftButtonUp);
    else if (event->button == 2)
        Post(down ? MessageKind::RightButtonDown : MessageKind::RightButtonUp);
    return EM_FALSE;
}

EM_BOOL OnMouseMove(int, const EmscriptenMouseEvent* event, void*) {
    page.cursorX = static_cast<double>(event->screenX);
    page.cursorY = static_cast<double>(event->screenY);
    return EM_FALSE;
}

EM_BOOL OnVisibility(int, const EmscriptenVisibilityChangeEvent* event, void*) {
    Post(MessageKind::Activate, event->hidden || page.graphicsLost ? 1 : 0);
    return EM_FALSE;
}

// The context lost: the show stops drawing, its clock and its music stand still, and the page
// says so. Its textures, programs and buffers went with the context, and the show does not
// make them again where it stands: once the browser gives a context back, the page offers to
// load again. Taking the event (EM_TRUE) is what lets the browser give it back at all.
EM_BOOL OnContextLost(int, const void*, void*) {
    if (page.graphicsLost) return EM_TRUE;
    page.graphicsLost = true;
    Post(MessageKind::Activate, 1);
    SetGraphicsLost(true);
    EM_ASM({
        if (Module.lfGraphics) Module.lfGraphics('lost');
    });
    return EM_TRUE;
}

EM_BOOL OnContextRestored(int, const void*, void*) {
    EM_ASM({
        if (Module.lfGraphics) Module.lfGraphics('restored');
    });
    return EM_TRUE;
}

void ListenToPage(bool listen) {
    page.listening = listen;
    const char* window = EMSCRIPTEN_EVENT_TARGET_WINDOW;
    emscripten_set_keydown_callback(window, nullptr, EM_TRUE, listen ? OnKey : nullptr);
    emscripten_set_keyup_callback(window, nullptr, EM_TRUE, listen ? OnKey : nullptr);
    emscripten_set_mousedown_callback(kCanvas, nullptr, EM_TRUE, listen ? OnMouseButton : nullptr);
    emscripten_set_mouseup_callback(window, nullptr, EM_TRUE, listen ? OnMouseButton : nullptr);
    emscripten_set_mousemove_callback(window, nullptr, EM_TRUE, listen ? OnMouseMove : nullptr);
    emscripten_set_visibilitychange_callback(nullptr, EM_TRUE, listen ? OnVisibility : nullptr);
}

void* ProcFromWebGl(const char* name) {
    return emscripten_webgl_get_proc_address(name);
}

}  // namespace

MessageAnswer ShowMessageBox(const char* text, const char* title, MessageButtons buttons,
                             MessageIcon icon) {
    // Nothing waits for an answer in a page: a question takes the answer that lets the show go on.
    MessageAnswer answer =
        buttons == MessageButtons::YesNo ? MessageAnswer::Yes : MessageAnswer::Ok;
    std::string withHint;
    if (page.nextBoxHint) {
        withHint = std::string(text) + "\n" + page.nextBoxHint;
        text = withHint.c_str();
        page.nextBoxHint = nullptr;
    }
    if (AnsweredByHook(text, title, buttons, icon, &answer)) return answer;
    std::fprintf(stderr, "%s: %s\n", title, text);
    EM_ASM(
        {
            if (Module.lfShowMessage) Module.lfShowMessage(UTF8ToString($0), UTF8ToString($1));
        },
        title, text);
    return answer;
}

// The page put the canvas in the browser's fullscreen when the user chose it (a request needs
// the click that made it); there is no display mode to change.
bool ChangeDisplayMode(int, int, int) {
    return true;
}
void RestoreDisplayMode() {
    emscripten_exit_fullscreen();
}
bool MakeWindowFullscreen() {
    return true;  // the canvas is already in the browser's fullscreen when it was chosen
}

bool FillDesktop(int*, int*) {
    return false;  // the page's canvas follows the stage on its own
}

void AllowResizing() {}

bool SetPixelFormat(const PixelFormatRequest& request) {
    page.format = request;
    return true;
}

bool HasVisibleDisplay() {
    return true;
}

// A window made hidden, while the start panel waits, leaves the page's keys to the panel.
bool CreateAppWindow(const char*, int width, int height, bool, bool hidden) {
    if (emscripten_set_canvas_element_size(kCanvas, width, height) != EMSCRIPTEN_RESULT_SUCCESS)
        return false;
    if (!hidden) ListenToPage(true);
    page.open = true;
    return true;
}

WindowStep FailedWindowStep() {
    return WindowStep::WindowCreation;
}

bool HasWindow() {
    return page.open;
}

void* CreateGLContext() {
    if (!page.open || page.webgl) return nullptr;
    EmscriptenWebGLContextAttributes attributes;
    emscripten_webgl_init_context_attributes(&attributes);
    attributes.alpha = EM_FALSE;  // the page must not show through where the show clears to 0
    attributes.depth = page.format.depthBits > 0;
    attributes.stencil = page.format.stencilBits > 0;
    attributes.antialias = EM_FALSE;
    attributes.premultipliedAlpha = EM_FALSE;
    attributes.preserveDrawingBuffer = EM_FALSE;
    attributes.majorVersion = 2;
    attributes.minorVersion = 0;
    page.webgl = emscripten_webgl_create_context(kCanvas, &attributes);
    if (page.webgl <= 0) {
        page.webgl = 0;
        page.nextBoxHint = kNoWebGl2Hint;
        return nullptr;
    }
    void* first = emscripten_webgl_make_context_current(page.webgl) == EMSCRIPTEN_RESULT_SUCCESS
                      ? ffgl::StartFirstContext(ProcFromWebGl)
                      : nullptr;
    if (!first) {
        emscripten_webgl_destroy_context(page.webgl);
        page.webgl = 0;
        return nullptr;
    }
    emscripten_set_webglcontextlost_callback(kCanvas, nullptr, EM_TRUE, OnContextLost);
    emscripten_set_webglcontextrestored_callback(kCanvas, nullptr, EM_TRUE, OnContextRestored);
    return first;
}

bool EndRealGLContext() {
    if (!page.webgl) return false;
    ffgl::EndContexts();
    emscripten_webgl_destroy_context(page.webgl);
    page.webgl = 0;
    return true;
}

void ShowAndFocusWindow() {
    if (page.open && !page.listening) ListenToPage(true);
}

void PlaceWindow(int, int, int width, int height) {
    emscripten_set_canvas_element_size(kCanvas, width, height);
}

void ClientSize(int* width, int* height) {
    *width = 0, *height = 0;
    emscripten_get_canvas_element_size(kCanvas, width, height);
}

// No device context or window class of the program's own here: nothing to give back.
bool ReleaseWindowDC() {
    return true;
}
bool UnregisterWindowClass() {
    return true;
}

bool DestroyAppWindow() {
    if (!page.open) return false;
    if (page.listening) ListenToPage(false);
    page.open = false;
    return true;
}

// The browser shows the canvas when the frame's callback returns: what the layer still holds
// back is drawn by then.
void SwapWindowBuffers() {
    if (page.webgl) ffgl::DrawPending();
}
void RequestVsync() {}  // frames come from requestAnimationFrame, at the display's rate

void* GetGLProcAddress(const char* name) {
    if (void* own = ffgl::ProcAddress(name)) return own;
    return emscripten_webgl_get_proc_address(name);
}

bool PeekWindowMessage(WindowMessage* message) {
    *message = WindowMessage{MessageKind::Other, 0, 0};
    if (page.quitPosted) {
        page.quitPosted = false;
        message->kind = MessageKind::Quit;
        message->wParam = page.quitCode;
        return true;
    }
    if (page.count == 0) return false;
    *message = page.queue[page.head];
    page.head = (page.head + 1) % kQueueLength;
    --page.count;
    return true;
}

void PostQuitMessage(int exitCode) {
    page.quitPosted = true;
    page.quitCode = exitCode;
}

void GetCursorScreenPos(double* x, double* y) {
    *x = page.cursorX;
    *y = page.cursorY;
}

int ShowCursorCount(bool show) {
    page.cursorCount += show ? 1 : -1;
    EM_ASM(
        {
            var canvas = Module.canvas || document.getElementById('canvas');
            if (canvas) canvas.style.cursor = $0 ? 'default' : 'none';
        },
        page.cursorCount >= 0);
    return page.cursorCount;
}

// Microseconds of the page's monotonic clock, standing still while the page is hidden: no frame
// runs then, and the show goes on from where it was when the page is back.
uint64_t PerformanceCounter() {
    return static_cast<uint64_t>(VisiblePageMilliseconds() * 1000.0);
}
uint64_t PerformanceFrequency() {
    return 1000000;
}

// The page's key places are USB usage codes (UsageFromDomCode).
int VirtualKeyFromScancode(int usage) {
    return VirtualKeyFromUsage(usage);
}

bool CreatePbufferContext(int, OffscreenDrawable*) {
    return false;  // the offscreen target is a framebuffer object in a second virtual context
}

// The page cannot close itself: the frame loop stops, the page shows its closing text and the
// runtime ends.
void ExitProcess(int code) {
    std::fflush(stdout);
    std::fflush(stderr);
    emscripten_cancel_main_loop();
    EM_ASM(
        {
            if (Module.lfShowEnded) Module.lfShowEnded($0);
        },
        code);
    emscripten_force_exit(code);
}

// The media are packed at the root of the page's file system.
std::string ExecutableDirectory() {
    return "/";
}

}  // namespace platform
