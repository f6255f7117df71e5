// The intro's command line: how to start the show, or a text to print instead.
#pragma once
#include <string>

// How the fullscreen choice is made: by the question, or already by an argument.
enum class ScreenChoice { Ask, Windowed, Fullscreen };

// A window of a size asked for on the command line; zero: the settings' window.
struct IntroWindowSize {
    int width = 0;
    int height = 0;
};

struct IntroCommand {
    enum class Action { Play, Help, Version, Usage };
    Action action = Action::Play;
    ScreenChoice screen = ScreenChoice::Ask;  // for Play
    IntroWindowSize window;                   // for Play: --size WxH, which plays windowed
    std::string problem;                      // for Usage: what was wrong with the arguments
};

// Reads the arguments after the program name; nothing gives Play with the question.
IntroCommand ParseIntroArguments(int argc, const char* const* argv);
const char* IntroUsage();  // the --help text, also printed after a wrong argument
// What a command other than Play answers instead of playing, and its exit code: 0 for --help and
// --version, 2 (the text on the error stream) for a wrong command line.
struct IntroReply {
    std::string text;
    int exitCode = 0;
};
IntroReply ReplyToCommand(const IntroCommand& command, const char* version);
// "WxH" with both sides whole numbers from 64 to 16384; false for anything else.
bool ParseWindowSize(const char* text, IntroWindowSize* size);
