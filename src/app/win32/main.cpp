// The intro on Windows: ignores its command line, finds its media and plays the show.
#include <windows.h>

#include "app/entry.h"
#include "platform/media_folder.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    // Double-clicked, the working directory is the program's folder already; started from a
    // shortcut or a console elsewhere, the media are found beside the program.
    EnterMediaFolder();
    return RunIntro();
}
