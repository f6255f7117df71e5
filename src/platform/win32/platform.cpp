// The platform layer on Win32 and WGL: a window class and window with its own device context,
// the display mode through ChangeDisplaySettings, pixel formats and contexts through WGL, a
// pixel buffer for the offscreen context, message boxes, cursor and performance counter.
#include "platform/platform.h"

// GL/gl.h needs the declarations of windows.h before it.
// clang-format off
#include <windows.h>
#include <GL/gl.h>
// clang-format on

#include <float.h>

#include <cstdio>
#include <initializer_list>
#include <string>

#include "platform/win32/wgl_entry_points.h"
#include "platform/win32/wide_names.h"
#include "platform/win32/window_messages.h"

namespace platform {
namespace {

constexpr char kClassName[] = "OpenGL";
constexpr int kQueuedMessages = 64;  // translated messages waiting for PeekWindowMessage
constexpr int kContexts = 8;         // GL contexts alive at once (window, offscreen, tests)

// The one window and what hangs off it.
struct Win32Window {
    HINSTANCE instance = nullptr;
    HWND window = nullptr;
    HDC dc = nullptr;  // the window's own device context (CS_OWNDC)
    bool classRegistered = false;
    bool hidden = false;       // the capture's window is never shown
    bool modeChanged = false;  // ChangeDisplayMode set a mode that RestoreDisplayMode undoes
    PixelFormatRequest pixelFormat{32, 24, 8, true};
};

// Messages the window procedure translated, in arrival order. The procedure runs inside
// DispatchMessage and for sent messages (WM_SIZE, WM_ACTIVATE) inside Win32 calls; the program
// reads them afterwards through PeekWindowMessage, on the same thread.
struct MessageQueue {
    WindowMessage messages[kQueuedMessages];
    int head = 0;
    int count = 0;

    void Push(const WindowMessage& message) {
        if (count == kQueuedMessages) {  // full: the oldest goes, so the latest state wins
            head = (head + 1) % kQueuedMessages;
            --count;
        }
        messages[(head + count) % kQueuedMessages] = message;
        ++count;
    }
    bool Pop(WindowMessage* message) {
        if (count == 0) return false;
        *message = messages[head];
        head = (head + 1) % kQueuedMessages;
        --count;
        return true;
    }
};

// Which device context each context is made current on: the window's, or a pixel buffer's.
struct ContextTable {
    HGLRC contexts[kContexts] = {};
    HDC dcs[kContexts] = {};

    void Add(HGLRC context, HDC dc) {
        for (int i = 0; i < kContexts; ++i)
            if (!contexts[i]) {
                contexts[i] = context;
                dcs[i] = dc;
                return;
            }
    }
    HDC DcOf(HGLRC context, HDC fallback) const {
        for (int i = 0; i < kContexts; ++i)
            if (contexts[i] == context) return dcs[i];
        return fallback;
    }
    void Remove(HGLRC context) {
        for (int i = 0; i < kContexts; ++i)
            if (contexts[i] == context) contexts[i] = nullptr;
    }
};

Win32Window win;
WindowStep failedStep = WindowStep::WindowCreation;
MessageQueue queue;
ContextTable contextTable;

LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowMessage translated;
    if (TranslateWindowMessage(message, wParam, lParam, &translated)) queue.Push(translated);
    if (AnswersWindowMessage(message, wParam)) return 0;
    return DefWindowProcA(window, message, wParam, lParam);
}

// wglGetProcAddress answers some failures with small numbers instead of null.
bool IsRealAddress(PROC address) {
    const auto value = reinterpret_cast<intptr_t>(address);
    return value != 0 && value != 1 && value != 2 && value != 3 && value != -1;
}

// A box's text in the ANSI code page MessageBoxA reads. The program's texts are UTF-8, and a
// folder name in one is spelt as the system spells it wherever the code page can; what is not
// UTF-8 goes through as it is.
std::string AnsiFromUtf8(const char* text) {
    if (!text) return std::string();
    const std::wstring wide = WideFromUtf8(text);
    if (wide.empty()) return text;
    const int length = static_cast<int>(wide.size());
    const int bytes =
        WideCharToMultiByte(CP_ACP, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return text;
    std::string ansi(static_cast<size_t>(bytes), '\0');
    if (WideCharToMultiByte(CP_ACP, 0, wide.data(), length, &ansi[0], bytes, nullptr, nullptr) !=
        bytes)
        return text;
    return ansi;
}

}  // namespace

MessageAnswer ShowMessageBox(const char* text, const char* title, MessageButtons buttons,
                             MessageIcon icon) {
    MessageAnswer answer = buttons == MessageButtons::YesNo ? MessageAnswer::No : MessageAnswer::Ok;
    if (AnsweredByHook(text, title, buttons, icon, &answer)) return answer;
    UINT style = buttons == MessageButtons::YesNo ? MB_YESNO : MB_OK;
    switch (icon) {
        case MessageIcon::Information:
            style |= MB_ICONINFORMATION;
            break;
        case MessageIcon::Question:
            style |= MB_ICONQUESTION;
            break;
        case MessageIcon::Exclamation:
            style |= MB_ICONEXCLAMATION;
            break;
        case MessageIcon::Stop:
            style |= MB_ICONSTOP;
            break;
    }
    const std::string ansiText = AnsiFromUtf8(text), ansiTitle = AnsiFromUtf8(title);
    switch (MessageBoxA(nullptr, text ? ansiText.c_str() : nullptr,  // no owner window
                        title ? ansiTitle.c_str() : nullptr, style)) {
        case IDYES:
            return MessageAnswer::Yes;
        case IDNO:
            return MessageAnswer::No;
        case IDOK:
            return MessageAnswer::Ok;
        default:
            return answer;  // the box could not be shown
    }
}

bool ChangeDisplayMode(int width, int height, int bits) {
    DEVMODEA mode;
    ZeroMemory(&mode, sizeof mode);
    mode.dmSize = sizeof mode;
    mode.dmPelsWidth = static_cast<DWORD>(width);
    mode.dmPelsHeight = static_cast<DWORD>(height);
    mode.dmBitsPerPel = static_cast<DWORD>(bits);
    mode.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
    win.modeChanged = ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN) == DISP_CHANGE_SUCCESSFUL;
    return win.modeChanged;
}

