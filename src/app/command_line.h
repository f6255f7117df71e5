// The intro's command line: how to start the show, or a text to print instead.
#pragma once
#include <string>

// How the fullscreen choice is made: by the question, or already by an argument.
enum class ScreenChoice { Ask, Windowed, Fullscreen };

struct IntroCommand {
    enum class Action { Play, Help, Version, Usage };
    Action action = Action::Play;
    ScreenChoice screen = ScreenChoice::Ask;  // for Play
    std::string problem;                      // for Usage: what was wrong with the arguments
};

// Reads the arguments after the program name; nothing gives Play with the question.
IntroCommand ParseIntroArguments(int argc, const char* const* argv);
const char* IntroUsage();  // the --help text, also printed after a wrong argument
