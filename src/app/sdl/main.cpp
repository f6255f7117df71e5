// The intro: reads its few arguments, finds its media and plays the show.
#include <cstdio>

#include "app/command_line.h"
#include "app/entry.h"
#include "platform/media_folder.h"
#include "platform/platform.h"

#ifndef LUMENFAIR_VERSION
#define LUMENFAIR_VERSION "unknown"
#endif

int main(int argc, char** argv) {
    const IntroCommand command = ParseIntroArguments(argc, argv);
    if (command.action != IntroCommand::Action::Play) {
        const IntroReply reply = ReplyToCommand(command, LUMENFAIR_VERSION);
        std::fputs(reply.text.c_str(), reply.exitCode == 0 ? stdout : stderr);
        return reply.exitCode;
    }
    EnterMediaFolder();  // when nothing is found, the messages about the files say where it looked
    // Through the platform's end, which ends by the signal when one asked for the end.
    platform::ExitProcess(RunIntro(command.screen, command.window));
}
