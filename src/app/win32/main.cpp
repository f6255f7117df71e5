// The intro on Windows: reads its few arguments, finds its media and plays the show.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "app/command_line.h"
#include "app/entry.h"
#include "platform/media_folder.h"
#include "platform/platform.h"

#ifndef LUMENFAIR_VERSION
#define LUMENFAIR_VERSION "unknown"
#endif

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    const IntroCommand command = ParseIntroArguments(__argc, __argv);
    if (command.action != IntroCommand::Action::Play) {
        // A program without a console: the answer in a box, and on the standard streams for a
        // caller that redirected them.
        const IntroReply reply = ReplyToCommand(command, LUMENFAIR_VERSION);
        std::fputs(reply.text.c_str(), reply.exitCode == 0 ? stdout : stderr);
        std::fflush(nullptr);
        platform::ShowMessageBox(reply.text.c_str(), "Lumenfair", platform::MessageButtons::Ok,
                                 reply.exitCode == 0 ? platform::MessageIcon::Information
                                                     : platform::MessageIcon::Exclamation);
        return reply.exitCode;
    }
    // Double-clicked, the working directory is the program's folder already; started from a
    // shortcut or a console elsewhere, the media are found beside the program.
    EnterMediaFolder();
    return RunIntro(command.screen, command.window);
}
