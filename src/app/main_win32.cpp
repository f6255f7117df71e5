// The intro on Windows: ignores its command line and plays the show.
#include <windows.h>

#include "app/entry.h"
#include "runtime/music.h"

namespace {
// The media are read relative to the working directory. Started from a shortcut or a console
// in another folder, the program looks for them beside itself instead.
void FindMediaFolder() {
    if (GetFileAttributesA(kMusicFile) != INVALID_FILE_ATTRIBUTES) return;
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return;
    char* slash = nullptr;
    for (char* p = path; *p; ++p)
        if (*p == '\\' || *p == '/') slash = p;
    if (!slash) return;
    *slash = '\0';
    SetCurrentDirectoryA(path);
}
}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    FindMediaFolder();
    return RunIntro();
}
