// Runs in the Windows tests too (under Wine): it needs no display and nothing Linux-only.
// The key table: a key's place (a USB HID usage, what SDL's scancodes and the page's key codes
// are) to the virtual-key code the show's key state is kept under, read at each range's ends.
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

}  // namespace
