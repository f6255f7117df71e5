/*
 * Turns the program's arguments into an IntroCommand and, for a command that does not play, into
 * the text and exit code that answer it. Arguments are read left to right, and the first help,
 * version or faulty one settles the result at once, so nothing after it is looked at. The size is
 * weighed against the screen switches only after the loop, which makes their order irrelevant.
 */
#include "app/command_line.h"

#include <cstring>

IntroCommand ParseIntroArguments(int argc, const char* const* argv) {
    IntroCommand command;
    bool screenGiven = false;
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0) {
            command.action = IntroCommand::Action::Help;
            return command;
        }
        if (std::strcmp(argument, "--version") == 0) {
            command.action = IntroCommand::Action::Version;
            return command;
        }
        if (std::strcmp(argument, "--size") == 0 || std::strncmp(argument, "--size=", 7) == 0) {
            // Index 6 is the character just after "--size": '=' puts the value at index 7, while
            // the terminator means the next argument is the value and is consumed here. A trailing
            // --size yields an empty value, which ParseWindowSize refuses at its first digit test.
            const char* value = argument[6] == '=' ? argument + 7 : (i + 1 < argc ? argv[++i] : "");
            if (!ParseWindowSize(value, &command.window)) {
                command.action = IntroCommand::Action::Usage;
                command.problem = std::string("bad value for --size: \"") + value +
                                  "\" (WxH, each side 64 to 16384)";
                return command;
            }
            continue;
        }
        // Ask serves as the mark for an argument that matched neither switch.
        ScreenChoice screen = ScreenChoice::Ask;
        if (std::strcmp(argument, "--windowed") == 0) screen = ScreenChoice::Windowed;
        if (std::strcmp(argument, "--fullscreen") == 0) screen = ScreenChoice::Fullscreen;
        if (screen == ScreenChoice::Ask) {
            command.action = IntroCommand::Action::Usage;
            command.problem = std::string("unknown argument \"") + argument + "\"";
            return command;
        }
        // The flag is needed because screen starts as Ask, which would differ from the first
        // switch given; repeating the same switch is accepted.
        if (screenGiven && screen != command.screen) {
            command.action = IntroCommand::Action::Usage;
            command.problem = "--windowed and --fullscreen exclude each other";
            return command;
        }
        screenGiven = true;
        command.screen = screen;
    }
    // An accepted width is at least 64, so above zero means that --size was given.
    if (command.window.width > 0) {
        if (command.screen == ScreenChoice::Fullscreen) {
            command.action = IntroCommand::Action::Usage;
            command.problem = "--size and --fullscreen exclude each other";
            return command;
        }
        command.screen = ScreenChoice::Windowed;
    }
    return command;
}

// Each side must be followed by its own end mark: 800x600 reads 800, x, 600 and the terminator,
// while 800x600x fails on the last x. *size is written only when everything has passed.
bool ParseWindowSize(const char* text, IntroWindowSize* size) {
    long sides[2] = {0, 0};
    const char* p = text;
    for (int side = 0; side < 2; ++side) {
        if (*p < '0' || *p > '9') return false;
        while (*p >= '0' && *p <= '9') {
            sides[side] = sides[side] * 10 + (*p++ - '0');
            // Testing after each digit keeps the value at 163849 or less before it is refused, so
            // a long run of digits cannot overflow.
            if (sides[side] > 16384) return false;
        }
        if (*p++ != (side == 0 ? 'x' : '\0')) return false;
    }
    // The lower bound has to wait for the whole number, since 640 passes through 6 first.
    if (sides[0] < 64 || sides[1] < 64) return false;
    size->width = static_cast<int>(sides[0]);
    size->height = static_cast<int>(sides[1]);
    return true;
}

IntroReply ReplyToCommand(const IntroCommand& command, const char* version) {
    IntroReply reply;
    switch (command.action) {
        case IntroCommand::Action::Help:
            reply.text = IntroUsage();
            break;
        case IntroCommand::Action::Version:
            reply.text = std::string("lumenfair ") + version + "\n";
            break;
        case IntroCommand::Action::Usage:
            reply.text = "lumenfair: " + command.problem + "\n\n" + IntroUsage();
            reply.exitCode = 2;
            break;
        case IntroCommand::Action::Play:
            break;
    }
    return reply;
}

const char* IntroUsage() {
    return "Usage: lumenfair [--windowed | --fullscreen | --size WxH]\n"
           "       lumenfair --help | --version\n"
           "Plays the Lumenfair 2005 invitation intro: about two minutes of music and light.\n"
           "Escape fades it out early.\n"
           "\n"
           "With no argument it asks whether to run in fullscreen mode.\n"
           "  --windowed    play in an 800 x 600 window without asking\n"
           "  --fullscreen  play fullscreen at the desktop's resolution without asking\n"
           "  --size WxH    play in a window of W x H pixels without asking\n"
           "The picture is drawn at the window's or screen's own resolution, in its largest\n"
           "4:3 rectangle with black around it. On Linux the window can be resized, and\n"
           "fullscreen always keeps the desktop's resolution; on Windows the question's Yes\n"
           "switches the display to 800 x 600.\n"
           "  --help        print this text and exit\n"
           "  --version     print the version and exit\n"
           "\n"
           "The music and pictures are read from the working directory when it holds them,\n"
           "else from the program's folder, the source tree of a build folder, or\n"
           "<prefix>/share/lumenfair.\n";
}
