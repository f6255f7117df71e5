// The program's arguments from the wide command line. In a file of its own so that only the
// programs that read their arguments (not the intro) load shell32.dll for CommandLineToArgvW.
#include <windows.h>
// after windows.h, which it needs
#include <shellapi.h>

#include <cwchar>

#include "platform/platform.h"
#include "platform/win32/wide_names.h"

namespace platform {

std::vector<std::string> ProgramArguments(int argc, char** argv) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    // The C runtime's argv when the system cannot split the line (it splits it the same way).
    if (!wide || count != argc) {
        if (wide) LocalFree(wide);
        return std::vector<std::string>(argv, argv + (argc > 0 ? argc : 0));
    }
    std::vector<std::string> arguments;
    arguments.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        arguments.push_back(Utf8FromWide(wide[i], std::wcslen(wide[i])));
    LocalFree(wide);
    return arguments;
}

}  // namespace platform
