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
    switch (command.action) {
        case IntroCommand::Action::Help:
            std::fputs(IntroUsage(), stdout);
            return 0;
        case IntroCommand::Action::Version:
            std::printf("lumenfair %s\n", LUMENFAIR_VERSION);
            return 0;
        case IntroCommand::Action::Usage:
            std::fprintf(stderr, "lumenfair: %s\n\n%s", command.problem.c_str(), IntroUsage());
            return 2;
        case IntroCommand::Action::Play:
            break;
    }
    EnterMediaFolder();  // when nothing is found, the messages about the files say where it looked
    // Through the platform's end, which ends by the signal when one asked for the end.
    platform::ExitProcess(RunIntro(command.screen, command.window));
}