void RestoreDisplayMode() {
    // Only a mode this program set is undone: a window over the desktop changed none.
    if (!win.modeChanged) return;
    ChangeDisplaySettingsA(nullptr, 0);
    win.modeChanged = false;
}

bool MakeWindowFullscreen() {
    return false;  // the window takes its fullscreen style when it is created
}

bool FillDesktop(int* width, int* height) {
    if (!win.window) return false;
    // The primary monitor, whose top-left corner is the origin the window rectangle counts from,
    // in real pixels (the manifest makes the program DPI-aware).
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (!GetMonitorInfoA(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &monitor))
        return false;
    const RECT& area = monitor.rcMonitor;
    if (area.right <= area.left || area.bottom <= area.top) return false;
    // A frameless window over the whole monitor; the display keeps its mode.
    SetWindowLongPtrA(win.window, GWL_STYLE, WS_POPUP | WS_VISIBLE);
    if (!SetWindowPos(win.window, HWND_TOPMOST, area.left, area.top, area.right - area.left,
                      area.bottom - area.top, SWP_FRAMECHANGED | SWP_SHOWWINDOW))
        return false;
    *width = area.right - area.left;
    *height = area.bottom - area.top;
    return true;
}

void AllowResizing() {}

bool SetPixelFormat(const PixelFormatRequest& request) {
    win.pixelFormat = request;  // chosen and set on the window's device context when it exists
    return true;
}

bool CreateAppWindow(const char* title, int width, int height, bool fullscreen, bool hidden) {
    win.instance = GetModuleHandleA(nullptr);
    win.hidden = hidden;
    if (!win.classRegistered) {
        WNDCLASSA windowClass{};
        windowClass.style = CS_HREDRAW | CS_VREDRAW | CS_OWNDC;
        windowClass.lpfnWndProc = WindowProcedure;
        windowClass.hInstance = win.instance;
        // The program's own icon (the logo, resource 1), or the system's where it carries none.
        windowClass.hIcon = LoadIconA(win.instance, MAKEINTRESOURCEA(1));
        if (!windowClass.hIcon) windowClass.hIcon = LoadIcon(nullptr, IDI_WINLOGO);
        windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
        windowClass.lpszClassName = kClassName;
        if (!RegisterClassA(&windowClass)) {
            failedStep = WindowStep::ClassRegistration;
            return false;
        }
        win.classRegistered = true;
    }

    // A window nobody sees needs no frame: its whole outer size is the picture.
    const DWORD style = fullscreen || hidden ? WS_POPUP : WS_SYSMENU;
    RECT rect = {0, 0, width, height};
    AdjustWindowRectEx(&rect, style, FALSE, WS_EX_APPWINDOW);
    win.window =
        CreateWindowExA(WS_EX_TOOLWINDOW, kClassName, title, style, 0, 0, rect.right - rect.left,
                        rect.bottom - rect.top, nullptr, nullptr, win.instance, nullptr);
    failedStep = WindowStep::WindowCreation;
    if (!win.window) return false;
    win.dc = GetDC(win.window);
    failedStep = WindowStep::DeviceContext;
    if (!win.dc) return false;

    static PIXELFORMATDESCRIPTOR descriptor;  // filled on first use, every field listed
    ZeroMemory(&descriptor, sizeof descriptor);
    descriptor.nSize = sizeof descriptor;
    descriptor.nVersion = 1;
    descriptor.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL |
                         (win.pixelFormat.doubleBuffer ? PFD_DOUBLEBUFFER : 0);
    descriptor.iPixelType = PFD_TYPE_RGBA;
    descriptor.cColorBits = static_cast<BYTE>(win.pixelFormat.colourBits);
    descriptor.cDepthBits = static_cast<BYTE>(win.pixelFormat.depthBits);
    descriptor.cStencilBits = static_cast<BYTE>(win.pixelFormat.stencilBits);
    descriptor.iLayerType = PFD_MAIN_PLANE;
    const int format = ChoosePixelFormat(win.dc, &descriptor);
    failedStep = WindowStep::PixelFormatChoice;
    if (format == 0) return false;
    failedStep = WindowStep::PixelFormatSetting;
    if (!::SetPixelFormat(win.dc, format, &descriptor)) return false;
    return true;
}

