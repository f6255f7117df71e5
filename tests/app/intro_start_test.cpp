// Starting the intro, on the real program: what it prints and returns for texts and wrong
// arguments, how each way of starting the show begins on the virtual X server, and where it
// finds its media (or what it says when they are missing).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/intro_driver.h"

namespace fs = std::filesystem;

namespace {
using namespace introtest;

struct Result {
    int code = -1;
    std::string out, err;
};

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs the built intro with `arguments` and no display, so a wrong parse that went on to play
// fails fast instead of waiting on a box.
Result RunIntroProgram(const std::vector<std::string>& arguments) {
    const fs::path scratch =
        fs::temp_directory_path() / ("intro-arguments-" + std::to_string(getpid()));
    fs::create_directories(scratch);
    std::string command =
        "env -u DISPLAY -u WAYLAND_DISPLAY SDL_AUDIODRIVER=dummy timeout 60 " + BuiltIntro();
    for (const std::string& a : arguments) command += " '" + a + "'";
    command += " >" + (scratch / "out").string() + " 2>" + (scratch / "err").string();
    const int status = std::system(command.c_str());
    Result run;
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = ReadAll(scratch / "out");
    run.err = ReadAll(scratch / "err");
    fs::remove_all(scratch);
    return run;
}

TEST(IntroArguments, TextsAndWrongArguments) {
    struct Case {
        std::vector<std::string> arguments;
        int code;
        std::string stdoutPattern;  // ECMAScript regex searched in stdout
        std::string stderrPattern;  // and in stderr; "^$" for nothing
    };
    const std::string usage = "Usage: lumenfair \\[--windowed \\| --fullscreen \\| --size WxH\\]";
    const std::string help =
        usage + "[\\s\\S]*With no argument it asks whether to run in fullscreen";
    const std::string version = "^lumenfair " LF_EXPECTED_VERSION "\n$";
    const std::string wrong = "[\\s\\S]*\n\n" + usage;
    const Case cases[] = {
        {{"--help"}, 0, help, "^$"},
        {{"--windowed", "--help"}, 0, help, "^$"},
        {{"--version"}, 0, version, "^$"},
        {{"--bogus"}, 2, "^$", "^lumenfair: unknown argument \"--bogus\"" + wrong},
        {{"windowed"}, 2, "^$", "unknown argument \"windowed\""},
        {{""}, 2, "^$", "unknown argument \"\""},
        {{"--windowed", "--fullscreen"}, 2, "^$", "exclude each other"},
        {{"--size", "1920x1080", "--fullscreen"}, 2, "^$", "--size and --fullscreen exclude"},
        {{"--size=1024x768", "--help"}, 0, help, "^$"},
        {{"--size", "1024"}, 2, "^$", "bad value for --size: \"1024\""},
        {{"--size", "32x32"}, 2, "^$", "bad value for --size: \"32x32\" \\(WxH, each side 64"},
        {{"--size", "20000x600"}, 2, "^$", "bad value for --size"},
        {{"--size", "800x600x"}, 2, "^$", "bad value for --size"},
        {{"--size"}, 2, "^$", "bad value for --size: \"\""},
    };
    for (const Case& c : cases) {
        std::string name;
        for (const std::string& a : c.arguments) name += "[" + a + "]";
        const Result run = RunIntroProgram(c.arguments);
        EXPECT_EQ(run.code, c.code) << name << "\n" << run.err;
        EXPECT_TRUE(std::regex_search(run.out, std::regex(c.stdoutPattern))) << name << "\n"
                                                                             << run.out;
        EXPECT_TRUE(std::regex_search(run.err, std::regex(c.stderrPattern))) << name << "\n"
                                                                             << run.err;
    }
}

// A box's request variables left in the environment (exported in a shell, say) are not a box's
// process of this program: the intro does what it is asked. Each value is put in the
// environment of a shell that starts the intro as its child, so that "$$" is the intro's parent.
TEST(IntroArguments, BoxRequestLeftInTheEnvironmentIsNotABox) {
    const char* const requests[] = {
        "1 0 0",                                           // an old form naming another process
        "$$ 2 0",                                          // naming the intro's own parent
        "$$ 1 2 123456 00112233445566778899aabbccddeeff",  // with a token no pipe holds
        "garbage",
        "",
    };
    const fs::path scratch =
        fs::temp_directory_path() / ("intro-box-request-" + std::to_string(getpid()));
    fs::create_directories(scratch);
    for (const char* request : requests) {
        const std::string command =
            "env -u DISPLAY -u WAYLAND_DISPLAY SDL_AUDIODRIVER=dummy LUMENFAIR_BOX_TEXT=text "
            "timeout 60 bash -c 'LUMENFAIR_BOX_REQUEST=\"" +
            std::string(request) + "\" \"$0\" --version; exit $?' " + BuiltIntro() + " >" +
            (scratch / "out").string() + " 2>" + (scratch / "err").string();
        const int status = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "[" << request << "] status " << status << "\n"
            << ReadAll(scratch / "err");
        EXPECT_EQ(ReadAll(scratch / "out"), "lumenfair " LF_EXPECTED_VERSION "\n") << request;
    }
    fs::remove_all(scratch);
}

class IntroStartTest : public IntroDisplayTest {
protected:
    void SetUp() override {
        IntroDisplayTest::SetUp();
        // Started from a folder with nothing in it: the media come from the source tree.
        unrelated = fs::temp_directory_path() / ("intro-start-" + std::to_string(getpid()));
        fs::create_directories(unrelated);
    }
    void TearDown() override {
        fs::remove_all(unrelated);
        IntroDisplayTest::TearDown();
    }
    // Starts a copy of the intro in a folder of its own, from another empty folder: neither
    // these nor <copy>/../share/lumenfair hold the media.
    void StartWithoutMedia(Intro* intro, const std::vector<std::string>& arguments) {
        const fs::path bin = unrelated / "alone" / "bin";
        const fs::path user = unrelated / "user";
        fs::create_directories(bin);
        fs::create_directories(user);
        fs::copy_file(BuiltIntro(), bin / "lumenfair");
        intro->Start(user.string(), arguments, (bin / "lumenfair").string());
    }
    fs::path unrelated;
};

TEST_F(IntroStartTest, NoArgumentAsksTheQuestion) {
    Intro intro;
    intro.Start(unrelated.string());
    AnswerFullscreenQuestion("Escape");
    const Window window = WaitForShowWindow();
    ASSERT_NE(window, 0u);
    EXPECT_TRUE(WaitForShowFrames(window, 15)) << "the show did not play from an unrelated folder";
}

TEST_F(IntroStartTest, WindowedPlaysWithoutTheQuestion) {
    Intro intro;
    intro.Start(unrelated.string(), {"--windowed"});
    // The question would block before the window: the window itself shows it was not asked.
    const Window window = WaitForShowWindow();
    ASSERT_NE(window, 0u) << "no show window (was the question asked?)";
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(display, window, &attributes));
    EXPECT_EQ(attributes.width, 800);
    EXPECT_EQ(attributes.height, 600);
    EXPECT_TRUE(WaitForShowFrames(window, 15)) << "the show did not play from an unrelated folder";
    EXPECT_FALSE(intro.WaitExit(0.1));
}

