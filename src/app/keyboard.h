// Keyboard input: held keys become at most one character code per frame.
#pragma once
#include <cstdint>

// The font's character code of the highest held key (Shift, Ctrl for Greek), -1 for none;
// clears the printable keys it looked at so a held key repeats only with the keyboard.
int32_t TranslateKeys(uint8_t* keyStates);
