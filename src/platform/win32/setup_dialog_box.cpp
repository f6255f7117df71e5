// The setup dialog on Windows: a modal dialog built from a template in memory (the dialog's
// number is 101), with the resolution radio pair (1002, 1003), the 320x240 (1004), music (1011),
// windowed (1012) and overlay (1013) boxes, and OK / Cancel. Only shown when the build turns it
// on.
#include <windows.h>

#include <cstring>

#include "platform/platform.h"

namespace platform {
namespace {

constexpr WORD kButtonClass = 0x0080;  // the predefined button class in a template
constexpr int kTemplateBytes = 2048;

// One control of the template, in dialog units.
struct ControlSpec {
    int id;
    const char* caption;
    DWORD style;
    short x, y, cx, cy;
};

constexpr DWORD kRadio = BS_AUTORADIOBUTTON | WS_TABSTOP;
constexpr DWORD kCheck = BS_AUTOCHECKBOX | WS_TABSTOP;
const ControlSpec kControls[] = {
    {1002, "800 x 600", kRadio | WS_GROUP, 10, 10, 65, 10},
    {1003, "640 x 480", kRadio, 85, 10, 65, 10},
    {1004, "320 x 240 display mode", kCheck | WS_GROUP, 10, 28, 140, 10},
    {1011, "Music", kCheck, 10, 42, 140, 10},
    {1012, "Windowed", kCheck, 10, 56, 140, 10},
    {1013, "Brighter picture", kCheck, 10, 70, 140, 10},
    {IDOK, "OK", BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 20, 98, 50, 14},
    {IDCANCEL, "Cancel", BS_PUSHBUTTON | WS_TABSTOP, 90, 98, 50, 14},
};
constexpr short kDialogWidth = 160, kDialogHeight = 120;

// Writes the template (header, then each control, every record on a DWORD boundary);
// the captions are ASCII, widened as the template wants them.
class TemplateWriter {
public:
    explicit TemplateWriter(WORD* buffer) : start_(buffer), at_(buffer) {}
    void Align() {
        while ((reinterpret_cast<uintptr_t>(at_) - reinterpret_cast<uintptr_t>(start_)) % 4)
            Word(0);
    }
    void Word(WORD value) { *at_++ = value; }
    void Dword(DWORD value) {
        Word(LOWORD(value));
        Word(HIWORD(value));
    }
    void Text(const char* text) {
        for (; *text; ++text) Word(static_cast<WORD>(static_cast<unsigned char>(*text)));
        Word(0);
    }

private:
    WORD* start_;
    WORD* at_;
};

void BuildTemplate(WORD* buffer) {
    TemplateWriter out(buffer);
    out.Dword(DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU);
    out.Dword(0);  // extended style
    out.Word(static_cast<WORD>(sizeof kControls / sizeof kControls[0]));
    out.Word(0);  // x, y: centred
    out.Word(0);
    out.Word(kDialogWidth);
    out.Word(kDialogHeight);
    out.Word(0);  // no menu
    out.Word(0);  // the standard dialog class
    out.Text("Lumenfair Setup");
    for (const ControlSpec& control : kControls) {
        out.Align();
        out.Dword(WS_CHILD | WS_VISIBLE | control.style);
        out.Dword(0);
        out.Word(static_cast<WORD>(control.x));
        out.Word(static_cast<WORD>(control.y));
        out.Word(static_cast<WORD>(control.cx));
        out.Word(static_cast<WORD>(control.cy));
        out.Word(static_cast<WORD>(control.id));
        out.Word(0xFFFF);
        out.Word(kButtonClass);
        out.Text(control.caption);
        out.Word(0);  // no creation data
    }
}

INT_PTR CALLBACK DialogProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            auto* choices = reinterpret_cast<SetupDialogControls*>(lParam);
            SetWindowLongPtrA(dialog, DWLP_USER, lParam);
            for (const ControlSpec& control : kControls)
                if (bool* value = SetupDialogChoice(choices, control.id))
                    CheckDlgButton(dialog, control.id, *value ? BST_CHECKED : BST_UNCHECKED);
            return TRUE;
        }
        case WM_COMMAND: {
            auto* choices =
                reinterpret_cast<SetupDialogControls*>(GetWindowLongPtrA(dialog, DWLP_USER));
            if (LOWORD(wParam) == IDOK) {
                for (const ControlSpec& control : kControls)
                    if (bool* value = SetupDialogChoice(choices, control.id))
                        *value = IsDlgButtonChecked(dialog, control.id) == BST_CHECKED;
                EndDialog(dialog, IDOK);
                return TRUE;
            }
            if (LOWORD(wParam) == IDCANCEL) {
                EndDialog(dialog, IDCANCEL);
                return TRUE;
            }
            return FALSE;
        }
        default:
            return FALSE;  // everything else: the default dialog handling
    }
}

}  // namespace

bool SetupControlCentre(int id, int* x, int* y) {
    // The template names no font, so dialog units follow the system font's base units.
    const LONG base = GetDialogBaseUnits();
    for (const ControlSpec& control : kControls)
        if (control.id == id) {
            *x = MulDiv(control.x + control.cx / 2, LOWORD(base), 4);
            *y = MulDiv(control.y + control.cy / 2, HIWORD(base), 8);
            return true;
        }
    return false;
}

bool RunSetupDialog(SetupDialogControls* choices) {
    alignas(4) static WORD buffer[kTemplateBytes / sizeof(WORD)];
    std::memset(buffer, 0, sizeof buffer);
    BuildTemplate(buffer);
    const INT_PTR result = DialogBoxIndirectParamA(
        GetModuleHandleA(nullptr), reinterpret_cast<LPCDLGTEMPLATEA>(buffer), nullptr,
        DialogProcedure, reinterpret_cast<LPARAM>(choices));
    if (result == -1) return true;  // no dialog possible: run with the built-in choices
    return result == IDOK;
}

}  // namespace platform
