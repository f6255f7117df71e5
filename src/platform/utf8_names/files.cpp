// Files and arguments where the C library takes UTF-8 as it is (Linux, the page's file system):
// the program's paths go to it unchanged. Built for the sdl and web layers; the win32 layer
// converts them for the wide calls (win32/wide_names.cpp, win32/program_arguments.cpp).
#include <cstdio>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace platform {

bool UsesUnixFolderLayout() {
    return true;
}

std::vector<std::string> ProgramArguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + (argc > 0 ? argc : 0));
}

std::FILE* OpenFile(const char* path, const char* mode) {
    return std::fopen(path, mode);
}

bool RenameFile(const char* from, const char* to) {
    return std::rename(from, to) == 0;
}

bool RemoveFile(const char* path) {
    return std::remove(path) == 0;
}

}  // namespace platform
