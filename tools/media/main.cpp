// lumenfair-media: writes the show's media under a root folder (the assets folder by default).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "media_generators.h"

// Sorts the arguments into one of three jobs: one PNG icon, the Windows icon, or the table of
// generators run from top to bottom. Either icon job returns before the table is reached. The exit
// code is 0 on success, 1 when a generator fails and 2 on bad usage.
int main(int argc, char** argv) {
    std::string root = "assets";
    std::string only;
    int iconSize = 0;
    std::string iconPath, windowsIconPath;
    for (int i = 1; i < argc; ++i) {
        // An option short of its values fails the count here and falls through to the usage
        // branch: "--icon 48" as the last two arguments has i + 2 == argc, so it exits with 2.
        if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) {
            only = argv[++i];
        } else if (std::strcmp(argv[i], "--icon") == 0 && i + 2 < argc) {
            // Text that is no number gives 0, which MakeIcon refuses as below 1.
            iconSize = std::atoi(argv[++i]);
            iconPath = argv[++i];
        } else if (std::strcmp(argv[i], "--windows-icon") == 0 && i + 1 < argc) {
            windowsIconPath = argv[++i];
        } else if (argv[i][0] == '-') {
            std::fprintf(stderr,
                         "usage: lumenfair-media [--only images|music|preview] [root]\n"
                         "       lumenfair-media --icon SIZE OUT.png [root]\n"
                         "       lumenfair-media --windows-icon OUT.ico [root]\n");
            return 2;
        } else {
            root = argv[i];
        }
    }
    // Tested first, so --icon wins when both icon options are given.
    if (!iconPath.empty()) {
        // Made from the committed logo at build time, for the desktop entry.
        if (MakeIcon(root, iconSize, iconPath)) return 0;
        std::fprintf(stderr, "lumenfair-media: no %d x %d icon from %s\n", iconSize, iconSize,
                     root.c_str());
        return 1;
    }
    if (!windowsIconPath.empty()) {
        // Committed as packaging/windows/lumenfair.ico: the Windows build cannot run this tool.
        if (MakeWindowsIcon(root, windowsIconPath)) return 0;
        std::fprintf(stderr, "lumenfair-media: no Windows icon from %s\n", root.c_str());
        return 1;
    }
    struct Step {
        const char* group;
        const char* what;
        bool (*make)(const std::string&);
    };
    // The contact sheet reads the other files back from root, so it stays last.
    const Step steps[] = {
        {"images", "font atlas", MakeFontAtlas},
        {"images", "logo", MakeLogo},
        {"images", "film scratches", MakeFilmScratches},
        {"images", "canopy", MakeCanopy},
        {"music", "music", MakeMusic},
        {"preview", "contact sheet", MakeContactSheet},
    };
    for (const Step& s : steps) {
        if (!only.empty() && only != s.group) continue;
        // The first failure ends the run, and later steps are not tried.
        if (!s.make(root)) {
            std::fprintf(stderr, "lumenfair-media: %s failed under %s\n", s.what, root.c_str());
            return 1;
        }
        std::printf("%s written\n", s.what);
    }
    return 0;
}
