// The keyboard as data: each key's place (a USB HID usage, what SDL's scancodes are), the
// virtual-key code the show's key state is kept under, and the page's name for the place
// (KeyboardEvent.code).
#include <cstring>

#include "platform/platform.h"

namespace platform {
namespace {

// A constant table ties each key's place to its virtual-key code and its page name, and two
// lookups scan it from the top. One turns a usage into a virtual-key code, the other a page name
// into a usage, so the two chain: "KeyA" gives 4, and 4 gives 65. Both answer 0 when no row
// matches. Nothing here changes after it is initialised, so the lookups keep no state and need no
// order of calls.
struct KeyPlace {
    // Differs in every row, so a usage picks out one key at most; 0 is not used, which leaves it
    // free to mean none.
    int usage;
    // May repeat: left and right Shift, Control and Alt share a code, as do the two Enter keys, so
    // a code alone cannot be turned back into one place.
    VirtualKey key;
    const char* domCode;  // null where the page has no name of its own for the place
};

// Rows run in ascending usage, but with a gap between 101 and 224, so a row's index cannot be
// computed from its usage: 224 stands at index 98. The lookups compare values and do not rely on
// the order.
const KeyPlace kKeyPlaces[] = {
    {4, VirtualKey::A, "KeyA"},
    {5, VirtualKey::B, "KeyB"},
    {6, VirtualKey::C, "KeyC"},
    {7, VirtualKey::D, "KeyD"},
    {8, VirtualKey::E, "KeyE"},
    {9, VirtualKey::F, "KeyF"},
    {10, VirtualKey::G, "KeyG"},
    {11, VirtualKey::H, "KeyH"},
    {12, VirtualKey::I, "KeyI"},
    {13, VirtualKey::J, "KeyJ"},
    {14, VirtualKey::K, "KeyK"},
    {15, VirtualKey::L, "KeyL"},
    {16, VirtualKey::M, "KeyM"},
    {17, VirtualKey::N, "KeyN"},
    {18, VirtualKey::O, "KeyO"},
    {19, VirtualKey::P, "KeyP"},
    {20, VirtualKey::Q, "KeyQ"},
    {21, VirtualKey::R, "KeyR"},
    {22, VirtualKey::S, "KeyS"},
    {23, VirtualKey::T, "KeyT"},
    {24, VirtualKey::U, "KeyU"},
    {25, VirtualKey::V, "KeyV"},
    {26, VirtualKey::W, "KeyW"},
    {27, VirtualKey::X, "KeyX"},
    {28, VirtualKey::Y, "KeyY"},
    {29, VirtualKey::Z, "KeyZ"},
    {30, VirtualKey::Digit1, "Digit1"},
    {31, VirtualKey::Digit2, "Digit2"},
    {32, VirtualKey::Digit3, "Digit3"},
    {33, VirtualKey::Digit4, "Digit4"},
    {34, VirtualKey::Digit5, "Digit5"},
    {35, VirtualKey::Digit6, "Digit6"},
    {36, VirtualKey::Digit7, "Digit7"},
    {37, VirtualKey::Digit8, "Digit8"},
    {38, VirtualKey::Digit9, "Digit9"},
    {39, VirtualKey::Digit0, "Digit0"},
    {40, VirtualKey::Return, "Enter"},
    {41, VirtualKey::Escape, "Escape"},
    {42, VirtualKey::Backspace, "Backspace"},
    {43, VirtualKey::Tab, "Tab"},
    {44, VirtualKey::Space, "Space"},
    {45, VirtualKey::Minus, "Minus"},
    {46, VirtualKey::Equals, "Equal"},
    {47, VirtualKey::LeftBracket, "BracketLeft"},
    {48, VirtualKey::RightBracket, "BracketRight"},
    {49, VirtualKey::Backslash, "Backslash"},
    {50, VirtualKey::Hash, nullptr},
    {51, VirtualKey::Semicolon, "Semicolon"},
    {52, VirtualKey::Apostrophe, "Quote"},
    {53, VirtualKey::Backquote, "Backquote"},
    {54, VirtualKey::Comma, "Comma"},
    {55, VirtualKey::Period, "Period"},
    {56, VirtualKey::Slash, "Slash"},
    {57, VirtualKey::CapsLock, "CapsLock"},
    {58, VirtualKey::F1, "F1"},
    {59, VirtualKey::F2, "F2"},
    {60, VirtualKey::F3, "F3"},
    {61, VirtualKey::F4, "F4"},
    {62, VirtualKey::F5, "F5"},
    {63, VirtualKey::F6, "F6"},
    {64, VirtualKey::F7, "F7"},
    {65, VirtualKey::F8, "F8"},
    {66, VirtualKey::F9, "F9"},
    {67, VirtualKey::F10, "F10"},
    {68, VirtualKey::F11, "F11"},
    {69, VirtualKey::F12, "F12"},
    {70, VirtualKey::PrintScreen, "PrintScreen"},
    {71, VirtualKey::ScrollLock, "ScrollLock"},
    {72, VirtualKey::Pause, "Pause"},
    {73, VirtualKey::Insert, "Insert"},
    {74, VirtualKey::Home, "Home"},
    {75, VirtualKey::PageUp, "PageUp"},
    {76, VirtualKey::Delete, "Delete"},
    {77, VirtualKey::End, "End"},
    {78, VirtualKey::PageDown, "PageDown"},
    {79, VirtualKey::Right, "ArrowRight"},
    {80, VirtualKey::Left, "ArrowLeft"},
    {81, VirtualKey::Down, "ArrowDown"},
    {82, VirtualKey::Up, "ArrowUp"},
    {83, VirtualKey::NumLock, "NumLock"},
    {84, VirtualKey::PadDivide, "NumpadDivide"},
    {85, VirtualKey::PadMultiply, "NumpadMultiply"},
    {86, VirtualKey::PadSubtract, "NumpadSubtract"},
    {87, VirtualKey::PadAdd, "NumpadAdd"},
    {88, VirtualKey::Return, "NumpadEnter"},
    {89, VirtualKey::Pad1, "Numpad1"},
    {90, VirtualKey::Pad2, "Numpad2"},
    {91, VirtualKey::Pad3, "Numpad3"},
    {92, VirtualKey::Pad4, "Numpad4"},
    {93, VirtualKey::Pad5, "Numpad5"},
    {94, VirtualKey::Pad6, "Numpad6"},
    {95, VirtualKey::Pad7, "Numpad7"},
    {96, VirtualKey::Pad8, "Numpad8"},
    {97, VirtualKey::Pad9, "Numpad9"},
    {98, VirtualKey::Pad0, "Numpad0"},
    {99, VirtualKey::PadDecimal, "NumpadDecimal"},
    {100, VirtualKey::ExtraBackslash, "IntlBackslash"},
    {101, VirtualKey::Menu, "ContextMenu"},
    {224, VirtualKey::Control, "ControlLeft"},
    {225, VirtualKey::Shift, "ShiftLeft"},
    {226, VirtualKey::Alt, "AltLeft"},
    {227, VirtualKey::LeftWindows, "MetaLeft"},
    {228, VirtualKey::Control, "ControlRight"},
    {229, VirtualKey::Shift, "ShiftRight"},
    {230, VirtualKey::Alt, "AltRight"},
    {231, VirtualKey::RightWindows, "MetaRight"},
};

}  // namespace

// Sides are lost here: 225 and 229 both give 16 (Shift), and 40 and 88 both give 13 (Return). Any
// int may be passed; a negative or unlisted one runs through the whole table and matches nothing.
int VirtualKeyFromUsage(int usage) {
    for (const KeyPlace& place : kKeyPlaces)
        if (place.usage == usage) return Code(place.key);
    // No VirtualKey has the value 0 (the lowest is Backspace, 8), so this cannot be mistaken for a
    // key.
    return 0;
}

// The name must match exactly, case included: "NumpadEnter" gives 88, "numpadenter" gives 0.
// `code` must be a terminated string, not null, because it goes straight to strcmp.
int UsageFromDomCode(const char* code) {
    // The null test has to come before strcmp: the Hash row (usage 50) has no name, and every name
    // listed after it, or not listed at all, takes the scan past that row.
    for (const KeyPlace& place : kKeyPlaces)
        if (place.domCode && std::strcmp(place.domCode, code) == 0) return place.usage;
    // An empty or unknown name ends here, and passing this 0 on to VirtualKeyFromUsage gives 0
    // again, so a chained lookup needs only one check at its end.
    return 0;
}

}  // namespace platform
