// Win32 window messages in the show's terms: which ones the window procedure hands on to the
// program, and which ones it answers itself instead of leaving them to the default processing.
#pragma once
#include <windows.h>

#include "platform/platform.h"

namespace platform {

// --- translation
// The program's view of one message; false for messages the show does not react to.
bool TranslateWindowMessage(UINT message, WPARAM wParam, LPARAM lParam, WindowMessage* out);
// True when the window procedure answers 0 itself: activation, close, keys, size, and the
// screen-saver and monitor-power requests (swallowed so that neither starts during the show).
bool AnswersWindowMessage(UINT message, WPARAM wParam);

}  // namespace platform