TEST_F(IntroStartTest, NoMediaAnywhereEndsWithTheFileMessage) {
    Intro intro;
    StartWithoutMedia(&intro, {"--windowed"});
    ASSERT_TRUE(AnswerBox("Jpg", "Return", 15)) << "no message about the first picture";
    ASSERT_TRUE(intro.WaitExit(10));
    EXPECT_EQ(intro.ExitCode(), 1);
}

// The same with the question asked: the pictures are found missing while it is still open
// (the window is made meanwhile). The message waits for the answer, then comes alone.
TEST_F(IntroStartTest, NoMediaWhileTheQuestionWaitsTellsItAfterTheAnswer) {
    Intro intro;
    StartWithoutMedia(&intro, {});
    // Generous limits: the failure comes after the window and its context, slow when loaded.
    ASSERT_NE(WaitForWindow(introtest::kQuestionTitle, 60), 0u) << "the question did not come";
    // Once the program has nothing left but to wait for a box, the question is its only box.
    ASSERT_TRUE(WaitFor(60, [&] { return introtest::WaitsForAChild(intro.pid); }));
    EXPECT_EQ(introtest::ChildrenOf(intro.pid).size(), 1u)
        << "a second box stands beside the question";
    EXPECT_EQ(FindWindow("Jpg"), 0u) << "the message came while the question was open";
    AnswerFullscreenQuestion("Escape");
    ASSERT_TRUE(AnswerBox("Jpg", "Return", 60)) << "no message about the first picture";
    ASSERT_TRUE(intro.WaitExit(30));
    EXPECT_EQ(intro.ExitCode(), 1);
}

