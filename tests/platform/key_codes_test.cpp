// Runs in the Windows tests too (under Wine): it needs no display and nothing Linux-only.
// The key table: a key's place (a USB HID usage, what SDL's scancodes and the page's key codes
// are) to the virtual-key code the show's key state is kept under, read at each range's ends,
// and the page's names for the places.
#include <gtest/gtest.h>

#include "platform/platform.h"

namespace {

TEST(KeyTable, EachRangeMapsFromItsFirstKeyToItsLast) {
    struct Case {
        const char* key;
        int usage;
        int virtualKey;
    } cases[] = {
        // Letters: A to Z.
        {"A", 4, 'A'},
        {"B", 5, 'B'},
        {"Y", 28, 'Y'},
        {"Z", 29, 'Z'},
        // Digits: 1 to 9, then 0 after them.
        {"1", 30, '1'},
        {"9", 38, '9'},
        {"0", 39, '0'},
        // The keys around the letters and digits.
        {"Return", 40, 13},
        {"Escape", 41, 27},
        {"Backspace", 42, 8},
        {"Tab", 43, 9},
        {"Space", 44, 32},
        // Punctuation, on the UK layout's codes, every key of the row.
        {"-", 45, 189},
        {"=", 46, 187},
        {"[", 47, 219},
        {"]", 48, 221},
        {"\\", 49, 220},
        {"# (beside Return)", 50, 222},
        {";", 51, 186},
        {"'", 52, 192},
        {"`", 53, 223},
        {",", 54, 188},
        {".", 55, 190},
        {"/", 56, 191},
        {"Caps Lock", 57, 20},
        // Function keys: F1 to F12, and the keys on either side of the row.
        {"F1", 58, 112},
        {"F2", 59, 113},
        {"F11", 68, 122},
        {"F12", 69, 123},
        {"Print Screen", 70, 44},
        // The keypad: Enter, then 1 to 9, then 0 after them and the decimal point.
        {"keypad Enter", 88, 13},
        {"keypad 1", 89, 97},
        {"keypad 2", 90, 98},
        {"keypad 8", 96, 104},
        {"keypad 9", 97, 105},
        {"keypad 0", 98, 96},
        {"keypad .", 99, 110},
        {"keypad /", 84, 111},
        {"keypad +", 87, 107},
        // Modifiers, left and right alike.
        {"left Ctrl", 224, 17},
        {"right Ctrl", 228, 17},
        {"left Shift", 225, 16},
        {"right Shift", 229, 16},
        // Nothing: below the letters, between the ranges' known keys, past the modifiers, and
        // values no key has.
        {"no key", 0, 0},
        {"an error roll-over", 1, 0},
        {"usage 3", 3, 0},
        {"usage 102 (power)", 102, 0},
        {"usage 232", 232, 0},
        {"usage 255", 255, 0},
        {"usage 256", 256, 0},
        {"a negative usage", -1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::VirtualKeyFromUsage(c.usage), c.virtualKey)
            << c.key << " (usage " << c.usage << ")";
}

// Every usage lands inside the key state's 256 entries, and no key shares its code with another
// but the two Returns and the modifiers of either side: a range that runs one too far would
// overwrite its neighbour.
TEST(KeyTable, KeysKeepCodesOfTheirOwn) {
    int usageOf[256];
    for (int& u : usageOf) u = -1;
    for (int usage = 0; usage < 1024; ++usage) {
        const int vk = platform::VirtualKeyFromUsage(usage);
        ASSERT_GE(vk, 0) << "usage " << usage;
        ASSERT_LT(vk, 256) << "usage " << usage;
        if (vk == 0) continue;
        // Return on the main block and the keypad; the modifiers on the left and the right.
        const bool pair = vk == 13 || vk == 16 || vk == 17 || vk == 18;
        if (usageOf[vk] >= 0 && !pair)
            ADD_FAILURE() << "usages " << usageOf[vk] << " and " << usage << " both give " << vk;
        usageOf[vk] = usage;
    }
}

// The table as it stood when it was a switch over bare numbers, recorded for every usage that
// gives a key; every other usage from -300 to 2047 gave none. And the page's key names as its
// parser of KeyboardEvent.code read them, with names no key has (a parser that accepted "F13",
// "Keya" or "Digit10" would have made up keys).
TEST(KeyTable, EveryUsageAndPageNameMapsAsRecorded) {
    const int recorded[][2] = {
        {4, 65},    {5, 66},   {6, 67},   {7, 68},   {8, 69},   {9, 70},   {10, 71},  {11, 72},
        {12, 73},   {13, 74},  {14, 75},  {15, 76},  {16, 77},  {17, 78},  {18, 79},  {19, 80},
        {20, 81},   {21, 82},  {22, 83},  {23, 84},  {24, 85},  {25, 86},  {26, 87},  {27, 88},
        {28, 89},   {29, 90},  {30, 49},  {31, 50},  {32, 51},  {33, 52},  {34, 53},  {35, 54},
        {36, 55},   {37, 56},  {38, 57},  {39, 48},  {40, 13},  {41, 27},  {42, 8},   {43, 9},
        {44, 32},   {45, 189}, {46, 187}, {47, 219}, {48, 221}, {49, 220}, {50, 222}, {51, 186},
        {52, 192},  {53, 223}, {54, 188}, {55, 190}, {56, 191}, {57, 20},  {58, 112}, {59, 113},
        {60, 114},  {61, 115}, {62, 116}, {63, 117}, {64, 118}, {65, 119}, {66, 120}, {67, 121},
        {68, 122},  {69, 123}, {70, 44},  {71, 145}, {72, 19},  {73, 45},  {74, 36},  {75, 33},
        {76, 46},   {77, 35},  {78, 34},  {79, 39},  {80, 37},  {81, 40},  {82, 38},  {83, 144},
        {84, 111},  {85, 106}, {86, 109}, {87, 107}, {88, 13},  {89, 97},  {90, 98},  {91, 99},
        {92, 100},  {93, 101}, {94, 102}, {95, 103}, {96, 104}, {97, 105}, {98, 96},  {99, 110},
        {100, 226}, {101, 93}, {224, 17}, {225, 16}, {226, 18}, {227, 91}, {228, 17}, {229, 16},
        {230, 18},  {231, 92}};
    int expected[2348] = {};  // usages -300 to 2047
    for (const auto& pair : recorded) expected[pair[0] + 300] = pair[1];
    for (int usage = -300; usage < 2048; ++usage)
        EXPECT_EQ(platform::VirtualKeyFromUsage(usage), expected[usage + 300]) << "usage " << usage;

    const struct {
        const char* code;
        int usage;
    } names[] = {
        // clang-format off
        {"KeyA", 4}, {"KeyB", 5}, {"KeyC", 6}, {"KeyD", 7}, {"KeyE", 8}, {"KeyF", 9}, {"KeyG", 10},
        {"KeyH", 11}, {"KeyI", 12}, {"KeyJ", 13}, {"KeyK", 14}, {"KeyL", 15}, {"KeyM", 16},
        {"KeyN", 17}, {"KeyO", 18}, {"KeyP", 19}, {"KeyQ", 20}, {"KeyR", 21}, {"KeyS", 22},
        {"KeyT", 23}, {"KeyU", 24}, {"KeyV", 25}, {"KeyW", 26}, {"KeyX", 27}, {"KeyY", 28},
        {"KeyZ", 29}, {"Digit0", 39}, {"Digit1", 30}, {"Digit2", 31}, {"Digit3", 32},
        {"Digit4", 33}, {"Digit5", 34}, {"Digit6", 35}, {"Digit7", 36}, {"Digit8", 37},
        {"Digit9", 38}, {"Numpad0", 98}, {"Numpad1", 89}, {"Numpad2", 90}, {"Numpad3", 91},
        {"Numpad4", 92}, {"Numpad5", 93}, {"Numpad6", 94}, {"Numpad7", 95}, {"Numpad8", 96},
        {"Numpad9", 97}, {"F1", 58}, {"F2", 59}, {"F3", 60}, {"F4", 61}, {"F5", 62}, {"F6", 63},
        {"F7", 64}, {"F8", 65}, {"F9", 66}, {"F10", 67}, {"F11", 68}, {"F12", 69}, {"Enter", 40},
        {"Escape", 41}, {"Backspace", 42}, {"Tab", 43}, {"Space", 44}, {"Minus", 45}, {"Equal", 46},
        {"BracketLeft", 47}, {"BracketRight", 48}, {"Backslash", 49}, {"Semicolon", 51},
        {"Quote", 52}, {"Backquote", 53}, {"Comma", 54}, {"Period", 55}, {"Slash", 56},
        {"CapsLock", 57}, {"PrintScreen", 70}, {"ScrollLock", 71}, {"Pause", 72}, {"Insert", 73},
        {"Home", 74}, {"PageUp", 75}, {"Delete", 76}, {"End", 77}, {"PageDown", 78},
        {"ArrowRight", 79}, {"ArrowLeft", 80}, {"ArrowDown", 81}, {"ArrowUp", 82}, {"NumLock", 83},
        {"NumpadDivide", 84}, {"NumpadMultiply", 85}, {"NumpadSubtract", 86}, {"NumpadAdd", 87},
        {"NumpadEnter", 88}, {"Numpad0", 98}, {"NumpadDecimal", 99}, {"IntlBackslash", 100},
        {"ContextMenu", 101}, {"ControlLeft", 224}, {"ShiftLeft", 225}, {"AltLeft", 226},
        {"MetaLeft", 227}, {"ControlRight", 228}, {"ShiftRight", 229}, {"AltRight", 230},
        {"MetaRight", 231}, {"F13", 0}, {"F0", 0}, {"F00", 0}, {"F1a", 0}, {"F123", 0},
        {"KeyAA", 0}, {"Keya", 0}, {"Key", 0}, {"Digit", 0}, {"Digit10", 0}, {"Numpad", 0},
        {"Numpad10", 0}, {"NumpadA", 0}, {"", 0}, {"Enterx", 0}, {"enter", 0}, {"Fn", 0}, {"F", 0},
        {"IntlHash", 0}, {"NumpadEqual", 0}, {"Power", 0}, {"Lang1", 0}, {"AudioVolumeMute", 0},
        // clang-format on
    };
    for (const auto& name : names)
        EXPECT_EQ(platform::UsageFromDomCode(name.code), name.usage) << '"' << name.code << '"';
}

}  // namespace