WindowStep FailedWindowStep() {
    return failedStep;
}

bool HasWindow() {
    return win.window != nullptr;
}

bool HasVisibleDisplay() {
    // Windows always draws to a desktop; only a session without a screen reports none.
    return GetSystemMetrics(SM_CXSCREEN) > 0 && GetSystemMetrics(SM_CYSCREEN) > 0;
}

// The pictures are computed in double precision; on 32-bit Windows the OpenGL driver, loaded with
// the window's pixel format and first context, may leave the x87 unit at a precision of its own.
namespace {
void KeepDoublePrecision() {
#if defined(__i386__)
    _controlfp(_PC_53, _MCW_PC);
#endif
}
}  // namespace

void* CreateGLContext() {
    if (!win.dc) return nullptr;
    HGLRC context = wglCreateContext(win.dc);
    KeepDoublePrecision();
    if (context) contextTable.Add(context, win.dc);
    return context;
}

void* CreateSharedGLContext() {
    if (!win.dc) return nullptr;
    HGLRC current = wglGetCurrentContext();
    HGLRC context = wglCreateContext(win.dc);
    if (!context) return nullptr;
    if (current && !wglShareLists(current, context)) {
        wglDeleteContext(context);
        return nullptr;
    }
    contextTable.Add(context, win.dc);
    return context;
}

bool MakeCurrent(void* context) {
    if (!context) return wglMakeCurrent(nullptr, nullptr) != FALSE;
    HGLRC rc = static_cast<HGLRC>(context);
    return wglMakeCurrent(contextTable.DcOf(rc, win.dc), rc) != FALSE;
}

bool DeleteGLContext(void* context) {
    if (!context) return false;
    contextTable.Remove(static_cast<HGLRC>(context));
    return wglDeleteContext(static_cast<HGLRC>(context)) != FALSE;
}

void* CurrentGLContext() {
    return wglGetCurrentContext();
}

void ShowAndFocusWindow() {
    if (!win.window) return;
    ShowWindow(win.window, SW_SHOW);
    SetForegroundWindow(win.window);
    SetFocus(win.window);
}

void PlaceWindow(int x, int y, int width, int height) {
    if (!win.window) return;
    SetWindowPos(win.window, HWND_TOPMOST, x, y, width, height,
                 win.hidden ? SWP_NOACTIVATE : SWP_SHOWWINDOW);
}

void ClientSize(int* width, int* height) {
    *width = *height = 0;
    RECT rect;
    if (win.window && GetClientRect(win.window, &rect)) {
        *width = rect.right - rect.left;
        *height = rect.bottom - rect.top;
    }
}

bool ReleaseWindowDC() {
    if (!win.dc) return true;
    const bool released = ReleaseDC(win.window, win.dc) != 0;
    win.dc = nullptr;
    return released;
}

bool DestroyAppWindow() {
    if (!win.window) return false;
    const bool destroyed = DestroyWindow(win.window) != 0;
    win.window = nullptr;
    return destroyed;
}

bool UnregisterWindowClass() {
    if (!win.classRegistered) return true;
    const bool unregistered = UnregisterClassA(kClassName, win.instance) != 0;
    // Forgotten either way, as the instance handle is: a later opening registers it anew.
    win.classRegistered = false;
    win.instance = nullptr;
    return unregistered;
}

void SwapWindowBuffers() {
    if (win.dc) SwapBuffers(win.dc);
}

void RequestVsync() {
    // Adaptive (-1) where WGL_EXT_swap_control_tear is offered; a driver without it refuses -1.
    if (!wglx::wglSwapIntervalEXT(-1)) wglx::wglSwapIntervalEXT(1);
}

void* GetGLProcAddress(const char* name) {
    PROC address = wglGetProcAddress(name);
    if (IsRealAddress(address)) return reinterpret_cast<void*>(address);
    // OpenGL 1.1 functions are exported by opengl32.dll itself, not by the driver.
    HMODULE library = GetModuleHandleA("opengl32.dll");
    return library ? reinterpret_cast<void*>(GetProcAddress(library, name)) : nullptr;
}