// A copy of the intro beside the textures alone: no other folder supplies the music.
void StartWithoutMusic(const fs::path& unrelated, const std::string& assets, Intro* intro,
                       const std::vector<std::string>& arguments) {
    const fs::path alone = unrelated / "nomusic";
    fs::create_directories(alone);
    if (!fs::exists(alone / "textures"))
        fs::create_directory_symlink(fs::path(assets) / "textures", alone / "textures");
    if (!fs::exists(alone / "lumenfair")) fs::copy_file(BuiltIntro(), alone / "lumenfair");
    intro->Start(alone.string(), arguments, (alone / "lumenfair").string());
}

TEST_F(IntroStartTest, MissingMusicShowsAMessageAndFails) {
    Intro intro;
    StartWithoutMusic(unrelated, assets, &intro, {});
    AnswerFullscreenQuestion("Escape");
    ASSERT_TRUE(AnswerBox("ERROR", "Return", 15)) << "no message about the music";
    ASSERT_TRUE(intro.WaitExit(10));
    EXPECT_NE(intro.ExitCode(), 0);
}

// Ctrl+C or SIGTERM while a box waits for its answer end the program as they end any program,
// box and all; a box never outlives the program that asked, whatever ended it. The signal sent
// to the box's process alone ends the program by it too, instead of asking again.
TEST_F(IntroStartTest, SignalsEndTheProgramAndItsBox) {
    const struct Case {
        const char* what;
        int signal;
        bool toTheProgram;
        bool toTheBox;  // Ctrl+C in a terminal reaches every process of the program
        bool question;  // the fullscreen question is the box, not the message of a failure
    } cases[] = {
        {"SIGINT", SIGINT, true, false, false},
        {"Ctrl+C", SIGINT, true, true, false},
        {"SIGTERM", SIGTERM, true, false, false},
        {"SIGKILL", SIGKILL, true, false, false},
        {"SIGINT to the box alone", SIGINT, false, true, false},
        {"SIGTERM to the box alone", SIGTERM, false, true, false},
        {"SIGTERM to the question's box alone", SIGTERM, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Intro intro;
        const char* title = c.question ? kQuestionTitle : "ERROR";
        if (c.question)
            intro.Start(unrelated.string());
        else
            StartWithoutMusic(unrelated, assets, &intro, {"--windowed"});
        ASSERT_NE(WaitForWindow(title, 60), 0u) << "no box";
        const std::vector<pid_t> boxes = introtest::DescendantsOf(intro.pid);
        ASSERT_FALSE(boxes.empty()) << "the box has no process of its own";
        if (c.toTheProgram) kill(intro.pid, c.signal);
        if (c.toTheBox) {
            // The box's own process, or every process below the program when Ctrl+C reaches
            // them all.
            for (pid_t box : c.toTheProgram ? boxes : introtest::ChildrenOf(intro.pid))
                kill(box, c.signal);
        }
        if (!intro.WaitExit(30)) {
            ADD_FAILURE() << "still running";
            continue;
        }
        EXPECT_TRUE(WIFSIGNALED(intro.status) && WTERMSIG(intro.status) == c.signal)
            << "status " << intro.status;
        EXPECT_TRUE(WaitFor(30, [&] {
            for (pid_t box : boxes)
                if (!introtest::Gone(box)) return false;
            return true;
        })) << "the box's process outlived the program";
        EXPECT_TRUE(WaitFor(30, [&] { return FindWindow(title) == 0; }))
            << "the box stayed on the screen";
    }
}

}  // namespace
