// Platform layer: the window, its OpenGL contexts, window messages, message boxes, display
// modes, cursor, timer, files and GL entry points. The rest of the program reaches the operating
// system only through this header (and the music output of the audio module); each platform
// implements it in its own folder: sdl/ (SDL2, Linux), win32/ (Win32 and WGL), web/ (the
// browser's canvas and WebGL 2). A new platform is a new folder of that name.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace platform {

// --- message boxes
enum class MessageIcon { Information, Question, Exclamation, Stop };
enum class MessageButtons { Ok, YesNo };
enum class MessageAnswer { Ok, Yes, No };
// Shows a modal box; `text` and `title` appear exactly as given.
MessageAnswer ShowMessageBox(const char* text, const char* title, MessageButtons buttons,
                             MessageIcon icon);
// A hook that sees every box before it is shown; returning true answers it without a dialog
// (the capture program prints the text instead; tests record it).
using MessageBoxHook = bool (*)(const char* text, const char* title, MessageButtons buttons,
                                MessageIcon icon, MessageAnswer* answer);
void SetMessageBoxHook(MessageBoxHook hook);
// For the layers' boxes: true when the hook answered (into *answer) and no dialog is to be shown.
bool AnsweredByHook(const char* text, const char* title, MessageButtons buttons, MessageIcon icon,
                    MessageAnswer* answer);
// A Yes/No question whose box stays open while the caller goes on (making the window, say),
// where the platform shows boxes in a process of their own. False where it cannot: then ask with
// ShowMessageBox. A hook answers it at once.
bool AskInBackground(const char* text, const char* title, MessageIcon icon);
MessageAnswer AwaitAnswer();  // the answer to the question AskInBackground put up

// --- display mode
bool ChangeDisplayMode(int width, int height,
                       int bits);  // false when the display cannot take the mode
void RestoreDisplayMode();         // back to the desktop mode
bool MakeWindowFullscreen();       // an open window takes the mode ChangeDisplayMode chose
// The open window covers its display at the desktop's own resolution, which is given in *width
// and *height, without a mode change; false where the layer cannot (web) or the display refused.
bool FillDesktop(int* width, int* height);
void AllowResizing();  // a person may resize the open window (a no-op where windows keep a size)

// --- the window and its context
struct PixelFormatRequest {
    int colourBits;     // bits of colour per pixel
    int depthBits;      // depth buffer bits
    int stencilBits;    // stencil buffer bits
    bool doubleBuffer;  // back buffer swapped by SwapWindowBuffers
};
// Whether windows reach a screen someone can watch: false when only an offscreen or dummy video
// driver could be started (no display server, one that refused us, or such a driver forced).
bool HasVisibleDisplay();
bool CreateAppWindow(const char* title, int width, int height, bool fullscreen, bool hidden);
// The step at which the last CreateAppWindow failed, for the message that names it.
enum class WindowStep {
    WindowCreation,
    ClassRegistration,
    DeviceContext,
    PixelFormatChoice,
    PixelFormatSetting
};
WindowStep FailedWindowStep();
bool HasWindow();
bool SetPixelFormat(
    const PixelFormatRequest& request);  // fixes the GL attributes before the context
void* CreateGLContext();                 // a context on the window; null on failure
void* CreateSharedGLContext();  // a second context sharing textures and lists with the current one
bool MakeCurrent(void* context);  // null releases the current context
bool DeleteGLContext(void* context);
void* CurrentGLContext();
void ShowAndFocusWindow();
void PlaceWindow(int x, int y, int width,
                 int height);              // outer position and size, kept above others
void ClientSize(int* width, int* height);  // drawable size in pixels
// The teardown, step by step so that each failure is named: false when a step that had something
// to release failed (the handle is forgotten all the same); true when there was nothing.
bool ReleaseWindowDC();        // the window's device context
bool DestroyAppWindow();       // the window
bool UnregisterWindowClass();  // fails while another window of the class exists
void SwapWindowBuffers();
void RequestVsync();                       // adaptive first, then plain, when offered
void* GetGLProcAddress(const char* name);  // null when the driver lacks it

// --- window messages (the subset the show reacts to, with Win32 meanings)
enum class MessageKind {
    Quit,      // the loop ends; `wParam` is the exit code
    Activate,  // wParam: 1 when minimised, 0 when active
    Close,     // the user asked the window to close
    KeyDown,   // wParam: virtual-key code
    KeyUp,     // wParam: virtual-key code
    Size,      // wParam: new client width, lParam: new client height
    LeftButtonDown,
    LeftButtonUp,
    RightButtonDown,
    RightButtonUp,
    ScreenSaver,  // a screen-saver or monitor-power request
    Other,
};
struct WindowMessage {
    MessageKind kind;
    int64_t wParam;
    int64_t lParam;
};
bool PeekWindowMessage(WindowMessage* message);  // takes one waiting message; false when none
void PostQuitMessage(int exitCode);              // the next PeekWindowMessage returns Quit