bool PeekWindowMessage(WindowMessage* message) {
    if (queue.Pop(message)) return true;
    MSG msg;
    if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) return false;
    if (msg.message == WM_QUIT) {
        *message = WindowMessage{MessageKind::Quit, static_cast<int64_t>(msg.wParam), 0};
        return true;
    }
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
    if (!queue.Pop(message)) *message = WindowMessage{MessageKind::Other, 0, 0};
    return true;  // a message was taken, whether or not the show reacts to it
}

void PostQuitMessage(int exitCode) {
    ::PostQuitMessage(exitCode);
}

void GetCursorScreenPos(double* x, double* y) {
    POINT point = {0, 0};
    GetCursorPos(&point);
    *x = point.x;
    *y = point.y;
}

int ShowCursorCount(bool show) {
    return ::ShowCursor(show ? TRUE : FALSE);
}

uint64_t PerformanceCounter() {
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return static_cast<uint64_t>(counter.QuadPart);
}

uint64_t PerformanceFrequency() {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return static_cast<uint64_t>(frequency.QuadPart);
}

int VirtualKeyFromScancode(int scancode) {
    // Windows delivers virtual-key codes with every key message; this maps a set-1 scancode.
    return static_cast<int>(MapVirtualKeyA(static_cast<UINT>(scancode), MAPVK_VSC_TO_VK));
}

void ExitProcess(int code) {
    std::fflush(stdout);
    std::fflush(stderr);
    ::ExitProcess(static_cast<UINT>(code));
}

std::string ExecutableDirectory() {
    // Wide, because the ANSI form cannot spell every folder name; and the buffer grows, because
    // a path can be longer than MAX_PATH (a filled buffer means the name was cut).
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD size = static_cast<DWORD>(path.size());
        const DWORD length = GetModuleFileNameW(nullptr, &path[0], size);
        if (length == 0) return "";
        if (length < size) {
            path.resize(length);
            break;
        }
        if (path.size() >= 32768) return "";  // beyond the longest path Windows has
        path.resize(path.size() * 2);
    }
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? "" : Utf8FromWide(path.data(), slash);
}

bool UsesUnixFolderLayout() {
    return false;
}

bool CreatePbufferContext(int side, OffscreenDrawable* drawable) {
    HDC windowDc = wglGetCurrentDC();
    HGLRC windowContext = wglGetCurrentContext();
    if (!windowDc || !windowContext) return false;
    // A double-buffered format first: Mesa's software pixel buffers under Wine break the X
    // connection when single-buffered, and the copy reads the back buffer either way.
    const int kDoubleBuffered[] = {WGL_DRAW_TO_PBUFFER_ARB,
                                   1,
                                   WGL_COLOR_BITS_ARB,
                                   32,
                                   WGL_DEPTH_BITS_ARB,
                                   24,
                                   WGL_STENCIL_BITS_ARB,
                                   8,
                                   WGL_DOUBLE_BUFFER_ARB,
                                   1,
                                   0};
    const int kAny[] = {WGL_DRAW_TO_PBUFFER_ARB,
                        1,
                        WGL_COLOR_BITS_ARB,
                        32,
                        WGL_DEPTH_BITS_ARB,
                        24,
                        WGL_STENCIL_BITS_ARB,
                        8,
                        0};
    const FLOAT noFloatAttributes[] = {0.0f, 0.0f};
    int formats[256];
    UINT count = 0;
    for (const int* attributes : {kDoubleBuffered, kAny}) {
        if (wglx::wglChoosePixelFormatARB(windowDc, attributes, noFloatAttributes, 256, formats,
                                          &count) &&
            count > 0)
            break;
        count = 0;
    }
    if (count == 0) return false;
    const int format = formats[0];
    const int noPbufferAttributes[] = {0};
    HPBUFFERARB pbuffer =
        wglx::wglCreatePbufferARB(windowDc, format, side, side, noPbufferAttributes);
    if (!pbuffer) return false;
    HDC pbufferDc = wglx::wglGetPbufferDCARB(pbuffer);
    HGLRC context = pbufferDc ? wglCreateContext(pbufferDc) : nullptr;
    if (!context || !wglShareLists(windowContext, context)) {
        if (context) wglDeleteContext(context);
        if (pbufferDc) wglx::wglReleasePbufferDCARB(pbuffer, pbufferDc);
        wglx::wglDestroyPbufferARB(pbuffer);
        return false;
    }
    contextTable.Add(context, pbufferDc);
    drawable->pbuffer = pbuffer;
    drawable->dc = pbufferDc;
    drawable->context = context;
    drawable->windowDC = windowDc;
    return true;
}

}  // namespace platform
