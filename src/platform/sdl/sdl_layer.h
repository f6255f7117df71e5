// What the SDL layer's files share: the window, SDL's video with the layer's signal handlers,
// and the process's end by a signal (platform.cpp); the boxes (message_box_process.cpp) and the
// GL contexts (gl_contexts.cpp) use them.
#pragma once

struct SDL_Window;

namespace platform {

// --- the window
SDL_Window* AppWindow();  // null while there is none
// SDL's video started, SIGINT and SIGTERM kept for the message loop; false when it cannot start.
bool EnsureVideo();

// --- SIGINT and SIGTERM
bool EndingSignalPending();  // one came: whatever waits on SDL ends as if closed
// Ends the process by the signal's default action, as if it had never been caught.
[[noreturn]] void EndAsSignalled(int number);

}  // namespace platform