// --- cursor and timer
void GetCursorScreenPos(double* x, double* y);  // screen pixels (global mouse state)
int ShowCursorCount(bool show);                 // display counter as the desktop keeps it
uint64_t PerformanceCounter();
uint64_t PerformanceFrequency();

// --- keys
// The Windows virtual-key codes the show's key state is kept under, whatever the layer: letters
// and digits are their capitals' and figures' character codes. Punctuation carries the UK
// layout's OEM codes, which the text input expects.
// clang-format off
enum class VirtualKey : uint8_t {
    Backspace = 8, Tab = 9, Return = 13, Shift = 16, Control = 17, Alt = 18, Pause = 19,
    CapsLock = 20, Escape = 27, Space = 32,
    PageUp = 33, PageDown, End, Home, Left, Up, Right, Down,
    PrintScreen = 44, Insert, Delete,
    Digit0 = '0', Digit1, Digit2, Digit3, Digit4, Digit5, Digit6, Digit7, Digit8, Digit9,
    A = 'A', B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    LeftWindows = 91, RightWindows, Menu,
    Pad0 = 96, Pad1, Pad2, Pad3, Pad4, Pad5, Pad6, Pad7, Pad8, Pad9, PadMultiply, PadAdd,
    PadSubtract = 109, PadDecimal, PadDivide,
    F1 = 112, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    NumLock = 144, ScrollLock = 145,
    Semicolon = 186, Equals, Comma, Minus, Period, Slash, Apostrophe,
    LeftBracket = 219, Backslash, RightBracket, Hash, Backquote,
    ExtraBackslash = 226,  // the key left of Z on ISO keyboards
};
// clang-format on
constexpr int Code(VirtualKey key) {
    return static_cast<int>(key);
}
// F1 to F12, the row the browser keeps for itself (reload, fullscreen, developer tools).
constexpr bool InFunctionKeyRow(int virtualKey) {
    return virtualKey >= Code(VirtualKey::F1) && virtualKey <= Code(VirtualKey::F12);
}
// A USB HID usage (a key's place, what SDL's scancodes are): the virtual-key code, 0 for none.
int VirtualKeyFromUsage(int usage);
// A page's KeyboardEvent.code (the key's place whatever the layout): its USB usage, 0 for none.
int UsageFromDomCode(const char* code);
int VirtualKeyFromScancode(int scancode);  // the layer's scancode: Windows virtual-key code

// --- the setup dialog (template 101)
struct SetupDialogControls {
    bool radio1002;  // 800x600
    bool radio1003;  // 640x480; the pair is exclusive
    bool check1004;  // 320x240 display mode
    bool check1011;  // music
    bool check1012;  // windowed
    bool check1013;  // brightness overlay
};
// Runs the dialog modally, opening with `controls` and editing them as they are clicked; true
// for OK (or Return), false for Cancel, Escape or closing it. Without a display it returns true
// with the controls unchanged, so the show runs with its built-in choices.
bool RunSetupDialog(SetupDialogControls* controls);
// A control's centre in dialog pixels (1 is OK, 2 is Cancel), for driving it like a person.
bool SetupControlCentre(int id, int* x, int* y);
// The choice a control (1002 to 1013) stands for; null for OK, Cancel and any other id.
bool* SetupDialogChoice(SetupDialogControls* controls, int id);

// --- process
[[noreturn]] void ExitProcess(int code);  // flushes and ends the process at once
// The folder holding the running program's file, absolute, without a trailing separator;
// empty when the system cannot tell.
std::string ExecutableDirectory();
// Whether the programs are laid out as on Unix: run from a build tree, or installed as
// <prefix>/bin with their media in <prefix>/share. A Windows program is unpacked with its media
// beside it, and those folders mean nothing there.
bool UsesUnixFolderLayout();
// The program's arguments, argv[0] first, in UTF-8. Windows hands main() its arguments in the
// ANSI code page, which cannot spell every folder name; they are read again from the wide
// command line there.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// --- files by name
// Every path inside the program is UTF-8; these hand it to the system in the form that keeps
// every character (UTF-16 on Windows, whose narrow C library calls use the ANSI code page). Each
// behaves as the C library call it stands for, errno included.
std::FILE* OpenFile(const char* path, const char* mode);  // fopen
bool RenameFile(const char* from, const char* to);  // rename, replacing `to`; false on failure
bool RemoveFile(const char* path);                  // remove; false on failure

// --- offscreen drawable
struct OffscreenDrawable {
    void* pbuffer;   // the pixel buffer
    void* dc;        // its device context
    void* context;   // a GL context on it, sharing lists with the window's
    void* windowDC;  // the window's device context, current when it was made
};
// A side x side pixel buffer with 32-bit colour, 24-bit depth and 8-bit stencil and a context
// of its own, made with the window's context current; false where the driver offers none
// (SDL never does), and the caller renders into a framebuffer object instead.
bool CreatePbufferContext(int side, OffscreenDrawable* drawable);

}  // namespace platform
