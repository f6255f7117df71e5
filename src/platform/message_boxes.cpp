// What the layers' message boxes share: the hook that may answer a box instead of a dialog, and,
// for the layers that show every box in the foreground (win32, web), the background question's
// answers. The sdl layer shows its boxes from a process of their own and asks in the background.
#include "platform/platform.h"

namespace platform {
namespace {
MessageBoxHook messageBoxHook = nullptr;
}  // namespace

void SetMessageBoxHook(MessageBoxHook hook) {
    messageBoxHook = hook;
}

bool AnsweredByHook(const char* text, const char* title, MessageButtons buttons, MessageIcon icon,
                    MessageAnswer* answer) {
    return messageBoxHook && messageBoxHook(text, title, buttons, icon, answer);
}

#ifndef LF_LAYER_sdl
// Windows' MessageBox runs on the asking thread's message loop and the window takes its style
// from the answer; a page asks its question before the program starts (web/index.html).
bool AskInBackground(const char*, const char*, MessageIcon) {
    return false;
}
MessageAnswer AwaitAnswer() {
    return MessageAnswer::No;
}
#endif

}  // namespace platform
