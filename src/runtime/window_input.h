// Window input: the key and mouse state that the window procedure keeps and the frame driver
// reads, and the keyboard's text translation for FrameInput.keyCode.
#pragma once
#include <cstdint>

// --- key and mouse state (written by the window procedure, read by the frame driver)
struct WindowInput {
    uint8_t keyStates[256];  // 1 while the key with that virtual-key code is down (or released
                             // but not yet seen by a frame)
    bool leftButtonHeld;     // left mouse button down
    bool leftButtonPressed;  // a left press since the last frame (cleared by the frame)
    bool rightButtonHeld;    // right mouse button down
};
extern WindowInput windowInput;

// --- keyboard text
// The font's character code of the highest held key (Shift, Ctrl for Greek), -1 for none;
// clears the printable keys it looked at so a held key repeats only with the keyboard.
int32_t TranslateKeys(uint8_t* keyStates);
