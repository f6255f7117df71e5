/*
 * Turns the intro's arguments into one command and holds the text that explains them. The parser
 * goes from left to right, returns at the first request for a text or the first mistake, and
 * otherwise ends with Play and the screen choice gathered on the way. It prints nothing and never
 * exits, which leaves both to the caller.
 */
#include "app/command_line.h"

#include <cstring>

IntroCommand ParseIntroArguments(int argc, const char* const* argv) {
    IntroCommand command;
    bool screenGiven = false;
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        // The first deciding argument wins: --help followed by an unknown word still gives Help,
        // while the reverse order gives Usage.
        if (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0) {
            command.action = IntroCommand::Action::Help;
            return command;
        }
        if (std::strcmp(argument, "--version") == 0) {
            command.action = IntroCommand::Action::Version;
            return command;
        }
        // Ask doubles as the mark for "not recognised", since no argument selects it.
        ScreenChoice screen = ScreenChoice::Ask;
        if (std::strcmp(argument, "--windowed") == 0) screen = ScreenChoice::Windowed;
        if (std::strcmp(argument, "--fullscreen") == 0) screen = ScreenChoice::Fullscreen;
        if (screen == ScreenChoice::Ask) {
            command.action = IntroCommand::Action::Usage;
            command.problem = std::string("unknown argument \"") + argument + "\"";
            return command;
        }
        // Repeating the same choice is accepted; only a second, different one is an error.
        if (screenGiven && screen != command.screen) {
            command.action = IntroCommand::Action::Usage;
            command.problem = "--windowed and --fullscreen exclude each other";
            return command;
        }
        screenGiven = true;
        command.screen = screen;
    }
    return command;
}

// Returns a string literal, so the caller must not free it. New options need adding both here and
// in the parser.
const char* IntroUsage() {
    return "Usage: lumenfair [--windowed | --fullscreen]\n"
           "       lumenfair --help | --version\n"
           "Plays the Lumenfair 2005 invitation intro: about two minutes of music and light.\n"
           "Escape fades it out early.\n"
           "\n"
           "With no argument it asks whether to run in fullscreen mode.\n"
           "  --windowed    play in an 800 x 600 window without asking\n"
           "  --fullscreen  play fullscreen without asking\n"
           "  --help        print this text and exit\n"
           "  --version     print the version and exit\n"
           "\n"
           "The music and pictures are read from the working directory when it holds them,\n"
           "else from the program's folder, the source tree of a build folder, or\n"
           "<prefix>/share/lumenfair.\n";
}
