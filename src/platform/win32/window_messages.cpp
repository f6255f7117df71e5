/*
 * Turns raw Win32 messages into the program's WindowMessage and decides separately which of them
 * skip default processing. The two functions share no state, and their answers differ on purpose:
 * a mouse button is translated but not answered. A message added to one switch therefore needs its
 * own decision in the other.
 */
#include "platform/win32/window_messages.h"

namespace platform {
namespace {
// The low four bits of a system command are used by the system itself.
bool IsScreenSaverCommand(WPARAM wParam) {
    // Compare only after masking: 0xF142 becomes 0xF140, which is SC_SCREENSAVE, while the raw
    // value would match nothing.
    const WPARAM command = wParam & 0xFFF0;
    return command == SC_SCREENSAVE || command == SC_MONITORPOWER;
}
}  // namespace

// Resets the output before the switch, so a false return still leaves Other with zeroes instead of
// an old message. Button and close messages keep those zeroes; mouse coordinates are not passed
// on.
bool TranslateWindowMessage(UINT message, WPARAM wParam, LPARAM lParam, WindowMessage* out) {
    *out = WindowMessage{MessageKind::Other, 0, 0};
    switch (message) {
        case WM_ACTIVATE:
            out->kind = MessageKind::Activate;
            out->wParam = HIWORD(wParam) != 0 ? 1 : 0;  // the high word says minimised
            return true;
        case WM_SYSCOMMAND:
            if (!IsScreenSaverCommand(wParam)) return false;
            out->kind = MessageKind::ScreenSaver;
            return true;
        case WM_CLOSE:
            out->kind = MessageKind::Close;
            return true;
        case WM_KEYDOWN:
        case WM_KEYUP:
            out->kind = message == WM_KEYDOWN ? MessageKind::KeyDown : MessageKind::KeyUp;
            out->wParam = static_cast<int64_t>(wParam & 0xFF);  // already a virtual-key code
            return true;
        case WM_SIZE:
            out->kind = MessageKind::Size;
            // The client size is packed in lParam: 0x02580320 gives width 800 and height 600.
            out->wParam = LOWORD(lParam);
            out->lParam = HIWORD(lParam);
            return true;
        case WM_LBUTTONDOWN:
            out->kind = MessageKind::LeftButtonDown;
            return true;
        case WM_LBUTTONUP:
            out->kind = MessageKind::LeftButtonUp;
            return true;
        case WM_RBUTTONDOWN:
            out->kind = MessageKind::RightButtonDown;
            return true;
        case WM_RBUTTONUP:
            out->kind = MessageKind::RightButtonUp;
            return true;
        default:
            return false;
    }
}

bool AnswersWindowMessage(UINT message, WPARAM wParam) {
    switch (message) {
        case WM_ACTIVATE:
        case WM_CLOSE:
        case WM_KEYDOWN:
        case WM_KEYUP:
        case WM_SIZE:
            return true;
        case WM_SYSCOMMAND:
            // Other system commands, such as moving or closing the window, must reach default
            // processing to work.
            return IsScreenSaverCommand(wParam);
        default:
            return false;  // the mouse buttons and everything else: default processing
    }
}

}  // namespace platform
