// Runs in the Windows tests too (under Wine): it needs no display and nothing Linux-only.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>

#include "runtime/window_input.h"

namespace {
// One row: the keys held together, as indexes into the 256-entry key array, and the code
// `TranslateKeys` must return for them, -1 meaning no character.
struct KeyCase {
    const char* what;
    std::initializer_list<int> held;
    int expected;
};

// Ctrl moves A up by 128, on top of the Shift choice: 97 + 128 = 225 and 65 + 128 = 193. V does
// not follow that sum, since 118 + 128 is 246 and the row expects 247.
const KeyCase kCases[] = {
    {"nothing held", {}, -1},
    {"A with Shift", {65, 16}, 65},
    {"A alone", {65}, 97},
    {"A with Ctrl", {65, 17}, 225},
    {"A with Ctrl and Shift", {65, 17, 16}, 193},
    {"Shift and 2", {50, 16}, 34},
    {"Shift and the # key", {222, 16}, 35},
    {"Shift and the quote key", {192, 16}, 64},
    {"quote key alone", {192}, 39},
    {"two letters: the higher code wins", {65, 90}, 122},
    {"Return with a letter", {13, 65}, 13},
    {"Backspace with Return", {8, 13}, 8},
    {"Space is kept", {32}, 32},
    {"cursor keys type nothing", {37}, -1},
    {"function keys type nothing", {112}, -1},
    {"minus key", {189}, 45},
    {"Shift and the slash key", {191, 16}, 63},
    {"Shift and 0", {48, 16}, 41},
    {"Greek small omega from v", {86, 17}, 247},
    {"Shift with the punctuation of [", {219, 16}, 123},
};
}  // namespace

TEST(TranslateKeys, MapsHeldKeysToCharacterCodes) {
    for (const KeyCase& c : kCases) {
        // Fresh for each row, because `TranslateKeys` clears keys that it consumes.
        uint8_t keys[256] = {};
        for (int k : c.held) keys[k] = 1;
        EXPECT_EQ(TranslateKeys(keys), c.expected) << c.what;
    }
}

TEST(TranslateKeys, ConsumesPrintableKeysButKeepsModifiersAndEscape) {
    uint8_t keys[256] = {};
    keys[65] = keys[16] = keys[17] = keys[27] = keys[8] = keys[13] = 1;
    TranslateKeys(keys);
    // One call returns a single code, yet every held printable key is cleared, not just the one
    // reported.
    EXPECT_EQ(keys[65], 0);
    EXPECT_EQ(keys[8], 0);
    EXPECT_EQ(keys[13], 0);
    EXPECT_EQ(keys[16], 1);
    EXPECT_EQ(keys[17], 1);
    EXPECT_EQ(keys[27], 1);
    // The held letter was consumed: the next frame types nothing until the key repeats.
    keys[16] = keys[17] = 0;
    // Key 27 is still set here, so the -1 also shows that it gives no character by itself.
    EXPECT_EQ(TranslateKeys(keys), -1);
}
